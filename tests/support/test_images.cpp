// Generated PNG files and scratch folders for the compression and tool tests.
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

// Fails the way a system call does, with -1 and the reason in errno. The signature has no room for
// the error, hence the global.
int FailFolderSync(int) {
    errno = gFolderSyncError;
    return -1;
}

} // namespace

// The error is shared: a second call also changes what the calls returned earlier fail with.
TFileSystemCalls FolderSyncFailingWith(int Error) {
    gFolderSyncError = Error;
    TFileSystemCalls calls = SystemFileCalls;
    calls.SyncFolder = FailFolderSync;
    return calls;
}

// Sample is called row by row, then by pixel and channel, an order that fixes the picture when it
// draws random numbers.
TBytes MakePng(uint32_t Width, uint32_t Height, uint8_t ColorType, int Level,
               const TSampleFunction& Sample) {
    const uint32_t channels = uint32_t(ChannelCount(ColorType));
    std::vector<uint16_t> samples;
    samples.reserve(size_t(Height) * Width * channels);
    for (uint32_t y = 0; y < Height; ++y)
        for (uint32_t x = 0; x < Width; ++x)
            for (uint32_t c = 0; c < channels; ++c)
                samples.push_back(Sample(x, y, c));
    return PngFile(IhdrData(Width, Height, 8, ColorType),
                   UnfilteredRows(Width, Height, 8, ColorType, samples), {}, Level);
}

uint8_t Ramp(uint32_t X, uint32_t Y, uint32_t C) {
    return uint8_t(X * 3 + Y * 5 + C * 40);
}

// Copies of the returned function share one generator, so a second picture from it continues the
// sequence. Call this again with the same seed to repeat a picture.
TSampleFunction NoisyRamp(uint32_t Seed) {
    auto random = std::make_shared<std::mt19937>(Seed);
    return [random](uint32_t X, uint32_t Y, uint32_t C) {
        return uint8_t(Ramp(X, Y, C) + ((*random)() & 15));
    };
}

TSampleFunction BinaryNoise(uint32_t Seed) {
    auto bits = std::make_shared<std::mt19937>(Seed);
    return [bits](uint32_t, uint32_t, uint32_t) { return uint8_t((*bits)() & 1); };
}

TScratchFolder::TScratchFolder() {
    // mkdtemp overwrites the six X in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "tindrel-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

// Takes the error code because a throw from a destructor would end the test binary.
TScratchFolder::~TScratchFolder() {
    std::error_code ignored;
    fs::remove_all(FPath, ignored);
}

std::vector<std::string> TScratchFolder::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(FPath))
        names.push_back(entry.path().lexically_relative(FPath).string());
    std::sort(names.begin(), names.end());
    return names;
}

// Looks at the link itself, so a dangling symbolic link counts as existing.
bool FileExists(const std::string& Path) {
    std::error_code ignored;
    return fs::exists(fs::symlink_status(Path, ignored));
}
