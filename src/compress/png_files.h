#pragma once

// Finding the PNG files below a folder, for both front ends.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The text from the last "." after the last "/" is ".png" in any ASCII letter
// case. Both front ends take a path as a PNG file by this rule alone.
bool HasPngExtension(std::string_view path);

// The path names a folder, or a link to one.
bool IsFolder(const std::string& path);

// The regular .png files below the folder and its sub-folders, sorted by path.
// A walk that fails part-way keeps what it found and reports the reason in error.
std::vector<std::string> PngFilesBelow(const std::string& folder, std::error_code& error);
