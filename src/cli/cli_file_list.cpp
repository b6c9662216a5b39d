// Reading the paths of a list file or of standard input.
#include "cli_file_list.h"

#include "file_ops.h"
#include "png_files.h"

#include <cerrno>
#include <fstream>
#include <iostream>

namespace {

std::vector<std::string> ReadPaths(std::istream& Stream, char Separator) {
    std::vector<std::string> paths;
    for (std::string path; std::getline(Stream, path, Separator);)
        if (!path.empty())
            paths.push_back(std::move(path));
    return paths;
}

} // namespace

std::vector<std::string> ReadPathList(const std::string& ListFile, bool NulSeparated) {
    const char separator = NulSeparated ? '\0' : '\n';
    if (ListFile == "-") {
        std::vector<std::string> paths = ReadPaths(std::cin, separator);
        if (std::cin.bad())
            RaiseFileError("read", "-", EIO);
        return paths;
    }
    // A folder opens as a stream that reads as empty.
    if (IsFolder(ListFile))
        RaiseFileError("read", ListFile, EISDIR);
    std::ifstream stream(ListFile, std::ios::binary);
    if (!stream)
        RaiseFileError("read", ListFile, errno);
    std::vector<std::string> paths = ReadPaths(stream, separator);
    if (stream.bad())
        RaiseFileError("read", ListFile, errno);
    return paths;
}
