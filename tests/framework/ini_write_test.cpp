// INI files: integers read in range only, and one key written with every
// other line kept, the file replaced whole.
#include "tovu_ini.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A temporary folder of its own per test.
class TIniWriteTest : public ::testing::Test {
protected:
    // mkdtemp writes the real folder name over the six X characters, so the pattern must be a
    // writable string, and FFolder takes it only afterwards. When the ASSERT fails, GoogleTest
    // skips the test body.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tovu-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        FFolder = pattern;
    }
    void TearDown() override { fs::remove_all(FFolder); }

    fs::path WriteBytes(const std::string& Name, std::string_view Bytes) const {
        const fs::path fileName = FFolder / Name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before its path is returned. Binary mode and the explicit size keep line ends
        // and NULs as given.
        std::ofstream(fileName, std::ios::binary).write(Bytes.data(), std::ssize(Bytes));
        return fileName;
    }
    static std::string ReadBytes(const fs::path& FileName) {
        std::ifstream file(FileName, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The message of the EIniFileError the write raises, or a note that it raised none.
    static std::string WriteError(const fs::path& FileName) {
        // Only EIniFileError is caught: another exception type fails the test, and a write that
        // succeeds gives a note that equals no expected message.
        try {
            tovu::WriteIniString(FileName, u"Tindrel", u"Left", u"1");
        } catch (const tovu::EIniFileError& error) {
            return error.what();
        }
        return "no error";
    }

    fs::path FFolder;
};

// A file rewritten in place keeps its inode number, while a new file moved to the same name brings
// its own, so the number tells the two apart.
ino_t InodeOf(const fs::path& FileName) {
    struct stat status {};
    EXPECT_EQ(stat(FileName.c_str(), &status), 0);
    return status.st_ino;
}

} // namespace

TEST(IniReadInteger, AcceptsOnlyDecimalIntegersInRange) {
    const struct {
        std::optional<std::u16string> Value; // nullopt: no such key
        int Expected;
    } cases[] = {{std::nullopt, 99},
                 {u"2", 2},
                 {u"-50", -50},
                 {u"+7", 7},
                 {u" 12 ", 12},
                 {u"\t0\t", 0},
                 {u"abc", 99},
                 {u"12abc", 99},
                 {u"1 2", 99},
                 {u"", 99},
                 {u"-", 99},
                 {u"+-5", 99},
                 {u"0x10", 99},
                 {u"2147483647", 2147483647},
                 {u"-2147483648", -2147483647 - 1},
                 {u"2147483648", 99},
                 {u"-2147483649", 99},
                 {u"99999999999999999999", 99}};
    for (const auto& testCase : cases) {
        // Without a value the K line is left out, whereas an empty value gives "K=". Other=5 keeps
        // the section present in both cases, so it is the key that is missing or empty.
        const std::u16string text =
            u"[S]\nOther=5\n" + (testCase.Value ? u"K=" + *testCase.Value : u"");
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        // The lower-case names check that section and key are matched without regard to case. No
        // accepted value is 99, so 99 means the default was taken.
        EXPECT_EQ(tovu::TTovuIniFile(text).ReadInteger(u"s", u"k", 99), testCase.Expected);
    }
}

TEST_F(TIniWriteTest, FromFileOrEmptyReadsWhatCannotBeReadAsEmpty) {
    const fs::path readable = WriteBytes("Readable.ini", "[S]\nK=1\n");
    // The start is a valid file; the semicolons alone take it 8 bytes over the limit, so an empty
    // result can only come from its size.
    const fs::path tooLarge =
        WriteBytes("Large.ini", "[S]\nK=1\n" + std::string(tovu::MaxIniFileSize, ';'));
    EXPECT_EQ(tovu::TTovuIniFile::FromFileOrEmpty(readable, "UTF-8").ReadInteger(u"S", u"K", 0), 1);
    // A missing file, a folder and a file over the limit must all give an empty result and no
    // exception.
    for (const fs::path& fileName : {FFolder / "Missing.ini", FFolder, tooLarge}) {
        SCOPED_TRACE(fileName);
        EXPECT_TRUE(tovu::TTovuIniFile::FromFileOrEmpty(fileName, "UTF-8").ReadSections().empty());
    }
}

