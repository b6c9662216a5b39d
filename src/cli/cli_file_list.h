#pragma once

#include <string>
#include <vector>

// A path that could not be walked, with the system's reason.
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
// first of them.
TFileList CollectPngFiles(const std::vector<std::string>& paths);
