/*
 * Shares the units of a run's inputs among a pool of threads, the caller's included. Each thread
 * loops in workOn(): next() picks a unit or opens an input, the unit runs without the lock, and a
 * thread whose unit returns true finishes and ends that input. Threads with nothing to take wait
 * on changed_. The first exception stops the handing out and leaves through run() after the joins.
 */
#include "runqueue.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace enc {

// With 3 threads and four inputs of 100 s, item 1 has 200 s after it, not less than 2 * 100, so it
// gets 1; item 2 has 100 s after it and gets 3. A length of 0 gives 1.
unsigned threadsForInput(const std::vector<double>& seconds, std::size_t item, unsigned threads)
{
    double after = 0;
    for (std::size_t i = item + 1; i < seconds.size(); ++i)
        after += seconds[i];
    return threads > 1 && after < (threads - 1) * seconds[item] ? threads : 1;
}

RunQueue::RunQueue(std::size_t items, Hooks hooks)
    : items_(items), hooks_(std::move(hooks)), works_(items), handedOut_(items, 0)
{
    active_.reserve(items);
}

void RunQueue::run(unsigned threads)
{
    threads = std::max(1u, threads);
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

void RunQueue::wake()
{
    // Taking the lock first means no thread is between its look and its wait.
    {
        std::lock_guard lock(mutex_);
    }
    changed_.notify_all();
}

void RunQueue::work()
{
    // An exception leaving a pool thread would end the program, and one leaving the caller's would
    // skip the joins.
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
    while (next(unit)) {
        const std::size_t item = unit.item;
        if (unit.work->run(unit.k, [&](long frames) { hooks_.advanced(item, frames); })) {
            const FileOutcome outcome = unit.work->finish();
            std::unique_ptr<InputWork> over;
            {
                std::lock_guard lock(mutex_);
                over = std::move(works_[item]);
            }
            // Destroyed once the lock is released, so closing an input does not hold up the other
            // threads.
            over.reset();
            hooks_.ended(item, outcome);
        }
    }
}

bool RunQueue::next(Unit& unit)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (broken_)
            return false;
        for (auto it = active_.begin(); it != active_.end(); ++it) {
            InputWork& work = *works_[*it];
            std::size_t& k = handedOut_[*it];
            if (work.mayBegin(k)) {
                unit = {*it, k++, &work};
                // k is a reference to the count, already raised: handing out unit 2 of 3 makes it
                // 3, and the input leaves active_.
                if (k == work.units())
                    active_.erase(it);
                return true;
            }
        }
        if (active_.empty() && nextItem_ < items_) {
            const std::size_t item = nextItem_++;
            ++opening_;
            lock.unlock();
            Result<std::unique_ptr<InputWork>> work = hooks_.open(item, [this] { wake(); });
            if (!work)
                hooks_.ended(item, FileOutcome::failed(work.error()));
            lock.lock();
            --opening_;
            if (work) {
                works_[item] = std::move(*work);
                // Inputs opened at the same time may be ready out of order.
                active_.insert(std::lower_bound(active_.begin(), active_.end(), item), item);
            }
            // Needed after a failed opening too: a waiting thread may now open the next input or,
            // with none left, return.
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
