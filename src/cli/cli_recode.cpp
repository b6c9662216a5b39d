// tindrel-cli recode: one file encoded again with the settings given.
#include "cli_command.h"
#include "cli_options.h"
#include "file_ops.h"
#include "png_image.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <vector>

namespace {

const char* const RecodeHelp =
    "Usage: tindrel-cli recode [--level N] [--interlace none|adam7] [--filters LIST] IN OUT\n"
    "\n"
    "Loads the PNG file IN, encodes it again with the settings given and writes\n"
    "the result to OUT (which may be IN). The picture stays the same.\n"
    "\n"
    "Options:\n"
    "  --level N        deflate level, 0 to 9 (default 7)\n"
    "  --interlace M    none or adam7 (default: as IN is)\n"
    "  --filters LIST   row filters to choose from, comma-separated from none,\n"
    "                   sub, up, average, paeth (default sub)\n";

constexpr int MaxLevel = 9;

struct TRecodeOptions {
    std::optional<TCompressionLevel> Level;
    std::optional<TInterlaceMethod> Interlace;
    std::optional<TFilters> Filters;
    std::string In;
    std::string Out;
};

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
    TFilters filters;
    size_t start = 0;
    for (;;) {
        const size_t comma = List.find(',', start);
        const std::optional<TFilter> filter = ParseFilter(List.substr(start, comma - start));
        if (!filter)
            return std::nullopt;
        filters.Include(*filter);
        if (comma == std::string::npos)
            return filters;
        start = comma + 1;
    }
}

// Parses the arguments; returns the problem, empty when there is none.
std::string ParseRecodeOptions(const std::vector<std::string>& Args, TRecodeOptions& Options) {
    TArgumentReader reader(Args);
    while (const std::optional<std::string> option = reader.NextOption()) {
        const std::optional<std::string> value = reader.OptionValue();
        if (*option == "--level") {
            const std::optional<int> level =
                value ? ParseBoundedInteger(*value, 0, MaxLevel) : std::nullopt;
            if (!level)
                return "--level takes a number from 0 to " + std::to_string(MaxLevel);
            Options.Level = static_cast<TCompressionLevel>(*level);
        } else if (*option == "--interlace") {
            Options.Interlace = value ? ParseInterlace(*value) : std::nullopt;
            if (!Options.Interlace)
                return "--interlace takes none or adam7";
        } else if (*option == "--filters") {
            Options.Filters = value ? ParseFilters(*value) : std::nullopt;
            if (!Options.Filters)
                return "--filters takes a comma-separated list of none, sub, up, average, paeth";
        } else {
            return "unknown option '" + *option + "'";
        }
    }
    const std::vector<std::string> operands = reader.Operands();
    if (operands.size() != 2)
        return "recode takes exactly IN and OUT";
    Options.In = operands[0];
    Options.Out = operands[1];
    return "";
}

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
    try {
        Step();
        return true;
    } catch (const std::exception& e) {
        Context.Err << "tindrel-cli recode: " << File << ": " << e.what() << "\n";
        return false;
    }
}

int RunRecode(TCommandContext& Context) {
    TRecodeOptions options;
    const std::string problem = ParseRecodeOptions(Context.Args, options);
    if (!problem.empty())
        return UsageError(Context, RecodeCommand, problem);
    TPngImage image;
    if (!RunStep(Context, options.In, [&] { image.LoadFromFile(options.In); }))
        return esFailed;
    ApplySettings(image, options);
    TMemoryStream encoding;
    const bool saved = RunStep(Context, options.Out, [&] {
        image.SaveToStream(encoding);
        SafeWriteFile(options.Out, encoding.Memory(), encoding.Bytes().size());
    });
    return saved ? esOk : esFailed;
}

} // namespace

const TCommand RecodeCommand = {"recode", "encode a PNG file again with chosen settings",
                                RecodeHelp, RunRecode};
