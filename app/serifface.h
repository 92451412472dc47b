#pragma once

#include <QFont>
#include <QString>

// The bold serif face of the windows at a size in pixels. The bitmap face
// "MS Serif" when the desktop has it, else the nearest installed serif face.
QFont serifFace(int pixelSize);

// The family serifFace() picks from the installed fonts.
QString serifFamily();
