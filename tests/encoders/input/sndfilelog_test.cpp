// libsndfile's notes on a header, read in one place: on lines as this
// libsndfile writes them, and on files it notes as cut short (so that a
// change of its wording fails here, by name).
#include "input/sndfilelog.h"
#include "support.h"

#include <gtest/gtest.h>

namespace enctest {

struct LogCase {
    std::string name;
    std::string log;
    sf_count_t frames = 88200;   // found by libsndfile
    bool fixedFrameSize = true;
    bool chunksChecked = false;
    bool shortfall;
};

using LogLines = CaseTest<LogCase>;

TEST_P(LogLines, ShowAShortfallOrNot)
{
    const LogCase& c = GetParam();
    EXPECT_EQ(enc::logShowsShortfall(c.log, c.frames, c.fixedFrameSize, c.chunksChecked), c.shortfall) << c.log;
}

const std::string kAuWhole = ".snd\n  Data Offset : 44\n  Data Size   : 176400\n  Encoding    : 3 => 16-bit linear PCM\n";
const std::string kAuCut = ".snd\n  Data Offset : 44\n  Data Size   : 176400 (should be 105822)\n  Sample Rate : 44100\n";
const std::string kAvr = "2BIT\n  Channels    : 1\n  Bit width   : 16\n  Frames      : 88200\n  Sample rate : 44100\n";

INSTANTIATE_TEST_SUITE_P(
    Encoders, LogLines,
    testing::Values(LogCase{"whole", kAuWhole, 88200, true, false, false},
                    LogCase{"size_beyond_the_file", kAuCut, 52911, true, false, true},
                    LogCase{"riff_size_beyond_the_file", "riff : 176504 (should be 105902)\nwave\n", 52899, true, false, true},
                    // A header that announces less than the file holds loses nothing.
                    LogCase{"size_within_the_file", "  Data Size   : 1000 (should be 2000)\n", 88200, true, false, false},
                    // WAV and AIFF sizes are loose; their sound chunk is checked apart.
                    LogCase{"loose_form_size_of_a_checked_chunk", "FORM : 88292 (should be 52972)\n AIFF\n", 52880, true,
                            true, false},
                    LogCase{"called_truncated", "Creative Voice File\nSeems to be a truncated file.\n", 52911, true, true,
                            true},
                    LogCase{"ended_unexpectedly", "Header : 10\n*** File Ended Unexpectedly\n", 88200, true, false, true},
                    LogCase{"frame_count_beyond_those_found", kAvr, 52894, true, false, true},
                    LogCase{"frame_count_found", kAvr, 88200, true, false, false},
                    // Compressed samples: their count does not follow from the bytes.
                    LogCase{"frame_count_of_compressed_samples", kAvr, 52894, false, false, false},
                    LogCase{"another_key_that_starts_alike", "  Frames/sec  : 99999\n  Frames per block : 99999\n", 100, true,
                            false, false},
                    LogCase{"empty", "", 0, true, false, false}),
    CaseName());

// A sound of `format`, whole and cut to 60 % of its bytes, read by this
// libsndfile: its notes on the cut one show the shortfall, and only there.
struct CutCase {
    std::string name;
    int format;
    int channels;
};

using CutFiles = CaseTest<CutCase>;

bool shortfallNoted(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (!sound) {
        ADD_FAILURE() << "libsndfile cannot open " << path << ": " << sf_strerror(nullptr);
        return false;
    }
    const std::string log = enc::sndfileLog(sound);
    sf_close(sound);
    EXPECT_FALSE(log.empty());
    return enc::logShowsShortfall(log, info.frames, true, false);
}

TEST_P(CutFiles, AreNotedCutShortByLibsndfile)
{
    const CutCase& c = GetParam();
    const fs::path whole = dir / "whole", cut = dir / "cut";
    writeSound(whole, {c.format, c.channels, 44100, 2.0});
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(cut) * 6 / 10);
    EXPECT_FALSE(shortfallNoted(whole));
    EXPECT_TRUE(shortfallNoted(cut));
}

INSTANTIATE_TEST_SUITE_P(Encoders, CutFiles,
                         testing::Values(CutCase{"au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 2},
                                         CutCase{"wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2},
                                         CutCase{"voc", SF_FORMAT_VOC | SF_FORMAT_PCM_16, 2},
                                         CutCase{"avr", SF_FORMAT_AVR | SF_FORMAT_PCM_16, 2},
                                         CutCase{"8svx", SF_FORMAT_SVX | SF_FORMAT_PCM_16, 1}),
                         CaseName());

} // namespace enctest
