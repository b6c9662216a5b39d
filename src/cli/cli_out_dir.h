#pragma once

// Where each file of a run with --out-dir is written.

#include "png_files.h"

#include <string>
#include <unordered_map>
#include <vector>

// The output file of each listed file, or why the files cannot be placed.
struct TOutputPlan {
    std::unordered_map<std::string, std::string> Outputs;
    std::vector<std::string> Problems;
};

// The list without the files found below a given folder that lie inside
// the output folder: they are earlier outputs, and a run again would take
// them for pictures and nest them deeper each time. Files given by name stay.
TFileList WithoutEarlierOutputs(const std::string& Folder, const TFileList& List,
                                const std::vector<std::string>& Paths);

// Places the files of the list under the folder. Paths are the paths the list
// was collected from; those from FirstListed on came from a list file. A file
// given by name goes to FOLDER/NAME; a file found below a given folder keeps
// its path below that folder's name; a file from a list file, or found below
// a folder from one, keeps its path relative to the current folder, which an
// absolute path or one that leaves the current folder has not. Two files
// placed on one output path, an output path below another, and an output
// path that is one of the files are problems too.
TOutputPlan PlanOutputs(const std::string& Folder, const TFileList& List,
                        const std::vector<std::string>& Paths, size_t FirstListed);
