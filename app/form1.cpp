/*
 * Runs the main window: it builds the controls, feeds files to the encoding session and shows the
 * session's messages in the status line. Files come from the "Ouvrir" button, a drop or a
 * hand-over from outside, and all go through OpenCommand to the shared session_. The session
 * reports back through the window's own methods, such as setStatus() and setBusy(), and through
 * its ended signal. While no job runs, a timer keeps the options consistent. Form_Load() fills in
 * the folders that the later commands and the clean-up read.
 */
#include "form1.h"

#include "accessibility.h"
#include "appicons.h"
#include "clientarea.h"
#include "controlpalette.h"
#include "filenames.h"
#include "filesounddialog.h"
#include "form2.h"
#include "framecentring.h"
#include "messages.h"
#include "opencommand.h"
#include "optionrules.h"
#include "optiontable.h"
#include "outputfolder.h"
#include "readmeviewer.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

// A null dialog is replaced by the program's own file dialog. The controls must exist before
// createConnections() and the first setFocus(), which use them.
Form1::Form1(std::unique_ptr<SoundDialog> dialog, SideCommands side, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dialog_(std::move(dialog)),
      side_(std::move(side)),
      session_(*this, process_)
{
    Accessibility::install();
    if (!dialog_)
        dialog_ = std::make_unique<FileSoundDialog>(this);
    createWindow();
    createControls();
    createTimer();
    createConnections();
    command(Command::Ouvrir)->setFocus();
}

Form1::~Form1()
{
    // The override cursor and the event filter belong to the application, so they are taken back
    // here if the window goes in the middle of a job.
    if (busy_)
        setBusy(false);
}

void Form1::createWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Encodeur MP3"));
    setWindowIcon(mainWindowIcon());
    ControlPalette::paintWindow(*this);
    resize(kClientSize);
    centring_ = new FrameCentring(*this);
}

void Form1::createControls()
{
    // The layout's page scrolls in a window made smaller than it.
    controls_ = std::make_unique<Form1Controls>(*(new ClientArea(*this, kClientSize))->page());
}

void Form1::createTimer()
{
    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, &Form1::Timer1_Timer);
    timer1_->start();
}

