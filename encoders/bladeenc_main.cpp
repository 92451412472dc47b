// BladeEnc: encodes WAV and AIFF files (or anything libsndfile reads) to MP3.
//
//   BladeEnc [-delete] [-32 … -320] [-mono] [-crc] [-prio=LEVEL] [-quit] INPUT… [-outdir=DIR] [-- INPUT…]
//   BladeEnc INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]      (L3Enc-style, recognised by "-br")

#include "cli.h"

namespace {

const char* const kHelp = R"(Utilisation :
  BladeEnc [options] FICHIER… [-outdir=DOSSIER] [-- FICHIER…]
  BladeEnc ENTRÉE SORTIE -br BITS_PAR_SECONDE [-dm] [-crc]

Encode des fichiers son en MP3 à débit constant (MPEG-1, MPEG-2 ou
MPEG-2.5 selon la fréquence) : WAV (aussi RF64 et Wave64), AIFF, FLAC,
Ogg Vorbis, Opus, MP3 et les autres formats que lit libsndfile, en entiers
8, 16, 24 ou 32 bits ou en flottants, mono, stéréo ou plus. Le format est
reconnu d'après le contenu du fichier, jamais d'après son nom.

Première forme : chaque FICHIER donne un MP3 du même nom, extension
remplacée par .mp3, à côté du fichier ou dans DOSSIER. Un nom qui désigne
un fichier existant est ce fichier. Sinon, un nom contenant « * », « ? » ou
« [ » est un motif, développé dans le dossier courant sans tenir compte des
majuscules (« *.aif » couvre aussi les fichiers .aiff). Les fichiers sont
encodés sur tous les processeurs (voir « Processeurs » plus bas).
  -32 … -320        débit en kbit/s : 32, 40, 48, 56, 64, 80, 96, 112, 128,
                    160, 192, 224, 256 ou 320 (128 par défaut)
  -mono             encode en mono (une entrée stéréo est mixée)
  -crc              protège chaque trame par un CRC
  -prio=NIVEAU      priorité de l'encodeur : highest, higher, normal, lower,
                    lowest ou idle (monter au-dessus de normal peut être
                    refusé)
  -delete           efface chaque fichier source une fois son MP3 terminé,
                    relu et trouvé conforme au son d'origine, si le fichier
                    n'a pas changé entre-temps
  -quit             se termine à la fin du travail (ce que l'encodeur fait
                    toujours ; accepté pour la fenêtre, qui l'envoie)
  -outdir=DOSSIER   dossier des fichiers MP3, créé s'il manque (avec les
                    dossiers qui le contiennent)
  --                la suite n'est faite que de noms de fichiers, pris tels
                    quels (jamais comme motifs ni comme options)

Seconde forme (émulation L3Enc) : encode ENTRÉE dans le fichier SORTIE.
  -br BITS          débit en bit/s (32000 … 320000)
  -dm               encode en mono
  -crc              protège chaque trame par un CRC

  -h, --help        affiche cette aide
  --version         affiche la version de l'encodeur et de ses bibliothèques

Code de sortie : 0 si tous les fichiers sont encodés, 2 pour une ligne de
commande incorrecte (rien n'est écrit), 1 pour tout autre échec (un motif
qui ne désigne aucun fichier aussi, les autres fichiers étant encodés).)";

const char* const kExamples = R"(  BladeEnc -192 chanson.wav -outdir=mp3
      encode chanson.wav à 192 kbit/s dans mp3/chanson.mp3
  BladeEnc -delete -mono "*.flac"
      encode en mono chaque fichier .flac du dossier courant, et efface
      chacun une fois son MP3 relu et vérifié)";

} // namespace

int main(int argc, char** argv)
{
    return enc::runProgram(argc, argv, {"BladeEnc", kHelp, kExamples}, enc::parseBladeEnc);
}
