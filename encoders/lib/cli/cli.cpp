#include "cli.h"

#include "bitrates.h"
#include "messages.h"
#include "oserror.h"
#include "output/makefolder.h"
#include "output/safeoutput.h"
#include "outputnames.h"
#include "patterns.h"
#include "progress/console.h"
#include "progress/progresschannel.h"
#include "switches.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <malloc.h>
#include <mpg123.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>

namespace enc {
namespace {

namespace sw = contract::switches;

// Parses a whole decimal number; no sign, no blanks, nothing after it.
bool parseNumber(const std::string& text, long& value)
{
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// `text` as a bitrate in kbit/s, where the text counts in kbit/s (`perKbps`
// 1) or bit/s (1000).
std::optional<int> bitrate(const std::string& text, long perKbps)
{
    long value = 0;
    if (!parseNumber(text, value) || value % perKbps != 0 || !contract::isValidBitrate(static_cast<int>(value / perKbps)))
        return std::nullopt;
    return static_cast<int>(value / perKbps);
}

UsageError badBitrate(const std::string& text, long perKbps)
{
    return {"débit « " + text + " » non reconnu (" + (perKbps == 1 ? "kbit/s" : "bit/s") + " : " +
            contract::bitrateList(perKbps) + ")"};
}

// The best quality of -V, and the lightest.
constexpr float kBestQuality = 0;
constexpr float kLightestQuality = 9;

// `text` as a quality of -V: a whole number, or one with decimals after a
// point or a comma ("4.5", "4,5"), from 0 to 9.
std::optional<float> quality(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    const auto point = text.find('.');
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    if (!digits || point == 0 || point + 1 == text.size() || (point != std::string::npos && text.find('.', point + 1) != std::string::npos))
        return std::nullopt;
    float value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || value < kBestQuality || value > kLightestQuality)
        return std::nullopt;
    return value;
}

// Reads the quality of "-V N" or "-VN" at args[i] (moving i to its value
// when apart) into `settings`.
std::optional<UsageError> takeQuality(const std::vector<std::string>& args, std::size_t& i, EncodeSettings& settings)
{
    std::string text = args[i].substr(std::string_view(sw::kVbr).size());
    if (text.empty()) {
        if (i + 1 >= args.size())
            return UsageError{"valeur manquante après " + args[i]};
        text = args[++i];
    }
    settings.quality = quality(text);
    if (!settings.quality)
        return UsageError{"qualité « " + text + " » non reconnue après -V (de 0, la meilleure, à 9, la plus légère ; "
                          "décimales permises : 4,5)"};
    return std::nullopt;
}

bool isQuality(const std::string& arg)
{
    return arg.rfind(sw::kVbr, 0) == 0;
}

const UsageError kQualityAndBitrate{"-V (débit variable) ne va pas avec un débit constant : l'un ou l'autre"};

UsageError unknownSwitch(const std::string& arg)
{
    return {"option « " + arg + " » inconnue"};
}

bool isSwitch(const std::string& arg)
{
    return arg.size() > 1 && arg.front() == '-';
}

// What follows `prefix` in a switch that starts with it ("-prio=idle").
std::optional<std::string> valueAfter(const std::string& arg, std::string_view prefix)
{
    if (arg.rfind(prefix, 0) != 0)
        return std::nullopt;
    return arg.substr(prefix.size());
}

// The arguments before "--": the only ones that can be switches.
std::vector<std::string>::const_iterator switchesEnd(const std::vector<std::string>& args)
{
    return std::find(args.begin(), args.end(), sw::kEndOfSwitches);
}

// The forms with one input and one output, which differ in the words of
// their switches.
struct PairForm {
    const char* rateSwitch;
    long perKbps;
    const char* crcSwitch;
    const char* priorityHigherSwitch; // nullptr when the form has none
    const char* missingRate;
    const char* wrongFileCount;
};

// L3Enc style: INPUT OUTPUT -br BITS_PER_SECOND [-dm] [-crc]
constexpr PairForm kL3EncForm{sw::kL3EncRate, 1000, sw::kCrc, nullptr,
                              "il faut un fichier d'entrée, un fichier de sortie et -br BITS_PAR_SECONDE",
                              "il faut un fichier d'entrée, un fichier de sortie et -br BITS_PAR_SECONDE"};
// Plugger: -b KBPS | -V N [-dm] [-z] [-c] INPUT OUTPUT
constexpr PairForm kPluggerForm{sw::kPluggerRate, 1, sw::kPluggerCrc, sw::kPluggerHigher,
                                "le débit -b KBPS ou la qualité -V N est obligatoire",
                                "il faut un fichier d'entrée et un fichier de sortie"};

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
        } else if (arg == sw::kEndOfSwitches) {
            switchesEnded = true;
        } else if (arg == form.rateSwitch) {
            if (i + 1 >= args.size())
                return UsageError{"valeur manquante après " + arg};
            const auto kbps = bitrate(args[++i], form.perKbps);
            if (!kbps)
                return badBitrate(args[i], form.perKbps);
            r.settings.kbps = *kbps;
            haveRate = true;
        } else if (isQuality(arg)) {
            if (auto bad = takeQuality(args, i, r.settings))
                return *bad;
        } else if (arg == sw::kMix) {
            r.settings.mono = true;
        } else if (arg == form.crcSwitch) {
            r.settings.crc = true;
        } else if (form.priorityHigherSwitch && arg == form.priorityHigherSwitch) {
            r.priority = Priority::Higher;
        } else {
            return unknownSwitch(arg);
        }
    }
    if (haveRate && r.settings.quality)
        return kQualityAndBitrate;
    if (!haveRate && !r.settings.quality)
        return UsageError{form.missingRate};
    if (files.size() != 2)
        return UsageError{form.wrongFileCount};
    r.pair = Task{files[0], files[1]};
    return r;
}

