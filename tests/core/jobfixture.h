#pragma once

// The fixture the job's tests share: a stub application folder (StubFolder),
// a window that records what the job does to it (FakeWindow) and a job
// over the stub encoder or over an encoder the test plays.

#include "encodingjob.h"
#include "fakeencoderprocess.h"
#include "fakewindow.h"
#include "qtencoderprocess.h"
#include "stubfolder.h"
#include "switchbuilders.h"
#include "waitfor.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

// A job over the stub encoder (the real process layer), or over a fake
// encoder the test plays.
class JobFixture {
public:
    enum class Encoder { Stub, Fake };

    explicit JobFixture(Encoder encoder = Encoder::Stub)
        : process(encoder == Encoder::Stub ? std::unique_ptr<EncoderProcess>(std::make_unique<QtEncoderProcess>())
                                           : std::make_unique<FakeEncoderProcess>()),
          job(window, *process)
    {
        window.current = FakeWindow::startupSettings();
        job.state().res = folder.res;
        job.state().chemin = folder.chemin;
        QObject::connect(&job, &EncodingJob::ended, [this] { ++ends; });
        // Patterns are expanded in the current folder: make it the sound folder.
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.src);
    }
    ~JobFixture() { QDir::setCurrent(previousFolder); }

    // Starts the job on nom the way "Ouvrir" does; over the stub, waits for its end.
    void encode(const QString &nom)
    {
        job.state().nom = nom;
        BuildAllSwitches(window.settings(), job.state());
        job.ConvertToMp3();
        if (!dynamic_cast<FakeEncoderProcess *>(process.get())) {
            EXPECT_TRUE(waitUntil([this] { return !job.isRunning(); }));
        }
    }

    FakeEncoderProcess &fake() { return dynamic_cast<FakeEncoderProcess &>(*process); }

    StubFolder folder;
    FakeWindow window;
    std::unique_ptr<EncoderProcess> process;
    EncodingJob job;
    QString previousFolder;
    int ends = 0;
};
