// panelsound KIND SECONDS FILE [RATE [CHANNELS]]
//
// Writes one of the test sounds of soundpanel.h ("plucked", "clicks", "speech",
// "pink", "music") as a 16-bit WAV file, 44.1 kHz stereo unless told, for
// the benchmarks. Exit status: 0, 1 when the file cannot be written, 2 for a
// bad command line.
#include "soundfixture.h"
#include "soundpanel.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    soundpanel::Kind kind;
    if (argc < 4 || argc > 6 || !soundpanel::kindNamed(argv[1], kind)) {
        std::fprintf(stderr, "usage: panelsound plucked|clicks|speech|pink|music SECONDS FILE [RATE [CHANNELS]]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const int rate = argc > 4 ? std::atoi(argv[4]) : 44100;
    const int channels = argc > 5 ? std::atoi(argv[5]) : 2;
    if (seconds <= 0 || rate <= 0 || channels < 1 || channels > 2) {
        std::fprintf(stderr, "panelsound: bad length, rate or channels\n");
        return 2;
    }
    const long frames = std::lround(seconds * rate);
    if (!soundfixture::writeSamples(argv[3], soundpanel::generate(kind, frames, rate, channels), rate, channels)) {
        std::fprintf(stderr, "panelsound: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
