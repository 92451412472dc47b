#pragma once

#include "sounddialog.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers "Ouvrir" from a script: each dialog takes the next answer, one
// file (an empty string, or none left, is a cancel) or several, and records
// the filters shown and whether several files could be chosen. `whileOpen`,
// when set, runs while the dialog is open, before it answers.
class ScriptedDialog : public SoundDialog {
public:
    explicit ScriptedDialog(const QStringList &files = {})
    {
        for (const QString &file : files)
            answers << QStringList{file};
    }

    QStringList chooseFiles(const QStringList &filters, bool several) override
    {
        shown << filters;
        severalOffered << several;
        if (whileOpen)
            whileOpen();
        if (answers.isEmpty())
            return {};
        QStringList answer = answers.takeFirst();
        answer.removeAll(QString());
        // A dialog that takes one file gives one.
        return several ? answer : answer.mid(0, 1);
    }

    // The filter selected as each dialog opened: the first.
    QStringList firstFilters() const
    {
        QStringList first;
        for (const QStringList &filters : shown)
            first << filters.value(0);
        return first;
    }

    QList<QStringList> answers;
    QList<QStringList> shown;    // the filters of each dialog, in order
    QList<bool> severalOffered;  // whether each dialog took several files
    std::function<void()> whileOpen;
};
