#pragma once

#include "commandline.h"
#include "encodersettings.h"
#include "jobstate.h"
#include "switchbuilders.h"

#include <QString>
#include <QStringList>

// What the encoding of one file will do, worked out before anything runs:
// the names, the copy into the output folder, the encoder's command line
// (an argument list built word by word, never a text split again) and the
// folder the encoder runs in. Made from texts alone, it reads no file and
// changes nothing; the session (EncodingSession) checks what only the file
// system can tell (an MP3 that would be the chosen file, a copy onto
// itself), makes the copy and runs the encoder.
struct JobPlan {
    // The chosen path names no file in a folder: nothing runs.
    bool pathRefused = false;

    // "Nom modifié" is shown this many times while the name is taken
    // apart, and this many more when the encoder is launched.
    int namingNotices = 0;
    int launchNotices = 0;
    // "Un seul fichier" is selected: the copy is encoded alone, and so is a
    // file that the patterns of "Tous les fichiers" would leave out.
    bool oneFile = false;

    // A path holding a blank is copied first, as state.nom1 in the output
    // folder, and the copy is encoded.
    bool copy = false;
    // The file the encoder reads: the chosen one, or its copy.
    QString input;
    // The MP3's name in the output folder; empty for a name without ".",
    // which is refused when the encoder would start (after the copy).
    QString outputName;
    bool allFiles = false;  // BladeEnc is handed the patterns of "Tous les fichiers"
    CommandLine commandLine;
    // Where the encoder runs: the patterns are expanded there, and the
    // names it gives back are relative to it.
    QString workingFolder;

    // The job state once the encoder is launched: nom is the input, nom1
    // the carried name, noms the expected MP3, and the switch fragments as
    // the chosen form spells them.
    JobState state;
    // The switches as the chosen form spells them.
    SwitchWords switches;

    // The plan for `state.nom` with the options `settings` and the encoder
    // running in `workingFolder`. The switches come from `settings`; the
    // state's fragments are written from them.
    static JobPlan make(const JobState &state, const EncoderSettings &settings, const QString &workingFolder);

    // BladeEnc's own form over these inputs, with the switches of BladeEnc's
    // form and the folders of `state` (res, chemin): one run of a job of
    // several files takes them all.
    static CommandLine bladeEncLine(const JobState &state, const SwitchWords &switches, const QStringList &inputs);

    // The MP3 name the encoders give a file name (contract/outputnames.h);
    // empty when it has no ".", which the window refuses.
    static QString mp3Name(const QString &fileName);
};
