#include "filesounddialog.h"

#include <QDir>
#include <QFileDialog>
#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>
#include <QSize>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

namespace {

const QString LastFolderKey = QStringLiteral("ouvrir/dernierDossier");

QSettings userSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("encodeur-mp3"),
                     QStringLiteral("encodeur-mp3"));
}

// Makes the columns of the detail view as wide as what they show, the names
// taking the rest, while leaving every column to the user's hand: the
// widths are set, never enforced. They are set again when the view changes
// size or shows something new, until the user resizes a column.
class ColumnFitter : public QObject {
public:
    explicit ColumnFitter(QTreeView &view) : QObject(&view), view_(view)
    {
        QHeaderView *header = view.header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        connect(header, &QHeaderView::sectionResized, this, [this] { byHand_ = byHand_ || !fitting_; });
        // What a folder shows arrives in pieces (the names, then their
        // sizes and types): one fit once the pieces at hand are in.
        refit_.setSingleShot(true);
        refit_.setInterval(0);
        connect(&refit_, &QTimer::timeout, this, &ColumnFitter::fit);
        const auto later = [this] { refit_.start(); };
        if (QAbstractItemModel *model = view.model()) {
            connect(model, &QAbstractItemModel::rowsInserted, this, later);
            connect(model, &QAbstractItemModel::dataChanged, this, later);
            connect(model, &QAbstractItemModel::layoutChanged, this, later);
            connect(model, &QAbstractItemModel::modelReset, this, later);
        }
        view.viewport()->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        if (byHand_)
            return;
        fitting_ = true;
        QHeaderView *header = view_.header();
        const QAbstractItemView &items = view_;  // its column hint is public
        int others = 0;
        for (int column = 1; column < header->count(); ++column) {
            const int width = std::max(header->sectionSizeHint(column), items.sizeHintForColumn(column));
            header->resizeSection(column, width);
            others += width;
        }
        header->resizeSection(0, std::max(header->sectionSizeHint(0), view_.viewport()->width() - others));
        fitting_ = false;
    }

    QTreeView &view_;
    QTimer refit_;
    bool fitting_ = false;
    bool byHand_ = false;  // the user has resized a column
};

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

void FileSoundDialog::configure(QFileDialog &dialog, const QStringList &filters, const QString &folder,
                                bool several)
{
    dialog.setWindowTitle(QStringLiteral("Ouvrir un fichier son"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A filter shows its description alone, not the patterns after it.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    // Without QDir::CaseSensitive the name filters match whatever the case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    dialog.setDirectory(folder);
    // Wide enough for the French column headers and whole dates.
    dialog.resize(dialog.sizeHint().expandedTo(QSize(780, 460)));
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
        new ColumnFitter(*details);
    // The places on the left show their whole names ("Ordinateur").
    if (auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter")))
        splitter->setSizes({150, dialog.width() - 150});
}

QStringList FileSoundDialog::chooseFiles(const QStringList &filters, bool several)
{
    QFileDialog dialog(parent_);
    configure(dialog, filters, startFolder(), several);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return {};
    QSettings settings = userSettings();
    settings.setValue(LastFolderKey, QFileInfo(chosen.first()).absolutePath());
    return chosen;
}
