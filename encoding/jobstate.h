#pragma once

#include <QString>

// The strings the encoding job works on. They belong to the main window,
// start empty and live as long as it does.
struct JobState {
    QString chemin;   // output and work folder: res + "Mp3" (or the user's music folder + "/Mp3"), no trailing "/"
    QString res;      // application folder + "/"
    QString nom;      // the sound file being encoded (or its copy in chemin)
    QString nom1;     // file-name part of nom, without blanks, maybe shortened to a ".cor" name
    QString dil;      // "-delete " or empty
    QString freq;     // bitrate switch, BladeEnc form ("-128 ")
    QString criq;     // "-crc " or empty
    QString prio;     // "-prio=" + level word
    QString monster;  // "-mono " or empty
    QString noms;     // the expected MP3 file; empty unless the last job succeeded
    QString freqf;    // bitrate switch, L3Enc form ("-br 128000 ")
};
