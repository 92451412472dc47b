#pragma once

#include "desktopnotifier.h"
#include "encodingjob.h"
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

#include <map>
#include <memory>
#include <optional>

class QButtonGroup;
class QMimeData;
class QCheckBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

// The main window: the options frame with its five option groups and two
// check boxes, the column of command buttons and the status line Text1.
// Every control carries its name as its object name ("Command1", "Frame3",
// "Option27", "Text1", "Timer1"). While a job runs the window ignores
// input, but Escape stops the job, and "Quitter" or the close box stop it
// and then close the window. A sound file dropped onto the window is
// encoded as if chosen through "Ouvrir".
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

    // The one file a drop carries, when the window takes it: a local file
    // that "Ouvrir" would offer with the encoder as selected. Several
    // files, folders, other URLs and text are refused.
    std::optional<QString> droppedSound(const QMimeData *data) const;

    // The program's own read-me window, once "Lisez-moi" has needed it.
    ReadmeViewer *readmeViewer() const { return readme_; }

    EncodingJob &job() { return job_; }
    const JobState &state() const { return job_.state(); }
    bool isBusy() const { return busy_; }

    // JobWindow
    EncoderSettings settings() const override;
    void selectOneFile() override;
    void setStatus(const QString &text) override;
    void showFailure(const JobError &error) override;
    void setListenEnabled(bool enabled) override;
    void setBusy(bool busy) override;

    // The controls by number: option(1) is Option1 … option(27) is Option27.
    QRadioButton *option(int number) const;
    QCheckBox *check(int number) const;
    QPushButton *command(int number) const;
    QGroupBox *frame(int number) const;
    QPlainTextEdit *text1() const { return text1_; }
    QTimer *timer1() const { return timer1_; }

    // Selects every option as `settings` says: in each group its member,
    // or none.
    void setSettings(const EncoderSettings &settings);

    // Selects or deselects one option button. Selecting deselects the other
    // buttons of its frame; deselecting may leave the frame with none.
    void setOption(int number, bool selected);

    // Client area of the window, in pixels.
    static constexpr QSize kClientSize{512, 402};

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildControls();
    void centre();
    void Form_Unload();

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    // A job has ended: close when that was asked during the job, or tell
    // the desktop when the user is elsewhere.
    void jobEnded();
    // Shows lisez.moi in the program's own window.
    void showOwnReadme();
    // Text1 shows its whole text as a tooltip when it is wider than the box.
    void updateStatusTip();

    std::unique_ptr<SoundDialog> dialog_;
    SideCommands side_;
    QtEncoderProcess process_;
    EncodingJob job_;
    InputBlocker blocker_;
    DesktopNotifier notifier_;
    bool busy_ = false;
    bool unloaded_ = false;
    bool closeAfterJob_ = false;
    int jobsStarted_ = 0;
    QPointer<ReadmeViewer> readme_;
    // The outer size last used for centring; while the window manager has
    // not yet told the frame's size, it is the client size.
    QSize centredOuter_;
    bool awaitingFrame_ = false;

    QPlainTextEdit *text1_ = nullptr;
    QTimer *timer1_ = nullptr;
    std::map<int, QRadioButton *> options_;
    std::map<int, QCheckBox *> checks_;
    std::map<int, QPushButton *> commands_;
    std::map<int, QGroupBox *> frames_;
    std::map<int, QButtonGroup *> groupOf_;  // option number -> the exclusive group of its frame
};
