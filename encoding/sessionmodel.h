#pragma once

#include "sessionfile.h"

#include <QAbstractTableModel>
#include <QString>

class EncodingSession;

// The files of the session as a table, in French, row by row as they join
// it: the file, its state ("en attente", "copie : 42 %", "en cours : 42 %",
// "encodé", "avorté", "interrompu") and its result (the MP3's name, or why
// it was not encoded). It follows the session live and keeps the last
// session's files after its end, until the next opens. Names whose bytes
// are not UTF-8 show their foreign bytes as "�"; a cell's tooltip gives the
// whole path, or the whole reason (as markup: what a name holds is escaped).
class SessionModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { File, State, Result, Columns };
    // The full path behind a row: the MP3 of a file encoded, else the file.
    static constexpr int PathRole = Qt::UserRole;

    explicit SessionModel(const EncodingSession &session, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The file of a row (0 <= row < rowCount()).
    const SessionFile &file(int row) const;
    // Its full path, and its MP3's, empty until planned.
    QString sourcePath(int row) const;
    QString mp3Path(int row) const;

    // The words of a file's state and of its result.
    static QString stateText(const SessionFile &file);
    static QString resultText(const SessionFile &file);

private:
    const EncodingSession &session_;
    // The rows shown: the session's files reach the model before it
    // announces them.
    int rows_ = 0;
};
