#include "controlpalette.h"

#include <QApplication>
#include <QWidget>

namespace ControlPalette {

using Form1Layout::Kind;

QColor fromBgr(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void paintWindow(QWidget &window)
{
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, fromBgr(Form1Layout::WindowBackground));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
}

void paintControl(QWidget &widget, Kind kind, int background, int foreground)
{
    // The desktop's colours, those of its theme, light or dark.
    const QPalette desktop = QApplication::palette();
    QPalette palette = widget.palette();
    // Every group, so that a disabled control looks disabled (greyed text)
    // where the layout keeps the system's colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                         QPalette::Button, QPalette::ButtonText})
            palette.setColor(group, role, desktop.color(group, role));
    }

    const auto set = [&palette](std::initializer_list<QPalette::ColorRole> roles, int bgr) {
        if (bgr == Form1Layout::System)
            return;
        for (QPalette::ColorRole role : roles)
            palette.setColor(role, fromBgr(bgr));
    };
    switch (kind) {
    case Kind::Button:
        set({QPalette::Button}, background);
        set({QPalette::ButtonText}, foreground);
        break;
    case Kind::TextBox:
        set({QPalette::Base}, background);
        set({QPalette::Text}, foreground);
        break;
    case Kind::Frame:
        // The title of a frame is drawn in the Text colour by Fusion.
        set({QPalette::Window}, background);
        set({QPalette::WindowText, QPalette::Text}, foreground);
        break;
    case Kind::Option:
    case Kind::Check:
        // Buttons fill with the Button role by default; these take the
        // Window role like the frames they sit in.
        widget.setBackgroundRole(QPalette::Window);
        set({QPalette::Window}, background);
        set({QPalette::WindowText}, foreground);
        // The indicator fills with Base and marks with Text: a light
        // desktop's, on the fixed background, whatever the theme.
        set({QPalette::Base}, IndicatorFace);
        set({QPalette::Text}, Form1Layout::DefaultText);
        break;
    }
    widget.setPalette(palette);
    widget.setAutoFillBackground(kind != Kind::Button);
}

}  // namespace ControlPalette
