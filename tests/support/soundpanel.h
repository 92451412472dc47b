// Test sounds that are hard on an encoder cut into blocks: each has
// attacks after near silence, or none at all, at places no plan knows of.
// Always the same sound for the same arguments (their own random numbers).
// No test framework here: the tests and the benchmark's tool both use it,
// and write it with soundfixture::writeSamples().
#pragma once

#include <string>
#include <vector>

namespace soundpanel {

enum class Kind {
    Plucked, // plucked notes, each decaying into near silence before the next
    Clicks,  // short clicks over digital silence
    Speech,  // speech-like bursts: voiced and hissed syllables, pauses, faint room noise
    Pink,    // steady pink noise, different on each side
    Music,   // a mix: chords, a bass line, drums and a faint noise bed
};

// The kind named `name` ("plucked", "clicks", "speech", "pink", "music");
// false when none is.
bool kindNamed(const std::string& name, Kind& kind);
const std::vector<std::string>& kindNames();

// `frames` frames of the sound at `rate` Hz in `channels` channels (1 or 2),
// interleaved, full scale ±1.
std::vector<float> generate(Kind kind, long frames, int rate, int channels);

// Plucked notes starting at the frames `starts` (each dying away in about
// 0.5 to 1 s, the same sound as Plucked's), over the faint noise of a
// recording, about one 16-bit step: `frames` frames at `rate` Hz in
// `channels` channels, interleaved.
std::vector<float> pluckedNotes(const std::vector<long>& starts, long frames, int rate, int channels);

} // namespace soundpanel