void Form1::createConnections()
{
    connect(command(Command::Ouvrir), &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(command(Command::Quitter), &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(command(Command::Ecouter), &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(command(Command::APropos), &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(command(Command::LisezMoi), &QPushButton::clicked, this, &Form1::Command5_Click);
    connect(&session_, &EncodingSession::ended, this, &Form1::sessionEnded);
    connect(text1(), &QPlainTextEdit::textChanged, this, &Form1::updateStatusTip);
    setAcceptDrops(true);
    // This only prepares the blocker; it filters nothing until setBusy(true) installs it on the
    // application.
    blocker_.letThrough(this, command(Command::Quitter), [this] { stopAll(); });
}

void Form1::setOption(int number, bool selected)
{
    controls_->setOption(number, selected);
}

// ---------------------------------------------------------------- start-up

void Form1::Form_Load(const QString &applicationFolder)
{
    centring_->centre();

    setStatus(Messages::Welcome);

    // 128 kbit/s, BladeEnc, "Basse", one file, stereo.
    for (int number : {Option::bitrate(128), Option::BladeEnc, Option::Lower, Option::OneFile, Option::Stereo})
        setOption(number, true);

    JobState &state = session_.state();
    // The slash lets file names be appended directly: "/opt/app" becomes "/opt/app/".
    state.res = applicationFolder + QLatin1Char('/');
    state.chemin = OutputFolder::choose(state.res);

    setWindowTitle(QStringLiteral(" Encodeur MP3") + QStringLiteral("  (Résultat en ") + state.chemin
                   + QStringLiteral(")"));
}

// --------------------------------------------------------------- shut-down

void Form1::Form_Unload()
{
    // A window can be closed more than once; the clean-up and the unloaded signal happen on the
    // first time only.
    if (unloaded_)
        return;
    unloaded_ = true;
    if (readme_)
        readme_->close();
    OutputFolder::cleanUp(session_.state().chemin);
    emit unloaded();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // During a job: stop the encoder, and close once it has ended, so the
    // clean-up finds no encoder at work. The files waiting are dropped.
    if (session_.isRunning()) {
        // Read by sessionEnded(), which calls close() again to finish what is refused here.
        closeAfterJob_ = true;
        stopAll();
        event->ignore();
        return;
    }
    // Files waiting for a modal window's answer go with the window.
    session_.stop();
    Form_Unload();
    event->accept();
}

void Form1::sessionEnded()
{
    if (closeAfterJob_) {
        // Cleared before close(), so that the new close event starts from a fresh state.
        closeAfterJob_ = false;
        close();
        return;
    }
    // A session the user stopped needs no news.
    if (!session_.wasStopped() && !isActiveWindow() && !unloaded_)
        notifier_.notify(QStringLiteral("Encodeur MP3"), text1()->toPlainText());
}

// Clearing the maximized bit brings a second state change, which no longer has the bit and so ends
// there.
void Form1::changeEvent(QEvent *event)
{
    // The title bar offers no maximize button; refuse a maximize asked for
    // some other way (a double click on the title bar, a keyboard shortcut).
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMaximized))
        setWindowState(windowState() & ~Qt::WindowMaximized);
    QWidget::changeEvent(event);
}

// ------------------------------------------------------------ option rules

void Form1::Timer1_Timer()
{
    // Reads all the options, applies the rules and writes the result back, so a forbidden
    // combination lasts at most about one interval of 500 ms. setBusy() stops the timer, so this
    // does not touch the options during a job.
    OptionTable::write(withOptionRules(settings()), *controls_);
}

// --------------------------------------------------------------- JobWindow

EncoderSettings Form1::settings() const
{
    return OptionTable::read(*controls_);
}

void Form1::selectOneFile()
{
    setOption(Option::OneFile, true);
    setOption(Option::AllFiles, false);
}

void Form1::setStatus(const QString &text)
{
    // Kept without the waiting count, so showStatus() can be called again when the count changes
    // without adding it twice.
    status_ = text;
    showStatus();
}

void Form1::showStatus()
{
    // A name's bytes that are not UTF-8 show as "�".
    const int waitingFiles = session_.waitingFiles();
    const QString waiting = waitingFiles == 0 ? QString() : Messages::waiting(waitingFiles);
    text1()->setPlainText(FileNames::shown(status_ + waiting));
}

void Form1::showFailure(const JobError &error)
{
    setStatus(Messages::of(error));
}

void Form1::setListenEnabled(bool enabled)
{
    command(Command::Ecouter)->setEnabled(enabled);
}

void Form1::setBusy(bool busy)
{
    // Override cursors form a stack: a repeated call would push one too many, or pop one that is
    // not the window's.
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy) {
        // Never decreases, so that Command3_Click() can tell whether a job has started since a
        // click.
        ++jobsStarted_;
        timer1_->stop();
        qApp->installEventFilter(&blocker_);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(&blocker_);
        timer1_->start();
    }
}

// ---------------------------------------------------------------- commands

void Form1::Command1_Click()
{
    OpenCommand(*this, *dialog_, session_).run();
}

void Form1::Command2_Click()
{
    close();
}

void Form1::Command3_Click()
{
    // A player that gives up later is told only while nothing newer has
    // taken the status line.
    const int jobsAtClick = jobsStarted_;
    // If the count was 3 at the click and a job has run since, it is now 4 and the late message is
    // dropped, even though busy_ is false again.
    const auto noPlayer = [this, jobsAtClick](const QString &text) {
        if (!busy_ && jobsStarted_ == jobsAtClick)
            setStatus(text);
    };
    if (const auto message = side_.listen(session_.state().noms, this, noPlayer))
        setStatus(*message);
}

void Form1::Command4_Click()
{
    Form2::showAbout();
}

void Form1::Command5_Click()
{
    side_.readme(session_.state().res, this, [this] { showOwnReadme(); });
}

void Form1::showOwnReadme()
{
    // The callback given to side_ may run late; after the unload it must not open a window.
    if (unloaded_)
        return;
    // One viewer serves all calls, and the text is loaded again each time.
    if (!readme_)
        readme_ = new ReadmeViewer(this);
    const int error = readme_->load(SideCommands::readmePath(session_.state().res));
    // On an error the viewer is neither shown nor raised; the number goes to the status line
    // instead.
    if (error != 0) {
        setStatus(Messages::ReadmeError + QString::number(error));
        return;
    }
    readme_->show();
    readme_->raise();
    readme_->activateWindow();
}

// ------------------------------------------------------------ status line

void Form1::updateStatusTip()
{
    QPlainTextEdit *text = text1();
    const QString shown = text->toPlainText();
    // The document keeps its margin on both sides: a 300-pixel line with a margin of 4 has room
    // for 292 pixels of text.
    const int room = text->contentsRect().width() - 2 * static_cast<int>(text->document()->documentMargin());
    if (text->fontMetrics().horizontalAdvance(shown) <= room) {
        // A text that fits needs no tip, and an empty one removes the tip of a longer text before
        // it.
        text->setToolTip(QString());
        return;
    }
    // As rich text kept on one line, so that a name holding "<" shows as it is.
    text->setToolTip(Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap));
}

