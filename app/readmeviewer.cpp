#include "readmeviewer.h"

#include "appicons.h"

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
#include <fcntl.h>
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
    const int frame = 2 * text_->frameWidth() + 2 * static_cast<int>(text_->document()->documentMargin());
    text_->setMinimumSize(metrics.horizontalAdvance(QLatin1Char('M')) * 20, metrics.lineSpacing() * 5);
    resize(metrics.horizontalAdvance(QString(Columns, QLatin1Char('M'))) + frame
               + text_->verticalScrollBar()->sizeHint().width() + layout->contentsMargins().left()
               + layout->contentsMargins().right(),
           metrics.lineSpacing() * Lines + frame + close_->sizeHint().height() + layout->spacing()
               + layout->contentsMargins().top() + layout->contentsMargins().bottom());
    close_->setFocus();
}

int ReadmeViewer::load(const QString &path)
{
    // Read through the system, so that a failure keeps its error number.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    QByteArray bytes;
    char block[1 << 16];
    int error = 0;
    for (;;) {
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got > 0)
            bytes.append(block, got);
        else if (got == 0)
            break;
        else if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    ::close(fd);
    if (error != 0)
        return error;
    QStringDecoder decoder(QStringDecoder::Utf8);
    text_->setPlainText(decoder(bytes));
    text_->moveCursor(QTextCursor::Start);
    return 0;
}
