#pragma once

#include "desktopnotifier.h"
#include "encodingsession.h"
#include "form1controls.h"
#include "inputblocker.h"
#include "jobwindow.h"
#include "qtencoderprocess.h"
#include "readmeviewer.h"
#include "sidecommands.h"
#include "sounddialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class FrameCentring;
class QMimeData;
class QTimer;

// The main window: the options frame with its five option groups and two
// check boxes, the column of command buttons and the status line Text1.
// Every control carries its name as its object name ("Command1", "Frame3",
// "Option27", "Text1", "Timer1"); the layout table (form1layout), the
// painted controls and the palette build them (form1controls), and the
// option table (optiontable) says which option each stands for. This class
// holds the events and the commands. While a session of jobs runs the
// window ignores input, but Escape stops it, and "Quitter" or the close box
// stop it and then close the window. Sound files dropped onto the window,
// given on the command line or handed over by a later launch are encoded
// each alone; those that come during a job, or while the "Ouvrir" dialog is
// open, wait behind it in the session (EncodingSession).
class Form1 : public QWidget, public JobWindow {
    Q_OBJECT
public:
    // `dialog` answers "Ouvrir" (the real file dialog when null); `side`
    // runs "Ecouter " and "Lisez-moi".
    explicit Form1(std::unique_ptr<SoundDialog> dialog = nullptr, SideCommands side = SideCommands(),
                   QWidget *parent = nullptr);
    ~Form1() override;

    // Start-up: centres the window, writes the first message, selects the
    // defaults, sets res from the application folder and chemin by
    // OutputFolder::choose (which creates it), puts chemin into the caption.
    void Form_Load(const QString &applicationFolder = QCoreApplication::applicationDirPath());

    // One tick of the option rules (Timer1 runs it every 500 ms).
    void Timer1_Timer();

    // Encodes `path` (a full path; empty: no file) with the options as they
    // stand, exactly as if "Ouvrir" had chosen it. Ignored during a job.
    void openFile(const QString &path);

    // Files given without the dialog (full paths: the command line, another
    // launch, a drop) join the session as one job (OpenCommand::openFiles):
    // at once when none runs, otherwise waiting behind the running job,
    // Text1 telling how many wait. A file the session is encoding or has
    // waiting is left out, however it is spelled.
    void openFiles(const QStringList &paths);
    // Files another launch handed over: the window shows itself (its dialog
    // stays in front when one is open), then openFiles().
    void takeHandedOver(const QStringList &paths);
    // Whether files handed over now would be encoded: not once the window
    // is closing.
    bool takesHandedOver() const { return !unloaded_ && !closeAfterJob_; }
    // How many files wait behind the running job.
    int waitingFiles() const { return session_.waitingFiles(); }

    // The files a drop carries, when the window takes it: the local files
    // among them, provided "Ouvrir" would offer one of them with the
    // encoder as selected (the job turns the others away, each with its
    // reason). Drops with no such file, other URLs alone and text are refused.
    QStringList droppedSounds(const QMimeData *data) const;

    // The program's own read-me window, once "Lisez-moi" has needed it.
    ReadmeViewer *readmeViewer() const { return readme_; }

    EncodingSession &session() { return session_; }
    const JobState &state() const { return session_.state(); }
    bool isBusy() const { return busy_; }

    // JobWindow
    EncoderSettings settings() const override;
    void selectOneFile() override;
    void setStatus(const QString &text) override;
    void showFailure(const JobError &error) override;
    void setListenEnabled(bool enabled) override;
    void setBusy(bool busy) override;

    // The controls by number: option(1) is Option1 … option(27) is Option27
    // (optiontable.h names them).
    QRadioButton *option(int number) const { return controls_->option(number); }
    QCheckBox *check(int number) const { return controls_->check(number); }
    QPushButton *command(int number) const { return controls_->command(number); }
    QGroupBox *frame(int number) const { return controls_->frame(number); }
    QPlainTextEdit *text1() const { return controls_->text1(); }
    QTimer *timer1() const { return timer1_; }

    // Selects or deselects one option button. Selecting deselects the other
    // buttons of its frame; deselecting may leave the frame with none.
    void setOption(int number, bool selected);

    // Client area of the window, in pixels.
    static constexpr QSize kClientSize{512, 402};

signals:
    // The window has closed for good (Form_Unload has run): the program ends.
    void unloaded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void createWindow();
    void createControls();
    void createTimer();
    void createConnections();
    void Form_Unload();

    // One slot a command button.
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    // The session has ended: close when that was asked during it, or tell
    // the desktop when the user is elsewhere.
    void sessionEnded();
    // Shows lisez.moi in the program's own window.
    void showOwnReadme();
    // Text1 shows its whole text as a tooltip when it is wider than the box.
    void updateStatusTip();
    // Writes the last status into Text1, with the files waiting.
    void showStatus();
    // Escape, "Quitter" and the close box: the files waiting are dropped
    // and the running job is stopped.
    void stopAll();

    std::unique_ptr<SoundDialog> dialog_;
    SideCommands side_;
    QtEncoderProcess process_;
    EncodingSession session_;
    InputBlocker blocker_;
    DesktopNotifier notifier_;
    bool busy_ = false;
    bool unloaded_ = false;
    bool closeAfterJob_ = false;
    int jobsStarted_ = 0;
    QString status_;  // the last status, without the files waiting
    QPointer<ReadmeViewer> readme_;
    FrameCentring *centring_ = nullptr;

    std::unique_ptr<Form1Controls> controls_;
    QTimer *timer1_ = nullptr;
};
