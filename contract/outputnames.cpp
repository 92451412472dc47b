/*
 * Derives the MP3's path from the input's by string work alone, without looking at the disk.
 */
#include "outputnames.h"

namespace contract {

std::string mp3NameFor(std::string_view fileName)
{
    // Without a dot, npos as the length keeps the whole name.
    const auto dot = fileName.rfind('.');
    return std::string(fileName.substr(0, dot)) + ".mp3";
}

std::string outputPathFor(const std::string& input, const std::string& outdir)
{
    const auto slash = input.rfind('/');
    // The folder keeps its final "/", so it can be joined to the name directly.
    const std::string folder = slash == std::string::npos ? std::string() : input.substr(0, slash + 1);
    const std::string name = mp3NameFor(std::string_view(input).substr(folder.size()));
    if (outdir.empty())
        return folder + name;
    return outdir.back() == '/' ? outdir + name : outdir + "/" + name;
}

} // namespace contract
