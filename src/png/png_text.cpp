// Deflating and inflating the text of zTXt and iTXt chunks.
#include "png_text.h"

#include <algorithm>
#include <limits>
#include <zlib.h>

namespace {

// Ends a zlib stream however the function using it returns.
struct InflateGuard {
    z_stream& Stream;
    ~InflateGuard() { inflateEnd(&Stream); }
};
struct DeflateGuard {
    z_stream& Stream;
    ~DeflateGuard() { deflateEnd(&Stream); }
};

// Doubles the output buffer, up to limit bytes; false when it is that big.
bool GrowOutput(std::string& buffer, size_t used, size_t limit, z_stream& z) {
    if (buffer.size() >= limit)
        return false;
    buffer.resize(std::min(limit, std::max<size_t>(buffer.size() * 2, 256)));
    z.next_out = reinterpret_cast<Bytef*>(buffer.data() + used);
    z.avail_out = static_cast<uInt>(buffer.size() - used);
    return true;
}

} // namespace

bool InflateText(const uint8_t* data, size_t size, std::string& text, size_t maxSize) {
    text.clear();
    if (size > std::numeric_limits<uInt>::max())
        return false;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    InflateGuard guard{z};
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    // One byte beyond the limit tells a text of exactly maxSize from a longer one.
    const size_t limit = std::min<size_t>(maxSize, std::numeric_limits<uInt>::max() - 1) + 1;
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
    if (z.total_out > maxSize)
        return false;
    buffer.resize(z.total_out);
    text = std::move(buffer);
    return true;
}

bool DeflateText(const std::string& text, int level, std::vector<uint8_t>& compressed) {
    compressed.clear();
    if (text.size() > std::numeric_limits<uInt>::max())
        return false;
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK)
        return false;
    DeflateGuard guard{z};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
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
    compressed.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(z.total_out));
    return true;
}
