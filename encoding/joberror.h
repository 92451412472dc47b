#pragma once

#include <QString>

#include <cerrno>

// Why a job ended without its MP3, as a value: the window turns it into the
// words of its status line (Messages::of).
struct JobError {
    enum class Kind {
        BadPath,             // the chosen path names no file in a folder, or a name without "."
        Interrupted,         // stopped on request
        WouldReplaceChosen,  // the MP3 would be the chosen file itself
        CopyOccupied,        // `name` in `folder` is not a copy of the program's
        CopyForeignFile,     // `name` in `folder` belongs to another user
        CopyForeignList,     // the copies list `name` in `folder` belongs to another user, or others may write it
        CopyFailed,          // the copy into `folder` could not be made
        EncoderMissing,      // no program at `name` (`code` is ENOENT)
        EncoderNotStarted,   // `name` could not be started: `code` is the system's error number
        EncoderReason,       // the encoder failed the chosen file, for `reason`
        EncoderSignalled,    // the encoder was ended by signal `code`
        EncodingFailed,      // nothing more is known
        // A file of a job of several turned away before any work: `file`
        // names it.
        FileMissing,         // it does not exist
        NotAFile,            // a folder, a FIFO, a device
        NotOffered,          // the dialog would not offer it; `name`: the encoder that would not take it, if another would
        SameMp3,             // its MP3 would be that of `name`, earlier in the job
    };
    Kind kind = Kind::EncodingFailed;
    QString name;    // the copy's name, or the encoder program
    QString folder;  // the output folder
    QString reason;  // the encoder's own words
    QString file;    // the file turned away
    int code = 0;

    bool operator==(const JobError &) const = default;

    static JobError of(Kind kind)
    {
        JobError error;
        error.kind = kind;
        return error;
    }
    // Occupied, ForeignFile or ForeignList: what stands in the copy's way.
    static JobError copyRefused(Kind kind, const QString &name, const QString &folder)
    {
        JobError error = of(kind);
        error.name = name;
        error.folder = folder;
        return error;
    }
    static JobError copyFailed(const QString &folder)
    {
        JobError error = of(Kind::CopyFailed);
        error.folder = folder;
        return error;
    }
    // ENOENT: there is no such program.
    static JobError notStarted(const QString &program, int errorNumber)
    {
        JobError error = of(errorNumber == ENOENT ? Kind::EncoderMissing : Kind::EncoderNotStarted);
        error.name = program;
        error.code = errorNumber;
        return error;
    }
    static JobError encoderReason(const QString &reason)
    {
        JobError error = of(Kind::EncoderReason);
        error.reason = reason;
        return error;
    }
    static JobError refused(Kind kind, const QString &file, const QString &name = QString())
    {
        JobError error = of(kind);
        error.file = file;
        error.name = name;
        return error;
    }
    static JobError encoderSignalled(int signal)
    {
        JobError error = of(Kind::EncoderSignalled);
        error.code = signal;
        return error;
    }
};
