#include "runqueue.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace enc {

RunQueue::RunQueue(std::size_t items, Hooks hooks)
    : items_(items), hooks_(std::move(hooks)), encodings_(items), handedOut_(items, 0)
{
    active_.reserve(items);
}

void RunQueue::run(unsigned threads)
{
    threads = std::max(1u, threads);
    // Two blocks a thread: one being encoded, one written or waiting.
    ahead_ = 2 * static_cast<std::size_t>(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The system has no more threads to give (a limit on memory,
            // on processes): the run goes on with those it has.
            break;
        }
    }
    work();
    for (auto& t : pool)
        t.join();
    if (broken_)
        std::rethrow_exception(broken_);
}

void RunQueue::work()
{
    try {
        workOn();
    } catch (...) {
        std::lock_guard lock(mutex_);
        if (!broken_)
            broken_ = std::current_exception();
        changed_.notify_all();
    }
}

void RunQueue::workOn()
{
    Unit unit;
    // This thread's memory for a block's sound, one slice at a time.
    std::vector<int> slice;
    while (next(unit)) {
        const std::size_t item = unit.item;
        if (unit.encoding->encode(unit.k, slice, [&](long frames) { hooks_.advanced(item, frames); })) {
            const FileOutcome outcome = unit.encoding->finish();
            std::unique_ptr<FileEncoding> over;
            {
                std::lock_guard lock(mutex_);
                over = std::move(encodings_[item]);
            }
            over.reset();
            hooks_.ended(item, outcome);
        }
        // A unit written may let another begin (mayBegin()); taking the lock
        // first means no thread is between its look and its wait.
        {
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }
}

bool RunQueue::next(Unit& unit)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (broken_)
            return false;
        for (auto it = active_.begin(); it != active_.end(); ++it) {
            FileEncoding& encoding = *encodings_[*it];
            std::size_t& k = handedOut_[*it];
            if (encoding.mayBegin(k, ahead_)) {
                unit = {*it, k++, &encoding};
                if (k == encoding.units())
                    active_.erase(it);
                return true;
            }
        }
        if (active_.empty() && nextItem_ < items_) {
            const std::size_t item = nextItem_++;
            ++opening_;
            lock.unlock();
            Result<std::unique_ptr<FileEncoding>> encoding = hooks_.open(item);
            if (!encoding)
                hooks_.ended(item, FileOutcome::failed(encoding.error()));
            lock.lock();
            --opening_;
            if (encoding) {
                encodings_[item] = std::move(*encoding);
                active_.insert(std::lower_bound(active_.begin(), active_.end(), item), item);
            }
            changed_.notify_all();
            continue;
        }
        // Every input opened and every unit handed out: nothing left to do,
        // unless an input being opened brings more.
        if (active_.empty() && opening_ == 0)
            return false;
        changed_.wait(lock);
    }
}

} // namespace enc
