#pragma once

// Streams of bytes: in memory and on disk.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read returns the count read, which is
// short only at the end; Write takes every byte or raises.
class TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    virtual void Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end; 0 when the position is past it.
    int64_t Remaining();
};

// Keeps nothing of what is written, only its length: the size of an
// encoding without the memory for it. Written front to back only.
class TCountingStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }

private:
    int64_t FSize = 0;
};

// Reads bytes held elsewhere, which outlive it, without a copy of them.
class TByteViewStream : public TStream {
public:
    TByteViewStream(const uint8_t* Data, size_t Size) : FData(Data), FSize(int64_t(Size)) {}
    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }

private:
    const uint8_t* FData;
    int64_t FSize;
    int64_t FPosition = 0;
};

// A growable in-memory byte buffer.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }

    // Length and position become 0, and the storage is given back.
    void Clear();
    // Room for Size bytes in all, so that writing up to them never moves the data.
    void Reserve(size_t Size) { FData.reserve(Size); }
    const uint8_t* Memory() const { return FData.data(); }
    const std::vector<uint8_t>& Bytes() const { return FData; }
    void LoadFromBytes(const void* Data, size_t Size);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmCreate };

// A file opened by path, for reading, or created (emptied when it exists).
// Only a regular file is opened for reading, never waiting on a pipe or
// device: anything else raises EFileError.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& FileName, TFileMode Mode);
    ~TFileStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;

    int Handle() const { return FHandle; }
    const std::string& FileName() const { return FFileName; }

private:
    [[noreturn]] void RaiseSystemError(const char* Action) const;

    std::string FFileName;
    int FHandle = -1;
};
