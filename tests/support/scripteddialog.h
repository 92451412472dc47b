#pragma once

#include "sounddialog.h"

#include <QList>
#include <QStringList>

#include <functional>

// Answers "Ouvrir" from a script: each dialog takes the next answer (an
// empty string, or none left, is a cancel) and records the filters shown.
// `whileOpen`, when set, runs while the dialog is open, before it answers.
class ScriptedDialog : public SoundDialog {
public:
    explicit ScriptedDialog(QStringList answers = {}) : answers(std::move(answers)) {}

    QString chooseFile(const QStringList &filters) override
    {
        shown << filters;
        if (whileOpen)
            whileOpen();
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }

    // The filter selected as each dialog opened: the first.
    QStringList firstFilters() const
    {
        QStringList first;
        for (const QStringList &filters : shown)
            first << filters.value(0);
        return first;
    }

    QStringList answers;
    QList<QStringList> shown;  // the filters of each dialog, in order
    std::function<void()> whileOpen;
};
