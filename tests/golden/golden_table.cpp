// Writes the table of outputs that golden_tests compares with anew: run it
// after a change that alters outputs on purpose, and commit the table. It
// prints every file whose strong or max output grew against the table as it
// was, with both sizes, so that a loss is seen before it is committed.
//
//   golden_table   (writes tests/golden/golden_outputs.txt)
#include "golden_outputs.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

namespace {

// The line that names a grown output, or nothing.
std::string Growth(const std::string& Key, const std::string& Before, const TGoldenRun& After) {
    const std::optional<size_t> before = RecordedSize(Before);
    if (!before || After.Size <= *before)
        return {};
    return Key + ": " + std::to_string(*before) + " -> " + std::to_string(After.Size) +
           " bytes (+" + std::to_string(After.Size - *before) + ")\n";
}

} // namespace

int main() {
    const TGoldenTable recorded = ReadGoldenTable(TINDREL_GOLDEN_TABLE);
    std::string table;
    std::string grown;
    for (const std::string& file : GoldenFiles())
        for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax}) {
            const std::string key = GoldenKey(file, effort);
            const TGoldenRun run = GoldenOutcome(file, effort);
            table += key + ' ' + run.Line + '\n';
            const auto before = recorded.find(key);
            if (effort != TEffort::efStandard && before != recorded.end())
                grown += Growth(key, before->second, run);
        }
    const std::string temporary = std::string(TINDREL_GOLDEN_TABLE) + ".new";
    std::ofstream(temporary) << table;
    if (std::rename(temporary.c_str(), TINDREL_GOLDEN_TABLE) != 0) {
        std::cerr << "cannot write " TINDREL_GOLDEN_TABLE "\n";
        return 1;
    }
    std::cout << (grown.empty() ? "No strong or max output grew.\n"
                                : "Strong or max outputs that grew:\n" + grown);
    return 0;
}
