#pragma once

#include "joberror.h"
#include "sessionfile.h"

#include <QList>
#include <QString>

#include <optional>

// What the status line says once a session is over, made from its files
// alone. A session of one file says what a job on that file always said:
// its failure, or "Encodage achevé en: " and its MP3 with the files the
// patterns of "Tous les fichiers" could not encode and the source kept.
// A session of several names the first MP3 made, then every file not
// encoded with its reason, earlier jobs' included, and the sources kept;
// when none was encoded, every reason (the encoder or the output folder
// failing them all, said once).
// A session the user stopped says so, and when it had several files, names
// the failures that came before the stop.
struct SessionReport {
    // The whole outcome is this failure (JobWindow::showFailure).
    std::optional<JobError> failure;
    // Otherwise the text of the status line.
    QString text;
    // The MP3 "Ecouter " plays; empty when nothing was encoded or the
    // session was stopped.
    QString noms;

    static SessionReport of(const QList<SessionFile> &files, bool stopped);
};
