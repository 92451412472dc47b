// What an MP3 file holds, read back on its own: its frame headers and its
// ID3v2 tag. No test framework here.
#pragma once

#include <cstddef>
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
    std::set<int> sampleRates; // Hz
    std::set<int> versions;    // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    std::set<bool> mono;       // channel mode "single channel"
    std::set<bool> crc;        // protection bit set (a CRC follows the header)
    bool clean = false;        // every byte after the ID3v2 tag (if any) belongs to a frame
};
Mp3Headers readHeaders(const std::filesystem::path& path);

// The text frames and comments of an MP3's ID3v2 tag, read with libmpg123,
// in UTF-8: "TIT2" and the like, and "COMM" for the comment. `tagged` tells
// whether the file starts with an ID3v2 tag at all.
struct Id3Tag {
    bool tagged = false;
    std::map<std::string, std::string> frames;
};
Id3Tag readId3Tag(const std::filesystem::path& mp3);

} // namespace soundcheck
