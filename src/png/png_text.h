#pragma once

// Compressed text of the text chunks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest text a compressed text chunk may inflate to. A small chunk can
// expand a thousandfold; past this the chunk stays unparsed.
constexpr size_t MaxInflatedTextSize = size_t{64} << 20;

// Inflates a whole zlib stream into text, at most maxSize bytes. False on a
// damaged or truncated stream, a preset dictionary, or a text over maxSize.
// Bytes after the end of the stream are ignored.
bool InflateText(const uint8_t* Data, size_t Size, std::string& Text,
                 size_t MaxSize = MaxInflatedTextSize);
// Deflates text into one complete zlib stream at the level; false when zlib
// fails (a level outside 0 to 9 included).
bool DeflateText(const std::string& Text, int Level, std::vector<uint8_t>& Compressed);
