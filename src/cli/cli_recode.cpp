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

std::optional<TInterlaceMethod> ParseInterlace(const std::string& text) {
    if (text == "none")
        return imNone;
    if (text == "adam7")
        return imAdam7;
    return std::nullopt;
}

std::optional<TFilter> ParseFilter(const std::string& name) {
    static const std::pair<const char*, TFilter> Names[] = {
        {"none", pfNone}, {"sub", pfSub}, {"up", pfUp}, {"average", pfAverage}, {"paeth", pfPaeth}};
    for (const auto& [text, filter] : Names)
        if (name == text)
            return filter;
    return std::nullopt;
}

// Comma-separated filter names, each known, none empty, repeats allowed.
std::optional<TFilters> ParseFilters(const std::string& list) {
    TFilters filters;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        const std::optional<TFilter> filter = ParseFilter(list.substr(start, comma - start));
        if (!filter)
            return std::nullopt;
        filters.Include(*filter);
        if (comma == std::string::npos)
            return filters;
        start = comma + 1;
    }
}

// Parses the arguments; returns the problem, empty when there is none.
std::string ParseRecodeOptions(const std::vector<std::string>& args, TRecodeOptions& options) {
    TArgumentReader reader(args);
    while (const std::optional<std::string> option = reader.NextOption()) {
        const std::optional<std::string> value = reader.OptionValue();
        if (*option == "--level") {
            const std::optional<int> level =
                value ? ParseBoundedInteger(*value, 0, MaxLevel) : std::nullopt;
            if (!level)
                return "--level takes a number from 0 to " + std::to_string(MaxLevel);
            options.Level = static_cast<TCompressionLevel>(*level);
        } else if (*option == "--interlace") {
            options.Interlace = value ? ParseInterlace(*value) : std::nullopt;
            if (!options.Interlace)
                return "--interlace takes none or adam7";
        } else if (*option == "--filters") {
            options.Filters = value ? ParseFilters(*value) : std::nullopt;
            if (!options.Filters)
                return "--filters takes a comma-separated list of none, sub, up, average, paeth";
        } else {
            return "unknown option '" + *option + "'";
        }
    }
    const std::vector<std::string> operands = reader.Operands();
    if (operands.size() != 2)
        return "recode takes exactly IN and OUT";
    options.In = operands[0];
    options.Out = operands[1];
    return "";
}

void ApplySettings(TPngImage& image, const TRecodeOptions& options) {
    if (options.Level)
        image.SetCompressionLevel(*options.Level);
    if (options.Interlace)
        image.SetInterlaceMethod(*options.Interlace);
    if (options.Filters)
        image.SetFilters(*options.Filters);
}

// Runs one step; an error is reported with the file it concerns.
template <class Step> bool RunStep(TCommandContext& context, const std::string& file, Step step) {
    try {
        step();
        return true;
    } catch (const std::exception& e) {
        context.Err << "tindrel-cli recode: " << file << ": " << e.what() << "\n";
        return false;
    }
}

int RunRecode(TCommandContext& context) {
    TRecodeOptions options;
    const std::string problem = ParseRecodeOptions(context.Args, options);
    if (!problem.empty())
        return UsageError(context, RecodeCommand, problem);
    TPngImage image;
    if (!RunStep(context, options.In, [&] { image.LoadFromFile(options.In); }))
        return esFailed;
    ApplySettings(image, options);
    TMemoryStream encoding;
    const bool saved = RunStep(context, options.Out, [&] {
        image.SaveToStream(encoding);
        SafeWriteFile(options.Out, encoding.Memory(), encoding.Bytes().size());
    });
    return saved ? esOk : esFailed;
}

} // namespace

const TCommand RecodeCommand = {"recode", "encode a PNG file again with chosen settings",
                                RecodeHelp, RunRecode};
