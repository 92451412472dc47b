// Inputs that cannot be encoded: missing, empty, not sound, damaged, cut
// short, chained, joined: a French reason naming the file, nothing written.
#include "folderhandle.h"
#include "readonlyfolder.h"
#include "support.h"
#include "temporaryfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

namespace enctest {

// Inputs that cannot be encoded: a message naming the file and saying why
// in French (never libsndfile's or the system's English), exit status 1,
// nothing written, the source kept although "-delete" was asked.
struct BadInput {
    const char* name;
    std::function<void(const fs::path&)> make; // writes dir/in.wav (or not)
    std::string finding;                        // in the message
    std::string outdir = "mp3";                 // relative to the test folder
};

using BadInputs = CaseTest<BadInput>;

TEST_P(BadInputs, AreReportedAndWriteNothing)
{
    const BadInput& c = GetParam();
    c.make(dir / "in.wav");
    fs::create_directory(dir / "mp3");
    writeText(dir / "fichier", "");
    const auto before = contentsOf(dir.path());

    const Outcome r = run(kBladeEnc, {"-delete", "in.wav", "-outdir=" + c.outdir}, dir.path());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("« in.wav » : "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.finding), std::string::npos) << r.err;
    for (const char* english : {"Error", "error", "Warning", "Format", " file", "not ", "Too many", "denied", "9223372036854775807"})
        EXPECT_EQ(r.err.find(english), std::string::npos) << r.err;
    EXPECT_TRUE(contentsOf(dir.path()) == before) << "files changed";
    EXPECT_TRUE(filesIn(dir / "mp3").empty());
}

