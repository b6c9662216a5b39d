#pragma once

// Generated photograph-like and drawn pictures and zlib's own deflate for the
// benchmarks.

#include <cstdint>
#include <string>
#include <vector>

using TBytes = std::vector<uint8_t>;

// A generated 8-bit RGB picture like a photograph (smooth waves and a little
// noise), as a PNG file with unfiltered rows deflated at the level.
TBytes MakePhotoPng(uint32_t Width, uint32_t Height, int Level, uint32_t Seed);
// A generated 8-bit RGB drawing: hundreds of flat boxes of many colours on
// white, whose image data holds many repeats, as the same kind of file.
TBytes MakeDrawingPng(uint32_t Width, uint32_t Height, int Level, uint32_t Seed);

// The image data of a PNG stream inflated: the filtered rows the encoder wrote.
TBytes FilteredRows(const TBytes& File);

// zlib's deflate alone, at the level, of the whole buffer; returns the length.
size_t DeflateAlone(const TBytes& Raw, int Level, TBytes& Out);

void WriteBytes(const std::string& Path, const TBytes& Bytes);
// The whole file; throws std::runtime_error when it cannot be read.
TBytes ReadBytes(const std::string& Path);
