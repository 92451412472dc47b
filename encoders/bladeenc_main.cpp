// BladeEnc: encodes WAV and AIFF files (or anything libsndfile reads) to MP3.
//
//   BladeEnc [-delete] [-32 … -320] [-mono] [-crc] [-prio=LEVEL] [-quit] INPUT… [-outdir=DIR]
//   BladeEnc INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]      (L3Enc-style, recognised by "-br")

#include "batch.h"
#include "console.h"
#include "inputs.h"
#include "priority.h"

#include <string>
#include <vector>

namespace {

const std::string kProgram = "BladeEnc";

const char* const kHelp = R"(Utilisation :
  BladeEnc [options] FICHIER… [-outdir=DOSSIER]
  BladeEnc ENTRÉE SORTIE -br BITS_PAR_SECONDE [-dm] [-crc]

Encode des fichiers son (WAV, AIFF, en entiers 8, 16, 24 ou 32 bits ou en
flottants, mono, stéréo ou plus) en MP3 à débit constant. Le format est
reconnu d'après le contenu du fichier, jamais d'après son nom.

Première forme : chaque FICHIER donne un MP3 du même nom, extension
remplacée par .mp3, à côté du fichier ou dans DOSSIER. Un nom contenant
« * » ou « ? » est un motif, développé dans le dossier courant sans tenir
compte des majuscules (« *.aif » couvre aussi les fichiers .aiff). Plusieurs
fichiers sont encodés en parallèle sur tous les processeurs.
  -32 … -320        débit en kbit/s : 32, 40, 48, 56, 64, 80, 96, 112, 128,
                    160, 192, 224, 256 ou 320 (128 par défaut)
  -mono             encode en mono (une entrée stéréo est mixée)
  -crc              protège chaque trame par un CRC
  -prio=NIVEAU      priorité de l'encodeur : highest, higher, normal, lower,
                    lowest ou idle (monter au-dessus de normal peut être refusé)
  -delete           efface chaque fichier source une fois son MP3 terminé
  -quit             accepté, sans effet
  -outdir=DOSSIER   dossier des fichiers MP3
  --                la suite n'est faite que de noms de fichiers

Seconde forme (émulation L3Enc) : encode ENTRÉE dans le fichier SORTIE.
  -br BITS          débit en bit/s (32000 … 320000)
  -dm               encode en mono
  -crc              protège chaque trame par un CRC

  --help            affiche cette aide

Code de sortie : 0 si tous les fichiers sont encodés, 2 pour une ligne de
commande incorrecte (rien n'est écrit), 1 pour tout autre échec.)";

int runL3EncForm(const std::vector<std::string>& args)
{
    enc::EncodeSettings settings;
    bool haveRate = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-br") {
            settings.kbps = enc::bitrateOrUsageError(kProgram, enc::switchValue(kProgram, args, i), 1000);
            haveRate = true;
        } else if (arg == "-dm") {
            settings.mono = true;
        } else if (arg == "-crc") {
            settings.crc = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            enc::usageError(kProgram, "option « " + arg + " » inconnue");
        } else {
            files.push_back(arg);
        }
    }
    if (!haveRate || files.size() != 2)
        enc::usageError(kProgram, "il faut un fichier d'entrée, un fichier de sortie et -br BITS_PAR_SECONDE");

    return enc::runBatch({{files[0], files[1]}}, {kProgram, settings, false}) ? 0 : 1;
}

int runBladeEncForm(const std::vector<std::string>& args)
{
    enc::BatchOptions options{kProgram, {}, false};
    enc::Priority priority = enc::Priority::Normal;
    bool priorityGiven = false;
    std::string outdir;
    std::vector<std::string> names;
    bool switchesEnded = false;
    for (const std::string& arg : args) {
        if (switchesEnded || arg.size() < 2 || arg.front() != '-') {
            names.push_back(arg);
        } else if (arg == "--") {
            switchesEnded = true;
        } else if (arg == "-delete") {
            options.deleteSources = true;
        } else if (arg == "-mono") {
            options.settings.mono = true;
        } else if (arg == "-crc") {
            options.settings.crc = true;
        } else if (arg == "-quit") {
            // accepted for the front end's sake; changes nothing
        } else if (arg.rfind("-prio=", 0) == 0) {
            const auto level = enc::parsePriority(arg.substr(6));
            if (!level)
                enc::usageError(kProgram, "niveau de priorité « " + arg.substr(6) +
                                              " » inconnu (highest, higher, normal, lower, lowest ou idle)");
            priority = *level;
            priorityGiven = true;
        } else if (arg.rfind("-outdir=", 0) == 0) {
            outdir = arg.substr(8);
            if (outdir.empty())
                enc::usageError(kProgram, "dossier manquant après -outdir=");
        } else if (arg[1] >= '0' && arg[1] <= '9') {
            options.settings.kbps = enc::bitrateOrUsageError(kProgram, arg.substr(1), 1);
        } else {
            enc::usageError(kProgram, "option « " + arg + " » inconnue");
        }
    }
    if (names.empty())
        enc::usageError(kProgram, "aucun fichier à encoder");

    if (priorityGiven)
        enc::applyPriority(priority, kProgram);

    std::vector<enc::Task> tasks;
    for (const std::string& name : names) {
        if (!enc::isPattern(name)) {
            tasks.push_back({name, enc::outputPathFor(name, outdir)});
            continue;
        }
        const auto found = enc::expandPattern(name);
        if (found.empty())
            enc::printLine(stderr, kProgram + " : aucun fichier ne correspond à « " + name + " »");
        for (const std::string& file : found)
            tasks.push_back({file, enc::outputPathFor(file, outdir)});
    }
    return enc::runBatch(tasks, options) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const auto parsed = enc::startProgram(argc, argv, kHelp);
    if (!parsed)
        return 0;
    const std::vector<std::string>& args = *parsed;
    if (enc::contains(args, "-br"))
        return runL3EncForm(args);
    return runBladeEncForm(args);
}
