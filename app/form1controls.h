#pragma once

#include "messageline.h"

#include <map>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;

// The controls of the main window, built from its layout table
// (form1layout.h) and found by number: option(27) is Option27. Every
// control carries its name as its object name; the option buttons of a
// frame form one exclusive group, one stop of the tab order (optiongroupkeys);
// the tab order follows the table.
class Form1Controls {
public:
    // Builds every control into `page`, the window's client area, which
    // owns them.
    explicit Form1Controls(QWidget &page);

    QRadioButton *option(int number) const { return options_.at(number); }
    QCheckBox *check(int number) const { return checks_.at(number); }
    QPushButton *command(int number) const { return commands_.at(number); }
    QGroupBox *frame(int number) const { return frames_.at(number); }
    MessageLine *text1() const { return text1_; }

    // Selects or deselects one option button. Selecting deselects the other
    // buttons of its frame; deselecting may leave the frame with none.
    void setOption(int number, bool selected);

private:
    MessageLine *text1_ = nullptr;
    std::map<int, QRadioButton *> options_;
    std::map<int, QCheckBox *> checks_;
    std::map<int, QPushButton *> commands_;
    std::map<int, QGroupBox *> frames_;
    std::map<int, QButtonGroup *> groupOf_;  // option number -> the exclusive group of its frame
};
