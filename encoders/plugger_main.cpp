// Plugger: encodes one sound file to MP3.
//
//   Plugger -b KBPS [-dm] [-z] [-c] INPUT OUTPUT

#include "batch.h"
#include "console.h"
#include "priority.h"

#include <string>
#include <vector>

namespace {

const std::string kProgram = "Plugger";

const char* const kHelp = R"(Utilisation :
  Plugger -b KBPS [-dm] [-z] [-c] ENTRÉE SORTIE

Encode le fichier son ENTRÉE (WAV, AIFF, en entiers 8, 16, 24 ou 32 bits ou
en flottants, mono, stéréo ou plus ; format reconnu d'après le contenu) dans
le fichier MP3 SORTIE, à débit constant.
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
    const auto parsed = enc::startProgram(argc, argv, kHelp);
    if (!parsed)
        return 0;
    const std::vector<std::string>& args = *parsed;

    enc::EncodeSettings settings;
    bool haveRate = false;
    bool higher = false;
    bool switchesEnded = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (switchesEnded || arg.size() < 2 || arg.front() != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            switchesEnded = true;
        } else if (arg == "-b") {
            settings.kbps = enc::bitrateOrUsageError(kProgram, enc::switchValue(kProgram, args, i), 1);
            haveRate = true;
        } else if (arg == "-dm") {
            settings.mono = true;
        } else if (arg == "-z") {
            higher = true;
        } else if (arg == "-c") {
            settings.crc = true;
        } else {
            enc::usageError(kProgram, "option « " + arg + " » inconnue");
        }
    }
    if (!haveRate)
        enc::usageError(kProgram, "le débit -b KBPS est obligatoire");
    if (files.size() != 2)
        enc::usageError(kProgram, "il faut un fichier d'entrée et un fichier de sortie");

    if (higher)
        enc::applyPriority(enc::Priority::Higher, kProgram);
    return enc::runBatch({{files[0], files[1]}}, {kProgram, settings, false}) ? 0 : 1;
}
