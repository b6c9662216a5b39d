// Prints the table of outputs that golden_tests compares with: run it after a
// change that alters outputs on purpose, and commit its output as
// tests/golden/golden_outputs.txt.
#include "golden_outputs.h"

#include <iostream>

int main() {
    for (const std::string& file : GoldenFiles())
        for (TEffort effort : {TEffort::efStandard, TEffort::efStrong, TEffort::efMax})
            std::cout << GoldenKey(file, effort) << ' ' << GoldenOutcome(file, effort).Line << '\n';
    return 0;
}
