// BladeEnc: encodes WAV and AIFF files (or anything libsndfile reads) to MP3.
//
//   BladeEnc [-delete] [-32 … -320] [-mono] [-crc] [-prio=LEVEL] [-quit] INPUT… [-outdir=DIR]
//   BladeEnc INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]      (L3Enc-style, recognised by "-br")

#include "cli.h"

#include <string>

namespace {

const std::string kProgram = "BladeEnc";

const char* const kHelp = R"(Utilisation :
  BladeEnc [options] FICHIER… [-outdir=DOSSIER]
  BladeEnc ENTRÉE SORTIE -br BITS_PAR_SECONDE [-dm] [-crc]

Encode des fichiers son (WAV, AIFF, en entiers 8, 16, 24 ou 32 bits ou en
flottants, mono, stéréo ou plus) en MP3 à débit constant (MPEG-1, MPEG-2
ou MPEG-2.5 selon la fréquence). Le format est reconnu d'après le contenu
du fichier, jamais d'après son nom.

Première forme : chaque FICHIER donne un MP3 du même nom, extension
remplacée par .mp3, à côté du fichier ou dans DOSSIER. Un nom qui désigne
un fichier existant est ce fichier. Sinon, un nom contenant « * », « ? » ou
« [ » est un motif, développé dans le dossier courant sans tenir compte des
majuscules (« *.aif » couvre aussi les fichiers .aiff). Plusieurs fichiers
sont encodés en parallèle sur tous les processeurs.
  -32 … -320        débit en kbit/s : 32, 40, 48, 56, 64, 80, 96, 112, 128,
                    160, 192, 224, 256 ou 320 (128 par défaut)
  -mono             encode en mono (une entrée stéréo est mixée)
  -crc              protège chaque trame par un CRC
  -prio=NIVEAU      priorité de l'encodeur : highest, higher, normal, lower,
                    lowest ou idle (monter au-dessus de normal peut être
                    refusé)
  -delete           efface chaque fichier source une fois son MP3 terminé,
                    relu et trouvé conforme au son d'origine
  -quit             accepté, sans effet
  -outdir=DOSSIER   dossier des fichiers MP3
  --                la suite n'est faite que de noms de fichiers, pris tels
                    quels (jamais comme motifs)

Seconde forme (émulation L3Enc) : encode ENTRÉE dans le fichier SORTIE.
  -br BITS          débit en bit/s (32000 … 320000)
  -dm               encode en mono
  -crc              protège chaque trame par un CRC

  --help            affiche cette aide

Code de sortie : 0 si tous les fichiers sont encodés, 2 pour une ligne de
commande incorrecte (rien n'est écrit), 1 pour tout autre échec (un motif
qui ne désigne aucun fichier aussi, les autres fichiers étant encodés).)";

} // namespace

int main(int argc, char** argv)
{
    return enc::runProgram(argc, argv, kProgram, kHelp, enc::parseBladeEnc);
}