TEST_F(TIniWriteTest, SetsOneKeyAndKeepsEveryOtherLine) {
    // Each case writes the value -50 and compares the whole file. A new key goes behind the
    // section's last key, or behind its header when it has none. A replaced line is built anew as
    // Key=Value in the caller's spelling, so "left=1" becomes "Left=-50" and "Left = 3" loses its
    // spaces. A new section follows a blank line, except in an empty file.
    const struct {
        const char* Name;
        std::string Before;
        std::u16string Section;
        std::u16string Key;
        std::string After;
    } cases[] = {
        {"empty file", "", u"Tindrel", u"Left", "[Tindrel]\nLeft=-50\n"},
        {"value replaced in place",
         "; settings\n[Other]\nLeft=1\n\n[Tindrel]\n; keep \xC3\xA4\nLeft = 3\nTop=4\n[Last]\nX=1",
         u"Tindrel", u"Left",
         "; settings\n[Other]\nLeft=1\n\n[Tindrel]\n; keep \xC3\xA4\nLeft=-50\nTop=4\n[Last]\nX=1"},
        {"key added after the section's last key", "[Tindrel]\nLeft=1\n; note\n\n[Other]\nK=1\n",
         u"Tindrel", u"Top", "[Tindrel]\nLeft=1\nTop=-50\n; note\n\n[Other]\nK=1\n"},
        {"key added to a section without keys", "[Tindrel]\n;Top=1\n[Other]\n", u"Tindrel", u"Top",
         "[Tindrel]\nTop=-50\n;Top=1\n[Other]\n"},
        {"key added after a last line without break", "[Tindrel]\nLeft=1", u"Tindrel", u"Top",
         "[Tindrel]\nLeft=1\nTop=-50\n"},
        {"key added after a last header without break", "[Tindrel]", u"Tindrel", u"Top",
         "[Tindrel]\nTop=-50\n"},
        {"section appended", "[Other]\nK=1\n", u"Tindrel", u"Left",
         "[Other]\nK=1\n\n[Tindrel]\nLeft=-50\n"},
        {"section appended after a last line without break", "[Other]\nK=1", u"Tindrel", u"Left",
         "[Other]\nK=1\n\n[Tindrel]\nLeft=-50\n"},
        {"keys before the first section are not the section's", "Left=1\n[Tindrel]\n", u"Tindrel",
         u"Left", "Left=1\n[Tindrel]\nLeft=-50\n"},
        {"case ignored in section and key", "[ TINDREL ]\nleft=1\n", u"Tindrel", u"Left",
         "[ TINDREL ]\nLeft=-50\n"},
        {"case folded beyond ASCII", "[\xC3\x84rger]\n\xC3\xA4=1\n", u"\u00E4RGER", u"\u00C4",
         "[\xC3\x84rger]\n\xC3\x84=-50\n"},
        {"first section and first key only", "[Tindrel]\nLeft=1\nLeft=2\n[tindrel]\nLeft=3\n",
         u"Tindrel", u"Left", "[Tindrel]\nLeft=-50\nLeft=2\n[tindrel]\nLeft=3\n"},
        {"CRLF kept when adding a key", "[Tindrel]\r\nLeft=1\r\n\r\n[Other]\r\n", u"Tindrel",
         u"Top", "[Tindrel]\r\nLeft=1\r\nTop=-50\r\n\r\n[Other]\r\n"},
        {"CRLF kept when adding a section", "[Other]\r\nK=1", u"Tindrel", u"Left",
         "[Other]\r\nK=1\r\n\r\n[Tindrel]\r\nLeft=-50\r\n"},
        {"UTF-8 byte-order mark kept", "\xEF\xBB\xBF[Tindrel]\nLeft=1\n", u"Tindrel", u"Left",
         "\xEF\xBB\xBF[Tindrel]\nLeft=-50\n"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const fs::path fileName = WriteBytes("Settings.ini", testCase.Before);
        tovu::WriteIniString(fileName, testCase.Section, testCase.Key, u"-50");
        EXPECT_EQ(ReadBytes(fileName), testCase.After);
    }
}

TEST_F(TIniWriteTest, MissingFileIsCreatedWithLineFeeds) {
    const fs::path fileName = FFolder / "Settings.ini";
    tovu::WriteIniString(fileName, u"Tindrel", u"Left", u"-50");
    // The first call created file and section; this one must find both and add its key behind Left
    // without repeating the header.
    tovu::WriteIniString(fileName, u"Tindrel", u"Top", u"7");
    EXPECT_EQ(ReadBytes(fileName), "[Tindrel]\nLeft=-50\nTop=7\n");
}

TEST_F(TIniWriteTest, FailedWriteRaisesErrorNamingTheFile) {
    const fs::path regular = WriteBytes("Regular", "not a folder");
    fs::create_directory(FFolder / "Folder.ini");
    // Three ways to fail: the parent is a regular file, the parent folder is missing, and the
    // target is itself a folder.
    for (const fs::path& fileName :
         {regular / "Settings.ini", FFolder / "Missing" / "Settings.ini", FFolder / "Folder.ini"}) {
        SCOPED_TRACE(fileName);
        EXPECT_EQ(WriteError(fileName), "Unable to write to " + fileName.string());
    }
    EXPECT_TRUE(fs::is_directory(FFolder / "Folder.ini"));
    // Only "Regular" and "Folder.ini" may remain, so a failed write must not leave a temporary
    // file behind.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(FFolder), {}).size(), 2u);
}

TEST_F(TIniWriteTest, TooLargeFileIsRefusedAndKept) {
    // The key to be set is present, so the write would succeed but for the size, which is 17 bytes
    // over the limit.
    const std::string large = "[Tindrel]\nLeft=1\n" + std::string(tovu::MaxIniFileSize, ';');
    const fs::path fileName = WriteBytes("Settings.ini", large);
    EXPECT_EQ(WriteError(fileName), "Unable to write to " + fileName.string());
    EXPECT_EQ(ReadBytes(fileName), large);
}

TEST_F(TIniWriteTest, FileIsReplacedWholeNotRewrittenInPlace) {
    const fs::path fileName = WriteBytes("Settings.ini", "[Tindrel]\nLeft=1\n");
    const fs::path oldLink = FFolder / "Old.ini";
    // The second name keeps the old file alive after the write. It shows that the old bytes were
    // not touched, and it keeps the old inode number from being given to the new file.
    fs::create_hard_link(fileName, oldLink);
    const ino_t oldInode = InodeOf(fileName);
    tovu::WriteIniString(fileName, u"Tindrel", u"Left", u"2");
    EXPECT_NE(InodeOf(fileName), oldInode);
    EXPECT_EQ(ReadBytes(oldLink), "[Tindrel]\nLeft=1\n");
    EXPECT_EQ(ReadBytes(fileName), "[Tindrel]\nLeft=2\n");
}

TEST_F(TIniWriteTest, WrittenValuesReadBack) {
    const fs::path fileName = FFolder / "Settings.ini";
    const auto saveAll = [&](std::u16string_view Left) {
        for (const auto& [Key, Value] :
             {std::pair<std::u16string_view, std::u16string_view>{u"Maximized", u"0"},
              {u"Left", Left},
              {u"Top", u"20"},
              {u"Create Backup", u"1"},
              {u"Name", u"Gr\u00F6\u00DFe \U0001F600"}}) {
            tovu::WriteIniString(fileName, u"Tindrel", Key, Value);
        }
    };
    saveAll(u"10");
    // The second round must replace each line in place; appended lines would show below as doubled
    // or reordered keys.
    saveAll(u"-50");
    // A file created by WriteIniString starts without a byte-order mark, so the character set has
    // to be named for the last value to read back.
    const tovu::TTovuIniFile ini = tovu::TTovuIniFile::FromFile(fileName, "UTF-8");
    EXPECT_EQ(
        ini.ReadSection(u"Tindrel"),
        (std::vector<std::u16string>{u"Maximized", u"Left", u"Top", u"Create Backup", u"Name"}));
    EXPECT_EQ(ini.ReadInteger(u"Tindrel", u"Left", 0), -50);
    EXPECT_EQ(ini.ReadInteger(u"Tindrel", u"Top", 0), 20);
    EXPECT_EQ(ini.ReadString(u"Tindrel", u"Name", u""), u"Gr\u00F6\u00DFe \U0001F600");
}
