// libsndfile's notes on a header it read (SFC_GET_LOG_INFO), which it
// writes in English, for people: the one place that reads them, so that a
// change in their wording shows in one test (sndfilelog_test.cpp). Its error
// texts (sf_strerror()) are read in sounderror.h.
#pragma once

#include <sndfile.h>

#include <string>

namespace enc {

// The notes libsndfile took while it opened `sound`.
std::string sndfileLog(SNDFILE* sound);

// Whether the notes show a file that holds less sound than its header
// announces: a file libsndfile calls truncated, a size beside the one the
// file leaves room for ("Data Size : 352800 (should be 211650)"; left aside
// when `chunksChecked`, for WAV and AIFF files, whose RIFF and FORM sizes are
// often loose and whose sound chunk is checked apart, containerprobe.h), or
// a frame count above the `frames` libsndfile found ("Frames : 88200"; only
// when `fixedFrameSize`: samples of a fixed size, whose count follows from
// the bytes).
bool logShowsShortfall(const std::string& log, sf_count_t frames, bool fixedFrameSize, bool chunksChecked);

} // namespace enc
