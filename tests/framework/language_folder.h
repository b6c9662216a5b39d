#pragma once

// Fixture: a program folder of its own per test, and the language table freed
// before and after each test.

#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

class TLanguageFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        TovuLanguagesShutdown();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tovu-languages-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FFolder = pattern;
    }
    void TearDown() override {
        TovuLanguagesShutdown();
        std::filesystem::remove_all(FFolder);
    }
    // Writes Languages/Name in the program folder.
    std::filesystem::path WriteFile(const std::string& Name, std::string_view Bytes) {
        const std::filesystem::path fileName = FFolder / "Languages" / Name;
        std::filesystem::create_directories(fileName.parent_path());
        std::ofstream(fileName, std::ios::binary).write(Bytes.data(), std::ssize(Bytes));
        return fileName;
    }
    bool Load(uint32_t LocaleId, const std::string& Charset = "UTF-8") {
        return LoadLanguageFrom(FFolder, LocaleId, Charset);
    }

    std::filesystem::path FFolder;
};
