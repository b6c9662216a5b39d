// libFuzzer target: arbitrary bytes as a language file.
#include "fuzz_checks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string fault = CheckLanguageFile(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "language file fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