void goodSound(const fs::path& p)
{
    writeSound(p, {});
}
// A whole 1-second stereo sound, cut to `bytes`.
std::function<void(const fs::path&)> cutSound(int format, std::uintmax_t bytes)
{
    return [format, bytes](const fs::path& p) {
        writeSound(p, {format, 2, 44100, 1.0});
        fs::resize_file(p, bytes);
    };
}
// A whole 2-second stereo sound (mono for the formats that have only
// that), cut to 60 % of its bytes.
std::function<void(const fs::path&)> cutToMost(int format, int channels = 2)
{
    return [format, channels](const fs::path& p) {
        writeSound(p, {format, channels, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 2.0});
        fs::resize_file(p, fs::file_size(p) * 6 / 10);
    };
}
// A sound of `format` without its last byte: for Ogg, its last page is cut.
std::function<void(const fs::path&)> lastByteCut(int format)
{
    return [format](const fs::path& p) {
        writeSound(p, {format, 2, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 2.0});
        fs::resize_file(p, fs::file_size(p) - 1);
    };
}
// Two sounds of `format` joined end to end (a chained Ogg file, say).
std::function<void(const fs::path&)> twiceChained(int format)
{
    return [format](const fs::path& p) {
        writeSound(p, {format, 2, format == (SF_FORMAT_OGG | SF_FORMAT_OPUS) ? 48000 : 44100, 1.0});
        const std::string once = slurp(p);
        writeText(p, once + once);
    };
}
// Two MP3 files joined end to end, the second after an ID3v2 tag of its
// own or right after the first one's frames; with `crc`, made by lame with
// a CRC in every frame (its information frame then stands where the CRC
// would).
std::function<void(const fs::path&)> mp3sJoined(bool tagBetween, bool crc = false)
{
    return [tagBetween, crc](const fs::path& p) {
        if (crc) {
            writeSound(p.parent_path() / "son.wav", {});
            run(LAME_PATH, {"--quiet", "-p", "son.wav", p.filename().string()}, p.parent_path());
        } else {
            writeSound(p, {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 1.0});
        }
        const std::string once = slurp(p);
        const std::string tag = tagBetween ? std::string("ID3\x04\0\0\0\0\0\0", 10) : std::string();
        writeText(p, once + tag + once);
    };
}
// A whole sound, its bytes at `at` (found after `marker`) replaced by
// `bytes`.
std::function<void(const fs::path&)> patched(int format, const std::string& marker, std::size_t at, std::string bytes)
{
    return [=](const fs::path& p) {
        writeSound(p, {format, 2, 44100, 1.0});
        std::string file = slurp(p);
        file.replace(file.find(marker) + at, bytes.size(), bytes);
        writeText(p, file);
    };
}
// A whole MP3 of 2 s with its information frame, damaged by `damage(bytes,
// at)`, `at` the start of its frame in the middle: the decoder would
// resynchronise past the damage without a word.
std::function<void(const fs::path&)> damagedMp3(std::function<void(std::string&, std::size_t)> damage)
{
    return [damage](const fs::path& p) {
        writeSound(p, {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 2.0});
        std::string bytes = slurp(p);
        std::vector<std::size_t> starts;
        for (std::size_t at = firstFrameAt(bytes); at + 4 <= bytes.size();) {
            const auto header = frameHeaderAt(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
            if (!header)
                break;
            starts.push_back(at);
            at += header->length;
        }
        ASSERT_GT(starts.size(), 20u);
        damage(bytes, starts[starts.size() / 2]);
        writeText(p, bytes);
    };
}

// A WAV whose data chunk says 0 bytes while its RIFF size is exact: what
// follows is a 4000-byte "id3 " chunk, not sound.
void emptyWavWithTag(const fs::path& p)
{
    fs::create_directories(p.parent_path() / "ref");
    const fs::path whole = p.parent_path() / "ref" / "son.wav";
    writeSound(whole, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.0});
    std::string bytes = slurp(whole);
    fs::remove(whole);
    std::string tag = "ID3\x03" + std::string(3996, '\x7f');
    bytes += "id3 " + std::string("\xa0\x0f\0\0", 4) + tag;
    const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i)
        bytes[4 + static_cast<std::size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    writeText(p, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, BadInputs,
    testing::Values(
        BadInput{"missing", [](const fs::path&) {}, "fichier ou dossier introuvable"},
        BadInput{"empty", [](const fs::path& p) { writeText(p, ""); }, "fichier son illisible"},
        BadInput{"not_audio", [](const fs::path& p) { writeText(p, "Bonjour, ceci est du texte.\n"); },
                 "format de fichier son non reconnu"},
        BadInput{"a_loop_of_links", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
                 "trop de liens symboliques"},
        BadInput{"no_channel", patched(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "fmt ", 10, std::string(2, '\0')), "canaux"},
        BadInput{"one_hertz", [](const fs::path& p) { writeSound(p, {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, 3.0}); },
                 "fréquence d'échantillonnage de 1 Hz trop basse"},
        BadInput{"header_only", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44), "tronqué"},
        BadInput{"wav_data_size_zero_then_a_tag", emptyWavWithTag, "le fichier ne contient aucun son"},
        BadInput{"truncated_wav", cutSound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 50000), "tronqué"},
        BadInput{"truncated_aiff", cutSound(SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 50000), "tronqué"},
        BadInput{"truncated_wave64", cutToMost(SF_FORMAT_W64 | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_rf64", cutToMost(SF_FORMAT_RF64 | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_au", cutToMost(SF_FORMAT_AU | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_voc", cutToMost(SF_FORMAT_VOC | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_nist", cutToMost(SF_FORMAT_NIST | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_avr", cutToMost(SF_FORMAT_AVR | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_8svx", cutToMost(SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1), "tronqué"},
        BadInput{"truncated_flac", cutToMost(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "tronqué"},
        BadInput{"truncated_ogg_vorbis", cutToMost(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "tronqué"},
        BadInput{"truncated_opus", cutToMost(SF_FORMAT_OGG | SF_FORMAT_OPUS), "tronqué"},
        // The header of the last page, which says the stream ends, is still there.
        BadInput{"ogg_vorbis_cut_in_its_last_page", lastByteCut(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "tronqué"},
        BadInput{"opus_cut_in_its_last_page", lastByteCut(SF_FORMAT_OGG | SF_FORMAT_OPUS), "tronqué"},
        // libsndfile would read the first stream only.
        BadInput{"chained_ogg_vorbis", twiceChained(SF_FORMAT_OGG | SF_FORMAT_VORBIS), "plusieurs flux enchaînés"},
        BadInput{"chained_opus", twiceChained(SF_FORMAT_OGG | SF_FORMAT_OPUS), "plusieurs flux enchaînés"},
        BadInput{"flacs_joined", twiceChained(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "plusieurs flux mis bout à bout"},
        // The decoder would stop where the first one's information frame says.
        BadInput{"mp3s_joined", mp3sJoined(false), "des MP3 mis bout à bout"},
        BadInput{"mp3s_joined_with_a_tag_between", mp3sJoined(true), "des MP3 mis bout à bout"},
        BadInput{"mp3s_with_crc_joined", mp3sJoined(false, true), "des MP3 mis bout à bout"},
        BadInput{"truncated_mp3_with_crc",
                 [](const fs::path& p) {
                     // The first of the two, cut to 6/10 of its length.
                     mp3sJoined(false, true)(p);
                     fs::resize_file(p, fs::file_size(p) / 2 * 6 / 10);
                 },
                 "tronqué"},
        BadInput{"truncated_mp3", cutToMost(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III), "tronqué"},
        BadInput{"mp3_zeroed_in_the_middle",
                 damagedMp3([](std::string& b, std::size_t at) { b.replace(at - 300, 1500, std::string(1500, '\0')); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_frame_header_smashed",
                 damagedMp3([](std::string& b, std::size_t at) { b.replace(at, 4, "\x12\x34\x56\x78"); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_cut_out_in_the_middle", damagedMp3([](std::string& b, std::size_t at) { b.erase(at + 10, 500); }),
                 "fichier MP3 tronqué ou abîmé"},
        BadInput{"mp3_bytes_inserted",
                 damagedMp3([](std::string& b, std::size_t at) { b.insert(at + 10, std::string(50, '\x55')); }),
                 "fichier MP3 tronqué ou abîmé"},
        // The COMM chunk announces 2 s, the SSND chunk holds 1 s.
        BadInput{"aiff_frame_count_beyond_its_sound",
                 patched(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "COMM", 10, std::string("\0\x01\x58\x88", 4)), "tronqué"},
        // A chunk whose id is no text and whose size leads nowhere, before
        // the sound: the damage is named.
        BadInput{"wav_damaged_before_its_sound",
                 patched(SF_FORMAT_WAV | SF_FORMAT_PCM_16, "data", 0, "\x01\x02\x03\x04"),
                 "fichier WAV abîmé : ses blocs s'interrompent à l'octet 36, avant celui du son"},
        BadInput{"a_folder", [](const fs::path& p) { fs::create_directory(p); }, "ce n'est pas un fichier ordinaire"},
        BadInput{"output_folder_is_a_file", goodSound, "« fichier » existe et n'est pas un dossier", "fichier"}),
    CaseName());

} // namespace enctest
