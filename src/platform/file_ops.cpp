#include "file_ops.h"

#include "exception.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Symbolic links followed before giving up, as the kernel does.
constexpr int MaxLinkDepth = 40;
constexpr int MaxTemporaryNameTries = 100;

[[noreturn]] void RaiseFileError(const char* action, const std::string& fileName, int error) {
    throw EFileError("Cannot " + std::string(action) + " file \"" + fileName + "\". " +
                     std::strerror(error));
}

// The folder part of a path including its last "/", or "" for a bare name.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ReadLink(const std::string& path, const std::string& fileName) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            RaiseFileError("resolve", fileName, errno);
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

// The path whose content a write through fileName replaces: the final target
// of a chain of symbolic links, which need not exist yet.
std::string ResolveLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int depth = 0; depth < MaxLinkDepth; ++depth) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        const std::string target = ReadLink(path, fileName);
        path = target.starts_with('/') ? target : FolderOf(path) + target;
    }
    RaiseFileError("resolve", fileName, ELOOP);
}

// A file created beside the target under a fresh name, removed again unless
// it was renamed over the target.
class TTemporaryFile {
public:
    TTemporaryFile(const std::string& target, const std::string& fileName)
        : fFileName(fileName), fTarget(target) {
        Create();
    }
    ~TTemporaryFile() {
        if (fHandle >= 0)
            ::close(fHandle);
        if (fOwnsPath)
            ::unlink(fPath.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    void WriteAll(const void* data, size_t size);
    void TakeAttributesOf(const struct stat& original);
    void SyncAndClose();
    void RenameOverTarget();

private:
    void Create();
    [[noreturn]] void Fail(const char* action, int error) const {
        RaiseFileError(action, fFileName, error);
    }

    std::string fFileName;
    std::string fTarget;
    std::string fPath;
    int fHandle = -1;
    bool fOwnsPath = false;
};

void TTemporaryFile::Create() {
    static std::atomic<unsigned> counter{0};
    const std::string stem = FolderOf(fTarget) + "." + fTarget.substr(FolderOf(fTarget).size()) +
                             ".tindrel-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < MaxTemporaryNameTries; ++attempt) {
        fPath = stem + std::to_string(counter.fetch_add(1));
        // 0666 lets the umask decide for a file that did not exist before.
        fHandle = ::open(fPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fHandle >= 0) {
            fOwnsPath = true;
            return;
        }
        if (errno != EEXIST)
            Fail("create", errno);
    }
    Fail("create", EEXIST);
}

void TTemporaryFile::WriteAll(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fHandle, bytes + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("write", errno);
        if (n == 0)
            Fail("write", ENOSPC);
        done += static_cast<size_t>(n);
    }
}

void TTemporaryFile::TakeAttributesOf(const struct stat& original) {
    // Only a privileged process may give a file to another owner; for others
    // the file already belongs to them, so a refusal changes nothing.
    if (::fchown(fHandle, original.st_uid, original.st_gid) != 0 && errno != EPERM)
        Fail("write", errno);
    if (::fchmod(fHandle, original.st_mode & 07777) != 0)
        Fail("write", errno);
}

void TTemporaryFile::SyncAndClose() {
    if (::fsync(fHandle) != 0)
        Fail("write", errno);
    const int handle = fHandle;
    fHandle = -1;
    if (::close(handle) != 0)
        Fail("write", errno);
}

void TTemporaryFile::RenameOverTarget() {
    if (::rename(fPath.c_str(), fTarget.c_str()) != 0)
        Fail("replace", errno);
    fOwnsPath = false;
}

// Makes the rename durable. File systems that cannot sync a folder say EINVAL.
void SyncFolderOf(const std::string& target, const std::string& fileName) {
    const std::string folder = FolderOf(target).empty() ? "." : FolderOf(target);
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        RaiseFileError("sync the folder of", fileName, errno);
    const int result = ::fsync(handle);
    const int error = errno;
    ::close(handle);
    if (result != 0 && error != EINVAL)
        RaiseFileError("sync the folder of", fileName, error);
}

} // namespace

bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system does not know the flag: a new link fails when the target
    // exists, and the old name goes only once the new one is there.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    if (::unlink(from.c_str()) == 0)
        return true;
    ::unlink(to.c_str());
    return false;
}

void SafeWriteFile(const std::string& fileName, const void* data, size_t size,
                   const std::string& attributesOf) {
    const std::string target = ResolveLinks(fileName);
    // A file the user made read-only is not replaced behind their back.
    if (::access(target.c_str(), F_OK) == 0 &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        RaiseFileError("write", fileName, errno);
    struct stat original {};
    const bool hasOriginal =
        ::stat((attributesOf.empty() ? target : attributesOf).c_str(), &original) == 0;
    TTemporaryFile temporary(target, fileName);
    temporary.WriteAll(data, size);
    if (hasOriginal)
        temporary.TakeAttributesOf(original);
    temporary.SyncAndClose();
    temporary.RenameOverTarget();
    SyncFolderOf(target, fileName);
}

uint32_t ProcessorCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}
