// The option rules that Timer1 applies twice a second: a table of the
// options before one tick and after it.

#include "form1.h"
#include "optiontable.h"
#include "scripteddialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>
#include <QTimerEvent>
#include <QtTest>

namespace {

using namespace Option;
constexpr int L3Enc = L3EncEmulation;
// Must not be the number of an option: selected() uses it for "nothing found yet", and the table
// for "no member of the group checked".
constexpr int None = 0;
// selected() scans from PlusHaute to Ralenti, so these numbers must form one run, with those two
// at its ends and no foreign option in between.
constexpr int PlusHaute = Highest, Haute = Higher, Normale = Normal, Basse = Lower, PlusBasse = Lowest, Ralenti = Idle;
constexpr int UnSeul = OneFile, Tous = AllFiles;

// The selected member of the options first..last, or None.
int selected(const Form1 &form, int first, int last)
{
    int found = None;
    for (int n = first; n <= last; ++n) {
        if (form.option(n)->isChecked()) {
            // A second checked member ends the scan with -1. No row expects -1, so a rule that
            // leaves two options of one group checked fails the comparison instead of passing for
            // the first of them.
            if (found != None)
                return -1;  // two in one group
            found = n;
        }
    }
    return found;
}

}  // namespace

// The table test calls Timer1_Timer() itself, so its result does not depend on time;
// timerRunsTheRules() then shows that the real timer leads to the same rules, and the last test
// that the state left by Form_Load() already obeys them.
class TestOptionRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void oneTick_data();
    void oneTick();
    void timerRunsTheRules();
    void startUpDefaultsSatisfyTheRules();

private:
    void setUp(Form1 &form, int encoder, int priority, int fileCount, bool deleteSource);
};

void TestOptionRules::initTestCase()
{
    QApplication::setStyle(QStringLiteral("Fusion"));
}

// None leaves a group as the constructor made it, which is how a row gets an empty priority group.
// "Effacer Wav-Aif" has no such neutral value and is set either way.
void TestOptionRules::setUp(Form1 &form, int encoder, int priority, int fileCount, bool deleteSource)
{
    // Options that no rule touches, away from their defaults.
    form.setOption(Option::bitrate(48), true);
    form.setOption(Mono, true);
    form.check(Check::Crc)->setChecked(true);

    if (encoder != None)
        form.setOption(encoder, true);
    if (priority != None)
        form.setOption(priority, true);
    if (fileCount != None)
        form.setOption(fileCount, true);
    form.check(Check::DeleteSource)->setChecked(deleteSource);
}

void TestOptionRules::oneTick_data()
{
    // Each row streams its values in the order of these columns, and oneTick() fetches them by
    // these names with the same types; change all three together.
    QTest::addColumn<int>("encoder");
    QTest::addColumn<int>("priority");
    QTest::addColumn<int>("fileCount");
    QTest::addColumn<bool>("deleteSource");
    QTest::addColumn<int>("priorityAfter");
    QTest::addColumn<int>("fileCountAfter");
    QTest::addColumn<bool>("deleteSourceAfter");

    // Row 1: L3Enc emulation: one file, no priority, "Effacer Wav-Aif" left alone.
    QTest::newRow("L3Enc, Haute, all files, delete") << L3Enc << Haute << Tous << true << None << UnSeul << true;
    QTest::newRow("L3Enc, Ralenti, one file") << L3Enc << Ralenti << UnSeul << false << None << UnSeul << false;
    QTest::newRow("L3Enc, Basse") << L3Enc << Basse << Tous << false << None << UnSeul << false;
    // The empty priority group stays empty here, though the same group under BladeEnc would be
    // given Basse.
    QTest::newRow("L3Enc, no priority") << L3Enc << None << UnSeul << true << None << UnSeul << true;
    // Row 2: Plugger: one file, no delete, the priority group left alone.
    QTest::newRow("Plugger, Haute, all files, delete") << Plugger << Haute << Tous << true << Haute << UnSeul << false;
    // Plugger does not fill an empty group either: None before, None after.
    QTest::newRow("Plugger, no priority stays empty") << Plugger << None << UnSeul << false << None << UnSeul << false;
    QTest::newRow("Plugger, Ralenti") << Plugger << Ralenti << Tous << false << Ralenti << UnSeul << false;
    // Row 3: BladeEnc with a priority other than Basse: nothing changes.
    QTest::newRow("BladeEnc, Plus haute") << BladeEnc << PlusHaute << Tous << true << PlusHaute << Tous << true;
    QTest::newRow("BladeEnc, Haute") << BladeEnc << Haute << UnSeul << true << Haute << UnSeul << true;
    QTest::newRow("BladeEnc, Normale") << BladeEnc << Normale << Tous << false << Normale << Tous << false;
    QTest::newRow("BladeEnc, Plus Basse") << BladeEnc << PlusBasse << Tous << true << PlusBasse << Tous << true;
    QTest::newRow("BladeEnc, Ralenti, all files") << BladeEnc << Ralenti << Tous << true << Ralenti << Tous << true;
    // Row 4: otherwise "Basse".
    QTest::newRow("BladeEnc, Basse") << BladeEnc << Basse << Tous << true << Basse << Tous << true;
    // A tick under L3Enc clears the priority, so a user who then picks BladeEnc arrives with None;
    // the next tick has to supply Basse.
    QTest::newRow("BladeEnc, no priority (back from L3Enc)") << BladeEnc << None << UnSeul << false << Basse << UnSeul << false;
    // With no encoder checked the outcome is that of BladeEnc: Basse is filled in, the file count
    // and "Effacer Wav-Aif" stay.
    QTest::newRow("no encoder, no priority") << None << None << Tous << true << Basse << Tous << true;
}

