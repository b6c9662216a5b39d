// Which paths are PNG files, and the PNG files below a folder.
#include "png_files.h"

#include <algorithm>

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
