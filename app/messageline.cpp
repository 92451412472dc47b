#include "messageline.h"

#include <QAccessible>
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
// each perhaps followed by the files waiting, " (2 en attente)".
std::optional<Progress> progressOf(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^([^0-9]+ : )(?:\\d+ fichiers? sur \\d+, )?(\\d+) %(?: \\(\\d+ en attente\\))?$"));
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
