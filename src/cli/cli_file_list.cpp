// The PNG files named by the command line and lists: folders walked, each file once.
#include "cli_file_list.h"

#include "exception.h"
#include "png_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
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

std::vector<std::string> ReadPaths(std::istream& stream, char separator) {
    std::vector<std::string> paths;
    for (std::string path; std::getline(stream, path, separator);)
        if (!path.empty())
            paths.push_back(std::move(path));
    return paths;
}

[[noreturn]] void RaiseListError(const std::string& listFile, int error) {
    throw EFileError("Cannot read file \"" + listFile + "\". " + std::strerror(error));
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

std::vector<std::string> ReadPathList(const std::string& listFile, bool nulSeparated) {
    const char separator = nulSeparated ? '\0' : '\n';
    if (listFile == "-") {
        std::vector<std::string> paths = ReadPaths(std::cin, separator);
        if (std::cin.bad())
            RaiseListError("-", EIO);
        return paths;
    }
    // A folder opens as a stream that reads as empty.
    if (IsFolder(listFile))
        RaiseListError(listFile, EISDIR);
    std::ifstream stream(listFile, std::ios::binary);
    if (!stream)
        RaiseListError(listFile, errno);
    std::vector<std::string> paths = ReadPaths(stream, separator);
    if (stream.bad())
        RaiseListError(listFile, errno);
    return paths;
}
