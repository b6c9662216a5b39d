#include "chunk_details.h"

#include "png_chunk.h"

#include <cstdio>

std::string PrintableChunkName(const TChunk& chunk) {
    std::string text;
    for (char c : chunk.RawName()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x21 && byte <= 0x7E) {
            text += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

std::string ChunkDetails(const TChunk&) {
    return {};
}