void TestOptionRules::oneTick()
{
    QFETCH(int, encoder);
    QFETCH(int, priority);
    QFETCH(int, fileCount);
    QFETCH(bool, deleteSource);
    QFETCH(int, priorityAfter);
    QFETCH(int, fileCountAfter);
    QFETCH(bool, deleteSourceAfter);

    // Form_Load() is not called, so no start-up defaults mix with what setUp() selects.
    Form1 form(std::make_unique<ScriptedDialog>());
    setUp(form, encoder, priority, fileCount, deleteSource);
    // Makes sure the row really starts from its own priority; for None, that the constructor
    // selected none.
    QCOMPARE(selected(form, PlusHaute, Ralenti), priority);

    // The form's own timer is already running, but no event is processed between construction and
    // the checks, so this is exactly one tick.
    form.Timer1_Timer();

    QCOMPARE(selected(form, PlusHaute, Ralenti), priorityAfter);
    QCOMPARE(selected(form, UnSeul, Tous), fileCountAfter);
    QCOMPARE(form.check(Check::DeleteSource)->isChecked(), deleteSourceAfter);
    // Never changed by a tick: the encoder, the bitrate, the channels, CRC.
    QCOMPARE(selected(form, BladeEnc, L3Enc) + (form.option(Plugger)->isChecked() ? Plugger : 0), encoder);
    // setUp() chose 48. Scanning the whole range also catches a second bitrate: 48 and another one
    // checked would give -1.
    QCOMPARE(selected(form, Option::bitrate(32), Option::bitrate(320)), Option::bitrate(48));
    QCOMPARE(selected(form, Mono, Stereo), Mono);
    QVERIFY(form.check(Check::Crc)->isChecked());

    // What one tick leaves, the next keeps.
    form.Timer1_Timer();
    // Shows that the rules settle in one step. For "L3Enc, Haute, all files, delete" the second
    // tick starts from None, UnSeul, true and must end there too.
    QCOMPARE(selected(form, PlusHaute, Ralenti), priorityAfter);
    QCOMPARE(selected(form, UnSeul, Tous), fileCountAfter);
    QCOMPARE(form.check(Check::DeleteSource)->isChecked(), deleteSourceAfter);
}

void TestOptionRules::timerRunsTheRules()
{
    Form1 form(std::make_unique<ScriptedDialog>());
    setUp(form, L3Enc, Haute, Tous, false);
    // Found by its object name among the form's children, so renaming the timer or giving it
    // another parent breaks this test.
    QTimer *timer = form.findChild<QTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer != nullptr);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 500);

    // Deliver the timer's own event, as the event loop does when it is due.
    QTimerEvent due(timer->timerId());
    // sendEvent() returns once the event is handled, so the rules have run by the next line
    // without waiting 500 ms. QTimer reacts only to an event that carries its own id.
    QCoreApplication::sendEvent(timer, &due);

    // L3Enc turned Haute into None and Tous into UnSeul, as in the first group of rows.
    QCOMPARE(selected(form, PlusHaute, Ralenti), None);
    QCOMPARE(selected(form, UnSeul, Tous), UnSeul);
}

void TestOptionRules::startUpDefaultsSatisfyTheRules()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Declared after the folder, so the form is destroyed before the folder is removed.
    Form1 form(std::make_unique<ScriptedDialog>());
    form.Form_Load(folder.path());
    const EncoderSettings before = form.settings();
    form.Timer1_Timer();
    // Compares the settings as a whole: a default that a rule would correct, such as all files
    // together with Plugger, shows up as a difference.
    QVERIFY(form.settings() == before);
}

QTEST_MAIN(TestOptionRules)
#include "tst_optionrules.moc"
