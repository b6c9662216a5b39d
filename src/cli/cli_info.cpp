// tindrel-cli info: the header fields and one line per chunk of PNG files, or JSON.
#include "chunk_details.h"
#include "cli_command.h"
#include "cli_json.h"
#include "cli_streams.h"
#include "png_image.h"
#include "stream.h"

#include <algorithm>
#include <exception>
#include <numeric>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The JSON member names and the values none and adam7 listed here are spelled out again in
// JsonFile, JsonChunks and PrintHeader, so a change to either output has to be made in this text
// too.
const char* const InfoHelp =
    "Usage: tindrel-cli info [--json] FILE...\n"
    "\n"
    "Loads each FILE as a PNG image and prints its header fields and one line\n"
    "per chunk: its name, what it holds, its data length and what it says.\n"
    "The image data is one line: the length of all IDAT chunks of the file\n"
    "and their number. With several files, each begins with a line \"file:\n"
    "FILE\" and an empty line stands between them. A FILE of - reads standard\n"
    "input.\n"
    "\n"
    "Options:\n"
    "  --json         instead, one JSON object a line for each FILE, with\n"
    "                 these members: path (- for standard input), size (bytes\n"
    "                 of the file), width, height, bit_depth, colour_type (its\n"
    "                 number), colour_type_name, interlace (\"none\" or\n"
    "                 \"adam7\"), chunks (an array, one object per line above:\n"
    "                 name, meaning, length, details: what the chunk says, or\n"
    "                 null; the image data also count, its number of IDAT\n"
    "                 chunks) and error (null). A FILE that cannot be read has\n"
    "                 only path and error, why\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version number and end\n"
    "\n"
    "Exit status: 0 all shown, 1 a FILE cannot be read as a PNG image, 2 usage\n"
    "error.\n";

const TKnownOption InfoOptions[] = {{"--json", 0, false}};

// The name the PNG standard gives a colour type; empty for other numbers.
std::string ColourTypeName(uint8_t ColourType) {
    // Numbers missing here, such as 1 and 5, fall through to the empty name, which callers take as
    // "no name".
    static const std::pair<uint8_t, const char*> names[] = {{0, "greyscale"},
                                                            {2, "truecolour"},
                                                            {3, "indexed colour"},
                                                            {4, "greyscale with alpha"},
                                                            {6, "truecolour with alpha"}};
    for (const auto& [number, name] : names)
        if (number == ColourType)
            return name;
    return "";
}

// Keeps the number visible even when it has no name: 2 gives "2 (truecolour)", 5 gives just "5".
std::string ColourTypeText(uint8_t ColourType) {
    const std::string name = ColourTypeName(ColourType);
    return std::to_string(ColourType) + (name.empty() ? "" : " (" + name + ")");
}

void PrintHeader(std::ostream& Out, const TPngImage& Image) {
    const TChunkIHDR& header = Image.Header();
    // The cast on the bit depth makes it print as a number; a byte-sized value would go out as a
    // character. Any interlace method other than 1 shows as none.
    Out << "width: " << header.Width() << "\n"
        << "height: " << header.Height() << "\n"
        << "bit depth: " << int(header.BitDepth()) << "\n"
        << "colour type: " << ColourTypeText(header.ColorType()) << "\n"
        << "interlace: " << (header.InterlaceMethod() == 1 ? "adam7" : "none") << "\n";
}

// Data lengths of the file's IDAT chunks as it stores them: the loaded image
// holds the image data decoded, and the one IDAT chunk of its list no bytes.
std::vector<uint32_t> StoredImageDataLengths(TStream& File) {
    // Loading may have left the stream anywhere, so the walk starts afresh just behind the
    // signature, which is not checked again here.
    File.SetPosition(int64_t(PngSignature.size()));
    std::vector<uint32_t> lengths;
    // Each chunk opens with a four-byte big-endian length and a four-byte name. Fewer than eight
    // bytes left ends the loop.
    uint8_t framing[8];
    while (File.Read(framing, sizeof framing) == sizeof framing) {
        // The length comes from the file and can be as high as 4294967295. It is widened to 64
        // bits before the 4 is added below, since in 32 bits that sum would wrap to 3.
        const uint32_t length = ReadBigEndian32(framing);
        const std::string_view name(reinterpret_cast<const char*>(framing + 4), 4);
        // A chunk whose data and CRC would run past the end is none.
        if (int64_t{length} + 4 > File.Remaining() || name == "IEND")
            break;
        // An IDAT chunk of length 0 is recorded as well, so the size of the list is the true
        // number of chunks.
        if (name == "IDAT")
            lengths.push_back(length);
        // Skips the data and the four CRC bytes. After a 13-byte IHDR whose data starts at 16,
        // this lands on 33, where the next chunk begins.
        File.Seek(int64_t{length} + 4, TSeekOrigin::soCurrent);
    }
    return lengths;
}

