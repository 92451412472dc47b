// What an MP3 file holds, read back on its own: its frame headers, its
// information frame, its bit reservoir and its ID3v2 tag. No test framework
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace soundcheck {

// The MP3 frame header at `p` (four bytes), when it is one. Read here on
// its own, not with the encoders' reader, so that a fault there cannot hide
// in what the tests check.
struct FrameHeader {
    int version = 1; // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    int kbps = 0;
    int rate = 0;
    bool mono = false;
    bool crc = false;
    std::size_t length = 0; // of the whole frame
};
std::optional<FrameHeader> frameHeaderAt(const unsigned char* p);

// Where the frames of an MP3 file start: after its ID3v2 tag, if any.
std::size_t firstFrameAt(const std::string& mp3);

// What the frame headers of an MP3 file say.
struct Mp3Headers {
    long frames = 0;
    std::set<int> bitrates;    // kbit/s
    std::set<int> soundBitrates; // of every frame but the first (the information frame)
    std::set<int> sampleRates; // Hz
    std::set<int> versions;    // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    std::set<bool> mono;       // channel mode "single channel"
    std::set<bool> crc;        // protection bit set (a CRC follows the header)
    bool clean = false;        // every byte after the ID3v2 tag (if any) belongs to a frame
};
Mp3Headers readHeaders(const std::filesystem::path& path);

// The information frame of an MP3 (its first frame, after the ID3v2 tag):
// the whole file, where the frame starts, its length, and where its id
// ("Info") starts in it.
struct InfoFrame {
    std::string file;
    std::size_t start = 0;
    std::size_t length = 0;
    std::size_t id = 0;
    int kbps = 0;     // of the frame's header
    bool crc = false; // the header says a CRC follows it
    std::string frame() const { return file.substr(start, length); }
};
InfoFrame readInfoFrame(const std::filesystem::path& mp3);

// Offsets from the id: frames, bytes; in the LAME part, the bitrate, the
// delay and padding, the music's length and CRC, then the frame's own CRC of
// every byte before it.
constexpr std::size_t kInfoFrames = 8, kInfoBytes = 12, kInfoBitrate = 140, kInfoDelayPadding = 141,
                      kInfoMusicLength = 148, kInfoMusicCrc = 152, kInfoTagCrc = 154;

// The big-endian number of `size` bytes at `at`.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size);

// The CRC-16 of the LAME part of the information frame over bytes
// [from, to) (polynomial 0x8005, bits reflected, starting at 0).
std::uint16_t lameCrc16(const std::string& bytes, std::size_t from, std::size_t to);
// The CRC-16 of a frame's header and side information over bytes
// [from, to), carried on from `crc` (polynomial 0x8005, bits in order).
std::uint16_t frameCrc16(const std::string& bytes, std::size_t from, std::size_t to, std::uint16_t crc = 0xFFFF);

// What is wrong with the bit reservoir of an MP3 file, one finding a line
// (empty when nothing is): each frame's main data must start where the
// main data of the frames before it (main_data_begin) has room, and not
// before the end of the previous frame's main data (the lengths its side
// information gives), nor before the first frame.
std::string reservoirProblems(const std::filesystem::path& mp3);

// The text frames and comments of an MP3's ID3v2 tag, read with libmpg123,
// in UTF-8: "TIT2" and the like, and "COMM" for the comment. `tagged` tells
// whether the file starts with an ID3v2 tag at all.
struct Id3Tag {
    bool tagged = false;
    std::map<std::string, std::string> frames;
};
Id3Tag readId3Tag(const std::filesystem::path& mp3);

} // namespace soundcheck
