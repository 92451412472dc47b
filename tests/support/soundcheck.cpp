/*
 * Measures how close an MP3 comes to the sound it was made from. decodeMp3 and readSound turn both
 * files into float samples, one vector per channel. compareWithSource then fits sines at the
 * expected pitches to short parts of each channel and reports wrong levels, misplaced tones and
 * whatever else remains. The other path compares sample by sample: align first shifts the decoded
 * sound onto the source, fidelity adds up the error window by window, and windowDifferences and
 * worstWindow set two such results against each other. Unreadable files are reported through the
 * Sound's error or the returned text.
 */
#include "soundcheck.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace soundcheck {
namespace {

// Lets decodeMp3 leave at any return without leaking the handle.
struct Mpg123Closer {
    void operator()(mpg123_handle* h) const
    {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// The sine at `hz` fitted to samples [from, to): its cosine and sine parts.
std::pair<double, double> fitTone(const std::vector<float>& x, int rate, double hz, long from, long to)
{
    const double w = 2.0 * M_PI * hz / rate;
    // Sums for a least-squares fit of a * cos + b * sin to the samples. The cross term cs matters
    // because a range seldom holds a whole number of periods, so the two waves are not quite
    // independent.
    double cc = 0, ss = 0, cs = 0, xc = 0, xs = 0;
    for (long n = from; n < to; ++n) {
        const double c = std::cos(w * static_cast<double>(n));
        const double s = std::sin(w * static_cast<double>(n));
        const double v = x[static_cast<std::size_t>(n)];
        cc += c * c;
        ss += s * s;
        cs += c * s;
        xc += v * c;
        xs += v * s;
    }
    const double det = cc * ss - cs * cs;
    // The two equations have no single solution for an empty range, or at 0 Hz, where the sine is
    // zero throughout. Such a fit counts as no tone.
    if (std::fabs(det) < 1e-12)
        return {0.0, 0.0};
    return {(xc * ss - xs * cs) / det, (xs * cc - xc * cs) / det};
}

std::string dB(double value)
{
    std::ostringstream s;
    s.precision(1);
    s << std::fixed << value << " dB";
    return s.str();
}

// The first findings, and how many more there are.
std::string shortened(const std::string& findings)
{
    // Every finding is counted but only six are kept: nine findings give six lines and "… and 3
    // more".
    constexpr int kShown = 6;
    std::istringstream in(findings);
    std::string line, out;
    int count = 0;
    while (std::getline(in, line)) {
        if (++count <= kShown)
            out += line + "\n";
    }
    if (count > kShown)
        out += "… and " + std::to_string(count - kShown) + " more\n";
    return out;
}

} // namespace

double decibels(double ratio)
{
    // The lower bound turns a ratio of zero into -240 dB instead of minus infinity, so results can
    // still be compared and printed.
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

Sound decodeMp3(const std::string& path)
{
    static std::once_flag once;
    // The library is set up once per process, even when several threads decode at the same time.
    std::call_once(once, [] { mpg123_init(); });
    Sound sound;
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, Mpg123Closer> mh(mpg123_new(nullptr, &err));
    if (!mh) {
        sound.error = "no decoder";
        return sound;
    }
    // Gapless decoding drops the encoder's delay and padding where the file records them; without
    // it the length would not match the source's. Float output is forced because the block below
    // is read as floats.
    mpg123_param(mh.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    if (mpg123_open(mh.get(), path.c_str()) != MPG123_OK) {
        sound.error = std::string("cannot open: ") + mpg123_strerror(mh.get());
        return sound;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(mh.get(), &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_FLOAT_32) {
        sound.error = std::string("no float format: ") + mpg123_strerror(mh.get());
        return sound;
    }
    sound.rate = static_cast<int>(rate);
    sound.channels.resize(static_cast<std::size_t>(channels));
    // 9216 floats are a whole number of sample frames for one channel or two, so each full read
    // starts again at channel 0 and i % channels below stays right.
    std::vector<float> block(4608 * 2);
    for (;;) {
        std::size_t done = 0;
        const int rc = mpg123_read(mh.get(), reinterpret_cast<unsigned char*>(block.data()), block.size() * sizeof(float), &done);
        const std::size_t samples = done / sizeof(float);
        // Samples are stored before the return code is looked at, since the call that reports the
        // end may still deliver some.
        for (std::size_t i = 0; i < samples; ++i)
            sound.channels[i % static_cast<std::size_t>(channels)].push_back(block[i]);
        if (rc == MPG123_DONE)
            break;
        // A change of format midway also ends here as an error, because a Sound has one rate and
        // one channel count.
        if (rc != MPG123_OK) {
            sound.error = std::string("decoding error: ") + mpg123_plain_strerror(rc);
            return sound;
        }
    }
    sound.frames = static_cast<long>(sound.channels[0].size());
    sound.ok = true;
    return sound;
}

Sound readSound(const std::string& path)
{
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        // Without a file there is no handle to ask; a null one gives the error of the failed open.
        sound.error = sf_strerror(nullptr);
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels.resize(static_cast<std::size_t>(info.channels));
    std::vector<float> block(static_cast<std::size_t>(4096 * info.channels));
    sf_count_t n;
    // Counts are in sample frames, so 4096 of them fill the block of 4096 * channels floats.
    while ((n = sf_readf_float(file, block.data(), 4096)) > 0) {
        for (sf_count_t f = 0; f < n; ++f) {
            for (int c = 0; c < info.channels; ++c)
                sound.channels[static_cast<std::size_t>(c)].push_back(block[static_cast<std::size_t>(f * info.channels + c)]);
        }
    }
    // The loop ends alike at the end of the file and on an error, and only sf_error tells them
    // apart. It has to be asked before the file is closed.
    sound.ok = sf_error(file) == SF_ERR_NO_ERROR;
    if (!sound.ok)
        sound.error = sf_strerror(file);
    sf_close(file);
    sound.frames = sound.channels.empty() ? 0 : static_cast<long>(sound.channels[0].size());
    return sound;
}

// Finds the lag, at most `most` samples either way, at which the decoded sound differs least from
// the source, then shifts `decoded` in place by it. Returns the lag, positive when the decoded
// sound came late.
long align(Sound& decoded, const Sound& source, long most)
{
    // One second is compared, or half of a source shorter than two seconds. The stretch is looked
    // for within the first minute.
    const long span = std::min<long>(source.rate, source.frames / 2);
    const long searched = std::min<long>(60L * source.rate, source.frames) - span;
    long from = most;
    double loudest = -1;
    // Picks the loudest stretch of channel 0, since near silence would match almost equally well
    // at many lags. Starting at `most` leaves room to look back by the largest negative lag. At
    // 44100 Hz the steps are 11025 samples.
    for (long at = most; at <= searched; at += std::max(1L, span / 4)) {
        const double e = rms(source, 0, at, at + span);
        if (e > loudest) {
            loudest = e;
            from = at;
        }
    }
    long best = 0;
    double least = -1;
    for (long lag = -most; lag <= most; ++lag) {
        // Lags that would take the stretch outside the decoded sound are passed over. If that
        // rules out every one, the lag stays 0 and nothing moves.
        if (from + lag < 0 || from + lag + span > decoded.frames)
            continue;
        double error = 0;
        // Further channels can only add to the error, so they are skipped once this lag has
        // already lost.
        for (std::size_t c = 0; c < source.channels.size() && c < decoded.channels.size() && (least < 0 || error < least); ++c) {
            for (long n = from; n < from + span; ++n) {
                const double d = decoded.channels[c][static_cast<std::size_t>(n + lag)] - source.channels[c][static_cast<std::size_t>(n)];
                error += d * d;
            }
        }
        if (least < 0 || error < least) {
            least = error;
            best = lag;
        }
    }
    for (auto& channel : decoded.channels) {
        // A lag of 1105 means source sample n sits at n + 1105, so the first 1105 samples go. A
        // negative lag puts that many zeros in front.
        if (best > 0)
            channel.erase(channel.begin(), channel.begin() + std::min<long>(best, static_cast<long>(channel.size())));
        else
            channel.insert(channel.begin(), static_cast<std::size_t>(-best), 0.0f);
    }
    decoded.frames = decoded.channels.empty() ? 0 : static_cast<long>(decoded.channels[0].size());
    return best;
}

double toneAmplitude(const Sound& sound, int channel, double hz, long from, long to)
{
    to = std::min(to, sound.frames);
    const auto [a, b] = fitTone(sound.channels[static_cast<std::size_t>(channel)], sound.rate, hz, from, to);
    // The length of the two parts taken together is the amplitude whatever the phase: parts of 0.3
    // and 0.4 make 0.5.
    return std::hypot(a, b);
}

double rms(const Sound& sound, int channel, long from, long to)
{
    const auto& x = sound.channels[static_cast<std::size_t>(channel)];
    to = std::min(to, sound.frames);
    double sum = 0;
    for (long n = from; n < to; ++n)
        sum += static_cast<double>(x[static_cast<std::size_t>(n)]) * x[static_cast<std::size_t>(n)];
    // An empty range, or one wholly past the end, counts as silence instead of dividing by zero.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// Both sounds must already be aligned, as sample n is set against sample n. What one has beyond
// the other's end, in samples or channels, is left out.
Fidelity fidelity(const Sound& mp3, const Sound& source)
{
    constexpr double kLsb = 1.0 / 32768.0;
    Fidelity f;
    const std::size_t channels = std::min(mp3.channels.size(), source.channels.size());
    const long frames = std::min(mp3.frames, source.frames);
    double signal = 0, error = 0;
    for (long start = 0; start < frames; start += kErrorWindow) {
        const long end = std::min(frames, start + kErrorWindow);
        double windowError = 0;
        for (std::size_t c = 0; c < channels; ++c) {
            for (long n = start; n < end; ++n) {
                const double s = source.channels[c][static_cast<std::size_t>(n)];
                const double d = mp3.channels[c][static_cast<std::size_t>(n)] - s;
                signal += s * s;
                windowError += d * d;
            }
        }
        error += windowError;
        // The least error a window is given: one 16-bit step for each of its samples. It keeps
        // windowDifferences from dividing by zero and keeps differences finer than that step from
        // counting. The total error behind snrDb is added up without it.
        const double floor = static_cast<double>((end - start) * static_cast<long>(channels)) * kLsb * kLsb;
        f.windowErrors.push_back(std::max(windowError, floor));
    }
    f.snrDb = 10.0 * std::log10(std::max(signal, 1e-30) / std::max(error, 1e-30));
    return f;
}

// Positive values mean that `mp3` has the larger error: twice the error energy is about +3 dB. The
// windows only correspond when both results were measured against the same source.
std::vector<double> windowDifferences(const Fidelity& mp3, const Fidelity& reference)
{
    std::vector<double> db;
    const std::size_t windows = std::min(mp3.windowErrors.size(), reference.windowErrors.size());
    for (std::size_t w = 0; w < windows; ++w)
        db.push_back(10.0 * std::log10(mp3.windowErrors[w] / reference.windowErrors[w]));
    return db;
}

WorstWindow worstWindow(const Fidelity& mp3, const Fidelity& reference)
{
    const std::vector<double> db = windowDifferences(mp3, reference);
    // The starting value lies below any real difference and is what comes back when there are no
    // windows to compare.
    WorstWindow worst{-1e9, 0};
    for (std::size_t w = 0; w < db.size(); ++w) {
        if (db[w] > worst.db)
            worst = {db[w], static_cast<long>(w)};
    }
    return worst;
}

Expectation sameChannels(const std::vector<double>& pitches)
{
    Expectation e;
    e.pitches = pitches;
    // Each MP3 channel takes its own source channel in full and nothing of the others: two pitches
    // give the rows {1, 0} and {0, 1}.
    for (std::size_t k = 0; k < pitches.size(); ++k) {
        e.mix.emplace_back(pitches.size(), 0.0);
        e.mix.back()[k] = 1.0;
    }
    return e;
}

// Returns an empty string when all is as expected. Where going on would make no sense it returns
// at once; otherwise the findings are gathered.
std::string compareWithSource(const std::string& mp3Path, const std::string& sourcePath, const Expectation& expected)
{
    const Sound source = readSound(sourcePath);
    if (!source.ok)
        return "source unreadable: " + source.error;
    const Sound mp3 = decodeMp3(mp3Path);
    if (!mp3.ok)
        return "MP3 not decoded: " + mp3.error;
    if (expected.pitches.size() != source.channels.size())
        return "the expectation names " + std::to_string(expected.pitches.size()) + " source channels, the source has " +
               std::to_string(source.channels.size());

    std::ostringstream problems;
    // Taken to the MP3's rate, the sound keeps its length exactly.
    const long length = std::lround(static_cast<double>(source.frames) * mp3.rate / source.rate);
    // A missing sample is always a finding, while extra ones pass up to the tolerance. 48000
    // source samples at 48000 Hz make 44100 at 44100 Hz, so an MP3 of 44200 without delay has 100
    // beyond.
    const long beyond = mp3.frames - expected.delay - length;
    if (beyond < 0 || beyond > expected.lengthTolerance)
        problems << "length: " << mp3.frames << " samples at " << mp3.rate << " Hz, the source makes " << length
                 << (expected.delay > 0 ? " after a delay of " + std::to_string(expected.delay) : std::string()) << "\n";
    // The mix has one row for each MP3 channel, so with another number of channels the checks
    // below would have no row to go by.
    if (mp3.channels.size() != expected.mix.size()) {
        problems << "channels: " << mp3.channels.size() << ", expected " << expected.mix.size() << "\n";
        return problems.str();
    }

    // The amplitude of each source channel's tone, over the whole source.
    std::vector<double> sourceAmplitude;
    for (std::size_t c = 0; c < source.channels.size(); ++c)
        sourceAmplitude.push_back(toneAmplitude(source, static_cast<int>(c), expected.pitches[c], 0, source.frames));

    const long usable = std::clamp(mp3.frames - expected.delay, 0L, length);
    if (usable == 0) {
        problems << "no sound at all\n";
        return problems.str();
    }
    // Parts last at least a tenth of a second where the sound allows, and there are at most ten:
    // half a second gives five, three seconds give ten. A fault in one stretch is then not
    // averaged away over the whole.
    const long parts = std::clamp(usable / std::max(1L, static_cast<long>(mp3.rate / 10)), 1L, 10L);
    for (std::size_t k = 0; k < mp3.channels.size(); ++k) {
        // What channel k should carry: an amplitude per pitch (channels with
        // the same pitch add up, being in phase).
        std::map<double, double> tones;
        for (std::size_t c = 0; c < source.channels.size(); ++c)
            tones[expected.pitches[c]] += expected.mix[k][c] * sourceAmplitude[c];
        double loudest = 0;
        for (const auto& [hz, amplitude] : tones)
            loudest = std::max(loudest, std::fabs(amplitude));

        for (long p = 0; p < parts; ++p) {
            // Multiplying before dividing makes each part end where the next begins, so no sample
            // is lost to rounding: 1003 samples in ten parts are cut at 100, 200, 300, 401 and so
            // on.
            const long from = expected.delay + usable * p / parts, to = expected.delay + usable * (p + 1) / parts;
            const std::string where = "channel " + std::to_string(k) + ", part " + std::to_string(p + 1) + "/" +
                                      std::to_string(parts) + ": ";
            // A copy from which each fitted tone is taken away. The tone as heard is subtracted,
            // not as expected, so a wrong level is not reported a second time as other sound.
            std::vector<float> rest(mp3.channels[k].begin() + from, mp3.channels[k].begin() + to);
            for (const auto& [hz, amplitude] : tones) {
                const auto [a, b] = fitTone(mp3.channels[k], mp3.rate, hz, from, to);
                const double heard = std::hypot(a, b);
                const double w = 2.0 * M_PI * hz / mp3.rate;
                for (long n = from; n < to; ++n)
                    rest[static_cast<std::size_t>(n - from)] -=
                        static_cast<float>(a * std::cos(w * static_cast<double>(n)) + b * std::sin(w * static_cast<double>(n)));
                // An expected tone is judged by its distance from the expected level either way:
                // half the amplitude is about -6 dB. Only sizes are compared, so a negative share
                // in the mix passes as well. A pitch with no expected amplitude has to stay below
                // absentBelowDb instead.
                if (std::fabs(amplitude) > 0) {
                    const double off = decibels(heard / std::fabs(amplitude));
                    if (std::fabs(off) > expected.levelToleranceDb)
                        problems << where << hz << " Hz at " << dB(off) << " from the expected level\n";
                } else if (const double level = decibels(heard / (loudest > 0 ? loudest : 1.0));
                           level > expected.absentBelowDb) {
                    problems << where << hz << " Hz is there (" << dB(level)
                             << (loudest > 0 ? " against the loudest tone" : " of full scale") << ") but belongs elsewhere\n";
                }
            }
            // A limit of 0 or more turns this check off. Otherwise the remainder is set against
            // all the sound in the same part: 0.001 against 0.1 is -40 dB.
            if (expected.cleanBelowDb < 0) {
                const double whole = rms(mp3, static_cast<int>(k), from, to);
                double sum = 0;
                for (float v : rest)
                    sum += static_cast<double>(v) * v;
                const double other = decibels(std::sqrt(sum / static_cast<double>(rest.size())) / whole);
                if (other > expected.cleanBelowDb)
                    problems << where << "sound other than the tones at " << dB(other) << "\n";
            }
        }
    }
    return shortened(problems.str());
}

} // namespace soundcheck
