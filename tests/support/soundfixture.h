// Test sounds written in any format libsndfile writes: a steady sine on each
// channel, or samples made elsewhere (the test sounds of soundpanel.h). No
// test framework here: every suite that needs a sound file writes it with
// this (the encoders' tests, the window's tests, the benchmarks' sounds).
#pragma once

#include <sndfile.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace soundfixture {

struct Sound {
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    int channels = 2;
    int rate = 44100;
    double seconds = 1.0;
    double amplitude = 0.5;       // 1 is full scale; beyond it clips, except in float files
    double pitch = 0;             // Hz on every channel; 0: 220 Hz times the channel's number
    std::vector<int> channelMap = {}; // SF_CHANNEL_MAP_* per channel, written when given
    std::map<int, std::string> strings = {}; // SF_STR_* written into the file, byte for byte
    std::vector<double> gains = {};   // per channel, times the amplitude (a channel at 0 is silent, at -1 inverted)
};

// The pitch of each channel of a sound.
std::vector<double> pitchesOf(const Sound& sound);

// Writes a sine on each channel, all starting in phase, and returns the
// number of frames written. The file's name plays no part in its format.
long writeSound(const std::filesystem::path& path, const Sound& sound);

// Writes `pcm`, `channels` interleaved channels at `rate` Hz, full scale ±1
// (clipped beyond in integer formats); false when the file cannot be
// written.
bool writeSamples(const std::filesystem::path& path, const std::vector<float>& pcm, int rate, int channels,
                  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16);

} // namespace soundfixture
