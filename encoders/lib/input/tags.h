// The titles a sound file carries about its music: a WAV file's LIST/INFO
// chunk, an AIFF file's NAME, AUTH and ANNO chunks (as libsndfile reads
// them), and the ID3v2 tag either may hold in a chunk of its own.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace enc {

struct SoundTags {
    // UTF-8, trimmed; empty when the file has none.
    std::string title;
    std::string artist;
    std::string album;
    std::string date;
    std::string comment;
    std::string track;
    std::string genre;

    bool empty() const;
};

// The tags of an open sound file, as libsndfile reads them.
SoundTags readTags(SNDFILE* sound);

// The text frames of an ID3v2 tag (versions 2.2 to 2.4): TIT2, TPE1, TALB,
// TYER or TDRC, COMM (the one without a description), TRCK and TCON (whose
// "(17)" form of a genre number is written "17"). Nothing of a tag that is
// not one; a frame that runs beyond the tag ends the reading.
SoundTags tagsFromId3v2(const std::vector<unsigned char>& tag);

// Field by field, `first`'s where it has one, otherwise `second`'s.
SoundTags preferred(const SoundTags& first, const SoundTags& second);

// Text from a file's tag as UTF-8: the bytes themselves when they are UTF-8,
// otherwise read as Windows-1252 (the Latin-1 of older tools), which every
// byte is. Blanks at either end are dropped, and control characters become
// blanks.
std::string tagText(const char* bytes);

} // namespace enc
