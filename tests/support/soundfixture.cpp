/*
 * Writes sound files through libsndfile, either sines computed block by block or samples handed
 * in. Both writers open their file through one helper that turns clipping on; when that fails, the
 * sine writer throws and the sample writer returns false. The pitches come from a function callers
 * can use too, so they can look for the very frequencies that were written.
 */
#include "soundfixture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace soundfixture {
namespace {

// A new sound file, samples beyond full scale clipped; null when it cannot
// be written.
SNDFILE* create(const std::filesystem::path& path, int rate, int channels, int format)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Without clipping, libsndfile would let values beyond full scale wrap around in integer
    // formats.
    if (file)
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return file;
}

} // namespace

std::vector<double> pitchesOf(const Sound& sound)
{
    std::vector<double> pitches;
    for (int c = 0; c < sound.channels; ++c)
        pitches.push_back(sound.pitch > 0 ? sound.pitch : 220.0 * (c + 1));
    return pitches;
}

long writeSound(const std::filesystem::path& path, const Sound& sound)
{
    SNDFILE* file = create(path, sound.rate, sound.channels, sound.format);
    if (!file)
        throw std::runtime_error("cannot write fixture " + path.string() + ": " + sf_strerror(nullptr));
    for (const auto& [which, text] : sound.strings)
        sf_set_string(file, which, text.c_str());
    if (!sound.channelMap.empty()) {
        // libsndfile 1.2 stores the map but answers false for WAVEX files.
        std::vector<int> map = sound.channelMap;
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int)));
    }
    // Rounded, since a product just under a whole number would lose a frame if truncated.
    const long frames = std::lround(sound.seconds * sound.rate);
    const std::vector<double> pitches = pitchesOf(sound);
    constexpr long kBlock = 4096;
    std::vector<double> block(static_cast<std::size_t>(kBlock * sound.channels));
    for (long start = 0; start < frames; start += kBlock) {
        const long n = std::min(kBlock, frames - start);
        for (long f = 0; f < n; ++f) {
            for (int c = 0; c < sound.channels; ++c) {
                const double gain = sound.gains.empty() ? 1.0 : sound.gains[static_cast<std::size_t>(c)];
                // The phase comes from the frame's place in the whole sound, so the sine runs on
                // unbroken from block to block.
                block[static_cast<std::size_t>(f * sound.channels + c)] =
                    gain * sound.amplitude *
                    std::sin(2.0 * M_PI * pitches[static_cast<std::size_t>(c)] * static_cast<double>(start + f) / sound.rate);
            }
        }
        sf_writef_double(file, block.data(), n);
    }
    sf_close(file);
    return frames;
}

bool writeSamples(const std::filesystem::path& path, const std::vector<float>& pcm, int rate, int channels, int format)
{
    SNDFILE* file = create(path, rate, channels, format);
    if (!file)
        return false;
    // Samples short of a full frame at the end are dropped: 5 samples in stereo make 2 frames.
    const sf_count_t frames = static_cast<sf_count_t>(pcm.size()) / channels;
    const bool written = sf_writef_float(file, pcm.data(), frames) == frames;
    // sf_close() stands first so that the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

} // namespace soundfixture
