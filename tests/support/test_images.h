#pragma once

// Generated PNG files and scratch folders for the compression and tool tests.

#include "file_ops.h"
#include "test_support.h"

#include <cstdint>
#include <functional>
#include <string>

// A sample of an 8-bit image at column x, row y and channel c.
using TSampleFunction = std::function<uint8_t(uint32_t X, uint32_t Y, uint32_t C)>;

// An 8-bit grey (colour type 0) or RGB (2) image, rows unfiltered, deflated at
// the level (0 stores the data, making the file larger than any real encoding).
TBytes MakePng(uint32_t Width, uint32_t Height, uint8_t ColorType, int Level,
               const TSampleFunction& Sample);

// Smooth ramps: every level encodes them much smaller than a stored file.
uint8_t Ramp(uint32_t X, uint32_t Y, uint32_t C);
// Smooth ramps with noise fixed by the seed: their encodings take long
// enough to stop a run while it works.
TSampleFunction NoisyRamp(uint32_t Seed);
// Samples 0 and 1 at random, fixed by the seed: stored unfiltered and deflated
// at level 9 they beat the Sub-filtered encodings.
TSampleFunction BinaryNoise(uint32_t Seed);

// A fresh folder removed with everything in it when the object goes.
class TScratchFolder {
public:
    TScratchFolder();
    ~TScratchFolder();
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }
    // Names of the entries below the folder, recursively, sorted.
    std::vector<std::string> Entries() const;

private:
    std::string FPath;
};

bool FileExists(const std::string& Path);

// The system's file calls, except that syncing a folder fails with the error.
TFileSystemCalls FolderSyncFailingWith(int Error);
