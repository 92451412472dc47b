/*
 * Holds the main window's layout as constant data and hands it out as a read-only view, together
 * with the helper that turns a control's name into its number. The order of the rows is the order
 * of construction, so a frame comes before the controls that name it as their container. Tab order
 * is a separate column and does not follow the rows.
 */
#include "form1layout.h"

#include <QString>

namespace Form1Layout {
namespace {

// Font sizes: 8.25, 9.75, 12, 13.5 and 18 points at 96 dots per inch.
constexpr int Pt8 = 11, Pt9 = 13, Pt12 = 16, Pt13 = 18, Pt18 = 24;

// Each row gives name, kind, container, caption, left, top, width, height, background, foreground,
// font pixels, tab index and, optionally, the spoken name, which is null when left out. Places
// count from the container, not the window: Option1 at 120, 360 is 8, 24 pixels inside Frame2.
// Colours put blue first, so 0x0080FFFF is blue 80, green FF, red FF, a light yellow. Tab indices
// 0 to 40 each occur once; a new control needs an unused one, since equal indices would leave
// their order undefined.
const Control kControls[] = {
    {"Command1", Kind::Button, "Form1", "Ouvrir", 6120, 120, 1455, 495, System, System, Pt13, 0},
    {"Command3", Kind::Button, "Form1", "Ecouter ", 6120, 720, 1455, 495, System, System, Pt13, 36, "Écouter"},
    {"Command2", Kind::Button, "Form1", "Quitter", 6120, 1320, 1455, 495, System, System, Pt13, 1},
    {"Command4", Kind::Button, "Form1", "A Propos", 6120, 4800, 1455, 495, 0x000040C0, DefaultText, Pt13, 37},
    {"Command5", Kind::Button, "Form1", "Lisez-moi", 6120, 5400, 1455, 495, System, System, Pt13, 38},
    {"Text1", Kind::TextBox, "Form1", "", 120, 5400, 5895, 495, 0x0080FFFF, 0x000000FF, Pt9, 40, "Messages"},
    {"Frame1", Kind::Frame, "Form1", "Options", 120, 120, 5895, 5175, 0x0000FFFF, 0x000000FF, Pt18, 2},

    {"Frame2", Kind::Frame, "Frame1", "Taux de compression", 120, 480, 2775, 2895, 0x000080FF, 0x00000040, Pt12, 3},
    {"Frame3", Kind::Frame, "Frame1", "Encodeur", 3000, 480, 2775, 1215, 0x00FFFF80, 0x00C00000, Pt12, 18},
    {"Frame4", Kind::Frame, "Frame1", "Priorité", 3000, 1800, 2775, 1575, 0x00FF8080, 0x00404000, Pt12, 21},
    {"Frame6", Kind::Frame, "Frame1", "Mono/Stéréo", 120, 3480, 2775, 735, 0x000000FF, 0x0000FFFF, Pt12, 32},
    {"Check1", Kind::Check, "Frame1", "Internet (CRC)", 3000, 3480, 1335, 735, 0x000040C0, 0x00000040, Pt9, 31},
    {"Check2", Kind::Check, "Frame1", "Effacer Wav-Aif", 4440, 3480, 1335, 735, 0x00004080, 0x0080FF80, Pt9, 35},
    {"Frame5", Kind::Frame, "Frame1", "Mono-Multiencodage", 120, 4320, 5655, 735, 0x0000FF00, 0x00000080, Pt12, 28},

    {"Option1", Kind::Option, "Frame2", "32 KBps", 120, 360, 1215, 255, 0x0080FF80, DefaultText, Pt9, 4},
    {"Option2", Kind::Option, "Frame2", "40 KBps", 120, 720, 1215, 255, 0x0080FF80, DefaultText, Pt9, 5},
    {"Option3", Kind::Option, "Frame2", "48 KBps", 120, 1080, 1215, 255, 0x0080FF80, DefaultText, Pt9, 6},
    {"Option4", Kind::Option, "Frame2", "56 KBps", 120, 1440, 1215, 255, 0x0080FF80, DefaultText, Pt9, 7},
    {"Option5", Kind::Option, "Frame2", "64 KBps", 120, 1800, 1215, 255, 0x0080FF80, DefaultText, Pt9, 8},
    {"Option6", Kind::Option, "Frame2", "80 KBps", 120, 2160, 1215, 255, 0x0080FF80, DefaultText, Pt9, 9},
    {"Option7", Kind::Option, "Frame2", "96 KBps", 120, 2520, 1215, 255, 0x0080FF80, DefaultText, Pt9, 10},
    {"Option8", Kind::Option, "Frame2", "112 KBps", 1440, 360, 1215, 255, 0x0080FF80, DefaultText, Pt9, 11},
    {"Option9", Kind::Option, "Frame2", "128 KBps", 1440, 720, 1215, 255, 0x0080FF80, DefaultText, Pt9, 12},
    {"Option10", Kind::Option, "Frame2", "160 KBps", 1440, 1080, 1215, 255, 0x0080FF80, DefaultText, Pt9, 13},
    {"Option11", Kind::Option, "Frame2", "192 KBps", 1440, 1440, 1215, 255, 0x0080FF80, DefaultText, Pt9, 14},
    {"Option12", Kind::Option, "Frame2", "224 KBps", 1440, 1800, 1215, 255, 0x0080FF80, DefaultText, Pt9, 15},
    {"Option13", Kind::Option, "Frame2", "256 KBps", 1440, 2160, 1215, 255, 0x0080FF80, DefaultText, Pt9, 16},
    {"Option14", Kind::Option, "Frame2", "320 KBps", 1440, 2520, 1215, 255, 0x0080FF80, DefaultText, Pt9, 17},

    {"Option15", Kind::Option, "Frame3", "BladeEnc", 120, 360, 1215, 255, 0x00808000, 0x0080FFFF, Pt8, 19},
    {"Option16", Kind::Option, "Frame3", "L3Enc (Emulation)", 120, 840, 2535, 255, 0x00808000, 0x0080FFFF, Pt8, 20},
    {"Option27", Kind::Option, "Frame3", "Plugger", 1440, 360, 1215, 255, 0x00808000, 0x0080FFFF, Pt8, 39},

    {"Option17", Kind::Option, "Frame4", "Plus haute", 120, 480, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 22},
    {"Option18", Kind::Option, "Frame4", "Haute", 120, 840, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 23},
    {"Option19", Kind::Option, "Frame4", "Normale", 120, 1200, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 24},
    {"Option20", Kind::Option, "Frame4", "Basse", 1440, 480, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 25},
    {"Option21", Kind::Option, "Frame4", "Plus Basse", 1440, 840, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 26},
    {"Option22", Kind::Option, "Frame4", "Ralenti", 1440, 1200, 1215, 255, 0x0000C0C0, DefaultText, Pt8, 27},

    {"Option23", Kind::Option, "Frame5", "Un seul fichier", 120, 360, 2535, 240, 0x000080FF, 0x00004000, Pt9, 29},
    {"Option24", Kind::Option, "Frame5", "Tous les fichiers", 3000, 360, 2535, 255, 0x000080FF, 0x00004000, Pt9, 30},

    {"Option25", Kind::Option, "Frame6", "Mono", 120, 360, 1215, 255, 0x00FFFF80, 0x00FF0000, Pt9, 33},
    {"Option26", Kind::Option, "Frame6", "Stéréo", 1440, 360, 1215, 255, 0x00FFFF80, 0x00FF0000, Pt9, 34},
};

}  // namespace

// The span points straight at the static table, so it stays valid for the whole run and nothing is
// copied.
std::span<const Control> controls()
{
    return kControls;
}

// Scans back from the end over the digits and converts what it passed. For "Option27" (8
// characters) start drops from 8 to 6 and the tail "27" gives 27. Only trailing digits count, so
// digits earlier in a name are ignored.
int numberOf(const char *name)
{
    const QString text = QString::fromLatin1(name);
    int start = text.size();
    // Testing start first keeps the index from going below zero when the name consists of digits
    // alone.
    while (start > 0 && text.at(start - 1).isDigit())
        --start;
    // A name without a final digit leaves start at the end, so the tail is empty and toInt gives
    // 0.
    return text.mid(start).toInt();
}

}  // namespace Form1Layout
