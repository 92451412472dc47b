/*
 * Turns the frame counts of the encoding threads into a share of the run, sent as lines on the
 * channel and drawn as a status line on a terminal. started() and advanced() update the totals
 * under mutex_, then go through report(), which limits how often each output is refreshed. done()
 * and failed() only settle the item's weight, which shows at the next report or in finish(). Text
 * is cut to the terminal's width by UTF-8 characters, not bytes.
 */
#include "progress.h"

#include "cli/frenchnumber.h"
#include "console.h"
#include "progresschannel.h"

#include <algorithm>
#include <cstdio>

namespace enc {
namespace {

constexpr auto kLineInterval = std::chrono::milliseconds(100);
constexpr auto kDrawInterval = std::chrono::milliseconds(250);

// "0:07", "12:34" or "1:02:03".
std::string clock(double seconds)
{
    // Rounded to a whole second before the form is chosen, so 59.6 gives "1:00" and never "0:60".
    const long s = std::max(0L, static_cast<long>(seconds + 0.5));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "é", two bytes, counts once.
std::size_t characters(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The last `count` characters of `text`.
std::string lastCharacters(const std::string& text, std::size_t count)
{
    std::size_t keep = characters(text), at = 0;
    while (keep > count && at < text.size()) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
        --keep;
    }
    return text.substr(at);
}

// The first `count` characters of `text`.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t n = 0; at < text.size(); ++at) {
        // Stops at the first byte of the character after the last one wanted, so that one keeps
        // its continuation bytes.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && n++ == count)
            break;
    }
    return text.substr(0, at);
}

} // namespace

RunProgress::RunProgress(ProgressChannel& channel, bool terminal, std::vector<ProgressItem> items)
    : channel_(channel), terminal_(terminal), items_(std::move(items)), doneFrames_(items_.size(), 0)
{
    for (ProgressItem& item : items_) {
        // A negative length would put the upper bound of the clamp in advanced() below 0.
        item.frames = std::max(0LL, item.frames);
        totalWeight_ += item.frames;
    }
    // Without any length known, each item weighs the same.
    byFrames_ = totalWeight_ > 0;
    if (!byFrames_)
        totalWeight_ = static_cast<long long>(items_.size());
}

void RunProgress::started(std::size_t item)
{
    channel_.send(progressline::start(items_[item].input));
    std::lock_guard lock(mutex_);
    ++startedCount_;
    report(startedCount_ == 1);
}

void RunProgress::advanced(std::size_t item, long frames)
{
    std::lock_guard lock(mutex_);
    const ProgressItem& it = items_[item];
    if (it.rate > 0)
        audioSeconds_ += static_cast<double>(frames) / it.rate;
    // No more than what is left of the item: with 900 of 1000 frames done, 150 more count as 100.
    // The speed above still takes all 150.
    const long long counted = std::clamp(static_cast<long long>(frames), 0LL, it.frames - doneFrames_[item]);
    doneFrames_[item] += counted;
    if (byFrames_)
        doneWeight_ += counted;
    report(false);
}

// The caller holds mutex_. A file that fails halfway still adds its whole weight, so the run can
// reach its end.
void RunProgress::ended(std::size_t item)
{
    // What was not counted as it went counts now.
    doneWeight_ += byFrames_ ? items_[item].frames - doneFrames_[item] : 1;
    doneFrames_[item] = items_[item].frames;
}

void RunProgress::done(std::size_t item, const std::string& output)
{
    {
        std::lock_guard lock(mutex_);
        ended(item);
    }
    channel_.send(progressline::done(items_[item].input, output));
}

void RunProgress::failed(std::size_t item, const std::string& reason)
{
    {
        std::lock_guard lock(mutex_);
        ended(item);
        ++failedCount_;
    }
    channel_.send(progressline::failed(items_[item].input, reason));
}

void RunProgress::refused(const std::string& input, const std::string& reason)
{
    channel_.send(progressline::failed(input, reason));
}

void RunProgress::finish()
{
    std::lock_guard lock(mutex_);
    channel_.send(progressline::progress(progressline::kWholeRun));
    if (terminal_ && startedCount_ > 0)
        endStatus(terminalText(true));
}

int RunProgress::permille() const
{
    std::lock_guard lock(mutex_);
    return permilleLocked();
}

int RunProgress::permilleLocked() const
{
    if (totalWeight_ <= 0)
        return 0;
    return static_cast<int>(std::min(doneWeight_, totalWeight_) * progressline::kWholeRun / totalWeight_);
}

void RunProgress::report(bool force)
{
    const Clock::time_point now = Clock::now();
    const int permille = permilleLocked();
    // A value held back by the interval is not lost: lastPermille_ keeps the one last sent, so a
    // later call still sees the difference. Starting at -1, it lets a first 0 through.
    if (permille != lastPermille_ && (force || now - lastLine_ >= kLineInterval)) {
        channel_.send(progressline::progress(permille));
        lastPermille_ = permille;
        lastLine_ = now;
    }
    if (terminal_ && (force || !drawn_ || now - lastDraw_ >= kDrawInterval)) {
        showStatus(terminalText(false));
        lastDraw_ = now;
        drawn_ = true;
    }
}

std::string RunProgress::terminalText(bool final) const
{
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const int permille = final ? progressline::kWholeRun : permilleLocked();
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d %%", permille / 10);

    std::string speed = "--";
    if (elapsed >= 0.2 && audioSeconds_ > 0)
        speed = decimal(audioSeconds_ / elapsed);
    // The time left assumes the average pace so far: 30 s at 250 permille gives 30 × 750 / 250 =
    // 90 s, "1:30". At 0 permille there is nothing to divide by.
    std::string time;
    if (final)
        time = "en " + clock(elapsed);
    else if (permille > 0 && elapsed >= 0.2)
        time = "reste " + clock(elapsed * (progressline::kWholeRun - permille) / permille);
    else
        time = "reste --:--";

    std::string what;
    if (items_.size() == 1)
        what = escapedForTerminal(items_.front().input);
    else if (final)
        what = std::to_string(items_.size() - failedCount_) + "/" + std::to_string(items_.size()) + " fichiers encodés";
    else
        what = std::to_string(startedCount_) + "/" + std::to_string(items_.size());

    const std::string fixed = std::string(percent) + "  " + speed + "× temps réel  " + time + "  ";
    // One column stays free, since filling the last one can make a terminal wrap.
    const std::size_t room = static_cast<std::size_t>(std::max(20, terminalColumns() - 1));
    if (characters(fixed) + characters(what) <= room)
        return fixed + what;
    // There must be room for the ellipsis and one character at least. With a room of 79 and 40
    // taken, the last 38 characters follow the ellipsis.
    if (characters(fixed) + 2 <= room)
        return fixed + "…" + lastCharacters(what, room - characters(fixed) - 1);
    return firstCharacters(fixed, room);
}

} // namespace enc
