// soundcompare SOURCE MP3 [REFERENCE_MP3]
//
// Decodes MP3 (libmpg123, gapless, as players do) and compares it with
// SOURCE (any file libsndfile reads), sample by sample; with a reference
// MP3 of the same source, compares their errors window by window. Prints
// one measure a line, its name then its values, for the benchmark:
//   length MP3_SAMPLES SOURCE_SAMPLES
//   snr DB                       the source's energy over the error's
//   reference_length SAMPLES
//   reference_snr DB
//   worst_window DB SECONDS      how much worse than the reference's error the
//                                MP3's is in its worst window of 1152 samples,
//                                and where that window starts
// Exit status: 0, or 1 when a file cannot be read or the rates or channels
// differ.
#include "soundcheck.h"

#include <cstdio>

namespace {

bool load(soundcheck::Sound& sound, const char* path, bool mp3)
{
    sound = mp3 ? soundcheck::decodeMp3(path) : soundcheck::readSound(path);
    if (!sound.ok)
        std::fprintf(stderr, "soundcompare: %s: %s\n", path, sound.error.c_str());
    return sound.ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: soundcompare SOURCE MP3 [REFERENCE_MP3]\n");
        return 2;
    }
    soundcheck::Sound source, mp3, reference;
    if (!load(source, argv[1], false) || !load(mp3, argv[2], true) || (argc == 4 && !load(reference, argv[3], true)))
        return 1;
    for (const soundcheck::Sound* s : {&mp3, &reference}) {
        if (s->ok && (s->rate != source.rate || s->channels.size() != source.channels.size())) {
            std::fprintf(stderr, "soundcompare: the MP3 has another rate or other channels than the source\n");
            return 1;
        }
    }

    const soundcheck::Fidelity ours = soundcheck::fidelity(mp3, source);
    std::printf("length %ld %ld\n", mp3.frames, source.frames);
    std::printf("snr %.2f\n", ours.snrDb);
    if (argc == 4) {
        const soundcheck::Fidelity theirs = soundcheck::fidelity(reference, source);
        const soundcheck::WorstWindow worst = soundcheck::worstWindow(ours, theirs);
        std::printf("reference_length %ld\n", reference.frames);
        std::printf("reference_snr %.2f\n", theirs.snrDb);
        std::printf("worst_window %.2f %.2f\n", worst.db,
                    static_cast<double>(worst.window * soundcheck::kErrorWindow) / source.rate);
    }
    return 0;
}
