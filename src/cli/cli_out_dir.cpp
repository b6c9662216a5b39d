// Placing the files of a run under its output folder, and the clashes that refuses.
#include "cli_out_dir.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The name of a given folder as its absolute path ends: "." and ".." stand
// for the folders they name, a trailing "/" is left out; empty for "/".
fs::path FolderName(const std::string& Folder) {
    fs::path path = fs::absolute(Folder).lexically_normal();
    if (!path.has_filename())
        path = path.parent_path();
    return path.filename();
}

// The part of a walked path below the given folder it was found under; the
// walk builds each path by appending to the folder as given.
fs::path PathBelow(const std::string& File, const std::string& Folder) {
    std::string rest = File.substr(Folder.size());
    while (rest.starts_with('/'))
        rest.erase(0, 1);
    return rest;
}

// The path below the output folder of a file from a list file, or nothing
// with the problem.
std::optional<fs::path> ListedPlace(const std::string& File, const std::string& Given,
                                    std::set<std::string>& Problems) {
    if (fs::path(Given).is_absolute()) {
        Problems.insert(Given + ": an absolute path in --files-from has no place under "
                                "--out-dir; list paths relative to the current folder");
        return std::nullopt;
    }
    const fs::path place = fs::path(File).lexically_normal();
    if (place.empty() || *place.begin() == "..") {
        Problems.insert(Given + ": the path leaves the current folder, so it has no place "
                                "under --out-dir");
        return std::nullopt;
    }
    return place;
}

// A folder given as "DIR/", "." or ".." stands for its content, as rsync
// takes it.
bool StandsForContent(const std::string& Given) {
    const fs::path last = fs::path(Given).filename();
    return Given.ends_with('/') || last == "." || last == "..";
}

fs::path GivenPlace(const std::string& File, const std::string& Given) {
    if (File == Given)
        return fs::path(File).filename();
    const fs::path below = PathBelow(File, Given);
    return StandsForContent(Given) ? below : FolderName(Given) / below;
}

// The key of a folder's identity that every path inside it starts with.
std::string InsideIdentity(const std::string& Folder) {
    std::string inside = FileIdentity(Folder);
    if (!inside.ends_with('/'))
        inside += '/';
    return inside;
}

void AddOverlaps(const TOutputPlan& Plan, const std::string& Folder,
                 std::set<std::string>& Problems) {
    std::map<std::string, std::string> sourceOf;
    for (const auto& [source, output] : Plan.Outputs) {
        const auto [existing, added] = sourceOf.emplace(output, source);
        if (!added)
            Problems.insert(std::min(source, existing->second) + " and " +
                            std::max(source, existing->second) + " would both be written to " +
                            output);
    }
    const fs::path root = fs::path(Folder).lexically_normal();
    for (const auto& [output, source] : sourceOf)
        for (fs::path up = fs::path(output).parent_path(); up != root && up.has_relative_path();
             up = up.parent_path())
            if (const auto above = sourceOf.find(up.string()); above != sourceOf.end())
                Problems.insert(source + " would be written below " + above->first +
                                ", the output of " + above->second);
}

void AddSourcesOverwritten(const TOutputPlan& Plan, std::set<std::string>& Problems) {
    std::map<std::string, std::string> sourceByIdentity;
    for (const auto& [source, output] : Plan.Outputs)
        sourceByIdentity.emplace(FileIdentity(source), source);
    for (const auto& [source, output] : Plan.Outputs)
        if (const auto found = sourceByIdentity.find(FileIdentity(output));
            found != sourceByIdentity.end())
            Problems.insert(source + " would be written to " + output + ", which is " +
                            (found->second == source ? "the file itself" : found->second));
}

} // namespace

std::string OutputFolderProblem(const std::string& Folder) {
    struct stat info {};
    const bool found = ::stat(Folder.c_str(), &info) == 0;
    // A file on the way to the folder makes its path no folder either.
    if ((found && !S_ISDIR(info.st_mode)) || (!found && errno == ENOTDIR))
        return "--out-dir " + Folder + " is not a folder";
    return "";
}

std::vector<std::string> FoldersInsideOutput(const std::string& Folder,
                                             const std::vector<std::string>& Paths) {
    const std::string inside = InsideIdentity(Folder);
    std::vector<std::string> problems;
    for (const std::string& path : Paths)
        if (IsFolder(path) && InsideIdentity(path).starts_with(inside))
            problems.push_back(path + " is --out-dir " + Folder +
                               " or lies inside it, so its outputs would land on its files or "
                               "below them");
    return problems;
}

TFileList WithoutEarlierOutputs(const std::string& Folder, const TFileList& List,
                                const std::vector<std::string>& Paths, size_t FirstListed,
                                std::vector<std::string>& Problems) {
    const std::string inside = InsideIdentity(Folder);
    TFileList kept;
    kept.Problems = List.Problems;
    kept.Links = List.Links;
    kept.Others = List.Others;
    std::vector<std::string> within;
    for (size_t i = 0; i < List.Files.size(); ++i) {
        const std::string& file = List.Files[i];
        if (file != Paths[List.Origins[i]] && FileIdentity(file).starts_with(inside)) {
            within.push_back(file);
            continue;
        }
        kept.Files.push_back(file);
        kept.Origins.push_back(List.Origins[i]);
    }
    if (within.empty())
        return kept;
    std::set<std::string> outputs;
    for (const auto& [source, output] : PlanOutputs(Folder, kept, Paths, FirstListed).Outputs)
        outputs.insert(FileIdentity(output));
    for (const std::string& file : within)
        if (!outputs.contains(FileIdentity(file)))
            Problems.push_back(file + " lies inside --out-dir " + Folder +
                               " but is no output of the other files, so it cannot be told "
                               "from one; move it, or choose another --out-dir");
    return kept;
}

TOutputPlan PlanOutputs(const std::string& Folder, const TFileList& List,
                        const std::vector<std::string>& Paths, size_t FirstListed) {
    TOutputPlan plan;
    // A path given once but reached by many files is one problem.
    std::set<std::string> problems;
    for (size_t i = 0; i < List.Files.size(); ++i) {
        const std::string& file = List.Files[i];
        const std::string& given = Paths[List.Origins[i]];
        const std::optional<fs::path> place = List.Origins[i] >= FirstListed
                                                  ? ListedPlace(file, given, problems)
                                                  : GivenPlace(file, given);
        if (place)
            plan.Outputs[file] = (fs::path(Folder) / *place).lexically_normal().string();
    }
    AddOverlaps(plan, Folder, problems);
    AddSourcesOverwritten(plan, problems);
    plan.Problems.assign(problems.begin(), problems.end());
    return plan;
}

TOutputPlan PlanSingleOutput(const std::string& File, const std::string& Output) {
    TOutputPlan plan;
    plan.Outputs[File] = Output;
    std::set<std::string> problems;
    AddSourcesOverwritten(plan, problems);
    plan.Problems.assign(problems.begin(), problems.end());
    return plan;
}
