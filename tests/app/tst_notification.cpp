// A job that ends while the main window is not the active window is told
// to the desktop through org.freedesktop.Notifications, with "Écouter" and
// "Ouvrir le dossier" where the server shows actions. Runs on a private
// session bus (dbus-run-session) where the test itself plays the
// notification service, and a stand-in "xdg-open" on a PATH of the test's
// own records what a click opens; a second run has no bus at all.

#include "desktopnotifier.h"
#include "form1.h"
#include "messages.h"
#include "optiontable.h"
#include "standinopener.h"
#include "stubwindow.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

struct Notification {
    QString appName, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
};

// The desktop's notification service (org.freedesktop.Notifications), its
// GetCapabilities and Notify methods as freedesktop.org's Desktop
// Notifications describe them.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QList<Notification> received;
    QStringList capabilities = {QStringLiteral("body"), QStringLiteral("body-markup")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        received << Notification{appName, icon, summary, body, actions, hints};
        // Numbers of the server's own, not the order of the calls.
        return static_cast<uint>(received.size()) + 40;
    }
};

enum class Ending { Success, Failure, OthersFailed };
enum class Quiet { ActiveWindow, StoppedByEscape, StoppedByClosing };

}  // namespace

class TestNotification : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void toldWhenTheWindowIsNotActive_data();
    void toldWhenTheWindowIsNotActive();
    void nameIsNeverTakenForMarkup_data();
    void nameIsNeverTakenForMarkup();
    void nothingOtherwise_data();
    void nothingOtherwise();
    void noServiceNoError();
    void noBusAtAll();
    void actionsWhereTheServerShowsThem_data();
    void actionsWhereTheServerShowsThem();

private:
    bool haveBus() const { return QDBusConnection::sessionBus().isConnected(); }
    void offerService();
    // Shows the main window, active, ready to encode chosen_.
    void openWindow(bool allFiles = false);
    // Starts a job on chosen_ and makes another window the active one
    // while the encoder waits; letEncoderFinish() lets it end.
    void startAndLeave(bool allFiles = false);
    void letEncoderFinish() { StubFolder::write(window_->folder.root + QStringLiteral("/go")); }
    // Sends a last notification straight through the notifier and waits
    // for it: what came before it on the bus has arrived by then.
    void probe();

    std::unique_ptr<StubWindow> window_;
    std::unique_ptr<QWidget> elsewhere_;
    std::unique_ptr<FakeNotifications> service_;
    std::unique_ptr<QDBusConnection> serviceBus_;
    QString chosen_;  // the sound file "Ouvrir" is answered with
};

void TestNotification::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QGuiApplication::setDesktopFileName(QStringLiteral("fr.essai.Encodeur"));
}

void TestNotification::init()
{
    window_ = std::make_unique<StubWindow>();
    elsewhere_ = std::make_unique<QWidget>();
    elsewhere_->setWindowTitle(QStringLiteral("another program"));
    chosen_ = window_->folder.src + QStringLiteral("/chanson.wav");
    StubFolder::write(chosen_);
}

void TestNotification::cleanup()
{
    window_->form.reset();
    elsewhere_.reset();
    if (serviceBus_) {
        serviceBus_->unregisterObject(Path);
        serviceBus_->unregisterService(Service);
        QDBusConnection::disconnectFromBus(serviceBus_->name());
        serviceBus_.reset();
    }
    service_.reset();
    window_.reset();
}

void TestNotification::offerService()
{
    // A connection of its own, as a separate program would have.
    serviceBus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications")));
    QVERIFY(serviceBus_->isConnected());
    service_ = std::make_unique<FakeNotifications>();
    QVERIFY(serviceBus_->registerObject(Path, service_.get(), QDBusConnection::ExportAllSlots));
    QVERIFY(serviceBus_->registerService(Service));
    QTRY_VERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
}

void TestNotification::openWindow(bool allFiles)
{
    window_->open({chosen_});
    window_->form->setOption(allFiles ? Option::AllFiles : Option::OneFile, true);
}

