// Reading the paths of a list file or of standard input.
#include "cli_file_list.h"

#include "exception.h"
#include "png_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace {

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
