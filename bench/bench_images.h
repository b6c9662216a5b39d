#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A generated 8-bit RGB picture like a photograph (smooth waves and a little
// noise), as a PNG file with unfiltered rows deflated at the level.
Bytes MakePhotoPng(uint32_t width, uint32_t height, int level, uint32_t seed);

// The image data of a PNG stream inflated: the filtered rows the encoder wrote.
Bytes FilteredRows(const Bytes& file);

// zlib's deflate alone, at the level, of the whole buffer; returns the length.
size_t DeflateAlone(const Bytes& raw, int level, Bytes& out);

void WriteBytes(const std::string& path, const Bytes& bytes);
// The whole file; throws std::runtime_error when it cannot be read.
Bytes ReadBytes(const std::string& path);
