// The titles a sound file carries about its music (a WAV file's LIST/INFO
// chunk, an AIFF file's NAME, AUTH and ANNO chunks), as libsndfile reads
// them.
#pragma once

#include <sndfile.h>

#include <string>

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

// The tags of an open sound file.
SoundTags readTags(SNDFILE* sound);

// Text from a file's tag as UTF-8: the bytes themselves when they are UTF-8,
// otherwise read as Windows-1252 (the Latin-1 of older tools), which every
// byte is. Blanks at either end are dropped, and control characters become
// blanks.
std::string tagText(const char* bytes);

} // namespace enc
