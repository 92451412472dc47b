#pragma once

#include "joberror.h"

#include <QString>

#include <optional>

// One file of a session, from the moment it is given until its outcome is
// known: a row of the session's list, with its state and its reason.
struct SessionFile {
    enum class State {
        Waiting,   // planned, its job not yet at it
        Copying,   // copied into the output folder (a path with a blank)
        Encoding,  // the encoder has it
        Encoded,   // its MP3 is in place, written by its own run
        Failed,    // not encoded: `failure` says why
    };
    QString path;                     // as given (a full path), or as the encoder named an input of the patterns
    int job = 0;                      // the job it came with, counted from 0 in the session
    // Taken by the patterns of "Tous les fichiers" besides the file chosen.
    bool takenByPatterns = false;
    State state = State::Waiting;
    std::optional<JobError> failure;  // why it was not encoded
    std::optional<QString> kept;      // encoded, but "Effacer Wav-Aif" kept its source, for this reason
    QString mp3;                      // the MP3 it makes, once planned

    bool finished() const { return state == State::Encoded || state == State::Failed; }
};
