// Extended attributes: desktop tags, ratings, comments, download origins and
// access control lists, read from one file and written to another.
#include "file_attributes.h"

#include <cerrno>
#include <cstring>
#include <sys/types.h>
#include <sys/xattr.h>
#include <vector>

namespace {

// Fills a buffer through a call that reports the size it needs when given
// none, and ERANGE when the size changed in between. Returns false with errno.
template <class TCall> bool ReadSized(std::vector<char>& Buffer, TCall Call) {
    for (;;) {
        const ssize_t needed = Call(nullptr, 0);
        if (needed < 0)
            return false;
        Buffer.resize(size_t(needed));
        const ssize_t n = Call(Buffer.data(), Buffer.size());
        if (n >= 0) {
            Buffer.resize(size_t(n));
            return true;
        }
        if (errno != ERANGE)
            return false;
    }
}

// The names of the attributes, each ended by a NUL as the system lists them.
std::vector<std::string> AttributeNames(const std::string& Path, int& Error) {
    std::vector<char> list;
    Error = 0;
    if (!ReadSized(
            list, [&](char* Data, size_t Size) { return ::listxattr(Path.c_str(), Data, Size); })) {
        // A file system without extended attributes has none to keep.
        Error = errno == ENOTSUP ? 0 : errno;
        return {};
    }
    std::vector<std::string> names;
    for (size_t start = 0; start < list.size();) {
        const size_t end = std::strlen(list.data() + start) + start;
        names.emplace_back(list.data() + start, end - start);
        start = end + 1;
    }
    return names;
}

bool ReadValue(const std::string& Path, const std::string& Name, std::vector<char>& Value) {
    return ReadSized(Value, [&](char* Data, size_t Size) {
        return ::getxattr(Path.c_str(), Name.c_str(), Data, Size);
    });
}

bool HoldsValue(int Handle, const std::string& Name, const std::vector<char>& Value) {
    std::vector<char> held;
    return ReadSized(held,
                     [&](char* Data, size_t Size) {
                         return ::fgetxattr(Handle, Name.c_str(), Data, Size);
                     }) &&
           held == Value;
}

// Copies one attribute; returns the errno of a failure, or 0. One that went
// between listing and reading needs no copy.
int CopyAttribute(const std::string& Path, const std::string& Name, int Handle) {
    std::vector<char> value;
    if (!ReadValue(Path, Name, value))
        return errno == ENODATA ? 0 : errno;
    // A label or list the new file got from its folder may already be the same.
    if (HoldsValue(Handle, Name, value))
        return 0;
    return ::fsetxattr(Handle, Name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
}

} // namespace

std::string CopyExtendedAttributes(const std::string& Path, int Handle) {
    int error = 0;
    const std::vector<std::string> names = AttributeNames(Path, error);
    if (error != 0)
        return std::string("Its extended attributes could not be listed, so none were kept. ") +
               std::strerror(error) + ".";
    std::string warnings;
    for (const std::string& name : names)
        if (const int failure = CopyAttribute(Path, name, Handle); failure != 0)
            warnings += std::string(warnings.empty() ? "" : " ") + "The extended attribute \"" +
                        name + "\" was not kept. " + std::strerror(failure) + ".";
    return warnings;
}
