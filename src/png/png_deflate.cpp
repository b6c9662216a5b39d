// The libdeflate and Zopfli encoders behind one small interface each.
#include "png_deflate.h"

#include <algorithm>
#include <cstdlib>
#include <libdeflate.h>
#include <mutex>
#include <new>
#include <zlib.h>
#include <zopfli/deflate.h>

std::string DeflateLibraryVersions() {
    return std::string("libdeflate ") + LIBDEFLATE_VERSION_STRING + ", zlib " + zlibVersion() +
           ", Zopfli " + TINDREL_ZOPFLI_VERSION;
}

namespace {

// libdeflate picks the checksum routine for the processor on its first use
// and stores it in a global: done once, before two threads can both store
// it, so that streams deflated side by side never race on it.
void ChooseChecksumOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        const uint8_t byte = 0;
        libdeflate_adler32(1, &byte, 1);
    });
}

} // namespace

TLibdeflate::TLibdeflate(int Level) : fCompressor(libdeflate_alloc_compressor(Level)) {
    if (!fCompressor)
        throw std::bad_alloc();
    ChooseChecksumOnce();
}

TLibdeflate::~TLibdeflate() {
    libdeflate_free_compressor(fCompressor);
}

size_t TLibdeflate::DeflatedSize(const uint8_t* Data, size_t Size) {
    const size_t bound = libdeflate_deflate_compress_bound(fCompressor, Size);
    if (bound > fScratchSize) {
        fScratch.reset(new uint8_t[bound]);
        fScratchSize = bound;
    }
    return libdeflate_deflate_compress(fCompressor, Data, Size, fScratch.get(), fScratchSize);
}

std::vector<uint8_t> TLibdeflate::ZlibStream(const uint8_t* Data, size_t Size,
                                             size_t ExpectedSize) {
    const size_t bound = libdeflate_zlib_compress_bound(fCompressor, Size);
    // Framing, and a margin for an estimate a little short; an estimate
    // beyond the bound, or none (SIZE_MAX), takes the bound.
    const size_t expected = ExpectedSize >= bound ? bound : ExpectedSize + ExpectedSize / 64 + 64;
    std::vector<uint8_t> stream(std::min(bound, expected));
    size_t size = libdeflate_zlib_compress(fCompressor, Data, Size, stream.data(), stream.size());
    if (size == 0 && stream.size() < bound) {
        stream.assign(bound, 0);
        size = libdeflate_zlib_compress(fCompressor, Data, Size, stream.data(), stream.size());
    }
    stream.resize(size);
    return stream;
}

std::vector<uint8_t> TLibdeflate::ZlibStreamBelow(const uint8_t* Data, size_t Size, size_t Limit) {
    if (Limit == 0)
        return {};
    std::vector<uint8_t> stream(
        std::min(libdeflate_zlib_compress_bound(fCompressor, Size), Limit - 1));
    stream.resize(libdeflate_zlib_compress(fCompressor, Data, Size, stream.data(), stream.size()));
    return stream;
}

TDeflateBits ZopfliDeflatePart(const uint8_t* Data, size_t Begin, size_t End, bool Last,
                               int Iterations) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = Iterations;
    unsigned char bitPointer = 0;
    unsigned char* out = nullptr;
    size_t outSize = 0;
    ZopfliDeflatePart(&options, 2, Last ? 1 : 0, Data, Begin, End, &bitPointer, &out, &outSize);
    TDeflateBits part;
    part.Bytes.assign(out, out + outSize);
    std::free(out);
    // A bit pointer of 0 means the last byte is full.
    part.BitCount = bitPointer == 0 ? outSize * 8 : (outSize - 1) * 8 + bitPointer;
    return part;
}

namespace {

// Appends bits least significant first, as deflate orders them.
class TBitAppender {
public:
    explicit TBitAppender(std::vector<uint8_t>& Out) : fOut(Out) {}
    void Append(const TDeflateBits& Part) {
        const size_t wholeBytes = Part.BitCount / 8;
        for (size_t i = 0; i < wholeBytes; ++i)
            AppendByte(Part.Bytes[i]);
        for (size_t i = wholeBytes * 8; i < Part.BitCount; ++i)
            AppendBit(Part.Bytes[i / 8] >> (i % 8) & 1u);
    }

private:
    void AppendByte(uint8_t Byte) {
        if (fBit == 0) {
            fOut.push_back(Byte);
            return;
        }
        fOut.back() = static_cast<uint8_t>(fOut.back() | Byte << fBit);
        fOut.push_back(static_cast<uint8_t>(Byte >> (8 - fBit)));
    }
    void AppendBit(unsigned Bit) {
        if (fBit == 0)
            fOut.push_back(0);
        fOut.back() = static_cast<uint8_t>(fOut.back() | Bit << fBit);
        fBit = (fBit + 1) % 8;
    }

    std::vector<uint8_t>& fOut;
    unsigned fBit = 0;
};

} // namespace

std::vector<uint8_t> JoinZlibStream(const std::vector<TDeflateBits>& Parts, const uint8_t* Data,
                                    size_t Size) {
    // Deflate with a 32 KiB window, strongest compression, no dictionary.
    std::vector<uint8_t> stream = {0x78, 0xDA};
    TBitAppender appender(stream);
    for (const TDeflateBits& part : Parts)
        appender.Append(part);
    const auto adler = static_cast<uint32_t>(adler32_z(1, Data, Size));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

int ZopfliIterations(size_t Size, int Limit) {
    // Up to this size the limit holds; beyond, the iterations shrink in proportion.
    constexpr size_t FullEffortSize = size_t{128} << 10;
    constexpr size_t MaxSize = size_t{4} << 20;
    if (Size > MaxSize || Limit < 1)
        return 0;
    const size_t scaled =
        Size <= FullEffortSize ? size_t(Limit) : size_t(Limit) * FullEffortSize / Size;
    return static_cast<int>(std::clamp<size_t>(scaled, 1, size_t(Limit)));
}
