#include "cli_file_list.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool HasPngExtension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension.size() == 4 && extension[0] == '.' &&
           std::equal(extension.begin() + 1, extension.end(), "png",
                      [](char a, char b) { return (a | 0x20) == b; });
}

// The files below a folder, sorted by path.
std::vector<std::string> PngFilesBelow(const std::string& folder, TFileList& list) {
    std::vector<std::string> found;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code typeError; // a dangling link is no file, not a failed walk
        if (walk->is_regular_file(typeError) && HasPngExtension(walk->path()))
            found.push_back(walk->path().string());
    }
    if (error)
        list.Problems.push_back({folder, error.message()});
    std::sort(found.begin(), found.end());
    return found;
}

// One key for every spelling of a path: links, "." and ".." resolved.
std::string IdentityOf(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path).lexically_normal().string() : canonical.string();
}

} // namespace

TFileList CollectPngFiles(const std::vector<std::string>& paths) {
    TFileList list;
    std::set<std::string> seen;
    const auto take = [&](const std::string& file) {
        if (seen.insert(IdentityOf(file)).second)
            list.Files.push_back(file);
    };
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error))
            for (const std::string& file : PngFilesBelow(path, list))
                take(file);
        else if (HasPngExtension(path))
            take(path);
        else
            list.Problems.push_back({path, "not a .png file"});
    }
    return list;
}