// BladeEnc [-delete] [-32 … -320 | -V N] [-mono] [-crc] [-prio=LEVEL] [-quit] NAME… [-outdir=DIR] [-- NAME…]
Parsed parseBladeEncForm(const std::vector<std::string>& args)
{
    Request r;
    bool switchesEnded = false;
    bool haveRate = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (switchesEnded || !isSwitch(arg)) {
            r.names.push_back(arg);
        } else if (arg == sw::kEndOfSwitches) {
            switchesEnded = true;
            r.firstLiteral = r.names.size();
        } else if (arg == sw::kDelete) {
            r.deleteSources = true;
        } else if (arg == sw::kMono) {
            r.settings.mono = true;
        } else if (arg == sw::kCrc) {
            r.settings.crc = true;
        } else if (arg == sw::kQuit) {
            // accepted for the front end's sake; changes nothing
        } else if (const auto word = valueAfter(arg, sw::kPriorityPrefix)) {
            const auto level = contract::priorityFromWord(*word);
            if (!level)
                return UsageError{"niveau de priorité « " + *word + " » inconnu (" + contract::priorityWordList() + ")"};
            r.priority = *level;
        } else if (const auto folder = valueAfter(arg, sw::kOutdirPrefix)) {
            r.outdir = *folder;
            if (r.outdir.empty())
                return UsageError{"dossier manquant après -outdir="};
        } else if (arg[1] >= '0' && arg[1] <= '9') {
            const auto kbps = bitrate(arg.substr(1), 1);
            if (!kbps)
                return badBitrate(arg.substr(1), 1);
            r.settings.kbps = *kbps;
            haveRate = true;
        } else if (isQuality(arg)) {
            if (auto bad = takeQuality(args, i, r.settings))
                return *bad;
        } else {
            return unknownSwitch(arg);
        }
    }
    if (haveRate && r.settings.quality)
        return kQualityAndBitrate;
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
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) != fd)
            std::_Exit(1);
    }
}

} // namespace

