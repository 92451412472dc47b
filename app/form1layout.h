#pragma once

#include <span>

// The main window's layout: every control with its place, caption, colours,
// font and place in the tab order, containers before what they hold.
namespace Form1Layout {

enum class Kind { Button, TextBox, Frame, Option, Check };

// Colours are written as in the layout, &H00BBGGRR&; System takes the
// desktop's colour for that element, only where both colours of a control
// are the desktop's.
inline constexpr int System = -1;
// The text of a light desktop, black: the text wherever the layout fixes
// the background and leaves the text to the desktop, so that the pair
// keeps its contrast whatever the desktop's theme.
inline constexpr int DefaultText = 0x00000000;
// The window's own background.
inline constexpr int WindowBackground = 0x00400040;

// Positions and sizes are in twips, 15 a pixel.
inline constexpr int TwipsPerPixel = 15;

// One control. Its name ends in its number ("Option27"), by which the
// window finds it.
struct Control {
    const char *name;
    Kind kind;
    const char *container;  // "Form1" or a frame
    const char *caption;    // UTF-8
    int left, top, width, height;  // from the client area of the container
    int background, foreground;
    int fontPixels;
    int tabIndex;
    // What a screen reader says for the control when its caption does not
    // read as words, or when it has none (UTF-8); null: the caption.
    const char *spokenName = nullptr;
};

std::span<const Control> controls();

// The number at the end of a control name ("Option27" gives 27).
int numberOf(const char *name);

}  // namespace Form1Layout
