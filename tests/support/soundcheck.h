// What the user hears: an MP3 decoded with libmpg123 (as players do, with
// the encoder's delay and padding removed), measured and compared with the
// sound file it was made from. No test framework here: the encoder tests
// and the window's tests both use it.
#pragma once

#include <string>
#include <vector>

namespace soundcheck {

struct Sound {
    bool ok = false;
    std::string error;
    int rate = 0;
    long frames = 0;
    std::vector<std::vector<float>> channels; // samples per channel, full scale ±1
};

// Decodes an MP3 file.
Sound decodeMp3(const std::string& path);
// Reads any file libsndfile reads.
Sound readSound(const std::string& path);

// Shifts `decoded` in time so that it lines up with `source` (same rate):
// the shift, within `most` samples either way, that leaves the least error
// over the loudest second of the source's first minute. Returns how many
// samples it had before the source's first (negative: how many it lacked,
// now silence). The length changes by as much.
long align(Sound& decoded, const Sound& source, long most);

// The amplitude of the sine at `hz` in samples [from, to) of `channel` (a
// least-squares fit at that exact frequency).
double toneAmplitude(const Sound& sound, int channel, double hz, long from, long to);
// The root mean square of samples [from, to) of `channel`.
double rms(const Sound& sound, int channel, long from, long to);

double decibels(double ratio);

// How an MP3 should sound compared with its source, which carries a steady
// sine on each channel, all starting in phase.
struct Expectation {
    std::vector<double> pitches;          // Hz, per source channel
    std::vector<std::vector<double>> mix; // per MP3 channel: the gain of each source channel in it
    long delay = 0;                       // samples at the MP3's rate before the sound starts
    long lengthTolerance = 0;             // samples the MP3 may have beyond the sound
    double levelToleranceDb = 1.0;        // each tone, in each part of the sound
    double absentBelowDb = -30.0;         // a tone that must not be there, against the loudest one
    double cleanBelowDb = -20.0;          // what is not one of the tones, against the whole
};

// The source channels unchanged (mono or stereo), each at `pitches`.
Expectation sameChannels(const std::vector<double>& pitches);

// How close a decoded MP3 is to its source, sample by sample, over the
// samples both have (same rate and channels).
struct Fidelity {
    double snrDb = 0;                 // the source's energy over the error's, in dB
    // The error's energy in each window of kErrorWindow samples, all
    // channels, floored at one least significant bit of 16-bit sound a
    // sample: faint noise in a near-silent window counts, rounding does not.
    std::vector<double> windowErrors;
};
constexpr long kErrorWindow = 1152;
Fidelity fidelity(const Sound& mp3, const Sound& source);

// How much worse, in dB, the error of `mp3` is than that of `reference` in
// each window (both measured against the same source).
std::vector<double> windowDifferences(const Fidelity& mp3, const Fidelity& reference);

// Their worst window, and which window that is.
struct WorstWindow {
    double db = 0;
    long window = 0;
};
WorstWindow worstWindow(const Fidelity& mp3, const Fidelity& reference);

// What is wrong with the MP3 compared with the source, one finding per line:
// its length at the MP3's rate (the delay, then the sound, then at most the
// tolerance), its number of channels, and for each tenth
// of the sound (100 ms at least), in each channel, the level of each source
// channel's tone (within the tolerance, or absent) and the absence of
// anything else (clicks, wrapped samples). Empty when it sounds as expected.
std::string compareWithSource(const std::string& mp3, const std::string& source, const Expectation& expected);

} // namespace soundcheck
