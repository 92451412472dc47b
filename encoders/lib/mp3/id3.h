// A sound file's tags carried into the ID3v2 tag at the start of its MP3,
// through libmp3lame's tag functions (ID3v2.3, text in UTF-16, so that every
// character stays as it was).
#pragma once

#include "input/tags.h"

#include <vector>

struct lame_global_struct;

namespace enc {

// Hands the tags to the encoder: title, artist, album, year (the first four
// digits in a row of the date), comment, track ("3" or "3/12") and genre.
// Call after lame_init() and before lame_init_params(); nothing
// when the tags are empty.
void setId3Tags(lame_global_struct* lame, const SoundTags& tags);

// The ID3v2 tag to write before the first MP3 frame, or nothing when the
// source had no tags. Call after lame_init_params().
std::vector<unsigned char> id3v2Tag(lame_global_struct* lame);

} // namespace enc