void TestNotification::startAndLeave(bool allFiles)
{
    openWindow(allFiles);
    setenv("STUB_WAIT_FILE", QFile::encodeName(window_->folder.root + QStringLiteral("/go")).constData(), 1);
    QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
    QVERIFY(window_->form->isBusy());
    elsewhere_->show();
    elsewhere_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(elsewhere_.get()));
    QVERIFY(!window_->form->isActiveWindow());
}

void TestNotification::probe()
{
    const qsizetype before = service_->received.size();
    DesktopNotifier().notify(QStringLiteral("probe"), QStringLiteral("probe"));
    QTRY_COMPARE(service_->received.size(), before + 1);
    QCOMPARE(service_->received.last().summary, QStringLiteral("probe"));
}

void TestNotification::toldWhenTheWindowIsNotActive_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("success") << Ending::Success;
    QTest::newRow("failure") << Ending::Failure;
    QTest::newRow("other files failed") << Ending::OthersFailed;
}

void TestNotification::toldWhenTheWindowIsNotActive()
{
    if (!haveBus())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QFETCH(Ending, ending);
    offerService();
    StubFolder::write(window_->folder.src + QStringLiteral("/autre.wav"));
    if (ending == Ending::Failure)
        setenv("STUB_EXIT", "1", 1);
    if (ending == Ending::OthersFailed) {
        setenv("STUB_FAIL", "autre.wav", 1);
        setenv("STUB_EXIT", "1", 1);
    }
    startAndLeave(ending == Ending::OthersFailed);
    letEncoderFinish();

    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    const QString outcome = window_->form->text1()->toPlainText();
    QCOMPARE(outcome.startsWith(Messages::EncodedIn), ending != Ending::Failure);
    QTRY_COMPARE_WITH_TIMEOUT(service_->received.size(), 1, 30000);
    const Notification &told = service_->received.first();
    QCOMPARE(told.appName, QStringLiteral("Encodeur MP3"));
    QCOMPARE(told.summary, QStringLiteral("Encodeur MP3"));
    QCOMPARE(told.body, outcome);
    QCOMPARE(told.icon, QStringLiteral("fr.essai.Encodeur"));
    QCOMPARE(told.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("fr.essai.Encodeur"));
}

void TestNotification::nameIsNeverTakenForMarkup_data()
{
    QTest::addColumn<bool>("serverReadsMarkup");
    QTest::addColumn<QString>("shownName");  // the MP3's name as the body gives it
    QTest::newRow("server reads markup") << true << QStringLiteral("&lt;i&gt;a&amp;amp;b&gt;c.mp3");
    QTest::newRow("server shows plain text") << false << QStringLiteral("<i>a&amp;b>c.mp3");
}

void TestNotification::nameIsNeverTakenForMarkup()
{
    if (!haveBus())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QFETCH(bool, serverReadsMarkup);
    QFETCH(QString, shownName);
    offerService();
    if (!serverReadsMarkup)
        service_->capabilities = {QStringLiteral("body")};
    chosen_ = window_->folder.src + QStringLiteral("/<i>a&amp;b>c.wav");
    StubFolder::write(chosen_);
    startAndLeave();
    letEncoderFinish();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    const QString mp3 = window_->folder.chemin + QStringLiteral("/<i>a&amp;b>c.mp3");
    QCOMPARE(window_->form->text1()->toPlainText(), Messages::EncodedIn + mp3);
    QTRY_COMPARE_WITH_TIMEOUT(service_->received.size(), 1, 30000);
    QCOMPARE(service_->received.first().body, Messages::EncodedIn + window_->folder.chemin + QLatin1Char('/') + shownName);
    QCOMPARE(service_->received.first().summary, QStringLiteral("Encodeur MP3"));
}

void TestNotification::nothingOtherwise_data()
{
    QTest::addColumn<Quiet>("quiet");
    QTest::newRow("window active") << Quiet::ActiveWindow;
    // Escape in another window of the program while the job runs.
    QTest::newRow("stopped by Escape") << Quiet::StoppedByEscape;
    QTest::newRow("stopped by closing") << Quiet::StoppedByClosing;
}

