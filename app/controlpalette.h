#pragma once

#include "form1layout.h"

#include <QColor>

class QWidget;

// The colours of the main window and its controls, as the layout gives them.
namespace ControlPalette {

// A layout colour, &H00BBGGRR&.
QColor fromBgr(int bgr);

// The window's own background.
void paintWindow(QWidget &window);

// The face of the option and check indicators: white, as on a light
// desktop.
inline constexpr int IndicatorFace = 0x00FFFFFF;

// Gives a control its own colours for every role it paints with, so that
// nothing is inherited from the coloured frame it sits in: a System cell
// takes the desktop's colour (the application's palette, which follows the
// desktop's theme).
void paintControl(QWidget &widget, Form1Layout::Kind kind, int background, int foreground);

}  // namespace ControlPalette