// A file as info shows it: its size, its image and the lengths of its IDAT chunks.
struct TShownFile {
    int64_t Size = 0;
    TPngImage Image;
    // One entry for each IDAT chunk, in file order; ChunkFacts takes both the sum and the count
    // from it.
    std::vector<uint32_t> ImageDataLengths;
};

// One chunk line's parts.
struct TChunkFacts {
    std::string Name;
    // Wider than a single chunk's length, because for the image data it is a sum of several 32-bit
    // lengths.
    uint64_t Length = 0;
    // Empty when there is nothing to say: the text output then leaves it out and JSON writes null.
    std::string Details;
    // The number of IDAT chunks, for the image data only.
    std::optional<size_t> Parts;
};

// Both the text and the JSON output are built from this list, so they show the same chunks in the
// same order.
std::vector<TChunkFacts> ChunkFacts(const TShownFile& File) {
    std::vector<TChunkFacts> facts;
    const TPNGList& chunks = File.Image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i) {
        const TChunk& chunk = *chunks.Item(i);
        TChunkFacts fact{PrintableChunkName(chunk), chunk.DataSize(), "", std::nullopt};
        if (fact.Name == "IDAT") {
            // The type of the start value is the type of the sum; a plain 0 would add up in an
            // int. Stored lengths of 8192, 8192 and 100 give a Length of 16484 and, below, Parts
            // of 3.
            fact.Length = std::accumulate(File.ImageDataLengths.begin(),
                                          File.ImageDataLengths.end(), uint64_t{0});
            fact.Parts = File.ImageDataLengths.size();
        } else {
            fact.Details = ChunkDetails(chunk);
        }
        facts.push_back(std::move(fact));
    }
    return facts;
}

void PrintChunks(std::ostream& Out, const TShownFile& File) {
    Out << "chunks:\n";
    for (const TChunkFacts& fact : ChunkFacts(File)) {
        Out << "  " << fact.Name << " (" << ChunkMeaning(fact.Name) << ") " << fact.Length
            << (fact.Length == 1 ? " byte" : " bytes");
        // Parts is set only for the image data, whose Details stay empty, so one line never has
        // both to show.
        const std::string details =
            fact.Parts ? "chunks: " + std::to_string(*fact.Parts) : fact.Details;
        if (!details.empty())
            Out << ", " << details;
        Out << "\n";
    }
}

std::string JsonChunks(const TShownFile& File) {
    std::string json = "[";
    for (const TChunkFacts& fact : ChunkFacts(File)) {
        // Only the opening bracket is there before the first object, so a size above 1 means a
        // comma is due. With no chunks the result is "[]".
        json += (json.size() > 1 ? ",{\"name\":" : "{\"name\":") + JsonString(fact.Name) +
                ",\"meaning\":" + JsonString(ChunkMeaning(fact.Name)) +
                ",\"length\":" + std::to_string(fact.Length) +
                (fact.Parts ? ",\"count\":" + std::to_string(*fact.Parts) : "") +
                ",\"details\":" + (fact.Details.empty() ? "null" : JsonString(fact.Details)) + "}";
    }
    return json + "]";
}