void TestNotification::nothingOtherwise()
{
    if (!haveBus())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QFETCH(Quiet, quiet);
    offerService();
    if (quiet == Quiet::ActiveWindow) {
        openWindow();
        QTest::mouseClick(window_->form->command(Command::Ouvrir), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
        QVERIFY(window_->form->isActiveWindow());
        QVERIFY(window_->form->text1()->toPlainText().startsWith(Messages::EncodedIn));
    } else if (quiet == Quiet::StoppedByEscape) {
        startAndLeave();
        QTest::keyClick(elsewhere_.get(), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
        QVERIFY(!window_->form->isActiveWindow());
        QCOMPARE(window_->form->text1()->toPlainText(), Messages::Interrupted);
    } else {
        startAndLeave();
        window_->form->close();  // the close box, say: the job is stopped, then the window closes
        QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isVisible(), 60000);
        QCOMPARE(window_->form->text1()->toPlainText(), Messages::Interrupted);
    }
    probe();
    QCOMPARE(service_->received.size(), 1);
}

void TestNotification::noServiceNoError()
{
    if (!haveBus())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    startAndLeave();
    letEncoderFinish();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    QVERIFY(window_->form->text1()->toPlainText().startsWith(Messages::EncodedIn));
    // Time for an answer from the bus, were one to cause trouble.
    QTest::qWait(300);
    QVERIFY(window_->form->isVisible());
}

void TestNotification::noBusAtAll()
{
    if (haveBus())
        QSKIP("runs without a session bus (DBUS_SESSION_BUS_ADDRESS pointing nowhere)");
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    startAndLeave();
    letEncoderFinish();
    QTRY_VERIFY_WITH_TIMEOUT(!window_->form->isBusy(), 60000);
    QVERIFY(window_->form->text1()->toPlainText().startsWith(Messages::EncodedIn));
    QVERIFY(window_->form->command(Command::Ecouter)->isEnabled());
}

void TestNotification::actionsWhereTheServerShowsThem_data()
{
    QTest::addColumn<bool>("serverShowsActions");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QStringList>("actions");  // as sent: key, caption, …
    const QStringList both{"ecouter", "Écouter", "dossier", "Ouvrir le dossier"};
    QTest::newRow("server with actions") << true << true << both;
    QTest::newRow("server without actions") << false << true << QStringList();
    // Nothing to play nor to show.
    QTest::newRow("a failure") << true << false << QStringList();
}

// A click on "Écouter" plays the MP3 the session made, one on "Ouvrir le
// dossier" shows the output folder, each through the desktop's opener;
// a click on another notification's action, or on an unknown one, opens
// nothing.
void TestNotification::actionsWhereTheServerShowsThem()
{
    if (!haveBus())
        QSKIP("needs a session bus (run under dbus-run-session)");
    QFETCH(bool, serverShowsActions);
    QFETCH(bool, succeeds);
    QFETCH(QStringList, actions);
    offerService();
    if (serverShowsActions)
        service_->capabilities << QStringLiteral("actions");
    const StandInOpener opener(window_->folder.root, QStringLiteral(ARGRECORDER_PATH));
    QVERIFY(opener.ready());
    if (!succeeds)
        setenv("STUB_EXIT", "1", 1);

    startAndLeave();
    letEncoderFinish();
    QTRY_COMPARE_WITH_TIMEOUT(service_->received.size(), 1, 30000);
    QCOMPARE(service_->received.first().actions, actions);
    if (actions.isEmpty())
        return;

    const uint id = 41;
    const auto click = [&](uint on, const QString &key) {
        QDBusMessage invoked = QDBusMessage::createSignal(Path, Service, QStringLiteral("ActionInvoked"));
        invoked << on << key;
        QVERIFY(serviceBus_->send(invoked));
    };
    click(id + 1, QStringLiteral("ecouter"));
    click(id, QStringLiteral("autre"));
    probe();
    QCOMPARE(opener.opened(300), QStringLiteral("nothing"));

    click(id, QStringLiteral("ecouter"));
    QCOMPARE(opener.opened(30000), window_->folder.chemin + QStringLiteral("/chanson.mp3"));
    click(id, QStringLiteral("dossier"));
    QCOMPARE(opener.opened(30000), window_->folder.chemin);
}

QTEST_MAIN(TestNotification)
#include "tst_notification.moc"
