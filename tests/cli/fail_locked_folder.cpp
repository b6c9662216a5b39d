// Loaded into tindrel-cli with LD_PRELOAD: a folder named "locked" cannot be
// opened (EACCES), as one without read permission, even for root.
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

// Only the last name in the path counts: "a/locked" matches, "a/locked/b" and "a/locked/" do not.
// Without O_DIRECTORY nothing matches, so a plain file of that name opens as usual.
bool IsLockedFolder(const char* Path, int Flags) {
    const char* slash = std::strrchr(Path, '/');
    return (Flags & O_DIRECTORY) != 0 && std::strcmp(slash ? slash + 1 : Path, "locked") == 0;
}

int OpenUnlessLocked(const char* Name, int Folder, const char* Path, int Flags, va_list Rest) {
    if (IsLockedFolder(Path, Flags)) {
        errno = EACCES;
        return -1;
    }
    const mode_t mode = (Flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(Rest, mode_t) : 0;
    using TOpen = int (*)(int, const char*, int, ...);
    // RTLD_NEXT looks past this library to the next definition of Name, the system's; an ordinary
    // call would come back here without end.
    const auto systemOpen = reinterpret_cast<TOpen>(::dlsym(RTLD_NEXT, Name));
    return systemOpen(Folder, Path, Flags, mode);
}

} // namespace

extern "C" int openat(int Folder, const char* Path, int Flags, ...) {
    va_list rest;
    va_start(rest, Flags);
    const int handle = OpenUnlessLocked("openat", Folder, Path, Flags, rest);
    va_end(rest);
    return handle;
}

// A symbol of its own, since programs built for 64-bit file offsets may call openat64 instead of
// openat.
extern "C" int openat64(int Folder, const char* Path, int Flags, ...) {
    va_list rest;
    va_start(rest, Flags);
    const int handle = OpenUnlessLocked("openat64", Folder, Path, Flags, rest);
    va_end(rest);
    return handle;
}
