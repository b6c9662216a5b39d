// libFuzzer target: arbitrary bytes through the PNG load, save and reload, and
// through the strong effort.
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = CheckPngRoundTrip(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "round trip fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
