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

// Why the path cannot be an output folder, empty when it can: it is a file
// or lies below one.
std::string OutputFolderProblem(const std::string& Folder);

// A problem for each given folder that is the output folder or lies inside
// it: its outputs would land on its files or below them.
std::vector<std::string> FoldersInsideOutput(const std::string& Folder,
                                             const std::vector<std::string>& Paths);

// The list without the files found below a given folder that lie inside
// the output folder and are outputs of the other files: a run again would
// take them for pictures and nest them deeper each time. Any other file a
// walk finds there cannot be told from an output: each is a problem. Files
// given by name stay.
TFileList WithoutEarlierOutputs(const std::string& Folder, const TFileList& List,
                                const std::vector<std::string>& Paths, size_t FirstListed,
                                std::vector<std::string>& Problems);

// Places the files of the list under the folder as rsync does. Paths are the
// paths the list was collected from; those from FirstListed on came from a
// list file. A file given by name goes to FOLDER/NAME; a file found below a
// given folder keeps its path below that folder's name, or below the folder
// itself when the given path ends in "/", "." or ".."; a file from a list
// file, or found below a folder from one, keeps its path relative to the
// current folder, which an absolute path or one that leaves the current
// folder has not. Two files placed on one output path, an output path below
// another, and an output path that is one of the files are problems too.
TOutputPlan PlanOutputs(const std::string& Folder, const TFileList& List,
                        const std::vector<std::string>& Paths, size_t FirstListed);

// The one output file of a file, or the problem that it is the file itself.
TOutputPlan PlanSingleOutput(const std::string& File, const std::string& Output);
