#pragma once

// Option parsing shared by the subcommands.

#include <optional>
#include <string>
#include <vector>

// Walks the arguments of a subcommand: options with their values, then the
// operands. "--" ends the options.
class TArgumentReader {
public:
    explicit TArgumentReader(const std::vector<std::string>& Args) : FArgs(Args) {}

    // The next option, or nothing once the operands begin.
    std::optional<std::string> NextOption();
    // The value that follows the option just read; nothing when it is missing.
    std::optional<std::string> OptionValue();
    // Every argument after the options.
    std::vector<std::string> Operands() const;

private:
    const std::vector<std::string>& FArgs;
    size_t FIndex = 0;
};

// A decimal integer from min to max, written with digits only.
std::optional<int> ParseBoundedInteger(const std::string& Text, int Min, int Max);
