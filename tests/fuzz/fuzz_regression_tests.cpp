// Every input the fuzzers ever found a fault with, run through the same
// checks by the ordinary test suite.
#include "fuzz_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<std::filesystem::path> Regressions(const char* kind) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(TINDREL_FUZZ_REGRESSIONS) / kind;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzRegressions, PngInputsRoundTrip) {
    for (const auto& path : Regressions("png")) {
        const auto bytes = ReadAll(path);
        EXPECT_EQ(CheckPngRoundTrip(bytes.data(), bytes.size()), "") << path;
    }
}

TEST(FuzzRegressions, LanguageFilesLoad) {
    for (const auto& path : Regressions("language")) {
        const auto bytes = ReadAll(path);
        EXPECT_EQ(CheckLanguageFile(bytes.data(), bytes.size()), "") << path;
    }
}

} // namespace
