#pragma once

// Removing, on request, the chunks that change nothing a viewer shows: text,
// times, camera data and other notes that only software reads.

#include "png_image.h"

#include <cstdint>
#include <optional>
#include <string_view>

// How much of what only software reads goes. slSafe removes what no viewer
// shows and keeps every chunk a viewer may use, unknown ones included;
// slAll keeps only what the pixels, their colours, the animation and the
// picture's orientation need.
enum class TStripLevel : uint8_t { slNone, slSafe, slAll };

// "safe" or "all"; nothing for any other name.
std::optional<TStripLevel> ParseStripLevel(std::string_view Name);
// "none", "safe" or "all".
const char* StripLevelName(TStripLevel Level);

// What becomes of a chunk at a level.
enum class TChunkFate : uint8_t {
    cfKeep,
    cfRemove,
    // eXIf: only its orientation stays, or nothing when it holds none.
    cfOrientationOnly,
    // pHYs: kept only when its pixels are not square.
    cfKeepIfNotSquare,
};
TChunkFate ChunkFateAt(std::string_view Name, TStripLevel Level);

// The Exif data reduced to its picture orientation, in its own byte order:
// a TIFF header and one entry. Nothing when the data holds no readable
// orientation other than the normal one.
std::optional<std::vector<uint8_t>> OrientationOnlyExif(const uint8_t* Data, size_t Size);

// Applies the level to the image's chunks; returns how many chunks were
// removed or reduced. The pixels stay as they are.
uint32_t StripChunks(TPngImage& Image, TStripLevel Level);