Parsed parseBladeEnc(const std::vector<std::string>& args)
{
    const auto end = switchesEnd(args);
    if (std::find(args.begin(), end, sw::kL3EncRate) != end)
        return parsePairForm(args, kL3EncForm);
    return parseBladeEncForm(args);
}

Parsed parsePlugger(const std::vector<std::string>& args)
{
    return parsePairForm(args, kPluggerForm);
}

std::vector<Task> tasksFor(const Request& request, std::vector<std::string>& unmatched)
{
    std::vector<Task> tasks;
    if (request.pair)
        tasks.push_back(*request.pair);
    for (std::size_t i = 0; i < request.names.size(); ++i) {
        const std::string& name = request.names[i];
        bool none = false;
        for (const std::string& file : contract::filesForName(name, i >= request.firstLiteral, none))
            tasks.push_back({file, contract::outputPathFor(file, request.outdir)});
        if (none)
            unmatched.push_back(name);
    }
    return tasks;
}

namespace {

int run(int argc, char** argv, const Program& program, Parsed (*parse)(const std::vector<std::string>&))
{
    openStandardDescriptors();
    // Before any file is opened: see descriptorFromEnvironment().
    ProgressChannel channel(ProgressChannel::descriptorFromEnvironment());
    useUserLocale();
    keepLibrariesQuiet();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto asked = [&](const char* a) { return std::find(args.begin(), switchesEnd(args), a) != switchesEnd(args); };
    if (asked("--help") || asked("-h")) {
        // The full detail is in the manual page.
        printText(stdout, std::string(program.help) + "\nTout le détail : man encodeur-mp3-" + program.name +
                              "\n\nExemples :\n" + program.examples);
        return 0;
    }
    if (asked("--version")) {
        printText(stdout, program.name + " (Encodeur MP3) " ENCODEUR_VERSION "\nlibmp3lame " +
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
    const Request& request = std::get<Request>(parsed);

    // Threads inherit the priority: it comes before the first one.
    if (request.priority)
        applyPriority(*request.priority, program.name);
    installCleanupHandlers();

    // A pattern that matches nothing is no success, though the others are
    // still encoded.
    std::vector<std::string> unmatched;
    const std::vector<Task> tasks = tasksFor(request, unmatched);
    for (const std::string& name : unmatched)
        printLine(stderr, program.name + " : aucun fichier ne correspond à « " + name + " »");
    const bool allMatched = unmatched.empty();
    if (tasks.empty()) {
        printLine(stderr, program.name + " : aucun fichier à encoder");
        return 1;
    }
    BatchOptions options;
    options.program = program.name;
    options.settings = request.settings;
    options.deleteSources = request.deleteSources;
    if (!request.outdir.empty())
        if (Status folder = makeFolder(request.outdir); !folder)
            options.outputFolderProblem = folder.error();
    options.channel = &channel;
    options.terminalProgress = stderrIsTerminal();
    const bool allEncoded = runBatch(tasks, options);
    return allEncoded && allMatched ? 0 : 1;
}

} // namespace

int runProgram(int argc, char** argv, const Program& program, Parsed (*parse)(const std::vector<std::string>&))
{
    // Under a limit on the address space, one memory pool for every thread:
    // the C library would reserve 64 MiB of it for each thread's own pool,
    // and the encoder's set-up (which libmp3lame does not check for a
    // failed allocation) would meet a pool that cannot grow although the
    // room it checked for is there.
    if (rlimit limit{}; ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        ::mallopt(M_ARENA_MAX, 1);
    // Out of memory or of threads anywhere the work of a file does not
    // catch it: a French word, exit status 1, the temporary files removed
    // on the way out (their owners go), the sources kept.
    try {
        return run(argc, argv, program, parse);
    } catch (...) {
        try {
            printLine(stderr, program.name + " : " + describe(errorFrom(std::current_exception())));
        } catch (...) {
            printLastWord("mémoire insuffisante");
        }
        return 1;
    }
}

} // namespace enc
