// MPEG audio Layer III frame headers, and a walk over the frames of a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace enc {

struct FrameHeader {
    int version = 1; // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    int kbps = 0;
    int rate = 0;    // Hz
    bool crc = false;
    bool mono = false;
    std::size_t bytes = 0;   // the whole frame, header included
    int samples = 0;         // per channel
};

// The bitrates of Layer III frames of an MPEG version (1, 2 or 25), in
// kbit/s, in order (bitrate index 1 to 14). MPEG-1's are those the
// programs offer (contract/bitrates.h).
const std::array<int, 14>& layer3Bitrates(int version);

// The Layer III header at `p` (four bytes), or nothing when it is not one.
std::optional<FrameHeader> readFrameHeader(const unsigned char* p);

// Frames after which a CBR stream's padding repeats, for frames of
// `frameSamples` samples at `kbps` and `rate` Hz: a frame holds
// frameSamples / 8 * kbps * 1000 / rate bytes, and an encoder that pads a
// frame by one byte whenever its bytes fall behind that pads the same
// frames again rate / gcd(numerator, rate) frames on. 1 when no frame is
// padded (32 and 48 kHz and their halves and quarters), 7 or 49 at
// 44.1 kHz and its halves and quarters.
int paddingPeriod(int frameSamples, int kbps, int rate);

// Bytes of side information after the header (and its CRC): 32 for MPEG-1
// stereo, 17 for MPEG-1 mono and MPEG-2/2.5 stereo, 9 for MPEG-2/2.5 mono.
int sideInfoBytes(const FrameHeader& header);

// Bytes from a frame's start to its main data: the header, its CRC, the side
// information.
std::size_t mainDataOffset(const FrameHeader& header);

// The frame's main_data_begin: how many bytes of its main data lie before
// it, at the end of the main data of the frames before it (the bit
// reservoir it borrows from).
int mainDataBegin(const unsigned char* frame, const FrameHeader& header);

// Where each whole frame of `bytes` starts, from the first byte on, as long
// as one follows the other.
std::vector<std::size_t> frameStarts(const std::vector<unsigned char>& bytes);

// Whether frame `i` of `a` (whose frames start at `as`) and frame `j` of `b`
// carry the same sound: the same header, side information and main data
// (the part2_3_length bits of each granule and channel, wherever the bit
// reservoir put them). The bytes no frame uses may differ: the library
// fills them with ancillary bits whose pattern carries on from its first
// frame. Both frames must be whole, and so must the frames before them
// that hold their main data.
bool sameFrame(const std::vector<unsigned char>& a, const std::vector<std::size_t>& as, std::size_t i,
               const std::vector<unsigned char>& b, const std::vector<std::size_t>& bs, std::size_t j);

// Frames in a row that must carry the same sound in two blocks for their
// encoders to count as met: their states then agree as far as the stream
// can tell (fewer let a difference the frames do not show through: the
// psychoacoustic model's, such as its adjustment of the threshold of
// hearing to the loudness, which moves slowly in quiet passages).
constexpr long kMeetFrames = 8;

// Where two blocks encoded apart meet: the first of kMeetFrames frames in a
// row, among the `overlap` frames both made (the last ones of `before`
// from `first` on, the first ones of `after`), that carry the same sound in
// both (sameFrame()); -1 when they do not meet there.
long meetingFrame(const std::vector<unsigned char>& before, const std::vector<std::size_t>& b, std::size_t first,
                  const std::vector<unsigned char>& after, const std::vector<std::size_t>& a, long overlap);

// Joins two blocks of one stream encoded apart, over the `overlap` frames
// both made: the last ones of `before`, whose encoder went on past the join,
// and the first ones of `after`, whose first frame borrows nothing. Where
// their frames meet (meetingFrame()), `after` takes over there: from that
// frame on the joined stream holds the frames one encoder would have made.
// Otherwise `after` takes over at the frame of the overlap whose main data
// borrows no more bytes than `before` leaves free ahead of that frame,
// wasting the fewest (the latest among equals, its encoder having heard the
// most): so the frames after the join keep the bit reservoir their encoder
// saved for them, as near one encoder's as the two blocks allow. `before`
// is cut just ahead of that frame and its free bytes take the bytes
// borrowed; `after` loses its frames ahead of it. Returns how many frames
// of the overlap come from `before` (and in `met` whether the blocks met
// there), or -1 when either does not hold the overlap (nothing changed).
long joinBlocks(std::vector<unsigned char>& before, std::vector<unsigned char>& after, long overlap, bool* met = nullptr);

// The CRC-16 that the LAME information frame keeps of the music and of
// itself (polynomial 0x8005, bits reflected, starting at 0), carried on
// over `size` more bytes.
std::uint16_t crc16(std::uint16_t crc, const unsigned char* data, std::size_t size);

struct FrameWalk {
    long frames = 0;
    std::uint64_t bytes = 0; // walked, from the start
    bool clean = false;      // every byte of the file from the start belongs to a frame
};

// Walks the frames of the file open on `fd` from byte `start`, as long as
// one follows the other. Reads without moving the file offset.
FrameWalk walkFrames(int fd, std::uint64_t start = 0);

// The whole size of the ID3v2 tag at byte `at` of the file open on `fd`
// (header and footer included), or 0 when none starts there.
std::uint64_t id3v2TagSize(int fd, std::uint64_t at = 0);

// Where the frames of an MP3 start, from byte `at` of the file open on
// `fd` on: past every tag writers put before them (ID3v2 tags, one after
// the other, a version 2.4 one with its footer; an APEv2 tag with its
// header) and the zeros some leave after a tag (up to a mebibyte). `at`
// itself when none is there.
std::uint64_t leadingTagsEnd(int fd, std::uint64_t at = 0);

} // namespace enc
