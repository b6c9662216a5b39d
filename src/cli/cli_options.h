#pragma once

// Option parsing shared by the subcommands.

#include <optional>
#include <span>
#include <string>
#include <vector>

// An option a command knows: its long name with "--", its short letter (0
// for none) and whether it takes a value.
struct TKnownOption {
    const char* Long;
    char Short;
    bool TakesValue;
};

// An option as given, under its long name, with its value when it takes one.
struct TGivenOption {
    std::string Name;
    std::string Value;
};

struct TParsedArguments {
    std::vector<TGivenOption> Options;
    std::vector<std::string> Operands;
};

// Reads the arguments as the GNU tools do: options may stand before, between
// and after the operands; "--opt value" and "--opt=value"; "-j N" and "-jN";
// short options without values may share one "-" ("-q0"); "--" ends the
// options, and a lone "-" is an operand. Returns the problem with the first
// argument that cannot be read, empty when there is none.
std::string ParseArguments(const std::vector<std::string>& Args,
                           std::span<const TKnownOption> Known, TParsedArguments& Parsed);

// Whether the option was given.
bool HasOption(const TParsedArguments& Parsed, const std::string& Name);

// A decimal integer from min to max, written with digits only.
std::optional<int> ParseBoundedInteger(const std::string& Text, int Min, int Max);
