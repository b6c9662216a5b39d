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

    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual void Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size() = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    // Bytes between the position and the end; 0 when the position is past it.
    int64_t Remaining();
};

// A growable in-memory byte buffer.
class TMemoryStream : public TStream {
public:
    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(fData.size()); }

    // Length and position become 0; the storage is kept for the next fill.
    void Clear();
    const uint8_t* Memory() const { return fData.data(); }
    const std::vector<uint8_t>& Bytes() const { return fData; }
    void LoadFromBytes(const void* data, size_t size);

private:
    std::vector<uint8_t> fData;
    int64_t fPosition = 0;
};

enum class TFileMode { fmOpenRead, fmCreate };

// A file opened by path, for reading, or created (emptied when it exists).
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    ~TFileStream() override;

    int64_t Read(void* buffer, int64_t count) override;
    void Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;

    int Handle() const { return fHandle; }
    const std::string& FileName() const { return fFileName; }

private:
    [[noreturn]] void RaiseSystemError(const char* action) const;

    std::string fFileName;
    int fHandle = -1;
};
