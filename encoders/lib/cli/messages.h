// The words the user reads of every error of the encoder module: the one
// place that turns an Error into French (with the system's and libsndfile's
// reasons, oserror.h and sounderror.h).
#pragma once

#include "error.h"

#include <exception>
#include <string>

namespace enc {

// "fichier son tronqué : 22050 échantillons de son (0,5 s) au lieu des
// 44100 (1,0 s) que son en-tête annonce", "disque plein"…: without the
// file's name, which the message around it gives.
std::string describe(const Error& error);

// What a thread was doing stopped on an exception: out of memory
// (std::bad_alloc, std::length_error), the system's refusal of a thread
// or another resource (std::system_error), or something else.
Error errorFrom(std::exception_ptr exception);

} // namespace enc
