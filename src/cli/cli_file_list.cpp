#include "cli_file_list.h"

#include "png_files.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The files below a folder, sorted by path; a failed walk is a problem.
std::vector<std::string> FilesBelow(const std::string& folder, TFileList& list) {
    std::error_code error;
    std::vector<std::string> found = PngFilesBelow(folder, error);
    if (error)
        list.Problems.push_back({folder, error.message()});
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
