#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class TPngImage;

using Bytes = std::vector<uint8_t>;

// An image as rows of pixels of samples, in PNG sample order: channels as the
// colour type orders them, 16-bit samples as one value holding both bytes.
struct Samples {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int ColorType = 0;
    int BitDepth = 0;
    int Channels = 0;
    std::vector<uint16_t> Values; // Height x Width x Channels
    bool operator==(const Samples&) const = default;
};

// Decodes a PNG file with libpng, without transformations but unpacking
// samples below 8 bits and de-interlacing. Throws std::runtime_error.
Samples DecodeWithLibpng(const Bytes& file);
// The same as RGBA, 16 bits per sample, with transparency expanded.
Samples DecodeWithLibpngAsRgba(const Bytes& file);
// Reads the samples of a loaded image back out of its buffers. A 2-bit grey
// image comes out as the 4-bit values it holds.
Samples ReadBackImage(const TPngImage& image);
// libpng's samples restated the way the codec holds them: 2-bit grey as 5 x s.
Samples AsHeld(Samples decoded);

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

// The PngSuite folder and the corpus of real files beside the repository.
// Each throws std::runtime_error naming the folder when it is missing, so a
// test that needs the images fails instead of passing over nothing.
std::string PngSuiteDir();
std::string CorpusDir();
// File names of the suite: the valid images, or the broken x*.png files.
std::vector<std::string> PngSuiteFiles(bool broken);
// Names of the .png files directly in a folder, sorted.
std::vector<std::string> PngFilesIn(const std::string& folder);

// Building PNG streams in tests.
Bytes Signature();
Bytes Chunk(std::string_view name, const Bytes& data);
Bytes IhdrData(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
               uint8_t interlace = 0);
Bytes ZlibCompress(const Bytes& raw, int level = 6);
Bytes Concat(std::initializer_list<Bytes> parts);

// Chunks of a PNG stream, in order, as name and data.
struct RawChunk {
    std::string Name;
    Bytes Data;
};
std::vector<RawChunk> ParseChunks(const Bytes& file);
// The data of all IDAT chunks of a stream joined, with the size of each chunk
// in order when sizes is given.
Bytes IdatData(const Bytes& file, std::vector<uint32_t>* sizes = nullptr);

// Inflates one complete zlib stream that fills the whole input. Throws
// std::runtime_error when the stream is damaged, ends early or is followed by
// other bytes.
Bytes ZlibInflate(const Bytes& stream);
// Whether the text holds the part somewhere.
bool Contains(std::string_view text, std::string_view part);
// Bytes of a string, and a string of bytes.
Bytes AsBytes(std::string_view text);
std::string AsString(const Bytes& bytes);
// Loads an image from bytes in memory, and saves one to bytes.
void LoadFromBytes(TPngImage& image, const Bytes& file);
Bytes SaveToBytes(TPngImage& image);
// The kind and message of the error that loading a file raises; the kind void
// and the message "loaded" when the file loads.
struct LoadFailure {
    std::type_index Kind;
    std::string Message;
};
LoadFailure LoadError(TPngImage& image, const Bytes& file);
// The same into an image of its own.
LoadFailure LoadError(const Bytes& file);
// Samples per pixel of a colour type.
int ChannelCount(int colorType);
