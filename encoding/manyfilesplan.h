#pragma once

#include "commandline.h"
#include "encodersettings.h"
#include "joberror.h"
#include "jobplan.h"
#include "jobstate.h"

#include <QList>
#include <QString>

#include <optional>

// What a job on several chosen files will do, worked out before anything
// runs and from texts alone, as JobPlan is for one file: each file planned
// as if it were chosen alone (the name rules, the copy of a path with a
// blank, its MP3), the files turned away with their reasons, and how the
// encoder runs: once over every input where its form takes several names
// (BladeEnc's own form), once a file where it takes one (the L3Enc
// emulation, Plugger). "Tous les fichiers" plays no part: the files given
// are the job.
struct ManyFilesPlan {
    // A file as it reaches the plan: its full path, and the reason it was
    // already turned away for (missing, not a regular file), if it was.
    struct Chosen {
        QString path;
        std::optional<JobError> refusal;
    };

    struct File {
        QString path;                      // as chosen
        std::optional<JobError> refusal;   // turned away before any work
        JobPlan plan;                      // when not turned away
    };
    QList<File> files;                     // in the order given
    // One encoder run over every input (BladeEnc's own form).
    bool oneRun = false;
    // The job state once the switch fragments are built: the one run's
    // command line comes from it.
    JobState state;

    // The one run's command line over the inputs of the files still to
    // encode once the copies are made.
    CommandLine oneRunLine(const QStringList &inputs) const { return JobPlan::bladeEncLine(state, inputs); }

    // The plan for `chosen` with the options `settings` (their switch
    // fragments already in `state`), the encoder running in `workingFolder`.
    // Turned away besides: a file the dialog would not offer with the
    // chosen encoder, a path that names no file in a folder or a name
    // without ".", and a file whose MP3 would be that of an earlier one.
    static ManyFilesPlan make(const QList<Chosen> &chosen, const JobState &state, const EncoderSettings &settings,
                              const QString &workingFolder);
};
