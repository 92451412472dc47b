#pragma once

#include <QString>

// Name lengths count characters, not UTF-16 units: a character outside the
// Basic Multilingual Plane counts once and is never cut in two.
namespace Characters {

inline int count(const QString &text)
{
    int characters = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    return characters;
}

// The last n characters of text (all of it when it is shorter).
inline QString last(const QString &text, int n)
{
    qsizetype start = text.size();
    for (int taken = 0; taken < n && start > 0; ++taken) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return text.mid(start);
}

}  // namespace Characters
