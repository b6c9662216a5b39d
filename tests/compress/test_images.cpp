/*
 * Builds the material the tests work on: small PNG files made in memory, throwaway folders, and a
 * table of file system calls whose folder sync fails. MakePng asks a sample function for the value
 * of each channel of each pixel, and Ramp, NoisyRamp and BinaryNoise supply such values; a fixed
 * seed makes the noise repeatable. A TScratchFolder owns its folder on disk from construction to
 * destruction.
 */
#include "test_images.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The error of the failing folder sync; one at a time serves every test.
int gFolderSyncError = 0;

int FailFolderSync(int) {
    errno = gFolderSyncError;
    return -1;
}

} // namespace

// All returned tables share the one stored error, so a second call also changes what earlier
// tables report.
TFileSystemCalls FolderSyncFailingWith(int error) {
    gFolderSyncError = error;
    TFileSystemCalls calls = SystemFileCalls;
    calls.SyncFolder = FailFolderSync;
    return calls;
}

Bytes MakePng(uint32_t width, uint32_t height, uint8_t colorType, int level,
              const SampleFunction& sample) {
    // Colour type 2 is RGB; anything else is written as one 8-bit sample per pixel.
    const uint32_t channels = colorType == 2 ? 3 : 1;
    Bytes raw;
    raw.reserve(size_t(height) * (1 + size_t(width) * channels));
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0); // filter type None
        for (uint32_t x = 0; x < width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                raw.push_back(sample(x, y, c));
    }
    return Concat({Signature(), Chunk("IHDR", IhdrData(width, height, 8, colorType)),
                   Chunk("IDAT", ZlibCompress(raw, level)), Chunk("IEND", {})});
}

uint8_t Ramp(uint32_t x, uint32_t y, uint32_t c) {
    return uint8_t(x * 3 + y * 5 + c * 40);
}

SampleFunction NoisyRamp(uint32_t seed) {
    auto random = std::make_shared<std::mt19937>(seed);
    // The generator advances with each call, so the values depend on the order of calls, and
    // copies of the function continue one sequence.
    return [random](uint32_t x, uint32_t y, uint32_t c) {
        return uint8_t(Ramp(x, y, c) + ((*random)() & 15));
    };
}

SampleFunction BinaryNoise(uint32_t seed) {
    auto bits = std::make_shared<std::mt19937>(seed);
    return [bits](uint32_t, uint32_t, uint32_t) { return uint8_t((*bits)() & 1); };
}

TScratchFolder::TScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "tindrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    fPath = pattern;
}

TScratchFolder::~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
}

std::vector<std::string> TScratchFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(fPath))
        names.push_back(entry.path().lexically_relative(fPath).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // The link itself is examined, so a dangling one counts as existing.
    return fs::exists(fs::symlink_status(path, ignored));
}
