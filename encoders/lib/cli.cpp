/*
 * Turns the command lines of two MP3 encoding programs into a Request, then runs it as one batch
 * of tasks. A parse function reads the arguments from left to right and gives back either a filled
 * Request or a UsageError for the first problem met, without touching any file. runProgram first
 * secures the standard descriptors and the progress channel, answers help and version requests,
 * and only then parses. A good Request becomes a list of input and output pairs handed to
 * runBatch, and what happened along the way is folded into the exit status: 0, 1 or 2.
 */
#include "cli.h"

#include "console.h"
#include "inputs.h"
#include "makefolder.h"
#include "oserror.h"
#include "progresschannel.h"
#include "safeoutput.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <mpg123.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace enc {
namespace {

// What both programs do, after each one's own help.
const char* const kCommonHelp = R"(
Fréquence : celle que la bibliothèque libmp3lame choisit pour le débit et
les canaux (aux bas débits, une fréquence plus basse ; en stéréo à
32 kbit/s, 12 kHz) ; si elle n'admet pas le débit (8 à 12 kHz jusqu'à
64 kbit/s, 16 à 24 kHz jusqu'à 160 kbit/s), la plus proche au-dessus qui
l'admet. Toutes les trames de son ont le débit choisi, et le MP3 dure
toujours exactement autant que le son.

Étiquettes : le titre, l'artiste, l'album, l'année, le commentaire, la
piste et le genre du fichier son (bloc LIST/INFO d'un WAV ; NAME, AUTH et
ANNO d'un AIFF ; l'étiquette ID3 que l'un ou l'autre peut contenir)
passent dans une étiquette ID3v2 du MP3, accents compris.

Avancement : sur un terminal, une ligne se met à jour (pourcentage, vitesse
en multiple du temps réel, temps restant, fichier en cours ou « 3/12 ») ;
la dernière reste affichée. Si ENCODEUR_PROGRESS_FD contient le numéro d'un
descripteur ouvert, l'encodeur y écrit une ligne par événement (UTF-8,
champs séparés par une tabulation) : « start ENTRÉE », « progress N » (N de
0 à 1000, pour tout le travail), « done ENTRÉE SORTIE », « failed ENTRÉE
RAISON ».

Processeurs : l'encodeur se sert de tous les processeurs, pour plusieurs
fichiers à la fois comme pour un seul : un long son est découpé en blocs,
encodés chacun à part puis mis bout à bout en un seul MP3. Si
ENCODEUR_THREADS contient un nombre N, N processeurs servent ; avec 1,
chaque fichier est encodé d'un seul tenant.)";

// Parses a whole decimal number; no sign, no blanks, nothing after it.
bool parseNumber(const std::string& text, long& value)
{
    // std::from_chars takes a leading minus sign by itself, so "-5" has to be turned away here.
    // The empty test comes first because front() needs at least one character.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Conversion stops at the first character that is no digit: "128k" converts 128 but leaves ptr
    // on the "k", so it is refused. A number too large for a long is reported through ec.
    return ec == std::errc() && ptr == end;
}

// `text` as a bitrate in kbit/s, where the text counts in kbit/s (`perKbps`
// 1) or bit/s (1000).
std::optional<int> bitrate(const std::string& text, long perKbps)
{
    long value = 0;
    // A remainder is refused, not rounded: with perKbps 1000, "128000" gives 128, while "128500"
    // leaves 500 and fails.
    if (!parseNumber(text, value) || value % perKbps != 0 || !isValidBitrate(static_cast<int>(value / perKbps)))
        return std::nullopt;
    return static_cast<int>(value / perKbps);
}

// The accepted values are listed in the unit the user typed, hence perKbps is passed on to
// bitrateList.
UsageError badBitrate(const std::string& text, long perKbps)
{
    return {"débit « " + text + " » non reconnu (" + (perKbps == 1 ? "kbit/s" : "bit/s") + " : " +
            bitrateList(perKbps) + ")"};
}

UsageError unknownSwitch(const std::string& arg)
{
    return {"option « " + arg + " » inconnue"};
}

bool isSwitch(const std::string& arg)
{
    // A lone "-" and an empty argument are not switches, so the parsers take them as file names.
    return arg.size() > 1 && arg.front() == '-';
}

// The arguments before "--": the only ones that can be switches.
std::vector<std::string>::const_iterator switchesEnd(const std::vector<std::string>& args)
{
    // Without a "--" this is args.end(), so callers can use the result as the end of their search
    // in both cases.
    return std::find(args.begin(), args.end(), "--");
}

