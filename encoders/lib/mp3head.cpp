/*
 * Writes the tag and the information frame of an MP3 and gathers facts about the result, all tied
 * together by audioStart, the tag's size, which the caller carries from the first call to the
 * later ones.
 */
#include "mp3head.h"

#include "lameencoder.h"
#include "safeoutput.h"

namespace enc {

bool writeId3v2Tag(const LameEncoder& lame, SafeOutput& out, std::uint64_t& audioStart, std::string& error)
{
    const std::vector<unsigned char>& tag = lame.id3v2Tag();
    audioStart = tag.size();
    return tag.empty() || out.append(tag.data(), tag.size(), error);
}

bool writeInfoFrame(const LameEncoder& lame, SafeOutput& out, std::uint64_t audioStart, std::string& error)
{
    const std::vector<unsigned char> info = lame.infoFrame();
    return info.empty() || out.overwriteAt(static_cast<off_t>(audioStart), info.data(), info.size(), error);
}

Mp3Facts mp3Facts(const LameEncoder& lame, std::uint64_t audioStart)
{
    Mp3Facts facts;
    facts.audioStart = audioStart;
    facts.infoFrame = !lame.infoFrame().empty();
    // The information frame counts as one more: a frameCount() of 100 gives 101 with it, 100
    // without.
    facts.frames = lame.frameCount() + (facts.infoFrame ? 1 : 0);
    facts.frameSamples = lame.frameSamples();
    facts.encoderDelay = lame.encoderDelay();
    facts.encoderPadding = lame.encoderPadding();
    return facts;
}

} // namespace enc
