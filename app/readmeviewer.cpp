/*
 * Shows a text file in a non-modal dialog. The constructor builds the text area and the button and
 * works out the window's size from the font; load then fills the text area, and may be called
 * again to replace the text. load opens the file, checks its kind, reads up to a limit, cuts a
 * long text at a line's end and only then touches the widget, so an error on the way leaves the
 * display alone.
 */
#include "readmeviewer.h"

#include "appicons.h"
#include "uniquefd.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <cerrno>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The read-me is laid out in columns of at most 78 characters.
constexpr int Columns = 80;
constexpr int Lines = 32;
}  // namespace

QString ReadmeViewer::caption()
{
    return QStringLiteral("Lisez-moi - Encodeur MP3");
}

ReadmeViewer::ReadmeViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReadmeViewer"));
    setWindowTitle(caption());
    setWindowIcon(mainWindowIcon());
    setModal(false);
    setSizeGripEnabled(true);

    text_ = new QPlainTextEdit(this);
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Read-only, yet the keyboard still scrolls and selects for copying.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    close_ = new QPushButton(QStringLiteral("Fermer"), this);
    close_->setDefault(true);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addLayout(buttons);

    const QFontMetrics metrics(text_->font());
    // The border and the document's blank margin, each counted on both sides; the same sum serves
    // for the width and the height.
    const int frame = 2 * text_->frameWidth() + 2 * static_cast<int>(text_->document()->documentMargin());
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 20, metrics.lineSpacing() * 5);
    // In a fixed-width face each character is as wide as "M", so 80 of them give the text's width.
    // The scroll bar, button and layout margins are added because resize sets the whole window,
    // not the text area.
    resize(metrics.horizontalAdvance(QString(Columns, QLatin1Char('M'))) + frame
               + text_->verticalScrollBar()->sizeHint().width() + layout->contentsMargins().left()
               + layout->contentsMargins().right(),
           metrics.lineSpacing() * Lines + frame + close_->sizeHint().height() + layout->spacing()
               + layout->contentsMargins().top() + layout->contentsMargins().bottom());
    close_->setFocus();
}

QString ReadmeViewer::leftOutNote(qint64 left)
{
    return QStringLiteral("\n[… suite non affichée : %1 octets de plus. Ce fichier est trop long pour cette "
                          "fenêtre, qui en montre au plus %2 octets.]\n")
        .arg(left)
        .arg(MaxBytes);
}

int ReadmeViewer::load(const QString &path)
{
    // Read through the system, so that a failure keeps its error number.
    // Without waiting: opening a pipe would wait for a writer for ever.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return errno;
    struct stat st {};
    // The kind is asked of the open descriptor, not of the path, so the answer is about the very
    // file that is read below.
    int error = ::fstat(fd.get(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    QByteArray bytes;
    bool more = false;
    if (error == 0) {
        // One byte over the limit tells a file of exactly 1048576 bytes, shown whole, from a
        // longer one: only the longer one can bring got to 1048577 and set more.
        bytes.resize(MaxBytes + 1);
        qint64 got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
            if (n > 0)
                got += n;
            else if (n == 0)
                break;
            else if (errno != EINTR) {
                error = errno;
                break;
            }
        }
        more = got > MaxBytes;
        bytes.truncate(std::min<qint64>(got, MaxBytes));
    }
    if (error != 0)
        return error;
    QString note;
    if (more) {
        // Cut at the end of a line, and say how much is left out.
        const qsizetype lineEnd = bytes.lastIndexOf('\n');
        // Without a line end in the bytes read, the cut stays at MaxBytes.
        if (lineEnd >= 0)
            bytes.truncate(lineEnd + 1);
        // A file of 1050000 bytes cut after byte 1048500 gives 1500. The size dates from before
        // the reading, so a file that has grown since could give zero or less; at least 1 is
        // reported.
        note = leftOutNote(std::max<qint64>(st.st_size - bytes.size(), 1));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    text_->setPlainText(decoder(bytes) + note);
    text_->moveCursor(QTextCursor::Start);
    return 0;
}