// The forms with one input and one output, which differ in the words of
// their switches.
struct PairForm {
    const char* rateSwitch;
    // How many of the form's units make 1 kbit/s: "-br 128000" with 1000 and "-b 128" with 1 both
    // come to 128.
    long perKbps;
    const char* crcSwitch;
    const char* priorityHigherSwitch; // nullptr when the form has none
    const char* missingRate;
    const char* wrongFileCount;
};

// L3Enc style: INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]
constexpr PairForm kL3EncForm{"-br", 1000, "-crc", nullptr,
                              "il faut un fichier d'entrée, un fichier de sortie et -br BITS_PAR_SECONDE",
                              "il faut un fichier d'entrée, un fichier de sortie et -br BITS_PAR_SECONDE"};
// Plugger: -b KBPS [-dm] [-z] [-c] INPUT OUTPUT
constexpr PairForm kPluggerForm{"-b", 1, "-c", "-z", "le débit -b KBPS est obligatoire",
                                "il faut un fichier d'entrée et un fichier de sortie"};

// Switches and file names may come in any order; the first file name is the input and the second
// the output. A repeated rate switch replaces the earlier value.
Parsed parsePairForm(const std::vector<std::string>& args, const PairForm& form)
{
    Request r;
    bool haveRate = false;
    bool switchesEnded = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (switchesEnded || !isSwitch(arg)) {
            files.push_back(arg);
        } else if (arg == "--") {
            switchesEnded = true;
        } else if (arg == form.rateSwitch) {
            if (i + 1 >= args.size())
                return UsageError{"valeur manquante après " + arg};
            // Moving i consumes the value, so the loop never looks at it as a switch or a file
            // name. The error below reads args[i] after that move and so quotes the value, not the
            // switch.
            const auto kbps = bitrate(args[++i], form.perKbps);
            if (!kbps)
                return badBitrate(args[i], form.perKbps);
            r.settings.kbps = *kbps;
            haveRate = true;
        } else if (arg == "-dm") {
            r.settings.mono = true;
        } else if (arg == form.crcSwitch) {
            r.settings.crc = true;
        } else if (form.priorityHigherSwitch && arg == form.priorityHigherSwitch) {
            // The null test in this condition must stay ahead of the comparison, since a
            // std::string cannot be compared with a null pointer. In the L3Enc form "-z" therefore
            // ends up as an unknown switch.
            r.priority = Priority::Higher;
        } else {
            return unknownSwitch(arg);
        }
    }
    // These checks wait for the end of the loop because the rate may follow the files. When both
    // the rate and a file are missing, the rate is what gets reported.
    if (!haveRate)
        return UsageError{form.missingRate};
    if (files.size() != 2)
        return UsageError{form.wrongFileCount};
    r.pair = Task{files[0], files[1]};
    return r;
}

// BladeEnc [-delete] [-32 … -320] [-mono] [-crc] [-prio=LEVEL] [-quit] NAME… [-outdir=DIR] [-- NAME…]
Parsed parseBladeEncForm(const std::vector<std::string>& args)
{
    Request r;
    bool switchesEnded = false;
    for (const std::string& arg : args) {
        if (switchesEnded || !isSwitch(arg)) {
            r.names.push_back(arg);
        } else if (arg == "--") {
            switchesEnded = true;
            // Names from this index on came after "--". For "a*.wav -- b*.wav" one name is stored
            // by now, so the value is 1 and only the second name is literal. A further "--" is
            // taken as a name.
            r.firstLiteral = r.names.size();
        } else if (arg == "-delete") {
            r.deleteSources = true;
        } else if (arg == "-mono") {
            r.settings.mono = true;
        } else if (arg == "-crc") {
            r.settings.crc = true;
        } else if (arg == "-quit") {
            // accepted for the front end's sake; changes nothing
        } else if (arg.rfind("-prio=", 0) == 0) {
            // 6 is the length of "-prio=", as 8 is that of "-outdir=" below; rfind with position 0
            // tests only the start of the argument.
            const auto level = parsePriority(arg.substr(6));
            if (!level)
                return UsageError{"niveau de priorité « " + arg.substr(6) +
                                  " » inconnu (highest, higher, normal, lower, lowest ou idle)"};
            r.priority = *level;
        } else if (arg.rfind("-outdir=", 0) == 0) {
            r.outdir = arg.substr(8);
            if (r.outdir.empty())
                return UsageError{"dossier manquant après -outdir="};
        } else if (arg[1] >= '0' && arg[1] <= '9') {
            // Reading arg[1] is fine because isSwitch asks for at least two characters. "-128" is
            // parsed as "128", and "-12x" is reported as a bad bitrate, not as an unknown switch.
            const auto kbps = bitrate(arg.substr(1), 1);
            if (!kbps)
                return badBitrate(arg.substr(1), 1);
            r.settings.kbps = *kbps;
        } else {
            return unknownSwitch(arg);
        }
    }
    // The bitrate is optional here, unlike in the pair forms: without one, the settings keep their
    // initial value.
    if (r.names.empty())
        return UsageError{"aucun fichier à encoder"};
    return r;
}

