#include "chunk_details.h"
#include "cli_command.h"
#include "png_image.h"

#include <ostream>

namespace {

const char* const InfoHelp = "Usage: tindrel-cli info FILE\n"
                             "\n"
                             "Loads FILE as a PNG image and prints its header fields and one line\n"
                             "per chunk: name, data length and the class that holds it.\n";

void PrintHeader(std::ostream& out, const TPngImage& image) {
    const TChunkIHDR& header = image.Header();
    out << "width: " << header.Width() << "\n"
        << "height: " << header.Height() << "\n"
        << "bit depth: " << int(header.BitDepth()) << "\n"
        << "colour type: " << int(header.ColorType()) << "\n"
        << "interlace: " << (header.InterlaceMethod() == 1 ? "adam7" : "none") << "\n";
}

void PrintChunks(std::ostream& out, const TPngImage& image) {
    out << "chunks:\n";
    const TPNGList& chunks = image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        const TChunk& chunk = *chunks.Item(i);
        out << "  " << PrintableChunkName(chunk) << " " << chunk.DataSize() << " "
            << chunk.ClassType()->ClassName;
        const std::string details = ChunkDetails(chunk);
        if (!details.empty())
            out << " " << details;
        out << "\n";
    }
}

int RunInfo(TCommandContext& context) {
    if (context.Args.size() != 1)
        return UsageError(context, InfoCommand, "info takes exactly one FILE");
    TPngImage image;
    image.LoadFromFile(context.Args[0]);
    PrintHeader(context.Out, image);
    PrintChunks(context.Out, image);
    return esOk;
}

} // namespace

const TCommand InfoCommand = {"info", "show the header and chunks of a PNG file", InfoHelp,
                              RunInfo};
