#pragma once

// The paths a run takes from a list file or standard input.

#include <string>
#include <vector>

// The paths a list file names, or standard input for "-": one a line, or each
// ended by a NUL when nulSeparated (as find -print0 writes them), so that a
// name may hold any other byte. Empty names are left out. Raises EFileError
// when the list cannot be read.
std::vector<std::string> ReadPathList(const std::string& ListFile, bool NulSeparated);
