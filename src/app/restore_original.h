#pragma once

// Putting a picture's backup back under the picture's name.

#include <cstdint>
#include <string>

// The backup name is a regular file itself, not a link or a folder.
bool IsRegularBackup(const std::string& BackupName);

// Writes the backup's bytes and times over the file, with the same safe write
// a run uses, so that the name holds either the picture or the whole original
// whatever fails. The backup stays. Raises EFileError naming the file and the
// reason, also when the backup is not a regular file or changes while read.
// Returns the size restored.
int64_t RestoreBackup(const std::string& FileName, const std::string& BackupName);
