// Memory and file streams.
#include "stream.h"

#include "exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int64_t TStream::Remaining() {
    return std::max<int64_t>(0, Size() - Position());
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t available = std::max<int64_t>(0, Size() - fPosition);
    const int64_t n = std::clamp<int64_t>(count, 0, available);
    if (n > 0) {
        std::memcpy(buffer, fData.data() + fPosition, static_cast<size_t>(n));
        fPosition += n;
    }
    return n;
}

void TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0)
        return;
    const auto end = static_cast<size_t>(fPosition + count);
    if (end > fData.size())
        fData.resize(end);
    std::memcpy(fData.data() + fPosition, buffer, static_cast<size_t>(count));
    fPosition += count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = fPosition;
    else if (origin == TSeekOrigin::soEnd)
        base = Size();
    if (offset < -base)
        throw EStreamError("Stream seek before the beginning");
    fPosition = base + offset;
    return fPosition;
}

void TMemoryStream::Clear() {
    fData.clear();
    fPosition = 0;
}

void TMemoryStream::LoadFromBytes(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    fData.assign(bytes, bytes + size);
    fPosition = 0;
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fFileName(fileName) {
    if (mode == TFileMode::fmOpenRead) {
        fHandle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fHandle < 0)
            RaiseSystemError("open");
    } else {
        fHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fHandle < 0)
            RaiseSystemError("create");
    }
}

TFileStream::~TFileStream() {
    if (fHandle >= 0)
        ::close(fHandle);
}

void TFileStream::RaiseSystemError(const char* action) const {
    throw EFileError("Cannot " + std::string(action) + " file \"" + fFileName + "\". " +
                     std::strerror(errno));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fHandle, out + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseSystemError("read");
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void TFileStream::Write(const void* buffer, int64_t count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fHandle, in + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            RaiseSystemError("write");
        done += n;
    }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    const off_t result = ::lseek(fHandle, static_cast<off_t>(offset), whence);
    if (result < 0)
        RaiseSystemError("seek in");
    return static_cast<int64_t>(result);
}

int64_t TFileStream::Size() {
    struct stat info {};
    if (::fstat(fHandle, &info) != 0)
        RaiseSystemError("query");
    return static_cast<int64_t>(info.st_size);
}
