#pragma once

#include "jobwindow.h"
#include "messages.h"

#include <QStringList>

#include <functional>
#include <ostream>

// Readable failure messages for strings.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

// A window that only records what the job does to it.
class FakeWindow : public JobWindow {
public:
    EncoderSettings current;
    QStringList statuses;          // every text written, in order
    QList<JobError> failures;      // every failure told, in order (also among the texts)
    bool listenEnabled = true;
    int oneFileSelections = 0;
    QList<bool> busyChanges;
    std::function<void(const QString &)> onStatus;  // called after each text is recorded

    EncoderSettings settings() const override { return current; }
    void selectOneFile() override
    {
        current.fileCount = FileCount::OneFile;
        ++oneFileSelections;
    }
    void setStatus(const QString &text) override
    {
        statuses << text;
        if (onStatus)
            onStatus(text);
    }
    void showFailure(const JobError &error) override
    {
        failures << error;
        setStatus(Messages::of(error));
    }
    void setListenEnabled(bool enabled) override { listenEnabled = enabled; }
    void setBusy(bool busy) override { busyChanges << busy; }

    QString status() const { return statuses.isEmpty() ? QString() : statuses.last(); }

    // The options the window selects at start-up.
    static EncoderSettings startupSettings()
    {
        EncoderSettings s;
        s.bitrateKbps = 128;
        s.encoder = EncoderKind::BladeEnc;
        s.priority = Priority::Lower;
        s.fileCount = FileCount::OneFile;
        s.channels = Channels::Stereo;
        return s;
    }
};
