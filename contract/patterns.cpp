/*
 * Turns command-line names into files. filesForName decides whether a name is taken as it stands
 * or handed to expandPattern, which reads a single folder and keeps the regular files whose names
 * patternTakes accepts.
 */
#include "patterns.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

namespace contract {
namespace {

bool endsWithAif(const std::string& pattern)
{
    static const std::string aif = ".aif";
    if (pattern.size() < aif.size())
        return false;
    return std::equal(aif.begin(), aif.end(), pattern.end() - static_cast<long>(aif.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

} // namespace

bool isPattern(const std::string& name)
{
    return name.find_first_of("*?[") != std::string::npos;
}

bool patternTakes(const std::string& pattern, const std::string& fileName)
{
    if (fnmatch(pattern.c_str(), fileName.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0)
        return true;
    // The second try adds an "f": "*.aif" becomes "*.aiff" and so takes "a.aiff".
    return endsWithAif(pattern) && fnmatch((pattern + "f").c_str(), fileName.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

bool allFilesPatternsTake(const std::string& fileName)
{
    return std::any_of(kAllFilesPatterns.begin(), kAllFilesPatterns.end(),
                       [&](const char* pattern) { return patternTakes(pattern, fileName); });
}

std::vector<std::string> filesForName(const std::string& name, bool literal, bool& unmatched)
{
    unmatched = false;
    struct stat st {};
    // An existing file called "a[1].wav" is taken as itself, not as a pattern. lstat does not
    // follow links, so even a link to nothing counts as existing.
    if (literal || !isPattern(name) || ::lstat(name.c_str(), &st) == 0)
        return {name};
    auto found = expandPattern(name);
    unmatched = found.empty();
    return found;
}

std::vector<std::string> expandPattern(const std::string& pattern)
{
    const auto slash = pattern.rfind('/');
    const std::string prefix = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string namePattern = pattern.substr(prefix.size());
    const std::string folder = prefix.empty() ? std::string(".") : prefix;

    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, which filesForName reports as unmatched.
    if (!dir)
        return found;
    while (const dirent* entry = readdir(dir)) {
        if (!patternTakes(namePattern, entry->d_name))
            continue;
        const std::string path = prefix + entry->d_name;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(path);
    }
    closedir(dir);
    // readdir gives names in no set order.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace contract
