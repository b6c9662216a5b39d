// tindrel-cli info: the header fields and one line per chunk of a PNG file.
#include "chunk_details.h"
#include "cli_command.h"
#include "png_image.h"
#include "stream.h"

#include <exception>
#include <numeric>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const char* const InfoHelp =
    "Usage: tindrel-cli info FILE\n"
    "\n"
    "Loads FILE as a PNG image and prints its header fields and one line\n"
    "per chunk: its name, what it holds, its data length and what it says.\n"
    "The image data is one line: the length of all IDAT chunks of the file\n"
    "and their number.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version number and end\n"
    "\n"
    "Exit status: 0 shown, 1 FILE cannot be read as a PNG image, 2 usage error.\n";

// The colour types of the PNG standard by their number.
std::string ColourTypeText(uint8_t ColourType) {
    static const std::pair<uint8_t, const char*> names[] = {{0, "greyscale"},
                                                            {2, "truecolour"},
                                                            {3, "indexed colour"},
                                                            {4, "greyscale with alpha"},
                                                            {6, "truecolour with alpha"}};
    for (const auto& [number, name] : names)
        if (number == ColourType)
            return std::to_string(ColourType) + " (" + name + ")";
    return std::to_string(ColourType);
}

void PrintHeader(std::ostream& Out, const TPngImage& Image) {
    const TChunkIHDR& header = Image.Header();
    Out << "width: " << header.Width() << "\n"
        << "height: " << header.Height() << "\n"
        << "bit depth: " << int(header.BitDepth()) << "\n"
        << "colour type: " << ColourTypeText(header.ColorType()) << "\n"
        << "interlace: " << (header.InterlaceMethod() == 1 ? "adam7" : "none") << "\n";
}

// Data lengths of the file's IDAT chunks as it stores them: the loaded image
// holds the image data decoded, and the one IDAT chunk of its list no bytes.
std::vector<uint32_t> StoredImageDataLengths(const std::string& FileName) {
    TFileStream file(FileName, TFileMode::fmOpenRead);
    file.SetPosition(int64_t(PngSignature.size()));
    std::vector<uint32_t> lengths;
    uint8_t framing[8];
    while (file.Read(framing, sizeof framing) == sizeof framing) {
        const uint32_t length = ReadBigEndian32(framing);
        const std::string_view name(reinterpret_cast<const char*>(framing + 4), 4);
        // A chunk whose data and CRC would run past the end is none.
        if (int64_t{length} + 4 > file.Remaining() || name == "IEND")
            break;
        if (name == "IDAT")
            lengths.push_back(length);
        file.Seek(int64_t{length} + 4, TSeekOrigin::soCurrent);
    }
    return lengths;
}

void PrintChunks(std::ostream& Out, const TPngImage& Image,
                 const std::vector<uint32_t>& ImageDataLengths) {
    Out << "chunks:\n";
    const TPNGList& chunks = Image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        const TChunk& chunk = *chunks.Item(i);
        const std::string name = PrintableChunkName(chunk);
        const bool imageData = name == "IDAT";
        const uint64_t size = imageData ? std::accumulate(ImageDataLengths.begin(),
                                                          ImageDataLengths.end(), uint64_t{0})
                                        : chunk.DataSize();
        Out << "  " << name << " (" << ChunkMeaning(name) << ") " << size
            << (size == 1 ? " byte" : " bytes");
        const std::string details =
            imageData ? "chunks: " + std::to_string(ImageDataLengths.size()) : ChunkDetails(chunk);
        if (!details.empty())
            Out << ", " << details;
        Out << "\n";
    }
}

int RunInfo(TCommandContext& Context) {
    const std::vector<std::string>& operands = Context.Arguments.Operands;
    if (operands.size() != 1)
        return UsageError(Context, InfoCommand, "info takes exactly one FILE");
    const std::string& file = operands[0];
    TPngImage image;
    std::vector<uint32_t> imageDataLengths;
    try {
        image.LoadFromFile(file);
        imageDataLengths = StoredImageDataLengths(file);
    } catch (const std::exception& e) {
        Context.Err << "tindrel-cli info: " << file << ": " << e.what() << "\n";
        return esFailed;
    }
    PrintHeader(Context.Out, image);
    PrintChunks(Context.Out, image, imageDataLengths);
    return esOk;
}

} // namespace

const TCommand InfoCommand = {
    "info", "show the header and chunks of a PNG file", InfoHelp, {}, RunInfo};
