#pragma once

// What a screen reader is told of the program's own widgets where Qt's
// interfaces would say otherwise: the main window is a frame and the about
// window a dialog (plain widgets read as fillers); what the about window
// prints is a label; the message line is a status bar named "Messages"
// whose description is the whole message, without a text interface, so
// that only MessageLine's own notices tell of a change, not every text
// the line shows.
namespace Accessibility {

// Installs the program's accessible interfaces, once; each window calls it
// before it is first looked at.
void install();

}  // namespace Accessibility
