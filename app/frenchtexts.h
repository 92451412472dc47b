#pragma once

class QTranslator;

// Loads Qt's own French texts (the file dialog's buttons, labels and column
// headers, the standard buttons) from the system's Qt translations and
// installs them in the application, over a few texts of the file dialog
// that those translations lack ("Folder" is "Dossier"). Returns the
// installed translator of Qt's texts, owned by the application, or null
// when the translations are not on the machine.
QTranslator *installQtFrench();
