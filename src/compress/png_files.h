#pragma once

// Which paths are PNG files, their backup names, and when two paths are the same
// file, for both front ends.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The text from the last "." after the last "/" is ".png" in any ASCII letter
// case. Both front ends take a path as a PNG file by this rule alone.
bool HasPngExtension(std::string_view Path);

// The path with its ".png" extension (in any letter case) replaced by
// ".png.bak"; a name of another extension, or none, with ".bak" appended.
// A Number above 0 names one of the further backups kept beside the file
// when that name holds another picture: ".png.1.bak", ".png.2.bak" ...
std::string BackupFileName(const std::string& FileName, unsigned Number = 0);

// The path names a folder, or a link to one.
bool IsFolder(const std::string& Path);

// The regular .png files below the folder and its sub-folders, sorted by path,
// each the folder's path followed by the names below it. Symbolic links are
// never followed: a link whose name ends in ".png", and a link to a folder
// whatever its name, go to Links, when given, sorted too, so that a walk
// never writes through a link to a file that may lie outside the folder. A
// pipe, socket or device whose name ends in ".png" goes to Others, when
// given, sorted. Folders are listed without moving their access
// times on where the system allows. A folder that cannot be read is passed
// over: the walk keeps what it finds elsewhere, reports the first reason in
// Error and, when asked, each such folder with its reason in Problems.
struct TListingProblem;
std::vector<std::string> PngFilesBelow(const std::string& Folder, std::error_code& Error,
                                       std::vector<TListingProblem>* Problems = nullptr,
                                       std::vector<std::string>* Links = nullptr,
                                       std::vector<std::string>* Others = nullptr);

// One key for every spelling of a path: links, "." and ".." resolved. Two
// paths name the same file when their keys are equal.
std::string FileIdentity(const std::string& Path);

// A given path that could not be walked, or that names no .png file, with
// the reason.
struct TListingProblem {
    std::string Path;
    std::string Message;
};

// Why a link met in a walk is left alone.
extern const char* const LinkLeftAlone;
// Why a pipe, socket or device met in a walk is left alone.
extern const char* const NotRegularLeftAlone;

struct TFileList {
    std::vector<std::string> Files;
    // For each file, the index of the given path it was found under: the
    // file itself, or the folder it was found below.
    std::vector<size_t> Origins;
    std::vector<TListingProblem> Problems;
    // The symbolic links met below the given folders, each with LinkLeftAlone.
    std::vector<TListingProblem> Links;
    // The pipes, sockets and devices named like PNG files met below the
    // given folders, each with NotRegularLeftAlone.
    std::vector<TListingProblem> Others;

    // Adds the entries of another list after those of this one.
    void Append(const TFileList& Added);
};

// Collects the files to compress path by path, as CollectPngFiles does, so
// that a run can begin the first files while further paths still arrive.
class TPngFileCollector {
public:
    // The files a path names or holds that no path before it reached, with
    // their origin, and its problems. The links and other entries its walk
    // meets are kept for Finish.
    TFileList Add(const std::string& Path);
    // The links and other entries met in the walks, once every path is in:
    // a link given by name too is taken under that name, not left alone.
    TFileList Finish();

private:
    // Identities of the files taken, and the given paths as named.
    std::set<std::string> FSeen;
    std::set<std::string> FGiven;
    std::vector<TListingProblem> FLinks;
    std::vector<TListingProblem> FOthers;
    size_t FOrigin = 0;
};

// The files to compress: each given regular file, whatever its name (its
// bytes decide whether it is a PNG file), and each file below a given
// folder, walked recursively in path order, whose extension is ".png" in any
// letter case. A file reached through several paths is taken once, under the
// first of them. A link given by name is taken, and the file it points at
// replaced; a link found below a folder is left alone and listed in Links,
// unless it is given by name too. A path that does not exist or names
// something else, and a folder that cannot be read, are problems with the
// system's reason.
TFileList CollectPngFiles(const std::vector<std::string>& Paths);