// Standard input, output and error, when closed, are opened on /dev/null:
// otherwise the first file opened would take their number, and messages
// would land in an MP3.
void openStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        // open() returns the lowest free number, and going upwards means all the lower ones are
        // already taken, so the result has to be fd itself. Otherwise the process stops without a
        // message, as standard error may not be usable yet.
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd)
            std::_Exit(1);
    }
}

} // namespace

Parsed parseBladeEnc(const std::vector<std::string>& args)
{
    const auto end = switchesEnd(args);
    // Only a "-br" before "--" selects the L3Enc form; after it, "-br" is a file name for the
    // BladeEnc form.
    if (std::find(args.begin(), end, "-br") != end)
        return parsePairForm(args, kL3EncForm);
    return parseBladeEncForm(args);
}

Parsed parsePlugger(const std::vector<std::string>& args)
{
    return parsePairForm(args, kPluggerForm);
}

int runProgram(int argc, char** argv, const Program& program, Parsed (*parse)(const std::vector<std::string>&))
{
    openStandardDescriptors();
    // Before any file is opened: see descriptorFromEnvironment().
    ProgressChannel channel(ProgressChannel::descriptorFromEnvironment());
    useUserLocale();
    keepLibrariesQuiet();
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Runs before parsing, so help is given even when other arguments are wrong. After "--", the
    // same words are file names and are not found.
    const auto asked = [&](const char* a) { return std::find(args.begin(), switchesEnd(args), a) != switchesEnd(args); };
    if (asked("--help") || asked("-h")) {
        // kCommonHelp itself begins with a line break, so the one added here leaves an empty line
        // before it.
        printLine(stdout, std::string(program.help) + "\n" + kCommonHelp + "\n\nExemples :\n" + program.examples);
        return 0;
    }
    if (asked("--version")) {
        printLine(stdout, program.name + " (Encodeur MP3) " ENCODEUR_VERSION "\nlibmp3lame " +
                              get_lame_version() + ", " + sf_version_string() + ", libmpg123 " +
                              std::to_string(MPG123_API_VERSION) + " (API)");
        return 0;
    }
    const Parsed parsed = parse(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        printLine(stderr, program.name + " : " + usage->message);
        printLine(stderr, "Essayez « " + program.name + " --help » pour la liste des options.");
        return 2;
    }
    // Refers into `parsed`, which must therefore outlive every use of the request below.
    const Request& request = std::get<Request>(parsed);

    // Threads inherit the priority: it comes before the first one.
    if (request.priority)
        applyPriority(*request.priority, program.name);
    installCleanupHandlers();

    std::vector<Task> tasks;
    // A pair is used exactly as typed, with no pattern matching or derived output name. Its form
    // leaves `names` empty, so the loop below adds nothing.
    if (request.pair)
        tasks.push_back(*request.pair);
    // A pattern that matches nothing is no success, though the others are
    // still encoded.
    bool allMatched = true;
    for (std::size_t i = 0; i < request.names.size(); ++i) {
        const std::string& name = request.names[i];
        bool unmatched = false;
        for (const std::string& file : filesForName(name, i >= request.firstLiteral, unmatched))
            tasks.push_back({file, outputPathFor(file, request.outdir)});
        if (unmatched) {
            printLine(stderr, program.name + " : aucun fichier ne correspond à « " + name + " »");
            allMatched = false;
        }
    }
    // Comes before makeFolder, so a run with nothing to encode creates no output folder.
    if (tasks.empty()) {
        printLine(stderr, program.name + " : aucun fichier à encoder");
        return 1;
    }
    BatchOptions options;
    options.program = program.name;
    options.settings = request.settings;
    options.deleteSources = request.deleteSources;
    // A folder that cannot be had does not stop the program here: runBatch refuses each task with
    // that reason, so each input gets its own message and event.
    if (!request.outdir.empty())
        options.outputFolderProblem = makeFolder(request.outdir);
    // Only lent: the channel belongs to this function and stays alive until runBatch has returned.
    options.channel = &channel;
    options.terminalProgress = stderrIsTerminal();
    const bool allEncoded = runBatch(tasks, options);
    // 1 covers a failed task as well as a name without a match, even if all the other files were
    // encoded; 2 is kept for usage errors.
    return allEncoded && allMatched ? 0 : 1;
}

} // namespace enc
