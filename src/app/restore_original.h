#pragma once

// Putting a picture's backup back under the picture's name, and what a row
// keeps to know which backup that is and whether the file changed since.

#include "compress_run.h"

#include <cstdint>
#include <string>

class QTreeWidgetItem;

// The backup name is a regular file itself, not a link or a folder.
bool IsRegularBackup(const std::string& BackupName);

// Writes the backup's bytes and times over the file, with the same safe write
// a run uses, so that the name holds either the picture or the whole original
// whatever fails. The backup stays. Raises EFileError naming the file and the
// reason, also when the backup is not a regular file or changes while read.
// Returns the size restored.
int64_t RestoreBackup(const std::string& FileName, const std::string& BackupName);

// Keeps in the row what the run wrote of a file it replaced: the backup of the
// old content, when one was kept, and the file's size and modification time.
void RememberReplacement(QTreeWidgetItem& Row, const TFileResult& Result);
// Keeps in the row the file's size and modification time as they are now,
// right after the window wrote it.
void RememberWritten(QTreeWidgetItem& Row, const std::string& FileName);
// The backup a restore of the row takes: the one a run of this window kept
// the file's original in, otherwise the file's usual backup name.
std::string RestoreSource(const QTreeWidgetItem& Row, const std::string& FileName);
// Whether the file's size or modification time is no longer what the window
// last wrote; false for a row whose file the window has not written.
bool ChangedSinceWritten(const QTreeWidgetItem& Row, const std::string& FileName);
