// The names of the efforts as the command line and the settings spell them.
#include "effort.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TEffort, const char*>, 3> EffortNames = {
    {{TEffort::efStandard, "standard"}, {TEffort::efStrong, "strong"}, {TEffort::efMax, "max"}}};

} // namespace

std::optional<TEffort> ParseEffort(std::string_view Name) {
    for (const auto& [effort, name] : EffortNames)
        if (Name == name)
            return effort;
    return std::nullopt;
}

const char* EffortName(TEffort Effort) {
    for (const auto& [effort, name] : EffortNames)
        if (Effort == effort)
            return name;
    return EffortNames[0].second;
}