// The error member is always null here, because ShowFile writes a file that failed to load as a
// different, shorter object.
std::string JsonFile(const std::string& Path, const TShownFile& File) {
    const TChunkIHDR& header = File.Image.Header();
    return "{\"path\":" + JsonString(Path) + ",\"size\":" + std::to_string(File.Size) +
           ",\"width\":" + std::to_string(header.Width()) +
           ",\"height\":" + std::to_string(header.Height()) +
           ",\"bit_depth\":" + std::to_string(int(header.BitDepth())) +
           ",\"colour_type\":" + std::to_string(int(header.ColorType())) +
           ",\"colour_type_name\":" + JsonString(ColourTypeName(header.ColorType())) +
           ",\"interlace\":" + (header.InterlaceMethod() == 1 ? "\"adam7\"" : "\"none\"") +
           ",\"chunks\":" + JsonChunks(File) + ",\"error\":null}";
}

// Loads the file, or standard input for "-", with its stored IDAT lengths.
void LoadShownFile(const std::string& Path, TShownFile& File) {
    if (Path == StreamName) {
        TMemoryStream input;
        // Standard input is taken into memory whole because the bytes are gone through twice, once
        // to load the image and once to find the IDAT lengths, and a pipe cannot be rewound.
        const std::vector<uint8_t> bytes = ReadStandardInput();
        input.LoadFromBytes(bytes.data(), bytes.size());
        File.Size = int64_t(bytes.size());
        input.SetPosition(0);
        File.Image.LoadFromStream(input);
        File.ImageDataLengths = StoredImageDataLengths(input);
        return;
    }
    // Loading comes first, so a file that is no PNG image throws before its chunks are walked. The
    // second opening provides a stream for the size and the walk.
    File.Image.LoadFromFile(Path);
    TFileStream stream(Path, TFileMode::fmOpenRead);
    File.Size = stream.Size();
    File.ImageDataLengths = StoredImageDataLengths(stream);
}

// Shows one file; false when it cannot be read as a PNG image.
bool ShowFile(TCommandContext& Context, const std::string& Path, bool Json, bool Named) {
    // Everything is loaded before anything is printed, so a file that fails leaves no half-written
    // header or object in the output.
    TShownFile file;
    try {
        LoadShownFile(Path, file);
    } catch (const std::exception& e) {
        // With --json the failure goes to the normal output, which keeps one line for each FILE;
        // otherwise it goes to the error stream.
        if (Json)
            Context.Out << "{\"path\":" << JsonString(Path) << ",\"error\":" << JsonString(e.what())
                        << "}" << std::endl;
        else
            Context.Err << "tindrel-cli info: " << Path << ": " << e.what() << "\n";
        return false;
    }
    if (Json) {
        // Ending with endl flushes, so a program reading the output gets each object as soon as it
        // is done.
        Context.Out << JsonFile(Path, file) << std::endl;
        return true;
    }
    if (Named)
        Context.Out << "file: " << Path << "\n";
    PrintHeader(Context.Out, file.Image);
    PrintChunks(Context.Out, file);
    return true;
}

int RunInfo(TCommandContext& Context) {
    const std::vector<std::string>& operands = Context.Arguments.Operands;
    if (operands.empty())
        return UsageError(Context, InfoCommand, "no FILE given");
    // The first read takes standard input to its end, leaving nothing for a second "-".
    if (std::count(operands.begin(), operands.end(), StreamName) > 1)
        return UsageError(Context, InfoCommand, "- may be given only once");
    if (std::find(operands.begin(), operands.end(), StreamName) != operands.end() &&
        StandardInputIsTerminal())
        return UsageError(Context, InfoCommand,
                          "standard input is a terminal; redirect a PNG file to it");
    const bool json = HasOption(Context.Arguments, "--json");
    const bool named = operands.size() > 1;
    bool allShown = true;
    for (size_t i = 0; i < operands.size(); ++i) {
        // The empty line goes before each file but the first, and never into JSON, where a line is
        // an object.
        if (named && !json && i > 0)
            Context.Out << "\n";
        // ShowFile must stand left of the &&: the other way round, the first failure would keep
        // all later files from being shown. With the second of three files bad, the third is still
        // printed and the result is esFailed.
        allShown = ShowFile(Context, operands[i], json, named) && allShown;
    }
    return allShown ? esOk : esFailed;
}

} // namespace

// Defined outside the unnamed namespace and after RunInfo, which already names it when reporting
// usage errors.
const TCommand InfoCommand = {"info", "show the header and chunks of PNG files", InfoHelp,
                              InfoOptions, RunInfo};
