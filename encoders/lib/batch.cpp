/*
 * Encodes a list of inputs to MP3 on several threads. The calling thread first keeps one task for
 * each output name; the workers then draw the kept tasks through a shared atomic index and pass
 * them to one Batch. A failure on any thread clears its atomic flag, which is read as the result
 * after the join.
 */
#include "batch.h"

#include "console.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

namespace enc {
namespace {

// Worker threads at the most: also the number of temporary files that the
// signal handler can track.
constexpr unsigned kMaxThreads = 64;

// The affinity mask counts the cores this process may run on: 2 when it is bound to 2 of 16. The
// fallback can report 0, hence the floor of one.
unsigned usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// Compares device and inode, so links and other spellings of a path match; false when either file
// cannot be examined.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The output need not exist yet: "a/../x.mp3" and "x.mp3" share a key when a is a plain folder.
std::string outputKey(const std::string& output)
{
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(output, ec);
    return ec ? output : canonical.string();
}

std::string quoted(const std::string& name)
{
    return "« " + name + " »";
}

class Batch {
public:
    explicit Batch(const BatchOptions& options) : options_(options) {}

    void fail(const Task& task, const std::string& reason)
    {
        printLine(stderr, options_.program + " : " + quoted(task.input) + " : " + reason);
        allDone_ = false;
    }

    void encode(const Task& task)
    {
        struct stat st {};
        if (stat(task.input.c_str(), &st) != 0)
            return fail(task, "fichier introuvable ou inaccessible");
        if (!S_ISREG(st.st_mode))
            return fail(task, "ce n'est pas un fichier");

        const std::string reason = encodeFile(task.input, task.output, options_.settings);
        if (!reason.empty())
            return fail(task, reason + " ; aucun fichier MP3 écrit");
        printLine(stdout, quoted(task.input) + " -> " + quoted(task.output));

        if (!options_.deleteSources)
            return;
        // Tested after encoding, when the output exists; unlinking the source here would delete
        // the MP3 itself.
        if (sameFile(task.input, task.output)) {
            printLine(stderr, options_.program + " : " + quoted(task.input) +
                                  " est aussi le fichier MP3 écrit ; il n'est pas effacé");
            return;
        }
        if (unlink(task.input.c_str()) != 0)
            fail(task, "encodé, mais impossible d'effacer le fichier source");
    }

    bool allDone() const { return allDone_; }

private:
    const BatchOptions& options_;
    std::atomic<bool> allDone_{true};
};

} // namespace

bool runBatch(const std::vector<Task>& tasks, const BatchOptions& options)
{
    Batch batch(options);

    // One output name, one source: a later task that would write an output
    // already claimed in this run is left alone.
    std::vector<const Task*> work;
    std::map<std::string, const Task*> claimed;
    for (const Task& task : tasks) {
        // On a duplicate, emplace leaves the map alone and returns the earlier claimant's entry.
        const auto [it, inserted] = claimed.emplace(outputKey(task.output), &task);
        if (inserted) {
            work.push_back(&task);
        } else if (sameFile(it->second->input, task.input)) {
            // The same source listed twice is no failure, whereas a.wav and a.flac both going to
            // a.mp3 make the run return false.
            printLine(stderr, options.program + " : " + quoted(task.input) + " est déjà dans la liste ; encodé une seule fois");
        } else {
            batch.fail(task, "ignoré : " + quoted(task.output) + " est déjà le fichier de sortie de " +
                                 quoted(it->second->input) + " ; source conservée");
        }
    }

    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < work.size(); i = next++)
            batch.encode(*work[i]);
    };
    // The calling thread is one of these: 8 cores and 3 files give two pool threads plus this one.
    // With no work the count is 0 and worker() returns at once.
    const unsigned threads = std::min<std::size_t>({usableCores(), kMaxThreads, work.size()});
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    // The workers use next, work and batch by reference, so they must end before these go.
    for (auto& t : pool)
        t.join();
    return batch.allDone();
}

} // namespace enc
