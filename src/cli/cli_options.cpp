// Reading a subcommand's options, their values and its operands.
#include "cli_options.h"

#include <charconv>

std::optional<std::string> TArgumentReader::NextOption() {
    if (fIndex >= fArgs.size())
        return std::nullopt;
    const std::string& arg = fArgs[fIndex];
    if (arg == "--") {
        ++fIndex;
        return std::nullopt;
    }
    // A lone "-" and anything not starting with "-" is an operand.
    if (arg.size() < 2 || arg[0] != '-')
        return std::nullopt;
    ++fIndex;
    return arg;
}

std::optional<std::string> TArgumentReader::OptionValue() {
    if (fIndex >= fArgs.size())
        return std::nullopt;
    return fArgs[fIndex++];
}

std::vector<std::string> TArgumentReader::Operands() const {
    return {fArgs.begin() + static_cast<std::ptrdiff_t>(fIndex), fArgs.end()};
}

std::optional<int> ParseBoundedInteger(const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text[0] == '-' || text[0] == '+' || error != std::errc() || stop != end ||
        value < min || value > max)
        return std::nullopt;
    return value;
}
