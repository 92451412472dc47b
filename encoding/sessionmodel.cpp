/*
 * Presents an encoding session as a three-column table that follows the session's signals. The
 * constructor ties each signal it listens to to the matching model notification, and rows_ holds
 * the count the views have been told of, which may lag behind the session's own list. data()
 * checks an index against both counts, then builds the cell from stateText() and resultText(),
 * which depend on the file alone. The session is held by reference, so it must exist for as long
 * as the model is asked for anything.
 */
#include "sessionmodel.h"

#include "encodingsession.h"
#include "filenames.h"
#include "messages.h"

#include <QFileInfo>

namespace {

// A stop is recorded as a kind of failure; stateText() and resultText() ask here to give it its
// own word and no reason.
bool interrupted(const SessionFile &file)
{
    return file.failure && file.failure->kind == JobError::Kind::Interrupted;
}

// A tooltip shows markup: a name holding "<" or "&" shows as it is, on one
// line.
QString asTip(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// A negative permille leaves the words bare. The division drops the remainder: 429 shows as 42 %,
// 1000 as 100 %.
QString withPercent(const QString &words, int permille)
{
    return permille < 0 ? words : words + QStringLiteral(" : %1 %").arg(permille / 10);
}

}  // namespace

SessionModel::SessionModel(const EncodingSession &session, QObject *parent)
    : QAbstractTableModel(parent), session_(session), rows_(static_cast<int>(session.files().size()))
{
    connect(&session, &EncodingSession::opened, this, [this] {
        beginResetModel();
        // Changed between begin and end, as Qt requires: views ask for the row count again once
        // the reset ends.
        rows_ = 0;
        endResetModel();
    });
    connect(&session, &EncodingSession::fileAdded, this, [this](int index) {
        // Files only ever join at the end.
        beginInsertRows(QModelIndex(), rows_, index);
        // Counted from the index announced, to match the range given above: with 3 rows shown and
        // index 5, rows 3 to 5 are inserted and rows_ becomes 6.
        rows_ = index + 1;
        endInsertRows();
    });
    connect(&session, &EncodingSession::fileChanged, this, [this](int index) {
        // A row not announced yet is unknown to the views; its insertion will show the file's
        // state of that moment.
        if (index < rows_)
            emit dataChanged(this->index(index, 0), this->index(index, Columns - 1));
    });
}

int SessionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows_;
}

int SessionModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

const SessionFile &SessionModel::file(int row) const
{
    return session_.files().at(row);
}

QString SessionModel::sourcePath(int row) const
{
    return session_.pathOf(row);
}

QString SessionModel::mp3Path(int row) const
{
    return file(row).mp3;
}

QString SessionModel::stateText(const SessionFile &file)
{
    using S = SessionFile::State;
    switch (file.state) {
    case S::Waiting:
        return QStringLiteral("en attente");
    case S::Copying:
        return withPercent(QStringLiteral("copie"), file.permille);
    case S::Encoding:
        return withPercent(QStringLiteral("en cours"), file.permille);
    case S::Encoded:
        return QStringLiteral("encodé");
    case S::Failed:
        return interrupted(file) ? QStringLiteral("interrompu") : QStringLiteral("avorté");
    }
    return QString();
}

QString SessionModel::resultText(const SessionFile &file)
{
    if (file.state == SessionFile::State::Encoded) {
        const QString mp3 = QFileInfo(file.mp3).fileName();
        return file.kept ? Messages::withNotes(mp3, {Messages::SourceKept + *file.kept}) : mp3;
    }
    // An interrupted file leaves the cell empty, as its state already tells all; a failure without
    // a recorded reason gets the general one.
    if (file.state == SessionFile::State::Failed && !interrupted(file))
        return Messages::reasonOf(file.failure.value_or(JobError::of(JobError::Kind::EncodingFailed)));
    return QString();
}

QVariant SessionModel::data(const QModelIndex &index, int role) const
{
    // rows_ moves only with the signals, so the list itself is checked too before file() indexes
    // it.
    if (!index.isValid() || index.row() >= rows_ || index.row() >= session_.files().size())
        return {};
    const SessionFile &shown = file(index.row());
    const bool encoded = shown.state == SessionFile::State::Encoded;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case File:
            return FileNames::shown(QFileInfo(shown.path).fileName());
        case State:
            return stateText(shown);
        case Result:
            return FileNames::shown(resultText(shown));
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == File)
            return asTip(FileNames::shown(sourcePath(index.row())));
        if (index.column() == Result)
            return asTip(encoded ? FileNames::shown(shown.mp3) : data(index, Qt::DisplayRole).toString());
        break;
    case PathRole:
        return encoded ? shown.mp3 : sourcePath(index.row());
    default:
        break;
    }
    return {};
}

QVariant SessionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers are left to Qt, which numbers them from 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case File:
        return QStringLiteral("Fichier");
    case State:
        return QStringLiteral("État");
    case Result:
        return QStringLiteral("Résultat");
    }
    return {};
}
