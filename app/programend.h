#pragma once

class Form1;
class SingleInstance;

// The program ends when its main window has closed for good, whatever other
// window is left (the about window), and gives up the lock of one window
// per session as the main window goes: the next launch is the next window.
void endWithMainWindow(Form1 &form, SingleInstance &instance);
