#include "filesounddialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <QSize>
#include <QSplitter>

namespace {

const QString LastFolderKey = QStringLiteral("ouvrir/dernierDossier");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("encodeur-mp3"),
                     QStringLiteral("encodeur-mp3"));
}

}  // namespace

FileSoundDialog::FileSoundDialog(QWidget *parent)
    : parent_(parent)
{
}

QString FileSoundDialog::startFolder() const
{
    const QString last = userSettings().value(LastFolderKey).toString();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void FileSoundDialog::configure(QFileDialog &dialog, const QStringList &filters, const QString &folder)
{
    dialog.setWindowTitle(QStringLiteral("Ouvrir un fichier son"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A filter shows its description alone, not the patterns after it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // Without QDir::CaseSensitive the name filters match whatever the case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setDirectory(folder);
    // Wide enough for the French column headers and whole dates, each
    // column as wide as what it shows, the names taking the rest.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 460)));
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
    // The places on the left show their whole names ("Ordinateur").
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({150, dialog.width() - 150});
}

QString FileSoundDialog::chooseFile(const QStringList &filters)
{
    QFileDialog dialog(parent_);
    configure(dialog, filters, startFolder());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    const QString path = chosen.first();
    QSettings settings = userSettings();
    settings.setValue(LastFolderKey, QFileInfo(path).absolutePath());
    return path;
}
