#pragma once

// Finding the PNG files below a folder, for both front ends.

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// The extension (from the last "." of the file name) is ".png" in any ASCII letter case.
bool HasPngExtension(const std::filesystem::path& path);

// The path names a folder, or a link to one.
bool IsFolder(const std::string& path);

// The regular .png files below the folder and its sub-folders, sorted by path.
// A walk that fails part-way keeps what it found and reports the reason in error.
std::vector<std::string> PngFilesBelow(const std::string& folder, std::error_code& error);
