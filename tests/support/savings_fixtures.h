#pragma once

// Files for the tests of stripping and cleaning: one for each group of
// chunks, with the chunks each strip level leaves, and pictures with colour
// under fully transparent pixels.

#include "test_support.h"

#include <string>
#include <vector>

// A file that carries one group of chunks, and the chunks other than IHDR,
// IDAT and IEND that remain, in file order, without stripping, at safe and
// at all.
struct TStripFixture {
    std::string Name;
    TBytes File;
    std::vector<std::string> KeptAtNone;
    std::vector<std::string> KeptAtSafe;
    std::vector<std::string> KeptAtAll;
};
std::vector<TStripFixture> StripFixtures();

// The names of the chunks other than IHDR, IDAT and IEND, in file order.
std::vector<std::string> NotableChunks(const TBytes& File);
// The data of the first chunk of the name; empty when there is none.
TBytes ChunkData(const TBytes& File, const std::string& Name);

// Big-endian Exif with the camera's maker and a GPS position, and the
// orientation when it is not 0.
TBytes ExifWithPosition(uint16_t Orientation);
// A small RGB picture, stored, with an eXIf chunk of that data.
TBytes PictureWithExif(const TBytes& Exif);
// The Exif that only says the orientation, big-endian.
TBytes OrientationOnly(uint16_t Orientation);

// A 32 x 32 RGBA icon: a smooth disc with a soft edge, and noise in the
// colour of the fully transparent pixels around it.
TBytes NoisyTransparentIcon();
// A 24 x 24 palette picture whose four fully transparent entries are used
// at random around opaque stripes.
TBytes PaletteWithTransparentEntries();
// An RGB picture with a colour key, whose transparent pixels are that colour.
TBytes ColourKeyPicture();

// What differs between the pictures libpng decodes from the two files,
// empty when nothing: alpha anywhere, or the colour of a pixel that is not
// fully transparent.
std::string VisiblePixelProblems(const TBytes& Before, const TBytes& After);
