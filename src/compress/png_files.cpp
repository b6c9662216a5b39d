// Which paths are PNG files, and the PNG files below a folder.
#include "png_files.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

bool HasPngExtension(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view extension = path.substr(dot);
    return extension.size() == 4 && std::equal(extension.begin() + 1, extension.end(), "png",
                                               [](char a, char b) { return (a | 0x20) == b; });
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

std::vector<std::string> PngFilesBelow(const std::string& folder, std::error_code& error) {
    std::vector<std::string> found;
    error.clear();
    fs::recursive_directory_iterator walk(folder, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        std::error_code typeError; // a dangling link is no file, not a failed walk
        if (walk->is_regular_file(typeError) && HasPngExtension(walk->path().native()))
            found.push_back(walk->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string FileIdentity(const std::string& path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(path, error);
    return error ? fs::absolute(path).lexically_normal().string() : canonical.string();
}

namespace {

// The files below a folder, sorted by path; a failed walk is a problem.
std::vector<std::string> FilesBelow(const std::string& folder, TFileList& list) {
    std::error_code error;
    std::vector<std::string> found = PngFilesBelow(folder, error);
    if (error)
        list.Problems.push_back({folder, error.message()});
    return found;
}

} // namespace

TFileList CollectPngFiles(const std::vector<std::string>& paths) {
    TFileList list;
    std::set<std::string> seen;
    const auto take = [&](const std::string& file) {
        if (seen.insert(FileIdentity(file)).second)
            list.Files.push_back(file);
    };
    for (const std::string& path : paths) {
        if (IsFolder(path))
            for (const std::string& file : FilesBelow(path, list))
                take(file);
        else if (HasPngExtension(path))
            take(path);
        else
            list.Problems.push_back({path, "not a .png file"});
    }
    return list;
}
