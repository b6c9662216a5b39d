// Memory and file streams.
#include "stream.h"

#include "exception.h"
#include "file_ops.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Implements streams over owned memory, borrowed bytes and a file descriptor, plus one that only
// counts what is written. The two memory readers share the same read and seek helpers, which work
// on a position the stream passes in by reference. The file stream leaves its position to the
// descriptor and turns system failures into errors that name the file. Reads may return fewer
// bytes than asked for at the end of the data.
int64_t TStream::Remaining() {
    return std::max<int64_t>(0, Size() - Position());
}

namespace {

// Reading and seeking in bytes held in memory, for the streams over them.
int64_t ReadHeldBytes(const uint8_t* Data, int64_t Size, int64_t& Position, void* Buffer,
                      int64_t Count) {
    const int64_t available = std::max<int64_t>(0, Size - Position);
    // With 10 bytes, position 8 and a count of 5, 2 bytes are read. A negative count or a position
    // past the end reads nothing.
    const int64_t n = std::clamp<int64_t>(Count, 0, available);
    if (n > 0) {
        std::memcpy(Buffer, Data + Position, static_cast<size_t>(n));
        Position += n;
    }
    return n;
}

int64_t SeekHeldBytes(int64_t Size, int64_t& Position, int64_t Offset, TSeekOrigin Origin) {
    int64_t base = 0;
    if (Origin == TSeekOrigin::soCurrent)
        base = Position;
    else if (Origin == TSeekOrigin::soEnd)
        base = Size;
    // Checked before adding: from the end of 10 bytes, an offset of -10 lands on 0 and -11 throws,
    // leaving the position as it was. Seeking past the end is allowed.
    if (Offset < -base)
        throw EStreamError("Stream seek before the beginning");
    Position = base + Offset;
    return Position;
}

} // namespace

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
    return ReadHeldBytes(FData.data(), Size(), FPosition, Buffer, Count);
}

void TMemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return;
    const auto end = static_cast<size_t>(FPosition + Count);
    // The data only grows here; overwriting in the middle keeps the bytes after it. Writing 2
    // bytes at position 6 of a 4-byte stream makes it 8 long, with the skipped bytes 4 and 5 set
    // to zero.
    if (end > FData.size())
        FData.resize(end);
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition += Count;
}

int64_t TCountingStream::Read(void*, int64_t) {
    return 0;
}

void TCountingStream::Write(const void*, int64_t Count) {
    FSize += Count;
}

// Only the end can be the position: nothing before it is kept.
int64_t TCountingStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    // The current position is the end, so soCurrent and soEnd share the base FSize.
    const int64_t position = Offset + (Origin == TSeekOrigin::soBeginning ? 0 : FSize);
    if (position != FSize)
        throw EStreamError("A counting stream is written front to back only");
    return position;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    return SeekHeldBytes(Size(), FPosition, Offset, Origin);
}

int64_t TByteViewStream::Read(void* Buffer, int64_t Count) {
    return ReadHeldBytes(FData, FSize, FPosition, Buffer, Count);
}

void TByteViewStream::Write(const void*, int64_t) {
    throw EStreamError("A view of bytes is read only");
}

int64_t TByteViewStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    return SeekHeldBytes(FSize, FPosition, Offset, Origin);
}

void TMemoryStream::Clear() {
    // The memory goes back too: a stream may have held a large encoding.
    std::vector<uint8_t>().swap(FData);
    FPosition = 0;
}

void TMemoryStream::LoadFromBytes(const void* Data, size_t Size) {
    const auto* bytes = static_cast<const uint8_t*>(Data);
    FData.assign(bytes, bytes + Size);
    FPosition = 0;
}

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode) : FFileName(FileName) {
    if (Mode == TFileMode::fmOpenRead) {
        FHandle = OpenRegularFile(FileName);
    } else {
        // An existing file is emptied as soon as it is opened.
        FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            RaiseSystemError("create");
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

void TFileStream::RaiseSystemError(const char* Action) const {
    // Reads errno, so it must be called directly after the failed call, before another one can
    // change it.
    RaiseFileError(Action, FFileName, errno);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    const int64_t done = ReadFully(FHandle, Buffer, static_cast<size_t>(Count));
    if (done < 0)
        RaiseSystemError("read");
    return done;
}

void TFileStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return;
    // WriteFully returns the error number instead of leaving it in errno, so RaiseSystemError does
    // not fit here.
    if (const int error = WriteFully(FHandle, Buffer, static_cast<size_t>(Count)); error != 0)
        RaiseFileError("write", FFileName, error);
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = SEEK_SET;
    if (Origin == TSeekOrigin::soCurrent)
        whence = SEEK_CUR;
    else if (Origin == TSeekOrigin::soEnd)
        whence = SEEK_END;
    const off_t result = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    if (result < 0)
        RaiseSystemError("seek in");
    return static_cast<int64_t>(result);
}

int64_t TFileStream::Size() {
    // Asking the descriptor leaves the read and write position alone, which seeking to the end
    // would not.
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        RaiseSystemError("query");
    return static_cast<int64_t>(info.st_size);
}
