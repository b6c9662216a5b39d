// Reading a subcommand's options, their values and its operands.
#include "cli_options.h"

#include <algorithm>
#include <charconv>

namespace {

// Walks the arguments one at a time; an option's value may take the next one.
class TArgumentParser {
public:
    TArgumentParser(const std::vector<std::string>& Args, std::span<const TKnownOption> Known,
                    TParsedArguments& Parsed)
        : FArgs(Args), FKnown(Known), FParsed(Parsed) {}

    std::string Parse();

private:
    std::string ParseLong(const std::string& Arg);
    std::string ParseShortGroup(const std::string& Arg);
    // The value that follows the option's text, or the next argument.
    std::string TakeNextValue(const TKnownOption& Option, const std::string& Given);

    // The arguments and the known options are only referred to, not copied, so both must outlive
    // the parser; ParseArguments uses it up within one expression.
    const std::vector<std::string>& FArgs;
    const std::span<const TKnownOption> FKnown;
    TParsedArguments& FParsed;
    // Shared by Parse and TakeNextValue: the latter moves it onto the value it takes, so the
    // loop's own increment then steps past that value.
    size_t FIndex = 0;
};

std::string TArgumentParser::Parse() {
    for (; FIndex < FArgs.size(); ++FIndex) {
        const std::string& arg = FArgs[FIndex];
        if (arg == "--") {
            // The + 1 leaves out the "--" itself; when it is the last argument, the range is empty
            // and nothing is added.
            FParsed.Operands.insert(FParsed.Operands.end(),
                                    FArgs.begin() + std::ptrdiff_t(FIndex) + 1, FArgs.end());
            return "";
        }
        std::string problem;
        if (arg.starts_with("--"))
            problem = ParseLong(arg);
        else if (arg.size() > 1 && arg[0] == '-')
            problem = ParseShortGroup(arg);
        else
            FParsed.Operands.push_back(arg);
        // Reading ends at the first problem, but the options and operands read before it stay in
        // FParsed.
        if (!problem.empty())
            return problem;
    }
    return "";
}

std::string TArgumentParser::ParseLong(const std::string& Arg) {
    // Only the first "=" splits, so "--name=a=b" has the value "a=b"; without one, substr takes
    // the whole argument as the name.
    const size_t equals = Arg.find('=');
    const std::string name = Arg.substr(0, equals);
    const auto known = std::find_if(FKnown.begin(), FKnown.end(), [&](const TKnownOption& Option) {
        return name == Option.Long;
    });
    if (known == FKnown.end())
        return "unknown option '" + name + "'";
    if (equals == std::string::npos) {
        if (!known->TakesValue) {
            FParsed.Options.push_back({name, ""});
            return "";
        }
        return TakeNextValue(*known, name);
    }
    if (!known->TakesValue)
        return "option '" + name + "' takes no value";
    // "--name=" is accepted here with an empty value.
    FParsed.Options.push_back({name, Arg.substr(equals + 1)});
    return "";
}

std::string TArgumentParser::ParseShortGroup(const std::string& Arg) {
    for (size_t at = 1; at < Arg.size(); ++at) {
        const auto known =
            std::find_if(FKnown.begin(), FKnown.end(), [&](const TKnownOption& Option) {
                // Without the test for 0, a null character in the argument would match an option
                // that has no short letter.
                return Option.Short != 0 && Option.Short == Arg[at];
            });
        if (known == FKnown.end())
            return "unknown option '-" + std::string(1, Arg[at]) + "'";
        if (!known->TakesValue) {
            // Stored under the long name, so that HasOption finds it whichever form was typed.
            FParsed.Options.push_back({known->Long, ""});
            continue;
        }
        // The rest of the group is the value: "-j4".
        if (at + 1 < Arg.size()) {
            FParsed.Options.push_back({known->Long, Arg.substr(at + 1)});
            return "";
        }
        return TakeNextValue(*known, "-" + std::string(1, Arg[at]));
    }
    return "";
}

std::string TArgumentParser::TakeNextValue(const TKnownOption& Option, const std::string& Given) {
    if (FIndex + 1 >= FArgs.size())
        return "option '" + Given + "' needs a value";
    // The next argument is taken whatever it looks like, even "--" or one that starts with "-".
    FParsed.Options.push_back({Option.Long, FArgs[++FIndex]});
    return "";
}

} // namespace

std::string ParseArguments(const std::vector<std::string>& Args,
                           std::span<const TKnownOption> Known, TParsedArguments& Parsed) {
    return TArgumentParser(Args, Known, Parsed).Parse();
}

bool HasOption(const TParsedArguments& Parsed, const std::string& Name) {
    return std::any_of(Parsed.Options.begin(), Parsed.Options.end(),
                       [&](const TGivenOption& Option) { return Option.Name == Name; });
}

std::optional<int> ParseBoundedInteger(const std::string& Text, int Min, int Max) {
    int value = 0;
    const char* end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data(), end, value);
    // from_chars reads a minus sign itself, so "-0" would pass with a Min of 0 but for the sign
    // test. Comparing stop with end refuses "12x", where reading stops at the "x"; a number too
    // large for int comes back as an error.
    if (Text.empty() || Text[0] == '-' || Text[0] == '+' || error != std::errc() || stop != end ||
        value < Min || value > Max)
        return std::nullopt;
    return value;
}
