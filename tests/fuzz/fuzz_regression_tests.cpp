// Every input the fuzzers found a fault with, and the seeds worth keeping, run
// through the same checks by the ordinary test suite.
#include "fuzz_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& Path) {
    std::ifstream in(Path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + Path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the check on every file of the kind's folder, which must hold some: a
// missing or empty folder fails rather than passing over nothing.
void ExpectEveryInputPasses(const char* Kind, std::string (*Check)(const uint8_t*, size_t)) {
    const std::filesystem::path dir = std::filesystem::path(TINDREL_FUZZ_REGRESSIONS) / Kind;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    ASSERT_FALSE(files.empty()) << "no inputs in " << dir;
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        const std::vector<uint8_t> bytes = ReadAll(path);
        EXPECT_EQ(Check(bytes.data(), bytes.size()), "") << path;
    }
}

TEST(FuzzRegressions, PngInputsRoundTrip) {
    ExpectEveryInputPasses("png", CheckPngRoundTrip);
}

TEST(FuzzRegressions, LanguageFilesLoad) {
    ExpectEveryInputPasses("language", CheckLanguageFile);
}

} // namespace
