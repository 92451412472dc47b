#include "batch.h"

#include "blocks/runqueue.h"
#include "input/source.h"
#include "messages.h"
#include "output/heldfolders.h"
#include "output/safeoutput.h"
#include "progress/console.h"
#include "progress/progress.h"
#include "progress/progresschannel.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace enc {
namespace {

unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The threads of a run: ENCODEUR_THREADS when it holds a whole number from 1
// on (1: one thread, every file encoded whole), otherwise one per core the
// process may use.
unsigned threadCount()
{
    constexpr long kMost = 256;
    if (const char* value = std::getenv("ENCODEUR_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(value, &end, 10);
        if (end != value && *end == '\0' && n >= 1)
            return static_cast<unsigned>(std::min(n, kMost));
    }
    return usableCores();
}

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(const std::string& path)
{
    const FileIdentity id = FileIdentity::followingLinks(path);
    if (id.type == FileIdentity::Type::Missing)
        return std::nullopt;
    return Identity{id.device, id.inode};
}

// Removes the name `path`, but only when it still leads to the file
// `encoded` in the same state: not replaced (renamed over, deleted), not
// written to since (a recording still going on).
Status removeIfUnchanged(const std::string& path, const FileIdentity& encoded)
{
    const FileIdentity now = FileIdentity::followingLinks(path);
    if (now.type == FileIdentity::Type::Missing)
        return Error(Error::Kind::SourceGone);
    if (!now.sameFile(encoded))
        return Error(Error::Kind::SourceReplaced);
    if (!now.sameState(encoded))
        return Error(Error::Kind::SourceChanged);
    if (::unlink(path.c_str()) != 0)
        return Error::fromErrno(Error::Kind::SourceUndeletable, errno);
    return {};
}

// One key per file, however its name is spelled: the file itself when it
// exists, otherwise its absolute path with links, "." and ".." resolved.
std::string fileKey(const std::string& path)
{
    if (const auto id = identityOf(path))
        return "fichier " + std::to_string(id->first) + ":" + std::to_string(id->second);
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    const auto resolved = ec ? std::filesystem::path(path) : std::filesystem::weakly_canonical(absolute, ec);
    return "chemin " + (ec ? absolute.lexically_normal() : resolved).string();
}

std::string quoted(const std::string& name)
{
    return "« " + name + " »";
}

// What is known of an input before its encoding: its length, for the run's
// progress. Nothing is known of a file that cannot be read (its encoding
// will say why).
ProgressItem probe(const Task& task)
{
    ProgressItem item{task.input};
    if (const auto source = SoundSource::open(task.input)) {
        item.frames = (*source)->format().frames;
        item.rate = (*source)->format().rate;
    }
    return item;
}

class Batch {
public:
    Batch(const BatchOptions& options, ProgressChannel& channel) : options_(options), channel_(channel) {}

    // A task refused before any work: it is no item of the run's progress.
    void refuse(const Task& task, const std::string& reason)
    {
        complain(task, reason);
        channel_.send(progressline::failed(task.input, reason));
    }

    // Begins input `item`: its encoding, cut into blocks for `threads` threads.
    Result<std::unique_ptr<InputWork>> open(std::size_t item, const Task& task, unsigned threads, RunProgress& progress,
                                            std::function<void()> wake)
    {
        try {
            progress.started(item);
        } catch (...) {
            return errorFrom(std::current_exception());
        }
        const Check check = options_.deleteSources ? Check::Decode : Check::Frames;
        Result<std::unique_ptr<FileEncoding>> encoding =
            FileEncoding::open(task.input, task.output, options_.settings, check, threads, std::move(wake));
        if (!encoding)
            return encoding.error();
        return std::unique_ptr<InputWork>(std::move(*encoding));
    }

    // Ends input `item` once its encoding is over: the message, the source
    // deleted when asked, the event. Out of memory on the way, the input
    // fails, its source kept.
    void ended(std::size_t item, const Task& task, const FileOutcome& outcome, RunProgress& progress)
    {
        try {
            endItem(item, task, outcome, progress);
        } catch (...) {
            allDone_ = false;
            try {
                complain(task, describe(errorFrom(std::current_exception())));
            } catch (...) {
                printLastWord("mémoire insuffisante");
            }
        }
    }

    bool allDone() const { return allDone_; }

private:
    void endItem(std::size_t item, const Task& task, const FileOutcome& outcome, RunProgress& progress)
    {
        const auto fail = [&](const std::string& reason) {
            complain(task, reason);
            progress.failed(item, reason);
        };
        if (!outcome.status)
            return fail(describe(outcome.status.error()) + " ; aucun fichier MP3 écrit");
        printLine(stdout, quoted(task.input) + " -> " + quoted(task.output));
        for (const Error& warning : outcome.warnings)
            printLine(stderr, options_.program + " : " + quoted(task.input) + " : attention : " + describe(warning));

        if (options_.deleteSources) {
            if (outcome.keepSource)
                return fail("encodé, mais le fichier source n'est pas effacé : " + describe(*outcome.keepSource));
            if (const auto in = identityOf(task.input); in && in == identityOf(task.output))
                return fail("est aussi le fichier MP3 écrit ; il n'est pas effacé");
            if (Status synced = syncFolderOf(task.output); !synced)
                return fail("encodé, mais " + describe(synced.error()) + " ; source conservée");
            if (Status removed = removeIfUnchanged(task.input, outcome.source); !removed)
                return fail("encodé, mais " + describe(removed.error()));
        }
        progress.done(item, task.output);
    }

    void complain(const Task& task, const std::string& reason)
    {
        printLine(stderr, options_.program + " : " + quoted(task.input) + " : " + reason);
        allDone_ = false;
    }

    const BatchOptions& options_;
    ProgressChannel& channel_;
    std::atomic<bool> allDone_{true};
};

} // namespace

bool runBatch(const std::vector<Task>& tasks, const BatchOptions& options)
{
    ProgressChannel noChannel;
    ProgressChannel& channel = options.channel ? *options.channel : noChannel;
    Batch batch(options, channel);

    std::set<Identity> inputs;
    for (const Task& task : tasks) {
        if (const auto id = identityOf(task.input))
            inputs.insert(*id);
    }

    // Refusals come before any work, so that nothing of a refused task is
    // touched. One output name, one source: a later task that would write
    // an output already claimed in this run is left alone.
    std::vector<const Task*> work;
    std::map<std::string, const Task*> claimed;
    std::map<Identity, const Task*> sources;
    for (const Task& task : tasks) {
        if (options.outputFolderProblem) {
            batch.refuse(task, describe(*options.outputFolderProblem) + " ; source conservée");
            continue;
        }
        // One file, however it is named (a link, a second hard link), is
        // one task: encoded once, deleted at most once.
        if (const auto in = identityOf(task.input)) {
            if (const auto [it, inserted] = sources.emplace(*in, &task); !inserted) {
                printLine(stderr, options.program + " : " + quoted(task.input) + " est le même fichier que " +
                                      quoted(it->second->input) + " ; encodé une seule fois");
                continue;
            }
        }
        if (Status suitable = suitableOutput(task.output); !suitable) {
            batch.refuse(task, describe(suitable.error()) + " ; source conservée");
            continue;
        }
        if (const auto out = identityOf(task.output); out && inputs.count(*out)) {
            batch.refuse(task, "refusé : le fichier de sortie " + quoted(task.output) +
                                 " est aussi un fichier à encoder ; rien n'est remplacé, source conservée");
            continue;
        }
        const auto [it, inserted] = claimed.emplace(fileKey(task.output), &task);
        if (inserted) {
            work.push_back(&task);
        } else if (fileKey(it->second->input) == fileKey(task.input)) {
            printLine(stderr, options.program + " : " + quoted(task.input) + " est déjà dans la liste ; encodé une seule fois");
        } else {
            batch.refuse(task, "ignoré : " + quoted(task.output) + " est déjà le fichier de sortie de " +
                                 quoted(it->second->input) + " ; source conservée");
        }
    }

    // The output folders are held from now on, each until its last input
    // has ended: a folder moved or renamed meanwhile still gets its MP3
    // files (heldfolders.h). A run over more folders than that opens the
    // others as it reaches them.
    constexpr std::size_t kFoldersHeld = 64;
    std::vector<std::shared_ptr<const FolderHandle>> folders(work.size());
    std::set<const FolderHandle*> held;
    for (std::size_t i = 0; i < work.size() && held.size() < kFoldersHeld; ++i) {
        if ((folders[i] = heldFolderOf(work[i]->output))->isOpen())
            held.insert(folders[i].get());
    }

    std::vector<ProgressItem> items;
    std::vector<double> seconds;
    for (const Task* task : work) {
        items.push_back(probe(*task));
        seconds.push_back(items.back().rate > 0 ? static_cast<double>(items.back().frames) / items.back().rate : 0.0);
    }
    RunProgress progress(channel, options.terminalProgress, std::move(items));

    const unsigned threads = threadCount();
    RunQueue::Hooks hooks;
    hooks.open = [&](std::size_t item, std::function<void()> wake) {
        return batch.open(item, *work[item], threadsForInput(seconds, item, threads), progress, std::move(wake));
    };
    hooks.advanced = [&](std::size_t item, long frames) { progress.advanced(item, frames); };
    hooks.ended = [&](std::size_t item, const FileOutcome& outcome) {
        batch.ended(item, *work[item], outcome, progress);
        folders[item].reset();
    };
    RunQueue(work.size(), std::move(hooks)).run(threads);
    progress.finish();
    return batch.allDone();
}

} // namespace enc
