/*
 * Turns the chosen files into one plan, file by file in the order given. Each passes the name
 * check, then JobPlan::make, then a check against the MP3 names already claimed, and the first
 * refusal met is the one kept.
 */
#include "manyfilesplan.h"

#include "opencommand.h"

#include <QFileInfo>
#include <QMap>

ManyFilesPlan ManyFilesPlan::make(const QList<Chosen> &chosen, const JobState &state, const EncoderSettings &settings,
                                  const QString &workingFolder)
{
    ManyFilesPlan many;
    many.state = state;
    const EncoderKind kind = settings.encoder.value_or(EncoderKind::BladeEnc);
    many.oneRun = kind == EncoderKind::BladeEnc;
    const bool plugger = kind == EncoderKind::Plugger;
    // Each file as if chosen alone in "Un seul fichier".
    EncoderSettings oneFile = settings;
    oneFile.fileCount = FileCount::OneFile;

    // Filled only by accepted files, so a refused one blocks no later file: if a.wav and a.aif
    // both give a.mp3, the first keeps it and the second is refused, naming a.wav.
    QMap<QString, QString> claimed;  // MP3 name -> the file that makes it
    for (const Chosen &given : chosen) {
        File file{given.path, given.refusal, {}};
        const QString name = QFileInfo(given.path).fileName();
        if (!file.refusal)
            file.refusal = OpenCommand::notOffered(name, plugger);
        if (!file.refusal) {
            JobState one = state;
            one.nom = given.path;
            file.plan = JobPlan::make(one, oneFile, workingFolder);
            if (file.plan.pathRefused || file.plan.outputName.isEmpty()) {
                file.refusal = JobError::refused(JobError::Kind::BadPath, name);
            } else if (const auto earlier = claimed.constFind(file.plan.outputName); earlier != claimed.cend()) {
                // Encoded one after the other, the later would replace the
                // earlier's MP3.
                file.refusal = JobError::refused(JobError::Kind::SameMp3, name, *earlier);
            } else {
                claimed.insert(file.plan.outputName, name);
            }
        }
        // Refused files are added too, so positions in files match those in chosen.
        many.files << file;
    }
    return many;
}
