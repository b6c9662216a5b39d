// The libdeflate and Zopfli encoders behind one small interface each.
#include "png_deflate.h"

#include <algorithm>
#include <cstdlib>
#include <libdeflate.h>
#include <new>
#include <zlib.h>
#include <zopfli/deflate.h>

TLibdeflate::TLibdeflate(int level) : fCompressor(libdeflate_alloc_compressor(level)) {
    if (!fCompressor)
        throw std::bad_alloc();
}

TLibdeflate::~TLibdeflate() {
    libdeflate_free_compressor(fCompressor);
}

size_t TLibdeflate::DeflatedSize(const uint8_t* data, size_t size) {
    fScratch.resize(libdeflate_deflate_compress_bound(fCompressor, size));
    return libdeflate_deflate_compress(fCompressor, data, size, fScratch.data(), fScratch.size());
}

std::vector<uint8_t> TLibdeflate::ZlibStream(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(fCompressor, size));
    stream.resize(libdeflate_zlib_compress(fCompressor, data, size, stream.data(), stream.size()));
    return stream;
}

TDeflateBits ZopfliDeflatePart(const uint8_t* data, size_t begin, size_t end, bool last,
                               int iterations) {
    ZopfliOptions options;
    ZopfliInitOptions(&options);
    options.numiterations = iterations;
    unsigned char bitPointer = 0;
    unsigned char* out = nullptr;
    size_t outSize = 0;
    ZopfliDeflatePart(&options, 2, last ? 1 : 0, data, begin, end, &bitPointer, &out, &outSize);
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
    explicit TBitAppender(std::vector<uint8_t>& out) : fOut(out) {}
    void Append(const TDeflateBits& part) {
        const size_t wholeBytes = part.BitCount / 8;
        for (size_t i = 0; i < wholeBytes; ++i)
            AppendByte(part.Bytes[i]);
        for (size_t i = wholeBytes * 8; i < part.BitCount; ++i)
            AppendBit(part.Bytes[i / 8] >> (i % 8) & 1u);
    }

private:
    void AppendByte(uint8_t byte) {
        if (fBit == 0) {
            fOut.push_back(byte);
            return;
        }
        fOut.back() = static_cast<uint8_t>(fOut.back() | byte << fBit);
        fOut.push_back(static_cast<uint8_t>(byte >> (8 - fBit)));
    }
    void AppendBit(unsigned bit) {
        if (fBit == 0)
            fOut.push_back(0);
        fOut.back() = static_cast<uint8_t>(fOut.back() | bit << fBit);
        fBit = (fBit + 1) % 8;
    }

    std::vector<uint8_t>& fOut;
    unsigned fBit = 0;
};

} // namespace

std::vector<uint8_t> JoinZlibStream(const std::vector<TDeflateBits>& parts, const uint8_t* data,
                                    size_t size) {
    // Deflate with a 32 KiB window, strongest compression, no dictionary.
    std::vector<uint8_t> stream = {0x78, 0xDA};
    TBitAppender appender(stream);
    for (const TDeflateBits& part : parts)
        appender.Append(part);
    const auto adler = static_cast<uint32_t>(adler32_z(1, data, size));
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(static_cast<uint8_t>(adler >> shift));
    return stream;
}

int ZopfliIterations(size_t size, int limit) {
    // Up to this size the limit holds; beyond, the iterations shrink in proportion.
    constexpr size_t FullEffortSize = size_t{128} << 10;
    constexpr size_t MaxSize = size_t{4} << 20;
    if (size > MaxSize || limit < 1)
        return 0;
    const size_t scaled =
        size <= FullEffortSize ? size_t(limit) : size_t(limit) * FullEffortSize / size;
    return static_cast<int>(std::clamp<size_t>(scaled, 1, size_t(limit)));
}
