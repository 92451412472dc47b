// BladeEnc: encodes WAV and AIFF files (or anything libsndfile reads) to MP3.
//
//   BladeEnc [-delete] [-32 … -320 | -V N] [-mono] [-crc] [-prio=LEVEL] [-quit] INPUT… [-outdir=DIR] [-- INPUT…]
//   BladeEnc INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]      (L3Enc-style, recognised by "-br")

#include "cli/cli.h"

namespace {

// These switch words are written out by hand, not built from the constants in contract/switches.h,
// so a spelling changed there must be changed here as well. In this raw string a closing
// parenthesis directly followed by a double quote would end the text early.
const char* const kHelp = R"(Utilisation :
  BladeEnc [options] FICHIER… [-outdir=DOSSIER] [-- FICHIER…]
  BladeEnc ENTRÉE SORTIE -br BITS_PAR_SECONDE [-dm] [-crc]

Encode des fichiers son (WAV, AIFF, FLAC, Ogg, Opus, MP3…) en MP3 : chaque
FICHIER donne un MP3 du même nom, à côté de lui ou dans DOSSIER. Un nom avec
« * », « ? » ou « [ » est un motif (« *.wav »).
  -32 … -320        débit constant en kbit/s (128 par défaut)
  -V N              débit variable, de qualité N : 0 (la meilleure) à 9
  -mono             encode en mono
  -crc              protège chaque trame par un CRC
  -prio=NIVEAU      priorité : highest, higher, normal, lower, lowest, idle
  -delete           efface chaque source une fois son MP3 relu et vérifié
  -quit             se termine à la fin du travail (ce qu'il fait toujours)
  -outdir=DOSSIER   dossier des MP3, créé s'il manque
  --                la suite n'est faite que de noms de fichiers
  -br BITS          (seconde forme, émulation L3Enc) débit en bit/s
  -dm               (seconde forme) encode en mono
  -h, --help        affiche cette aide
  --version         affiche la version de l'encodeur et de ses bibliothèques

Code de sortie : 0 si tout est encodé, 2 pour une ligne de commande
incorrecte (rien n'est écrit), 1 pour tout autre échec.)";

// The pattern stands in double quotes so that a shell passes it on unexpanded, and the program
// itself matches the names.
const char* const kExamples = R"(  BladeEnc -V 2 chanson.wav -outdir=mp3
      encode chanson.wav à débit variable, qualité 2, dans mp3/chanson.mp3
  BladeEnc -delete -mono "*.flac"
      encode en mono chaque .flac du dossier, effacé une fois son MP3 vérifié)";

} // namespace

int main(int argc, char** argv)
{
    // Only the name, the two texts and the parser are BladeEnc's own; runProgram does the rest
    // with them. Its result becomes the exit status unchanged, so it has to agree with the codes
    // promised at the end of kHelp.
    return enc::runProgram(argc, argv, {"BladeEnc", kHelp, kExamples}, enc::parseBladeEnc);
}
