#pragma once

// Parameters of test suites that run once per file of a folder.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// The one parameter that stands for the files of a missing folder.
inline constexpr const char* MissingFolderParam = "MissingFolder";

// The file names list gives, for INSTANTIATE_TEST_SUITE_P. gtest asks for them
// while it registers tests, before any test runs, where an exception would end
// the binary without a test to report it. When list throws std::runtime_error
// (its folder is missing), the suite gets MissingFolderParam alone instead:
// its test fails with that error as soon as it asks for the folder.
std::vector<std::string> FileParams(const std::function<std::vector<std::string>()>& List);

// A test name for a file: its name without the extension, every character
// other than a letter or a digit as '_'.
std::string FileParamName(const testing::TestParamInfo<std::string>& Info);
