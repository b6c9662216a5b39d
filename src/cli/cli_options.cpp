// Reading a subcommand's options, their values and its operands.
#include "cli_options.h"

#include <charconv>

std::optional<std::string> TArgumentReader::NextOption() {
    if (FIndex >= FArgs.size())
        return std::nullopt;
    const std::string& arg = FArgs[FIndex];
    if (arg == "--") {
        ++FIndex;
        return std::nullopt;
    }
    // A lone "-" and anything not starting with "-" is an operand.
    if (arg.size() < 2 || arg[0] != '-')
        return std::nullopt;
    ++FIndex;
    return arg;
}

std::optional<std::string> TArgumentReader::OptionValue() {
    if (FIndex >= FArgs.size())
        return std::nullopt;
    return FArgs[FIndex++];
}

std::vector<std::string> TArgumentReader::Operands() const {
    return {FArgs.begin() + static_cast<std::ptrdiff_t>(FIndex), FArgs.end()};
}

std::optional<int> ParseBoundedInteger(const std::string& Text, int Min, int Max) {
    int value = 0;
    const char* end = Text.data() + Text.size();
    const auto [stop, error] = std::from_chars(Text.data(), end, value);
    if (Text.empty() || Text[0] == '-' || Text[0] == '+' || error != std::errc() || stop != end ||
        value < Min || value > Max)
        return std::nullopt;
    return value;
}
