// Which paths are PNG files, their backup names, and the PNG files below a folder.
#include "png_files.h"

#include "file_ops.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

const char* const LinkLeftAlone =
    "A symbolic link found in a folder is left alone; name it on its own to compress the file "
    "it points at.";

const char* const NotRegularLeftAlone =
    "Not a regular file: a pipe, socket or device found in a folder is left alone.";

bool HasPngExtension(std::string_view Path) {
    const std::string_view extension = FileExtension(Path);
    return extension.size() == 4 && std::equal(extension.begin() + 1, extension.end(), "png",
                                               [](char A, char B) { return (A | 0x20) == B; });
}

std::string BackupFileName(const std::string& FileName, unsigned Number) {
    const std::string suffix = (Number > 0 ? "." + std::to_string(Number) : "") + ".bak";
    // Replacing any other extension could give two files one backup name.
    if (!HasPngExtension(FileName))
        return FileName + suffix;
    return FileName.substr(0, FileName.size() - FileExtension(FileName).size()) + ".png" + suffix;
}

bool IsFolder(const std::string& Path) {
    std::error_code error;
    return fs::is_directory(Path, error);
}

namespace {

// Opens a folder to list it. Where the system allows (the process owns the
// folder or is privileged), listing it leaves its access time as it was.
int OpenFolder(int Parent, const char* Name, int Flags) {
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | Flags;
    const int handle = ::openat(Parent, Name, flags | O_NOATIME);
    return handle < 0 && errno == EPERM ? ::openat(Parent, Name, flags) : handle;
}

// The kind of an entry, as its file type bits (S_IFDIR, S_IFLNK ...), the
// link itself rather than what it points at; 0 when it cannot be told.
mode_t KindOf(DIR* Folder, const dirent& Entry) {
    if (Entry.d_type != DT_UNKNOWN)
        return DTTOIF(Entry.d_type);
    struct stat info {};
    if (::fstatat(::dirfd(Folder), Entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// Whether the entry, a symbolic link, points at a folder.
bool LinksToFolder(DIR* Folder, const dirent& Entry) {
    struct stat info {};
    return ::fstatat(::dirfd(Folder), Entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// What a walk found, and the folders it could not read.
struct TWalk {
    std::vector<std::string> Found;
    std::vector<std::string> Links;
    std::vector<std::string> Others;
    std::error_code Error;
    std::vector<TListingProblem> Problems;

    // Notes errno as the reason the folder could not be read.
    void Fail(const fs::path& Folder) {
        const std::error_code error(errno, std::generic_category());
        if (!Error)
            Error = error;
        Problems.push_back({Folder.string(), error.message()});
    }
};

void ListFolder(int Handle, const fs::path& Path, TWalk& Walk);

// Takes one entry of a folder: a .png file, a link named like one or to a
// folder, a pipe, socket or device named like one, or the files below a
// sub-folder.
void TakeEntry(DIR* Folder, const dirent& Entry, const fs::path& Path, TWalk& Walk) {
    const std::string_view name = Entry.d_name;
    if (name == "." || name == "..")
        return;
    const mode_t kind = KindOf(Folder, Entry);
    if (kind == S_IFDIR) {
        const int subfolder = OpenFolder(::dirfd(Folder), Entry.d_name, O_NOFOLLOW);
        if (subfolder < 0)
            Walk.Fail(Path / name);
        else
            ListFolder(subfolder, Path / name, Walk);
        return;
    }
    if (kind == S_IFLNK && (HasPngExtension(name) || LinksToFolder(Folder, Entry)))
        Walk.Links.push_back((Path / name).string());
    else if (HasPngExtension(name) && kind == S_IFREG)
        Walk.Found.push_back((Path / name).string());
    else if (HasPngExtension(name) && kind != S_IFLNK && kind != 0)
        Walk.Others.push_back((Path / name).string());
}

// Adds the .png files below the open folder, which it closes, to the walk.
// Links are not followed, so that no folder is walked twice or forever and
// no file outside the folder is taken.
void ListFolder(int Handle, const fs::path& Path, TWalk& Walk) {
    DIR* folder = ::fdopendir(Handle);
    if (!folder) {
        Walk.Fail(Path);
        ::close(Handle);
        return;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            if (errno != 0)
                Walk.Fail(Path);
            break;
        }
        TakeEntry(folder, *entry, Path, Walk);
    }
    ::closedir(folder);
}

} // namespace

std::vector<std::string> PngFilesBelow(const std::string& Folder, std::error_code& Error,
                                       std::vector<TListingProblem>* Problems,
                                       std::vector<std::string>* Links,
                                       std::vector<std::string>* Others) {
    TWalk walk;
    const int handle = OpenFolder(AT_FDCWD, Folder.c_str(), 0);
    if (handle < 0)
        walk.Fail(Folder);
    else
        ListFolder(handle, Folder, walk);
    std::sort(walk.Found.begin(), walk.Found.end());
    Error = walk.Error;
    if (Problems)
        Problems->insert(Problems->end(), walk.Problems.begin(), walk.Problems.end());
    if (Links) {
        std::sort(walk.Links.begin(), walk.Links.end());
        *Links = std::move(walk.Links);
    }
    if (Others) {
        std::sort(walk.Others.begin(), walk.Others.end());
        *Others = std::move(walk.Others);
    }
    return std::move(walk.Found);
}

std::string FileIdentity(const std::string& Path) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(Path, error);
    return error ? fs::absolute(Path).lexically_normal().string() : canonical.string();
}

namespace {

// The files below a folder, sorted by path; each folder that could not be
// read is a problem, and each link, pipe, socket or device met is listed as
// left alone.
std::vector<std::string> FilesBelow(const std::string& Folder, TFileList& List) {
    std::error_code error;
    std::vector<std::string> links;
    std::vector<std::string> others;
    std::vector<std::string> found = PngFilesBelow(Folder, error, &List.Problems, &links, &others);
    for (std::string& link : links)
        List.Links.push_back({std::move(link), LinkLeftAlone});
    for (std::string& other : others)
        List.Others.push_back({std::move(other), NotRegularLeftAlone});
    return found;
}

// Why a given path that is no folder cannot be compressed, empty when it
// is a regular file or a link to one.
std::string NotAFileProblem(const std::string& Path) {
    struct stat info {};
    if (::stat(Path.c_str(), &info) != 0)
        return std::error_code(errno, std::generic_category()).message();
    return S_ISREG(info.st_mode) ? "" : "not a regular file or folder";
}

// The path itself, absolute and without "." or "..", its links not resolved.
std::string LinkIdentity(const std::string& Path) {
    return fs::absolute(Path).lexically_normal().string();
}

} // namespace

TFileList TPngFileCollector::Add(const std::string& Path) {
    TFileList added;
    const auto take = [&](const std::string& File) {
        if (FSeen.insert(FileIdentity(File)).second) {
            added.Files.push_back(File);
            added.Origins.push_back(FOrigin);
        }
    };
    FGiven.insert(LinkIdentity(Path));
    if (IsFolder(Path)) {
        for (const std::string& file : FilesBelow(Path, added))
            take(file);
    } else if (const std::string problem = NotAFileProblem(Path); !problem.empty()) {
        added.Problems.push_back({Path, problem});
    } else {
        take(Path);
    }
    FLinks.insert(FLinks.end(), added.Links.begin(), added.Links.end());
    FOthers.insert(FOthers.end(), added.Others.begin(), added.Others.end());
    added.Links.clear();
    added.Others.clear();
    ++FOrigin;
    return added;
}

TFileList TPngFileCollector::Finish() {
    TFileList rest;
    std::erase_if(FLinks, [&](const TListingProblem& Link) {
        return FGiven.count(LinkIdentity(Link.Path)) > 0;
    });
    rest.Links = std::move(FLinks);
    rest.Others = std::move(FOthers);
    return rest;
}

void TFileList::Append(const TFileList& Added) {
    Files.insert(Files.end(), Added.Files.begin(), Added.Files.end());
    Origins.insert(Origins.end(), Added.Origins.begin(), Added.Origins.end());
    Problems.insert(Problems.end(), Added.Problems.begin(), Added.Problems.end());
    Links.insert(Links.end(), Added.Links.begin(), Added.Links.end());
    Others.insert(Others.end(), Added.Others.begin(), Added.Others.end());
}

TFileList CollectPngFiles(const std::vector<std::string>& Paths) {
    TPngFileCollector collector;
    TFileList list;
    for (const std::string& path : Paths)
        list.Append(collector.Add(path));
    list.Append(collector.Finish());
    return list;
}
