// tindrel-cli recode: one file encoded again with the settings given.
#include "cli_command.h"
#include "cli_options.h"
#include "cli_streams.h"
#include "exception.h"
#include "file_ops.h"
#include "png_image.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

namespace {

// Loads one PNG, applies the settings that were given and writes the new encoding to a file, a
// stream or standard output. RunRecode leads the way: ReadRecodeOptions turns the parsed arguments
// into TRecodeOptions or a problem text, LoadImage fills the image, ApplySettings changes it, and
// WriteEncoding delivers the finished bytes. Usage problems end the run before IN is read. Loading
// and writing each go through RunStep, which turns an exception into a message and a failed
// status.
const char* const RecodeHelp =
    "Usage: tindrel-cli recode [OPTIONS] IN OUT\n"
    "\n"
    "Loads the PNG file IN, encodes it again with the settings given and writes\n"
    "the result to OUT (which may be IN). The picture stays the same. IN - reads\n"
    "standard input, OUT - writes standard output (never a terminal). An OUT\n"
    "that is a pipe, character device or socket is written into; a symbolic\n"
    "link is followed and its target replaced; a folder or block device is\n"
    "refused.\n"
    "\n"
    "Options:\n"
    "  --level N        deflate level, 0 to 9 (default 7)\n"
    "  --interlace M    none or adam7 (default: as IN is)\n"
    "  --filters LIST   row filters to choose from, comma-separated from none,\n"
    "                   sub, up, average, paeth (default sub)\n"
    "  -h, --help       show this help and end\n"
    "  -V, --version    show the version number and end\n"
    "Options may stand before or after IN and OUT; a value follows its\n"
    "option or an = after it (--level 9, --level=9); -- ends the options.\n"
    "\n"
    "Exit status: 0 written, 1 IN cannot be read or OUT written (nothing is\n"
    "written then), 2 usage error.\n";

// The names must match the branches in ReadRecodeOptions, which passes over a name it does not
// compare. The 0 stands where other options have their short letter, and true marks an option that
// takes a value.
const TKnownOption RecodeOptions[] = {
    {"--level", 0, true}, {"--interlace", 0, true}, {"--filters", 0, true}};

// Bounds the parsed level and appears in the error message; the help text spells out its own 9 and
// has to be changed along with it.
constexpr int MaxLevel = 9;

// An empty optional means the option was not given, so ApplySettings leaves that setting of the
// loaded image alone.
struct TRecodeOptions {
    std::optional<TCompressionLevel> Level;
    std::optional<TInterlaceMethod> Interlace;
    std::optional<TFilters> Filters;
    std::string In;
    std::string Out;
};

// The match is exact, case included; nullopt means an unknown name, which the caller reports.
std::optional<TInterlaceMethod> ParseInterlace(const std::string& Text) {
    if (Text == "none")
        return imNone;
    if (Text == "adam7")
        return imAdam7;
    return std::nullopt;
}

std::optional<TFilter> ParseFilter(const std::string& Name) {
    static const std::pair<const char*, TFilter> names[] = {
        {"none", pfNone}, {"sub", pfSub}, {"up", pfUp}, {"average", pfAverage}, {"paeth", pfPaeth}};
    for (const auto& [text, filter] : names)
        if (Name == text)
            return filter;
    return std::nullopt;
}

// Comma-separated filter names, each known, none empty, repeats allowed.
std::optional<TFilters> ParseFilters(const std::string& List) {
    // For "sub,up" the first comma is at 3, giving "sub"; start becomes 4, no further comma is
    // found, and the rest, "up", ends the list.
    TFilters filters;
    size_t start = 0;
    for (;;) {
        const size_t comma = List.find(',', start);
        // Without a further comma the count is far larger than the text left, and substr cuts it
        // at the end. An empty list or a trailing comma yields an empty name, which ParseFilter
        // rejects.
        const std::optional<TFilter> filter = ParseFilter(List.substr(start, comma - start));
        if (!filter)
            return std::nullopt;
        filters.Include(*filter);
        if (comma == std::string::npos)
            return filters;
        start = comma + 1;
    }
}

// Takes the options' values and the operands; returns the problem, empty
// when there is none.
std::string ReadRecodeOptions(const TParsedArguments& Arguments, TRecodeOptions& Options) {
    // Values are taken in list order, so a later entry of the same option replaces the earlier
    // one.
    for (const auto& [name, value] : Arguments.Options) {
        if (name == "--level") {
            const std::optional<int> level = ParseBoundedInteger(value, 0, MaxLevel);
            if (!level)
                return "--level takes a number from 0 to " + std::to_string(MaxLevel);
            Options.Level = static_cast<TCompressionLevel>(*level);
        } else if (name == "--interlace") {
            Options.Interlace = ParseInterlace(value);
            if (!Options.Interlace)
                return "--interlace takes none or adam7";
        } else if (name == "--filters") {
            Options.Filters = ParseFilters(value);
            if (!Options.Filters)
                return "--filters takes a comma-separated list of none, sub, up, average, paeth";
        }
    }
    // Checked before the operands are indexed below.
    if (Arguments.Operands.size() != 2)
        return "recode takes exactly IN and OUT";
    Options.In = Arguments.Operands[0];
    Options.Out = Arguments.Operands[1];
    // Refused here, before IN is loaded, so no encoding is spent on an output that cannot be used.
    if (Options.Out == StreamName && StandardOutputIsTerminal())
        return "standard output is a terminal; redirect it to a file or a pipe";
    if (const std::string refusal = OutputRefusal(Options.Out); !refusal.empty())
        return "OUT " + Options.Out + " is " + refusal + "; name the output file";
    return "";
}

// Must run after the load and before SaveToStream, which encodes with the settings made here.
void ApplySettings(TPngImage& Image, const TRecodeOptions& Options) {
    if (Options.Level)
        Image.SetCompressionLevel(*Options.Level);
    if (Options.Interlace)
        Image.SetInterlaceMethod(*Options.Interlace);
    if (Options.Filters)
        Image.SetFilters(*Options.Filters);
}

// Runs one step; an error is reported with the file it concerns.
template <class TStep> bool RunStep(TCommandContext& Context, const std::string& File, TStep Step) {
    // Only exceptions derived from std::exception are caught; others pass through to the caller.
    try {
        Step();
        return true;
    } catch (const std::exception& e) {
        Context.Err << "tindrel-cli recode: " << File << ": " << e.what() << "\n";
        return false;
    }
}

void LoadImage(TPngImage& Image, const std::string& In) {
    if (In != StreamName) {
        Image.LoadFromFile(In);
        return;
    }
    // Standard input is read to its end first, and the image is then loaded from memory.
    TMemoryStream input;
    const std::vector<uint8_t> bytes = ReadStandardInput();
    input.LoadFromBytes(bytes.data(), bytes.size());
    Image.LoadFromStream(input);
}

// The whole encoding is made before anything is written, so that a failure
// writes nothing. A pipe or device named as OUT is written into, a file
// (or the target of a link) replaced safely.
void WriteEncoding(const TMemoryStream& Encoding, const std::string& Out) {
    const size_t size = Encoding.Bytes().size();
    // Tested first, so that "-" is taken as standard output and not as a path.
    if (Out == StreamName)
        WriteStandardOutput(Encoding.Bytes());
    else if (IsStreamOutput(Out))
        WriteIntoStream(Out, Encoding.Memory(), size);
    else
        SafeWriteFile(Out, Encoding.Memory(), size);
}

int RunRecode(TCommandContext& Context) {
    TRecodeOptions options;
    const std::string problem = ReadRecodeOptions(Context.Arguments, options);
    if (!problem.empty())
        return UsageError(Context, RecodeCommand, problem);
    // The image is loaded in full before OUT is touched, which is what lets IN and OUT be the same
    // file.
    TPngImage image;
    if (!RunStep(Context, options.In, [&] { LoadImage(image, options.In); }))
        return esFailed;
    ApplySettings(image, options);
    TMemoryStream encoding;
    // Encoding and writing share one step, so a failure to encode is also reported under OUT's
    // name.
    const bool saved = RunStep(Context, options.Out, [&] {
        image.SaveToStream(encoding);
        WriteEncoding(encoding, options.Out);
    });
    return saved ? esOk : esFailed;
}

} // namespace

// RunCommand adds the common options to RecodeOptions and answers --help and --version itself, so
// RunRecode does not handle them.
const TCommand RecodeCommand = {"recode", "encode a PNG file again with chosen settings",
                                RecodeHelp, RecodeOptions, RunRecode};
