// Loaded into tindrel-cli with LD_PRELOAD: syncing a folder fails with EIO,
// as a failing disk can make it, while files sync as usual.
#include <cerrno>
#include <dlfcn.h>
#include <sys/stat.h>

extern "C" int fsync(int Handle) {
    struct stat info {};
    if (::fstat(Handle, &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EIO;
        return -1;
    }
    using TSync = int (*)(int);
    static const auto systemSync = reinterpret_cast<TSync>(::dlsym(RTLD_NEXT, "fsync"));
    return systemSync(Handle);
}
