#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <optional>

// How long some work still needs, from how fast its share has grown since
// it was first told: the rate from the first share told to the last. A
// slow start (an encoder loading, a file opened) thus does not count, and
// nothing is told until the share has grown by 1 % over 3 s at least, so
// that work done in a few seconds shows no time at all.
class TimeLeft {
public:
    // New work: nothing is known of it yet.
    void restart();

    // `permille` of the work is done now: the seconds it still needs, once
    // that can be told.
    std::optional<qint64> after(int permille);

    // The same, from the first share told (`firstPermille` at `firstMs`)
    // and the share now (`permille` at `nowMs`), on one monotonic clock.
    static std::optional<qint64> estimate(int firstPermille, qint64 firstMs, int permille, qint64 nowMs);

    // The least time and the least growth of the share an estimate needs.
    static constexpr qint64 kLeastMs = 3000;
    static constexpr int kLeastPermille = 10;

private:
    QElapsedTimer clock_;
    int firstPermille_ = 0;
};
