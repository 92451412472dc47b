/*
 * Turns the rows of the layout table into widgets in one pass, then sets up the keyboard order
 * from what that pass collected. Each row looks up its parent among the containers built so far,
 * makes the widget for its kind and files it under the number that ends its name, which is how
 * setOption and the accessors find it later. Tab order and arrow-key groups wait until after the
 * loop, because they need the widgets to exist and to be sorted by tab index.
 */
#include "form1controls.h"

#include "commandbutton.h"
#include "controlpalette.h"
#include "form1layout.h"
#include "messageline.h"
#include "optionbutton.h"
#include "optiongroupkeys.h"
#include "plainfacebutton.h"
#include "serifface.h"
#include "wrappingcheckbox.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>

#include <algorithm>
#include <vector>

using Form1Layout::Kind;

Form1Controls::Form1Controls(QWidget &page)
{
    // The layout names the window itself "Form1".
    std::map<QString, QWidget *> containers{{QStringLiteral("Form1"), &page}};
    std::vector<std::pair<int, QWidget *>> tabOrder;

    for (const Form1Layout::Control &c : Form1Layout::controls()) {
        // at() throws when the container has not been built yet, so a frame's row must stand above
        // its contents: Frame1, then Frame2, then Option1.
        QWidget *container = containers.at(QString::fromLatin1(c.container));
        const QString caption = QString::fromUtf8(c.caption);
        // Numbers repeat across kinds (Command1, Frame1, Check1 and Option1 all give 1), hence a
        // separate map for each kind.
        const int number = Form1Layout::numberOf(c.name);
        QWidget *widget = nullptr;
        switch (c.kind) {
        case Kind::Button: {
            auto *button = c.background == Form1Layout::System ? new CommandButton(caption, container)
                                                               : new PlainFaceButton(caption, container);
            commands_[number] = button;
            widget = button;
            break;
        }
        case Kind::TextBox: {
            text1_ = new MessageLine(container);
            widget = text1_;
            break;
        }
        case Kind::Frame: {
            auto *frame = new QGroupBox(caption, container);
            // Unnamed, a frame inside a frame is read by the outer one's caption.
            frame->setAccessibleName(caption);
            frames_[number] = frame;
            containers[QString::fromLatin1(c.name)] = frame;
            widget = frame;
            break;
        }
        case Kind::Option: {
            auto *button = new OptionButton(caption, container);
            // One exclusive group a frame.
            auto *group = container->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
            // The first option of a frame creates the group as a direct child of that frame, where
            // the search above finds it for the next option.
            if (group == nullptr)
                group = new QButtonGroup(container);
            group->addButton(button, number);
            groupOf_[number] = group;
            options_[number] = button;
            widget = button;
            break;
        }
        case Kind::Check: {
            auto *box = new WrappingCheckBox(caption, container);
            checks_[number] = box;
            widget = box;
            break;
        }
        }
        widget->setObjectName(QString::fromLatin1(c.name));
        if (c.spokenName != nullptr)
            widget->setAccessibleName(QString::fromUtf8(c.spokenName));
        const int pixel = Form1Layout::TwipsPerPixel;
        // Whole division loses nothing as long as the table keeps to multiples of 15: Command1 at
        // 6120, 120 lands on pixel 408, 8 and measures 97 by 33.
        widget->setGeometry(c.left / pixel, c.top / pixel, c.width / pixel, c.height / pixel);
        widget->setFont(serifFace(c.fontPixels));
        ControlPalette::paintControl(*widget, c.kind, c.background, c.foreground);
        if (c.kind == Kind::Frame)
            widget->setFocusPolicy(Qt::NoFocus);
        else
            tabOrder.emplace_back(c.tabIndex, widget);
    }

    // The table is in building order, not tab order: its second row, Command3, has tab index 36.
    std::sort(tabOrder.begin(), tabOrder.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);

    // Each option group is one stop of the tab order; the arrow keys move
    // within it, in the tab order.
    std::map<QButtonGroup *, std::vector<QRadioButton *>> groups;
    // Walking the sorted list keeps each group's buttons in tab order: Frame3 gets Option15,
    // Option16, Option27 (19, 20, 39).
    for (const auto &[tabIndex, widget] : tabOrder) {
        if (auto *button = qobject_cast<QRadioButton *>(widget))
            groups[button->group()].push_back(button);
    }
    for (auto &[group, buttons] : groups)
        new OptionGroupKeys(*group, std::move(buttons));
}

void Form1Controls::setOption(int number, bool selected)
{
    QRadioButton *button = option(number);
    if (selected) {
        button->setChecked(true);
        return;
    }
    if (!button->isChecked())
        return;
    // An exclusive group refuses to lose its last selection; lift the rule
    // for the one write.
    QButtonGroup *group = groupOf_.at(number);
    // Exclusivity must come back after the write, or the frame would then accept several selected
    // options at once.
    group->setExclusive(false);
    button->setChecked(false);
    group->setExclusive(true);
}