// ------------------------------------------------------- a file to encode

void Form1::openFile(const QString &path)
{
    // Takes a file only when the session is idle, whereas openFiles() also accepts files during a
    // job.
    if (busy_ || session_.isActive() || unloaded_)
        return;
    OpenCommand(*this, *dialog_, session_).open(path);
}

// Refused once the window is closing, since a new file would keep the session going. A positive
// result redraws the status line with the current waiting count.
void Form1::openFiles(const QStringList &paths)
{
    if (unloaded_ || closeAfterJob_)
        return;
    if (OpenCommand(*this, *dialog_, session_).openFiles(paths) > 0)
        showStatus();
}

void Form1::takeHandedOver(const QStringList &paths)
{
    if (unloaded_)
        return;
    if (isMinimized())
        showNormal();
    // A modal window of the program (the "Ouvrir" dialog) stays in front of
    // the main window; the files wait for its answer.
    QWidget *front = QApplication::activeModalWidget();
    // Without a modal window the main window itself comes to the front.
    if (!front)
        front = this;
    front->raise();
    front->activateWindow();
    openFiles(paths);
}

void Form1::stopAll()
{
    // Stopped first, so that the line is redrawn with the count left after the stop.
    session_.stop();
    showStatus();
}

// Accepts or refuses the drag as a whole: three paths of which one is an offered sound give all
// three, and none offered gives an empty list. The answer depends on the encoder selected at that
// moment.
QStringList Form1::droppedSounds(const QMimeData *data) const
{
    if (data == nullptr || !data->hasUrls())
        return {};
    const bool plugger = settings().encoder == EncoderKind::Plugger;
    QStringList paths;
    bool offered = false;
    for (const QUrl &url : data->urls()) {
        const QString path = OpenCommand::pathFromUrl(url);
        // URLs that give no path are skipped and do not spoil the others.
        if (path.isEmpty())
            continue;
        paths << path;
        offered = offered
            || (FileNames::kindOf(path) == FileNames::Kind::Regular
                && !OpenCommand::notOffered(QFileInfo(path).fileName(), plugger));
    }
    return offered ? paths : QStringList();
}

namespace {

// Takes a drag as a copy, never a move: the sender must keep its file.
bool takeAsCopy(QDropEvent *event)
{
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    // Set before accepting, because the sender may have proposed a move and reads this action to
    // learn what was done.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

}  // namespace

void Form1::dragEnterEvent(QDragEnterEvent *event)
{
    dragMoveEvent(event);
}

void Form1::dragMoveEvent(QDragMoveEvent *event)
{
    // Checked at each move, since a job may start while the drag is over the window.
    if (busy_ || droppedSounds(event->mimeData()).isEmpty())
        event->ignore();
    else
        takeAsCopy(event);
}

void Form1::dropEvent(QDropEvent *event)
{
    // Empty during a job as well, so both refusals take the same way out.
    const QStringList paths = busy_ ? QStringList() : droppedSounds(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    if (!takeAsCopy(event))
        return;
    // The sender waits for the drop to end: the job starts afterwards.
    QTimer::singleShot(0, this, [this, paths] {
        // Checked again because a job may have started between the drop and this call. With the
        // window as context, the call is dropped if the window is destroyed first.
        if (!busy_)
            openFiles(paths);
    });
}
