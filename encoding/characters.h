#pragma once

#include <QString>

// Name lengths count UTF-16 units, as QString::size() does and as the
// window's rules are written. A cut never splits a character: when the
// last n units would begin inside a character made of two units (a
// surrogate pair), one unit less is kept.
namespace Characters {

// The last n units of text (all of it when it is shorter), one fewer when
// the n-th from the end is the second half of a pair.
inline QString last(const QString &text, int n)
{
    if (n >= text.size())
        return text;
    qsizetype start = text.size() - n;
    if (text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
        ++start;
    return text.mid(start);
}

}  // namespace Characters
