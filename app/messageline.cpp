#include "messageline.h"

#include "messages.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTextDocument>

#include <cstdlib>
#include <optional>

namespace {

// A step of some work and how far it has gone.
struct Progress {
    QString work;
    int percent;
};

// "Copie en cours : 42 %", "Encodage en cours : 3 fichiers sur 12, 42 %",
// each perhaps followed by the time left (", reste 3 min"), the
// files waiting (" (2 en attente)") and the key that stops the work.
std::optional<Progress> progressOf(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([^0-9]+ : )(?:\\d+ fichiers? sur \\d+, )?(\\d+) %"
                                                        "(?:, reste [0-9a-z ]+)?(?: \\(\\d+ en attente\\))?(?:")
                                         + QRegularExpression::escape(Messages::HowToStopSeparator + Messages::HowToStop) + QStringLiteral(")?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return Progress{match.captured(1), match.captured(2).toInt()};
}

}  // namespace

MessageLine::MessageLine(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
    // A drop onto the message line is the window's, not text to insert.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    connect(this, &QPlainTextEdit::textChanged, this, &MessageLine::textShown);

    // Each new text moves the caret, and Qt would tell the accessibility
    // layer so: an object without a text interface (accessibility.h) cannot
    // pass that on, and a warning would come instead, at every change. The
    // caret's moves are not told.
    for (QObject *child : children()) {
        if (child->inherits("QWidgetTextControl"))
            disconnect(child, SIGNAL(cursorPositionChanged()), this, SLOT(_q_cursorPositionChanged()));
    }
}

bool MessageLine::worthTelling(const QString &told, const QString &text)
{
    if (text == told)
        return false;
    const std::optional<Progress> before = progressOf(told);
    const std::optional<Progress> now = progressOf(text);
    if (!before || !now || before->work != now->work)
        return true;
    return std::abs(now->percent - before->percent) >= 10;
}

void MessageLine::textShown()
{
    const QString text = toPlainText();
    if (!worthTelling(told_, text))
        return;
    told_ = text;
    // The description, which a screen reader reads, is the message itself.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

QString MessageLine::listCaption()
{
    return QStringLiteral("Liste des fichiers");
}

void MessageLine::requestList()
{
    if (listAvailable_)
        emit listRequested();
}

namespace {

bool isListKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Menu
        || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

}  // namespace

bool MessageLine::asksForList(const QObject *watched, const QEvent *event) const
{
    if (watched != this && watched != viewport())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return isListKey(static_cast<const QKeyEvent *>(event));
    default:
        return false;
    }
}

void MessageLine::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!listAvailable_) {
        QPlainTextEdit::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    requestList();
}

void MessageLine::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && listAvailable_) {
        event->accept();
        requestList();
        return;
    }
    // The desktop's other key for a context menu, which Qt leaves to each
    // widget (it turns only the menu key into one).
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        const QPoint at = cursorRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at));
        contextMenuEvent(&menu);
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MessageLine::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction *list = menu->addAction(listCaption(), this, &MessageLine::requestList);
    list->setEnabled(listAvailable_);
    menu->popup(event->globalPos());
}
