/*
 * Takes an MP3 file apart from its raw bytes, leaving only the texts of the tag to libmpg123. The
 * whole file is loaded into a string, firstFrameAt finds where the frames begin, and frameHeaderAt
 * decodes one header and gives the length that leads to the next. readHeaders and
 * reservoirProblems walk the file in those steps and stop at the first header that does not
 * decode, while readInfoFrame looks at the first frame alone. The functions share no state, so
 * their order does not matter.
 */
#include "mp3file.h"

#include <mpg123.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace soundcheck {
namespace {

std::string contentOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

std::optional<FrameHeader> frameHeaderAt(const unsigned char* p)
{
    static const int kBitrates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kBitratesV2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[3] = {44100, 48000, 32000};
    // A header begins with eleven set bits: the whole first byte and the top three bits of the
    // second.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Refuses the reserved values, and also bitrate index 0, which names no rate. The length
    // computed below is therefore above zero, and the loops that step by it move on.
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.kbps = h.version == 1 ? kBitrates[bitrateIndex] : kBitratesV2[bitrateIndex];
    h.rate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = ((p[3] >> 6) & 3) == 3;
    h.crc = (p[1] & 1) == 0;
    const int padding = (p[2] >> 1) & 1;
    // The division rounds down and the padding bit adds one byte: 128 kbit/s at 44100 Hz gives
    // 18432000 / 44100 = 417, or 418 when padded.
    h.length = static_cast<std::size_t>((h.version == 1 ? 144 : 72) * h.kbps * 1000 / h.rate + padding);
    return h;
}

std::size_t firstFrameAt(const std::string& mp3)
{
    const auto* data = reinterpret_cast<const unsigned char*>(mp3.data());
    if (mp3.size() < 10 || mp3.compare(0, 3, "ID3") != 0)
        return 0;
    // The tag's size has seven bits to a byte and leaves out the tag's own ten-byte header. Size
    // bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the frames start at 267.
    return 10 + (std::size_t(data[6] & 0x7F) << 21 | std::size_t(data[7] & 0x7F) << 14 |
                 std::size_t(data[8] & 0x7F) << 7 | std::size_t(data[9] & 0x7F));
}

Mp3Headers readHeaders(const std::filesystem::path& path)
{
    const std::string bytes = contentOf(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    Mp3Headers h;
    std::size_t pos = firstFrameAt(bytes);
    while (pos + 4 <= size) {
        const auto frame = frameHeaderAt(data + pos);
        if (!frame)
            return h;
        // The count before the increment is tested, so the first frame stays out of soundBitrates.
        if (h.frames++ > 0)
            h.soundBitrates.insert(frame->kbps);
        h.bitrates.insert(frame->kbps);
        h.sampleRates.insert(frame->rate);
        h.versions.insert(frame->version);
        h.mono.insert(frame->mono);
        h.crc.insert(frame->crc);
        pos += frame->length;
    }
    // One to three stray bytes leave pos short of the size, and a cut last frame takes it beyond;
    // neither counts as clean. The early return above leaves it false too.
    h.clean = pos == size;
    return h;
}

std::uint16_t lameCrc16(const std::string& bytes, std::size_t from, std::size_t to)
{
    std::uint16_t crc = 0;
    for (std::size_t i = from; i < to; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        // 0xA001 is 0x8005 with its bits reversed, which goes with taking the low bit first and
        // shifting right.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Ranges that do not touch can be chained by passing the result of one call as the crc of the
// next, for instance to leave out the stored CRC between header and side information.
std::uint16_t frameCrc16(const std::string& bytes, std::size_t from, std::size_t to, std::uint16_t crc)
{
    for (std::size_t i = from; i < to; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool carry = ((crc >> 15) ^ (static_cast<unsigned char>(bytes[i]) >> bit)) & 1;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (carry)
                crc ^= 0x8005;
        }
    }
    return crc;
}

namespace {

// Bytes of side information after a frame's header (and its CRC).
std::size_t sideInfoBytes(const FrameHeader& h)
{
    return h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
}

// Reads the side information's bits in order.
class Bits {
public:
    explicit Bits(const unsigned char* p) : p_(p) {}
    // Takes n bits, highest first, and moves on by n. Above 32 bits the leading ones drop out of
    // the result, which is harmless where the call only skips. The end of the data is not known
    // here, so the caller checks that the frame is complete.
    unsigned take(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i, ++at_)
            v = v << 1 | ((p_[at_ / 8] >> (7 - at_ % 8)) & 1u);
        return v;
    }

private:
    const unsigned char* p_;
    int at_ = 0;
};

} // namespace

std::uint32_t bigEndian(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended over the digits
    // already gathered.
    for (int i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// Without a readable header the length, id and bitrate stay 0. The id counts from the frame's
// start, not the file's: 4 + 32 = 36 for MPEG-1 stereo.
InfoFrame readInfoFrame(const std::filesystem::path& mp3)
{
    InfoFrame info;
    info.file = contentOf(mp3);
    info.start = firstFrameAt(info.file);
    if (info.start + 4 > info.file.size())
        return info;
    const auto header = frameHeaderAt(reinterpret_cast<const unsigned char*>(info.file.data() + info.start));
    if (!header)
        return info;
    info.length = header->length;
    info.kbps = header->kbps;
    info.crc = header->crc;
    // After the header and the side information, or over the CRC that
    // would follow the header.
    info.id = 4 + sideInfoBytes(*header);
    return info;
}

std::string reservoirProblems(const std::filesystem::path& mp3)
{
    const std::string bytes = contentOf(mp3);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::string problems;
    // Positions count the bytes of main data (headers and side information
    // left out) from the first frame on.
    long mainData = 0;       // where the current frame's main data area starts
    long previousEnd = 0;    // in bits: where the previous frame's main data ends
    long frame = 0;
    for (std::size_t pos = firstFrameAt(bytes); pos + 4 <= bytes.size(); ++frame) {
        const auto h = frameHeaderAt(data + pos);
        if (!h || pos + h->length > bytes.size())
            break;
        const bool v1 = h->version == 1;
        const int channels = h->mono ? 1 : 2;
        const std::size_t side = sideInfoBytes(*h);
        Bits bits(data + pos + 4 + (h->crc ? 2 : 0));
        // How many bytes before its own area the frame's main data begins.
        const long begin = static_cast<long>(bits.take(v1 ? 9 : 8));
        bits.take(v1 ? (h->mono ? 5 : 3) + 4 * channels : channels);
        long length = 0; // bits of main data, every granule and channel
        for (int granule = 0; granule < (v1 ? 2 : 1); ++granule) {
            for (int c = 0; c < channels; ++c) {
                length += bits.take(12);
                // Skips the rest of the granule's entry for this channel. The fields add up to the
                // side information: for MPEG-1 stereo 9 + 3 + 8 + 4 * (12 + 47) = 256 bits, or 32
                // bytes.
                bits.take(v1 ? 47 : 51);
            }
        }
        // With 1000 bytes of main data before this frame and a begin of 100, it starts at 900. Had
        // the previous frame's data ended at bit 7240, byte 905, that would be 5 bytes inside it.
        const long start = mainData - begin;
        if (start < 0)
            problems += "frame " + std::to_string(frame) + ": its main data would start before the first frame\n";
        else if (start * 8 < previousEnd)
            problems += "frame " + std::to_string(frame) + ": its main data starts " + std::to_string(previousEnd / 8 - start) +
                        " bytes inside the previous frame's\n";
        previousEnd = start * 8 + length;
        mainData += static_cast<long>(h->length - 4 - (h->crc ? 2 : 0) - side);
        pos += h->length;
    }
    // An overrun earlier in the file shows at the next frame, which cannot start later than its
    // own area. The last frame has none after it, so it is checked here.
    if (previousEnd > mainData * 8)
        problems += "the last frame's main data runs past the end of the file\n";
    return problems;
}

Id3Tag readId3Tag(const std::filesystem::path& mp3)
{
    Id3Tag tag;
    tag.tagged = contentOf(mp3).rfind("ID3", 0) == 0;
    mpg123_init();
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh)
        throw std::runtime_error("no mpg123 handle");
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    // The scan goes through the file, so the tag has been parsed before it is asked for. If a step
    // fails, the frames stay empty while tagged keeps what the first bytes said.
    if (mpg123_open(mh, mp3.c_str()) == MPG123_OK && mpg123_scan(mh) == MPG123_OK &&
        (mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
        const auto text = [](const mpg123_string& s) { return s.fill > 0 ? std::string(s.p) : std::string(); };
        // The id is four characters without a terminator, hence the explicit length. A repeated id
        // keeps its last text, as do several comments below. The texts belong to the handle and
        // are copied before it is deleted.
        for (std::size_t i = 0; i < v2->texts; ++i)
            tag.frames[std::string(v2->text[i].id, 4)] = text(v2->text[i].text);
        for (std::size_t i = 0; i < v2->comments; ++i)
            tag.frames["COMM"] = text(v2->comment_list[i].text);
    }
    mpg123_close(mh);
    mpg123_delete(mh);
    return tag;
}

} // namespace soundcheck
