#pragma once

// The fixture the main window's tests share: a stub application folder and
// the main window over it. Header only: the window's tests link the
// windows, the core's tests do not.

#include "form1.h"
#include "scripteddialog.h"
#include "stubfolder.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

// How long a test waits for what must come; only a broken test waits this long.
inline constexpr int kLongWait = 60000;

// A stub application folder (StubFolder) and, once opened, a main window
// started on it. The program's current folder, which "Ouvrir" changes, is
// put back as it was when the fixture goes, after the window.
class StubWindow {
public:
    enum class Wait { Active, Exposed };

    StubWindow() = default;
    ~StubWindow()
    {
        form.reset();
        QDir::setCurrent(previousFolder_);
    }

    // Opens the main window, "Ouvrir" answered from `answers`, and waits
    // until it is the active window (or only shown).
    void open(QStringList answers = {}, Wait wait = Wait::Active)
    {
        auto scripted = std::make_unique<ScriptedDialog>(std::move(answers));
        dialog = scripted.get();
        form = std::make_unique<Form1>(std::move(scripted));
        form->Form_Load(folder.res.chopped(1));
        form->show();
        if (wait == Wait::Active) {
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
        } else {
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
    }

    // The status line.
    QString text() const { return form->text1()->toPlainText(); }

    StubFolder folder;
    std::unique_ptr<Form1> form;
    ScriptedDialog *dialog = nullptr;  // the form's "Ouvrir" dialog

private:
    const QString previousFolder_ = QDir::currentPath();
};
