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
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return std::nullopt;
    const int versionBits = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layerBits = (p[1] >> 1) & 3;   // 1: Layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h.kbps = h.version == 1 ? kBitrates[bitrateIndex] : kBitratesV2[bitrateIndex];
    h.rate = kRates[rateIndex] / (h.version == 1 ? 1 : h.version == 2 ? 2 : 4);
    h.mono = ((p[3] >> 6) & 3) == 3;
    h.crc = (p[1] & 1) == 0;
    const int padding = (p[2] >> 1) & 1;
    h.length = static_cast<std::size_t>((h.version == 1 ? 144 : 72) * h.kbps * 1000 / h.rate + padding);
    return h;
}

std::size_t firstFrameAt(const std::string& mp3)
{
    const auto* data = reinterpret_cast<const unsigned char*>(mp3.data());
    if (mp3.size() < 10 || mp3.compare(0, 3, "ID3") != 0)
        return 0;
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
        h.frames++;
        h.bitrates.insert(frame->kbps);
        h.sampleRates.insert(frame->rate);
        h.versions.insert(frame->version);
        h.mono.insert(frame->mono);
        h.crc.insert(frame->crc);
        pos += frame->length;
    }
    h.clean = pos == size;
    return h;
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
    if (mpg123_open(mh, mp3.c_str()) == MPG123_OK && mpg123_scan(mh) == MPG123_OK &&
        (mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
        const auto text = [](const mpg123_string& s) { return s.fill > 0 ? std::string(s.p) : std::string(); };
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
