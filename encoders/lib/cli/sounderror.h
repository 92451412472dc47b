// libsndfile's reasons, which it gives in English, as French texts.
#pragma once

#include <string>

namespace enc {

// The reason for libsndfile's error `code` (sf_error()), whose English text
// is `text` (sf_strerror()): "format non reconnu", "fichier FLAC tronqué ou
// abîmé", … Never libsndfile's own words.
std::string describeSoundError(int code, const std::string& text);

} // namespace enc
