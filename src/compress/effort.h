#pragma once

// The efforts a file can be compressed with.

#include <optional>
#include <string_view>

// How hard the job works on a file. Standard is the nine-level run; strong
// adds lossless reductions and filter trials with a stronger deflate; max
// deflates the winner of strong with Zopfli as well.
enum class TEffort { efStandard, efStrong, efMax };

// "standard", "strong" or "max"; nothing for any other name.
std::optional<TEffort> ParseEffort(std::string_view Name);
const char* EffortName(TEffort Effort);
