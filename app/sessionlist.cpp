/*
 * Lists a session's files in a table and turns the choice of a row into signals; it opens nothing
 * itself. The buttons, the context menu and the activation of a row lead to the same two slots,
 * which work on the table's current row and emit listenTo or showFolder. Model and selection
 * changes lead to updateCommands, which enables the buttons from the same two lookups the slots
 * use, so buttons and slots agree on what is possible.
 */
#include "sessionlist.h"

#include "appicons.h"
#include "sessionmodel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

QString SessionList::caption()
{
    return QStringLiteral("Fichiers de la session - Encodeur MP3");
}

QString SessionList::listenCaption()
{
    return QStringLiteral("Écouter");
}

QString SessionList::folderCaption()
{
    return QStringLiteral("Ouvrir le dossier");
}

SessionList::SessionList(const EncodingSession &session, QWidget *parent)
    : QDialog(parent), model_(new SessionModel(session, this))
{
    setObjectName(QStringLiteral("SessionList"));
    setWindowTitle(caption());
    setWindowIcon(mainWindowIcon());
    setModal(false);
    setSizeGripEnabled(true);

    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("Liste"));
    table_->setAccessibleName(QStringLiteral("Fichiers de la session"));
    table_->setModel(model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->setAlternatingRowColors(true);
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the table for the buttons, as in a dialog.
    table_->setTabKeyNavigation(false);
    table_->verticalHeader()->hide();
    // Rows as high as a line of text, not as a button.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView *header = table_->horizontalHeader();
    header->setSectionResizeMode(SessionModel::File, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(SessionModel::State, QHeaderView::ResizeToContents);
    header->setStretchLastSection(true);
    // Fitted to the rows in view: a session of thousands of files would
    // otherwise measure a thousand rows at each change.
    header->setResizeContentsPrecision(0);

    listen_ = new QPushButton(listenCaption(), this);
    listen_->setObjectName(QStringLiteral("Ecouter"));
    folder_ = new QPushButton(folderCaption(), this);
    folder_->setObjectName(QStringLiteral("OuvrirDossier"));
    close_ = new QPushButton(QStringLiteral("Fermer"), this);
    // Enter in the table plays its row: no button of the window is the
    // default one, which would take the key first.
    for (QPushButton *button : {listen_, folder_, close_})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(listen_);
    buttons->addWidget(folder_);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);

    connect(listen_, &QPushButton::clicked, this, &SessionList::listenToCurrent);
    connect(folder_, &QPushButton::clicked, this, &SessionList::showFolderOfCurrent);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
    connect(table_, &QTableView::activated, this, &SessionList::listenToCurrent);
    connect(table_, &QWidget::customContextMenuRequested, this, &SessionList::showRowMenu);
    // This must come after setModel, which gives the table a new selection model; a connection
    // made earlier would miss the changes of the current row.
    connect(table_->selectionModel(), &QItemSelectionModel::currentChanged, this, &SessionList::updateCommands);
    // A file's state can change while its row stays current, for instance when it becomes encoded;
    // currentChanged is not emitted then, so the buttons follow the data as well.
    connect(model_, &QAbstractItemModel::dataChanged, this, &SessionList::updateCommands);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &SessionList::keepACurrentRow);
    // A reset leaves the table without a current row. Slots run in the order of their connection,
    // and the table connected its own in setModel, so it has dealt with the reset before this one
    // looks.
    connect(model_, &QAbstractItemModel::modelReset, this, &SessionList::keepACurrentRow);

    resize(640, 320);
    // Rows the model already holds are announced by no signal, so the first choice is made here.
    keepACurrentRow();
    table_->setFocus();
}

// A valid current row is left alone, so files added during a session do not move the user's
// choice. The commands are updated even when the index stays the same, which also disables both
// buttons for an empty list.
void SessionList::keepACurrentRow()
{
    if (!table_->currentIndex().isValid() && model_->rowCount() > 0)
        table_->setCurrentIndex(model_->index(0, 0));
    updateCommands();
}

// An empty result stands both for no current row and for a file that is not encoded. The validity
// test comes first because an invalid index has row -1, which must not reach file().
QString SessionList::mp3OfCurrent() const
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || model_->file(current.row()).state != SessionFile::State::Encoded)
        return QString();
    return model_->mp3Path(current.row());
}

// Takes the folder part of the row's path: "/a/b/x.mp3" gives "/a/b". Unlike mp3OfCurrent it does
// not look at the state, so each row offers a folder.
QString SessionList::folderOfCurrent() const
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid())
        return QString();
    return QFileInfo(current.data(SessionModel::PathRole).toString()).absolutePath();
}

// The test is needed although the button is disabled without an MP3: a double click or Enter on
// the table arrives here whatever the row's state, and does nothing for a file not encoded.
void SessionList::listenToCurrent()
{
    const QString mp3 = mp3OfCurrent();
    if (!mp3.isEmpty())
        emit listenTo(mp3);
}

void SessionList::showFolderOfCurrent()
{
    const QString folder = folderOfCurrent();
    if (!folder.isEmpty())
        emit showFolder(folder);
}

void SessionList::updateCommands()
{
    listen_->setEnabled(!mp3OfCurrent().isEmpty());
    folder_->setEnabled(!folderOfCurrent().isEmpty());
}

void SessionList::showRowMenu(const QPoint &position)
{
    // The clicked row becomes the current one first, since the menu's actions work on the current
    // row. A click below the last row gives an invalid index, and the menu then serves the row
    // that was current before.
    const QModelIndex row = table_->indexAt(position);
    if (row.isValid())
        table_->setCurrentIndex(row);
    if (!table_->currentIndex().isValid())
        return;
    // popup returns at once, so the menu has to outlive this method; it is deleted when it closes,
    // not kept until the dialog goes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(listenCaption(), this, &SessionList::listenToCurrent)->setEnabled(!mp3OfCurrent().isEmpty());
    menu->addAction(folderCaption(), this, &SessionList::showFolderOfCurrent);
    // From the keyboard (the menu key), the menu opens on the current row.
    const QPoint at = row.isValid() ? position : table_->visualRect(table_->currentIndex()).center();
    // The position, indexAt and visualRect are all in the viewport's coordinates, so the viewport
    // does the mapping, not the table with its header.
    menu->popup(table_->viewport()->mapToGlobal(at));
}
