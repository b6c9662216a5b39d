// tindrel-cli info: the header fields and one line per chunk of a PNG file.
#include "chunk_details.h"
#include "cli_command.h"
#include "png_image.h"
#include "stream.h"

#include <numeric>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

const char* const InfoHelp =
    "Usage: tindrel-cli info FILE\n"
    "\n"
    "Loads FILE as a PNG image and prints its header fields and one line\n"
    "per chunk: name, data length and the class that holds it. The image\n"
    "data is one line: the length of all IDAT chunks of the file and their\n"
    "number.\n";

void PrintHeader(std::ostream& Out, const TPngImage& Image) {
    const TChunkIHDR& header = Image.Header();
    Out << "width: " << header.Width() << "\n"
        << "height: " << header.Height() << "\n"
        << "bit depth: " << int(header.BitDepth()) << "\n"
        << "colour type: " << int(header.ColorType()) << "\n"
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
        Out << "  " << name << " " << size << " " << chunk.ClassType()->ClassName;
        const std::string details =
            imageData ? "chunks: " + std::to_string(ImageDataLengths.size()) : ChunkDetails(chunk);
        if (!details.empty())
            Out << " " << details;
        Out << "\n";
    }
}

int RunInfo(TCommandContext& Context) {
    if (Context.Args.size() != 1)
        return UsageError(Context, InfoCommand, "info takes exactly one FILE");
    TPngImage image;
    image.LoadFromFile(Context.Args[0]);
    PrintHeader(Context.Out, image);
    PrintChunks(Context.Out, image, StoredImageDataLengths(Context.Args[0]));
    return esOk;
}

} // namespace

const TCommand InfoCommand = {"info", "show the header and chunks of a PNG file", InfoHelp,
                              RunInfo};
