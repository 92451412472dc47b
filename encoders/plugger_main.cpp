// Plugger: encodes one sound file to MP3.
//
//   Plugger -b KBPS | -V N [-dm] [-z] [-c] INPUT OUTPUT

#include "cli/cli.h"

namespace {

// A raw string: its line breaks and indentation are part of the text, which has no newline at
// either end. Its options and exit codes must stay in step with enc::parsePlugger and
// enc::runProgram.
const char* const kHelp = R"(Utilisation :
  Plugger -b KBPS | -V N [-dm] [-z] [-c] [--] ENTRÉE SORTIE

Encode le fichier son ENTRÉE (WAV, AIFF, FLAC, Ogg, Opus, MP3…) dans le
fichier MP3 SORTIE, à débit constant (-b) ou variable (-V).
  -b KBPS     débit constant en kbit/s : 32, 40, 48, 56, 64, 80, 96, 112,
              128, 160, 192, 224, 256 ou 320
  -V N        débit variable, de qualité N : 0 (la meilleure) à 9
  -dm         encode en mono
  -z          demande une priorité plus haute (peut être refusée)
  -c          protège chaque trame par un CRC
  --          la suite n'est faite que de noms de fichiers
  -h, --help  affiche cette aide
  --version   affiche la version de l'encodeur et de ses bibliothèques

Code de sortie : 0 si le fichier est encodé, 2 pour une ligne de commande
incorrecte (rien n'est écrit), 1 pour tout autre échec.)";

// Also raw, so the two-space indent before the first command belongs to the text.
const char* const kExamples = R"(  Plugger -b 128 chanson.wav chanson.mp3
      encode chanson.wav à 128 kbit/s dans chanson.mp3
  Plugger -b 64 -dm -c entretien.flac mp3/entretien.mp3
      encode entretien.flac en mono à 64 kbit/s, chaque trame protégée
      par un CRC)";

} // namespace

int main(int argc, char** argv)
{
    // The braces are filled by position: name, help, examples. The value runProgram returns
    // becomes the exit code that the help describes.
    return enc::runProgram(argc, argv, {"Plugger", kHelp, kExamples}, enc::parsePlugger);
}
