// Which paths are PNG files, and the PNG files below a folder.
#include "png_files.h"

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

bool HasPngExtension(std::string_view Path) {
    const size_t dot = Path.rfind('.');
    const size_t slash = Path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view extension = Path.substr(dot);
    return extension.size() == 4 && std::equal(extension.begin() + 1, extension.end(), "png",
                                               [](char A, char B) { return (A | 0x20) == B; });
}

bool IsFolder(const std::string& Path) {
    std::error_code error;
    return fs::is_directory(Path, error);
}

std::vector<std::string> PngFilesBelow(const std::string& Folder, std::error_code& Error) {
    std::vector<std::string> found;
    Error.clear();
    fs::recursive_directory_iterator walk(Folder, Error);
    for (; !Error && walk != fs::recursive_directory_iterator(); walk.increment(Error)) {
        std::error_code typeError; // a dangling link is no file, not a failed walk
        if (walk->is_regular_file(typeError) && HasPngExtension(walk->path().native()))
            found.push_back(walk->path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string FileIdentity(const std::string& Path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(Path, error);
    return error ? fs::absolute(Path).lexically_normal().string() : canonical.string();
}

namespace {

// The files below a folder, sorted by path; a failed walk is a problem.
std::vector<std::string> FilesBelow(const std::string& Folder, TFileList& List) {
    std::error_code error;
    std::vector<std::string> found = PngFilesBelow(Folder, error);
    if (error)
        List.Problems.push_back({Folder, error.message()});
    return found;
}

} // namespace

TFileList CollectPngFiles(const std::vector<std::string>& Paths) {
    TFileList list;
    std::set<std::string> seen;
    size_t origin = 0;
    const auto take = [&](const std::string& File) {
        if (seen.insert(FileIdentity(File)).second) {
            list.Files.push_back(File);
            list.Origins.push_back(origin);
        }
    };
    for (; origin < Paths.size(); ++origin) {
        const std::string& path = Paths[origin];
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
