#include "filesounddialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

FileSoundDialog::FileSoundDialog(QWidget *parent)
    : parent_(parent)
{
}

QString FileSoundDialog::startFolder() const
{
    return lastFolder_.isEmpty() ? QDir::homePath() : lastFolder_;
}

void FileSoundDialog::configure(QFileDialog &dialog, const QString &filter, const QString &folder)
{
    dialog.setWindowTitle(QStringLiteral("Ouvrir un fichier son"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The filter shows its description alone, not the patterns after it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    // Without QDir::CaseSensitive the name filters match whatever the case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setDirectory(folder);
}

QString FileSoundDialog::chooseFile(const QString &filter)
{
    QFileDialog dialog(parent_);
    configure(dialog, filter, startFolder());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    const QString path = chosen.first();
    lastFolder_ = QFileInfo(path).absolutePath();
    return path;
}
