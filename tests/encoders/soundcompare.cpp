// soundcompare [--threads N] [--windows] [--from SECONDS] SOURCE MP3 [REFERENCE_MP3]
//
// Decodes MP3 (libmpg123, gapless, as players do) and compares it with
// SOURCE (any file libsndfile reads), sample by sample; with a reference
// MP3 of the same source (the one-thread MP3, or lame's), compares their
// errors window by window. Prints one measure a line, its name then its
// values, for the benchmark:
//   length MP3_SAMPLES SOURCE_SAMPLES
//   snr DB                       the source's energy over the error's
//   reference_length SAMPLES
//   reference_snr DB
//   worst_window DB SECONDS      how much worse than the reference's error the
//                                MP3's is in its worst window of 1152 samples
//                                (errors floored at one 16-bit step a sample),
//                                and where that window starts
//   windows_over_3db COUNT       windows more than 3 dB worse
// With --threads N, the joins the encoders place for N threads on SOURCE
// (the plan and join search of the encoding module, on the same sound):
//   joins SECONDS…               where the sound of each block starts
//   worst_window_from_join FRAMES   from the nearest join to the worst window,
//                                in MP3 frames (negative: before it)
//   worst_near_joins DB SECONDS  the worst window from 2 frames before a join
//                                to 12 after the end of the most frames both
//                                blocks may make (where the join may end up)
//   worst_away_from_joins DB SECONDS   and elsewhere
// With --windows, one line per window: "window SECONDS DB FRAMES_FROM_JOIN".
// With --from, the windows before SECONDS count for nothing (an MP3 made of
// the source after another sound still holds some of it at the start).
// Each MP3 is first aligned with the source: the samples it has before
// the source's first (an encoder's delay that no information frame tells)
// are found and left out; "lag SAMPLES [REFERENCE_SAMPLES]" says how many.
// Exit status: 0, or 1 when a file cannot be read or the rates or channels
// differ, 2 for a bad command line.
#include "soundcheck.h"

#include "blocks/parallel.h"
#include "mp3/mp3frames.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// The most samples an MP3 may hold before the source's sound: an encoder's
// delay, or a frame of another sound before it.
constexpr long kMostLag = 4096;

bool load(soundcheck::Sound& sound, const char* path, bool mp3)
{
    sound = mp3 ? soundcheck::decodeMp3(path) : soundcheck::readSound(path);
    if (!sound.ok)
        std::fprintf(stderr, "soundcompare: %s: %s\n", path, sound.error.c_str());
    return sound.ok;
}

// Samples per MP3 frame at the rate of an MP3 that keeps the source's rate.
int frameSamplesAt(int rate)
{
    return rate >= 32000 ? 1152 : 576;
}

// The bitrate of the MP3's sound frames (the second frame: the first, the
// information frame, may be larger), in kbit/s; 0 when it has none, or
// when it varies (an information frame "Xing": the library pads no frame).
int kbpsOf(const char* mp3)
{
    const int fd = open(mp3, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::uint64_t at = enc::id3v2TagSize(fd);
    int kbps = 0;
    for (int frame = 0; frame < 2; ++frame) {
        unsigned char bytes[64];
        const auto header = pread(fd, bytes, sizeof bytes, static_cast<off_t>(at)) == sizeof bytes ? enc::readFrameHeader(bytes)
                                                                                                  : std::nullopt;
        if (!header || (frame == 0 && std::search(bytes, bytes + sizeof bytes, "Xing", "Xing" + 4) != bytes + sizeof bytes))
            break;
        kbps = frame == 1 ? header->kbps : 0;
        at += header->bytes;
    }
    close(fd);
    return kbps;
}

// Where the encoders start each block but the first, in samples of the
// source: the plan for `threads` threads, each join placed by the join
// search on the sound as the encoder reads it (32-bit samples, in slices),
// for an MP3 of `kbps` kbit/s at the source's rate.
std::vector<long> joinsOf(const char* path, unsigned threads, int frameSamples, int kbps)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file || info.channels > 2) {
        if (file)
            sf_close(file);
        return {};
    }
    std::vector<int> pcm(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_int(file, pcm.data(), info.frames);
    sf_close(file);
    std::vector<enc::Block> blocks =
        enc::planBlocks(info.frames, frameSamples, threads, enc::paddingPeriod(frameSamples, kbps, info.samplerate), kbps);
    std::vector<long> joins;
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k) {
        const std::vector<int> slice(pcm.begin() + blocks[k].readFrom * info.channels, pcm.begin() + blocks[k].readTo * info.channels);
        enc::placeJoin(blocks, k, slice, info.channels, frameSamples);
        joins.push_back(static_cast<long>(blocks[k + 1].ownFrom) - enc::kEncoderDelay);
    }
    return joins;
}

