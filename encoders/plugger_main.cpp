// Plugger: encodes one sound file to MP3.
//
//   Plugger -b KBPS [-dm] [-z] [-c] INPUT OUTPUT

#include "cli.h"

#include <string>

namespace {

const std::string kProgram = "Plugger";

const char* const kHelp = R"(Utilisation :
  Plugger -b KBPS [-dm] [-z] [-c] ENTRÉE SORTIE

Encode le fichier son ENTRÉE (WAV, AIFF, en entiers 8, 16, 24 ou 32 bits ou
en flottants, mono, stéréo ou plus ; format reconnu d'après le contenu) dans
le fichier MP3 SORTIE, à débit constant (MPEG-1, MPEG-2 ou MPEG-2.5 selon la
fréquence).
  -b KBPS     débit en kbit/s : 32, 40, 48, 56, 64, 80, 96, 112, 128, 160,
              192, 224, 256 ou 320 (obligatoire)
  -dm         encode en mono (une entrée stéréo est mixée)
  -z          demande une priorité plus haute (peut être refusée)
  -c          protège chaque trame par un CRC
  --          la suite n'est faite que de noms de fichiers
  --help      affiche cette aide

Code de sortie : 0 si le fichier est encodé, 2 pour une ligne de commande
incorrecte (rien n'est écrit), 1 pour tout autre échec.)";

} // namespace

int main(int argc, char** argv)
{
    return enc::runProgram(argc, argv, kProgram, kHelp, enc::parsePlugger);
}
