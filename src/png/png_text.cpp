// Deflating and inflating the text of zTXt and iTXt chunks.
#include "png_text.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

// Ends a zlib stream however the function using it returns.
struct TInflateGuard {
    z_stream& Stream;
    ~TInflateGuard() { inflateEnd(&Stream); }
};
struct TDeflateGuard {
    z_stream& Stream;
    ~TDeflateGuard() { deflateEnd(&Stream); }
};

// Doubles the output buffer, up to limit bytes; false when it is that big.
bool GrowOutput(std::string& Buffer, size_t Used, size_t Limit, z_stream& Z) {
    if (Buffer.size() >= Limit)
        return false;
    Buffer.resize(std::min(Limit, std::max<size_t>(Buffer.size() * 2, 256)));
    Z.next_out = reinterpret_cast<Bytef*>(Buffer.data() + Used);
    Z.avail_out = static_cast<uInt>(Buffer.size() - Used);
    return true;
}

} // namespace

bool InflateText(const uint8_t* Data, size_t Size, std::string& Text, size_t MaxSize) {
    Text.clear();
    if (Size > std::numeric_limits<uInt>::max())
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    TInflateGuard guard{z};
    z.next_in = const_cast<Bytef*>(Data);
    z.avail_in = static_cast<uInt>(Size);
    // One byte beyond the limit tells a text of exactly maxSize from a longer one.
    const size_t limit = std::min<size_t>(MaxSize, std::numeric_limits<uInt>::max() - 1) + 1;
    std::string buffer;
    for (;;) {
        if (z.avail_out == 0 && !GrowOutput(buffer, z.total_out, limit, z))
            return false;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
            break;
        // Z_BUF_ERROR with room left means the input ended before the stream.
        if (result != Z_OK)
            return false;
    }
    if (z.total_out > MaxSize)
        return false;
    buffer.resize(z.total_out);
    Text = std::move(buffer);
    return true;
}

bool DeflateText(const std::string& Text, int Level, std::vector<uint8_t>& Compressed) {
    Compressed.clear();
    if (Text.size() > std::numeric_limits<uInt>::max())
        return false;
    z_stream z{};
    if (deflateInit(&z, Level) != Z_OK)
        return false;
    TDeflateGuard guard{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data()));
    z.avail_in = static_cast<uInt>(Text.size());
    std::string buffer(deflateBound(&z, z.avail_in), '\0');
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = static_cast<uInt>(buffer.size());
    const size_t limit = std::numeric_limits<uInt>::max();
    for (;;) {
        const int result = deflate(&z, Z_FINISH);
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        // Without output room deflate stops; with room, a buffer error is no progress.
        if (z.avail_out == 0 ? !GrowOutput(buffer, z.total_out, limit, z) : result == Z_BUF_ERROR)
            return false;
    }
    Compressed.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(z.total_out));
    return true;
}