// Frames from the nearest join to the window starting at `sample`.
double framesFromJoin(const std::vector<long>& joins, long sample, int frameSamples)
{
    double nearest = std::numeric_limits<double>::infinity();
    for (const long join : joins) {
        const double d = static_cast<double>(sample - join) / frameSamples;
        if (std::fabs(d) < std::fabs(nearest))
            nearest = d;
    }
    return nearest;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned threads = 0;
    bool windows = false;
    double from = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc)
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc)
            from = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--windows") == 0)
            windows = true;
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2 && files.size() != 3) {
        std::fprintf(stderr, "usage: soundcompare [--threads N] [--windows] [--from SECONDS] SOURCE MP3 [REFERENCE_MP3]\n");
        return 2;
    }
    soundcheck::Sound source, mp3, reference;
    const bool withReference = files.size() == 3;
    if (!load(source, files[0], false) || !load(mp3, files[1], true) || (withReference && !load(reference, files[2], true)))
        return 1;
    for (const soundcheck::Sound* s : {&mp3, &reference}) {
        if (s->ok && (s->rate != source.rate || s->channels.size() != source.channels.size())) {
            std::fprintf(stderr, "soundcompare: the MP3 has another rate or other channels than the source\n");
            return 1;
        }
    }

    const long lag = soundcheck::align(mp3, source, kMostLag);
    const long referenceLag = withReference ? soundcheck::align(reference, source, kMostLag) : 0;
    if (lag != 0 || referenceLag != 0)
        std::printf(withReference ? "lag %ld %ld\n" : "lag %ld\n", lag, referenceLag);
    const soundcheck::Fidelity ours = soundcheck::fidelity(mp3, source);
    std::printf("length %ld %ld\n", mp3.frames, source.frames);
    std::printf("snr %.2f\n", ours.snrDb);
    if (!withReference)
        return 0;
    const soundcheck::Fidelity theirs = soundcheck::fidelity(reference, source);
    std::vector<double> db = soundcheck::windowDifferences(ours, theirs);
    const auto firstCounted = static_cast<std::size_t>(from * source.rate / soundcheck::kErrorWindow);
    std::fill(db.begin(), db.begin() + static_cast<long>(std::min(firstCounted, db.size())), 0.0);
    soundcheck::WorstWindow worst{-1e9, 0};
    for (std::size_t w = 0; w < db.size(); ++w) {
        if (db[w] > worst.db)
            worst = {db[w], static_cast<long>(w)};
    }
    const auto seconds = [&](long window) { return static_cast<double>(window * soundcheck::kErrorWindow) / source.rate; };
    std::printf("reference_length %ld\n", reference.frames);
    std::printf("reference_snr %.2f\n", theirs.snrDb);
    std::printf("worst_window %.2f %.2f\n", worst.db, seconds(worst.window));
    std::printf("windows_over_3db %ld\n", static_cast<long>(std::count_if(db.begin(), db.end(), [](double d) { return d > 3.0; })));

    const int frameSamples = frameSamplesAt(source.rate);
    std::vector<long> joins;
    if (threads > 0) {
        const int kbps = kbpsOf(files[1]);
        joins = joinsOf(files[0], threads, frameSamples, kbps);
        const long overlap = enc::kOverlapFrames + enc::overrunFrames(kbps, frameSamples);
        std::printf("joins");
        for (const long join : joins)
            std::printf(" %.3f", static_cast<double>(join) / source.rate);
        std::printf("\n");
        soundcheck::WorstWindow near{-1e9, 0}, away{-1e9, 0};
        for (std::size_t w = 0; w < db.size(); ++w) {
            const double d = framesFromJoin(joins, static_cast<long>(w) * soundcheck::kErrorWindow, frameSamples);
            soundcheck::WorstWindow& slot = d >= -2 && d <= 12 + overlap ? near : away;
            if (db[w] > slot.db)
                slot = {db[w], static_cast<long>(w)};
        }
        std::printf("worst_window_from_join %.1f\n", framesFromJoin(joins, worst.window * soundcheck::kErrorWindow, frameSamples));
        std::printf("worst_near_joins %.2f %.2f\n", near.db, seconds(near.window));
        std::printf("worst_away_from_joins %.2f %.2f\n", away.db, seconds(away.window));
    }
    if (windows) {
        for (std::size_t w = 0; w < db.size(); ++w)
            std::printf("window %.3f %.2f %.1f\n", seconds(static_cast<long>(w)), db[w],
                        framesFromJoin(joins, static_cast<long>(w) * soundcheck::kErrorWindow, frameSamples));
    }
    return 0;
}
