#pragma once

// Which backup name stands for a file: one that is free or already holds its picture.

#include "png_image.h"

#include <string>

// Whether Path names a regular file that is a PNG file showing Picture: the
// same size, the same alpha everywhere and the same colour wherever alpha is
// not 0, and the same frames. A second name of the file itself counts too.
// Anything that cannot be read as a PNG file does not.
bool HoldsPicture(const std::string& Path, const std::string& FileName, const TPngImage& Picture);

// The backup that stands for FileName, whose content shows Picture: the first
// of BackupFileName(FileName, 0), (FileName, 1) ... that is free or holds the
// same picture. A name that holds another picture is the backup of what the
// file held before it was changed, and stays as it is. Raises EFileError when
// a name cannot be looked up (too long) or every name up to MaxBackupNumber
// holds another picture.
std::string BackupFor(const std::string& FileName, const TPngImage& Picture);

constexpr unsigned MaxBackupNumber = 99;
