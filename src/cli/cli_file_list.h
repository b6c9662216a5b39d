#pragma once

// The PNG files a run takes from the command line and lists.

#include <string>
#include <vector>

// A listed path that could not be walked, or that names no .png file, with
// the reason.
struct TListingProblem {
    std::string Path;
    std::string Message;
};

struct TFileList {
    std::vector<std::string> Files;
    std::vector<TListingProblem> Problems;
};

// The files to compress: each listed file, and each file below a listed
// folder, walked recursively in path order, whose extension is ".png" in any
// letter case. A file reached through several paths is taken once, under the
// first of them. A listed file of another extension is not compressed: its
// backup name would not follow the file's own.
TFileList CollectPngFiles(const std::vector<std::string>& paths);

// The paths a list file names, or standard input for "-": one a line, or each
// ended by a NUL when nulSeparated (as find -print0 writes them), so that a
// name may hold any other byte. Empty names are left out. Raises EFileError
// when the list cannot be read.
std::vector<std::string> ReadPathList(const std::string& listFile, bool nulSeparated);
