#pragma once

class QTranslator;

// Loads Qt's own French texts (the file dialog's buttons and labels, the
// standard buttons) from the system's Qt translations and installs them in
// the application. Returns the installed translator, owned by the
// application, or null when the translations are not on the machine.
QTranslator *installQtFrench();
