#pragma once

// The fixture the session's tests share: a stub application folder
// (StubFolder), a window that records what the session does to it
// (FakeWindow) and a session over the stub encoder or over an encoder the
// test plays.

#include "encodingsession.h"
#include "fakeencoderprocess.h"
#include "fakewindow.h"
#include "qtencoderprocess.h"
#include "stubfolder.h"
#include "switchbuilders.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

// A session over the stub encoder (the real process layer), or over a fake
// encoder the test plays.
class JobFixture {
public:
    enum class Encoder { Stub, Fake };

    explicit JobFixture(Encoder encoder = Encoder::Stub)
        : process(encoder == Encoder::Stub ? std::unique_ptr<EncoderProcess>(std::make_unique<QtEncoderProcess>())
                                           : std::make_unique<FakeEncoderProcess>()),
          session(window, *process)
    {
        window.current = FakeWindow::startupSettings();
        session.state().res = folder.res;
        session.state().chemin = folder.chemin;
        QObject::connect(&session, &EncodingSession::ended, [this] { ++ends; });
        // Patterns are expanded in the current folder: make it the sound folder.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.src);
    }
    ~JobFixture() { QDir::setCurrent(previousFolder); }

    // Starts the job on nom the way "Ouvrir" does; over the stub, waits for
    // the end of the session.
    void encode(const QString &nom)
    {
        session.state().nom = nom;
        BuildAllSwitches(window.settings(), session.state());
        session.ConvertToMp3();
        waitOverStub();
    }

    // Files given by name; over the stub, waits for the end of the session.
    void add(const QStringList &paths)
    {
        session.addFiles(paths);
        waitOverStub();
    }

    void waitOverStub()
    {
        if (!dynamic_cast<FakeEncoderProcess *>(process.get())) {
            EXPECT_TRUE(waitUntil([this] { return !session.isActive(); }, std::chrono::minutes(2)));
        }
    }

    FakeEncoderProcess &fake() { return dynamic_cast<FakeEncoderProcess &>(*process); }

    StubFolder folder;
    FakeWindow window;
    std::unique_ptr<EncoderProcess> process;
    EncodingSession session;
    QString previousFolder;
    int ends = 0;
};
