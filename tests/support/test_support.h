#pragma once

// Helpers every test binary shares: the libpng oracle, the test folders, and
// building and taking apart PNG streams.

#include <cstdint>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class TPngImage;

using TBytes = std::vector<uint8_t>;

// An image as rows of pixels of samples, in PNG sample order: channels as the
// colour type orders them, 16-bit samples as one value holding both bytes.
struct TSamples {
    uint32_t Width = 0;
    uint32_t Height = 0;
    int ColorType = 0;
    int BitDepth = 0;
    int Channels = 0;
    std::vector<uint16_t> Values; // Height x Width x Channels
    bool operator==(const TSamples&) const = default;
};

// Decodes a PNG file with libpng, without transformations but unpacking
// samples below 8 bits and de-interlacing. Throws std::runtime_error.
TSamples DecodeWithLibpng(const TBytes& File);
// The same as RGBA, 16 bits per sample, with transparency expanded.
TSamples DecodeWithLibpngAsRgba(const TBytes& File);
// Reads the samples of a loaded image back out of its buffers. A 2-bit grey
// image comes out as the 4-bit values it holds.
TSamples ReadBackImage(const TPngImage& Image);
// libpng's samples restated the way the codec holds them: 2-bit grey as 5 x s.
TSamples AsHeld(TSamples Decoded);

TBytes ReadFileBytes(const std::string& Path);
void WriteFileBytes(const std::string& Path, const TBytes& Bytes);

// The PngSuite folder, the corpus of real files and the real files of kinds
// the corpus lacks, beside the repository. Each throws std::runtime_error
// naming the folder when it is missing, so a test that needs the images
// fails instead of passing over nothing.
std::string PngSuiteDir();
std::string CorpusDir();
std::string KindsDir();
// File names of the suite: the valid images, or the broken x*.png files.
std::vector<std::string> PngSuiteFiles(bool Broken);
// Names of the .png files directly in a folder, sorted.
std::vector<std::string> PngFilesIn(const std::string& Folder);

// Building PNG streams in tests.
TBytes Signature();
TBytes Chunk(std::string_view Name, const TBytes& Data);
TBytes IhdrData(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
                uint8_t Interlace = 0);
TBytes ZlibCompress(const TBytes& Raw, int Level = 6);
TBytes Concat(std::initializer_list<TBytes> Parts);
// The one builder of whole PNG files in the tests: the signature, IHDR holding
// the header data, the chunks given (framed, as Chunk makes them) between the
// header and the image data, the filtered rows deflated at the zlib level
// into one IDAT chunk (level 0 stores them), and IEND.
TBytes PngFile(const TBytes& Ihdr, const TBytes& Rows, const TBytes& Chunks = {}, int Level = 6);
// Rows of a non-interlaced image of samples in PNG order (channels as the
// colour type orders them, one value a sample), packed as the bit depth packs
// them, each row with filter type None.
TBytes UnfilteredRows(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
                      const std::vector<uint16_t>& Samples);
// 32-bit numbers, each most significant byte first.
TBytes BigEndianWords(std::initializer_list<uint32_t> Words);

// Chunks of a PNG stream, in order, as name and data.
struct TRawChunk {
    std::string Name;
    TBytes Data;
};
std::vector<TRawChunk> ParseChunks(const TBytes& File);
// The data of all IDAT chunks of a stream joined, with the size of each chunk
// in order when sizes is given.
TBytes IdatData(const TBytes& File, std::vector<uint32_t>* Sizes = nullptr);

// Inflates one complete zlib stream that fills the whole input. Throws
// std::runtime_error when the stream is damaged, ends early or is followed by
// other bytes.
TBytes ZlibInflate(const TBytes& Stream);
// Whether the text holds the part somewhere.
bool Contains(std::string_view Text, std::string_view Part);
// TBytes of a string, and a string of bytes.
TBytes AsBytes(std::string_view Text);
std::string AsString(const TBytes& Bytes);
// Loads an image from bytes in memory, and saves one to bytes.
void LoadFromBytes(TPngImage& Image, const TBytes& File);
TBytes SaveToBytes(TPngImage& Image);
// The kind and message of the error that loading a file raises; the kind void
// and the message "loaded" when the file loads.
struct TLoadFailure {
    std::type_index Kind;
    std::string Message;
};
TLoadFailure LoadError(TPngImage& Image, const TBytes& File);
// The same into an image of its own.
TLoadFailure LoadError(const TBytes& File);
// Samples per pixel of a colour type.
int ChannelCount(int ColorType);
