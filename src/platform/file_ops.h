#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Renames a file within the file system without ever replacing an existing
// target. Returns false, having changed nothing, when the rename fails (the
// target exists, the source is missing, no permission).
bool RenameNoReplace(const std::string& from, const std::string& to);

// Writes the bytes as the whole new content of the file, so that the name
// holds either the old content or the complete new one, whatever fails:
// the bytes go to a temporary file beside it, which is synced, given the
// original's permission bits and renamed over the name. A symbolic link keeps
// pointing at its target, which is replaced. Raises EFileError naming the
// file and the system's reason; no temporary file is left behind.
// attributesOf names the file whose permission bits and owner the new
// content takes when it is not the file itself (a file just moved aside).
void SafeWriteFile(const std::string& fileName, const void* data, size_t size,
                   const std::string& attributesOf = {});

// Number of processors the system reports, at least 1.
uint32_t ProcessorCount();
