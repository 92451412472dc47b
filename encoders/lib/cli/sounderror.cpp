/*
 * Turns libsndfile's error code and English text into a French reason. The tests run from the most
 * telling to the vaguest and the first match wins, so their order is part of the result. The
 * container's name, when the text gives one, makes several of the messages more precise.
 */
#include "sounderror.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace enc {
namespace {

// `words` must be in lower case, as the text searched has been lowered; a capital in it would
// never match.
bool mentions(const std::string& lower, const char* words)
{
    return lower.find(words) != std::string::npos;
}

// "WAV" from "Error in WAV file. …", "ADPCM W64" from "Error in ADPCM W64
// file. …"; empty when the text names no format.
std::string formatNamed(const std::string& text)
{
    // In "Error in WAV file." the name starts at 9 and " file" is found at 12, so 3 characters are
    // taken: "WAV". "Error in file" gives nothing, because the search starts after the space.
    static const std::string kStart = "Error in ";
    const auto start = text.find(kStart);
    if (start == std::string::npos)
        return {};
    const auto from = start + kStart.size();
    const auto end = text.find(" file", from);
    // Beyond 16 characters, what lies between is taken for part of a sentence, not a format's
    // name.
    if (end == std::string::npos || end - from > 16)
        return {};
    return text.substr(from, end - from);
}

} // namespace

std::string describeSoundError(int code, const std::string& text)
{
    std::string lower = text;
    // The parameter is an unsigned char because tolower() is undefined for negative values, which
    // a plain char may hold. The name is then read from `text`, not `lower`, to keep its capitals.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string format = formatNamed(text);
    const std::string file = format.empty() ? "fichier son" : "fichier " + format;

    // Must come before the wider "unsupported" test below, which would otherwise call an unknown
    // file format an unknown encoding.
    if (code == SF_ERR_UNRECOGNISED_FORMAT || mentions(lower, "not recognised") || mentions(lower, "unsupported format"))
        return "format de fichier son non reconnu";
    if (code == SF_ERR_SYSTEM)
        return "le système n'a pas pu lire le fichier";
    // "truncat" matches both "truncated" and "truncation".
    if (mentions(lower, "lost sync") || mentions(lower, "truncat") || mentions(lower, "ended unexpectedly"))
        return file + " tronqué ou abîmé : le son s'arrête avant la fin annoncée";
    // "Error in WAV file. No 'data' chunk marker." ends here as "fichier WAV sans son".
    if (mentions(lower, "no sound data") || mentions(lower, "no 'data' chunk") || mentions(lower, "no 'body' marker"))
        return file + " sans son";
    // Placed before the "unsupported" test, so that a text about an unsupported number of channels
    // names the channels and not the encoding.
    if (mentions(lower, "channel"))
        return "nombre de canaux invalide dans l'en-tête du " + file;
    if (mentions(lower, "sample rate"))
        return "fréquence d'échantillonnage invalide ou non prise en charge";
    if (mentions(lower, "bit width") || mentions(lower, "bitwidth") || mentions(lower, "sample size"))
        return "taille d'échantillon invalide ou non prise en charge";
    if (code == SF_ERR_UNSUPPORTED_ENCODING || mentions(lower, "unsupported") || mentions(lower, "unknown format") ||
        mentions(lower, "unknown encoding") || mentions(lower, "wavpack"))
        return "codage du son non pris en charge";
    // A format named in the text is enough here: libsndfile knew the container but found fault
    // with its contents, and no test above told more.
    if (code == SF_ERR_MALFORMED_FILE || !format.empty())
        return file + " mal formé ou abîmé";
    return "fichier son illisible ou abîmé";
}

} // namespace enc
