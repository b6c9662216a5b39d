// Language files: their names, the user's locale, the lookup rules, the file
// format, where they are found and which one is loaded at start-up.
#include "language_folder.h"
#include "tovu_ini.h"
#include "unitTovuLanguages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using LanguagesTest = TLanguageFolderTest;

// Reads the table directly, without LookupText's default and line breaks, so a test can tell a
// missing key from an empty text. Key must be in stored form, "section.key" with ASCII letters in
// lower case, as it is not folded here. A table that does not exist gives nullopt as well.
std::optional<std::u16string> TableText(std::u16string_view Key) {
    std::u16string value;
    if (LanguageTable == nullptr || !LanguageTable->Find(Key, value)) {
        return std::nullopt;
    }
    return value;
}

// Gives the bytes of a UTF-16 file, byte-order mark first. Each code unit becomes two bytes: "ä",
// 0x00E4, is written 00 E4 in big-endian order and E4 00 in little-endian order. A character
// outside the basic plane goes out as its two surrogates.
std::string Utf16Bytes(std::u16string_view Text, bool BigEndian) {
    std::string bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t codeUnit : Text) {
        const char high = static_cast<char>(codeUnit >> 8);
        const char low = static_cast<char>(codeUnit & 0xFF);
        bytes += BigEndian ? high : low;
        bytes += BigEndian ? low : high;
    }
    return bytes;
}

// Sets an environment variable for one scope, then restores it.
class TScopedEnv {
public:
    // A null Value removes the variable. The old value is copied before the change, because setenv
    // may invalidate the pointer getenv returned. Name is kept as a pointer only, so it must
    // outlive the object, as a literal does.
    TScopedEnv(const char* Name, const char* Value) : FName(Name) {
        if (const char* old = std::getenv(Name)) {
            FOld = old;
        }
        Value != nullptr ? setenv(Name, Value, 1) : unsetenv(Name);
    }
    // An empty FOld means the variable was not set before, so it is removed again and not left as
    // an empty string. This also undoes changes the test made to the variable in between.
    ~TScopedEnv() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }
    // A copy would restore the variable a second time, possibly in the middle of another scope.
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// Gives up root's right to read any file by becoming the unprivileged user; an
// ordinary user has no such right to give up. Ends the process when it fails.
void DropRootRights() {
    if (geteuid() != 0) {
        return;
    }
    const passwd* nobody = getpwnam("nobody");
    // The order matters: groups and group identifier must change while the process is still root,
    // because after setuid it no longer has the right to change them. The || chain runs left to
    // right and stops at the first failure.
    if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
        setuid(nobody->pw_uid) != 0) {
        std::perror("dropping root rights");
        // Leaves at once, without exit handlers or the rest of the tests. The caller expects exit
        // code 0, so code 2 turns failed preparation into a failed test.
        std::_Exit(2);
    }
}

} // namespace

TEST(LanguageFileName, IsTheIdentifierInAtLeastFourUpperCaseHexDigits) {
    // Four digits are a minimum, not a limit: 0x7 is padded to "0007", while 0x10407 keeps its
    // five digits.
    const struct {
        uint32_t LocaleId;
        const char* Name;
    } cases[] = {{0x0409, "0409.ini"},         {0x0407, "0407.ini"},
                 {0x0804, "0804.ini"},         {0x7, "0007.ini"},
                 {0x7c1a, "7C1A.ini"},         {0x10407, "10407.ini"},
                 {0xFFFFFFFF, "FFFFFFFF.ini"}, {0, "0000.ini"}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(LanguageFileName("/opt/tindrel", testCase.LocaleId),
                  fs::path("/opt/tindrel/Languages") / testCase.Name);
    }
}

TEST(LocaleId, FollowsThePosixLocaleName) {
    // Language and territory decide; what follows "." or "@" changes nothing, so both German names
    // give 0x0407. Names that stand for no known language, "C", "POSIX", an empty name and one of
    // 300 letters all fall back to 0x0409, United States English.
    const struct {
        std::string Name;
        uint32_t LocaleId;
    } cases[] = {{"de_DE.UTF-8", 0x0407},
                 {"de_DE.ISO-8859-1@euro", 0x0407},
                 {"zh_CN.GB18030", 0x0804},
                 {"en_US", 0x0409},
                 {"fr_FR.UTF-8", 0x040C},
                 {"C", 0x0409},
                 {"POSIX", 0x0409},
                 {"C.UTF-8", 0x0409},
                 {"", 0x0409},
                 {"xx_YY", 0x0409},
                 {std::string(300, 'a'), 0x0409}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(LocaleIdOf(testCase.Name), testCase.LocaleId) << testCase.Name;
    }
}

TEST(LocaleId, TakesLcAllThenLcNumericThenLang) {
    // Each variable names a different language, so the identifier returned shows which one was
    // used. The guards restore all three at the end, although the test changes the variables
    // directly in between.
    TScopedEnv all("LC_ALL", "de_DE.UTF-8");
    TScopedEnv numeric("LC_NUMERIC", "fr_FR.UTF-8");
    TScopedEnv lang("LANG", "zh_CN.UTF-8");
    EXPECT_EQ(UserDefaultLocaleId(), 0x0407u);
    unsetenv("LC_ALL");
    EXPECT_EQ(UserDefaultLocaleId(), 0x040Cu);
    // A variable that is set but empty counts as not set, so LANG decides now.
    setenv("LC_NUMERIC", "", 1);
    EXPECT_EQ(UserDefaultLocaleId(), 0x0804u);
    // With none of the three giving a name, the result is the English default.
    unsetenv("LANG");
    EXPECT_EQ(UserDefaultLocaleId(), 0x0409u);
}

TEST(LookupRules, NameRule) {
    // The prefix is cut off without regard to ASCII case and the suffix is put behind the rest:
    // "Panel1" loses "panel" and becomes "1" + "Panel". A name without the prefix comes back
    // unchanged, so "lblInfo" and "InfoLabel" lead to the same key. A name that is only the prefix
    // leaves just the suffix.
    const struct {
        std::u16string Name, Prefix, Suffix, Result;
    } cases[] = {
        {u"lblInfo", u"lbl", u"Label", u"InfoLabel"},
        {u"InfoLabel", u"lbl", u"Label", u"InfoLabel"},
        {u"LBLTitle", u"lbl", u"Label", u"TitleLabel"},
        {u"cbBackup", u"cb", u"CheckBox", u"BackupCheckBox"},
        {u"btnCompress", u"btn", u"Button", u"CompressButton"},
        {u"panelTop", u"panel", u"Panel", u"TopPanel"},
        {u"Panel1", u"panel", u"Panel", u"1Panel"},
        {u"rgMode", u"rg", u"Group", u"ModeGroup"},
        {u"GroupBox", u"gb", u"Group", u"GroupBox"},
        {u"actOpen", u"act", u"Action", u"OpenAction"},
        {u"lbl", u"lbl", u"Label", u"Label"},
        {u"lb", u"lbl", u"Label", u"lb"},
        {u"", u"lbl", u"Label", u""},
        {u"lblÄrger", u"lbl", u"Label", u"ÄrgerLabel"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(NameRule(testCase.Name, testCase.Prefix, testCase.Suffix), testCase.Result);
    }
}

TEST(LookupRules, MenuItemName) {
    // Two prefixes are known, "pmnu" and "mnu", in any case; "Menu" is added only when one of them
    // was cut off. "pmFile" has neither and stays as it is.
    const struct {
        std::u16string Name, Result;
    } cases[] = {{u"pmnuCopy", u"CopyMenu"}, {u"mnuFile", u"FileMenu"}, {u"PMNUx", u"xMenu"},
                 {u"MnuEdit", u"EditMenu"},  {u"pmFile", u"pmFile"},    {u"mnu", u"Menu"},
                 {u"Open", u"Open"}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(MenuItemName(testCase.Name), testCase.Result);
    }
}

TEST(LookupRules, LowerAsciiLeavesOtherLettersAlone) {
    EXPECT_EQ(LowerAscii(u"TTindrelMainForm.InfoLabel.Caption"),
              u"ttindrelmainform.infolabel.caption");
    // "@" and "[" are the direct neighbours of A to Z in ASCII, so they catch a range that is one
    // too wide at either end.
    EXPECT_EQ(LowerAscii(u"ÄÖÜ.Ωmega@[Z]"), u"ÄÖÜ.Ωmega@[z]");
}

TEST_F(LanguagesTest, LookupTakesTheTableTextOrTheDefaultAndBreaksLines) {
    // SetUp has freed the table, so this lookup must cope with a null LanguageTable and return the
    // default.
    EXPECT_EQ(LookupText(u"S", u"K", u"no table"), u"no table");
    // The doubled backslashes put a backslash and a letter into the file, not a line break. Twice
    // holds two backslashes, n, backslash, n: each backslash directly before n becomes a line
    // break with it, so the first backslash remains. A capital N is no escape.
    WriteFile("0409.ini", "[S]\nHint=one\\ntwo\nEmpty=\nUpper=a\\Nb\nTwice=\\\\n\\n\n");
    ASSERT_TRUE(Load(0x0409));
    const struct {
        std::u16string SubKey, Default, Result;
    } cases[] = {
        {u"Hint", u"x", u"one\r\ntwo"},
        {u"Empty", u"default", u""},
        {u"Upper", u"x", u"a\\Nb"},
        {u"Twice", u"x", u"\\\r\n\r\n"},
        {u"Missing", u"line\\nbreak", u"line\r\nbreak"},
        {u"Missing", u"", u""},
    };
    for (const auto& testCase : cases) {
        // An empty text in the file wins over the default; only a missing key brings the default,
        // and that has its escapes turned into line breaks too.
        EXPECT_EQ(LookupText(u"S", testCase.SubKey, testCase.Default), testCase.Result);
    }
    // Escapes stay in the table; only a lookup turns them into line breaks.
    EXPECT_EQ(TableText(u"s.hint"), u"one\\ntwo");
}

// Each case: one language file's bytes, read with the given character set when it
// has no byte-order mark, and what the table then holds.
TEST_F(LanguagesTest, FileFormat) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Charset;
        // A key paired with nullopt, or with {}, must not be in the table.
        std::vector<std::pair<std::u16string, std::optional<std::u16string>>> Entries;
        // Entries in the table, doubles included: the key written three times gives 3 here,
        // although a lookup finds only "1".
        int32_t Count;
    };
    // A byte-order mark wins over the character set passed in. Without one that set is used, but
    // ASCII and unknown names read as UTF-8: the bytes C3 B6 give "Ã¶" in ISO-8859-1 and "ö"
    // otherwise. Some literals are split before "e" because a hex escape would take that letter as
    // another digit, and the suffix s keeps embedded NULs.
    const TCase cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF[S]\r\nK=Gr\xC3\xB6\xC3\x9F"
         "e",
         "ISO-8859-1",
         {{u"s.k", u"Größe"}},
         1},
        {"no mark: locale set",
         "[S]\r\nK=Gr\xF6\xDF"
         "e",
         "ISO-8859-1",
         {{u"s.k", u"Größe"}},
         1},
        {"no mark: UTF-8 bytes in a Latin-1 locale",
         "[S]\nK=\xC3\xB6",
         "ISO-8859-1",
         {{u"s.k", u"Ã¶"}},
         1},
        {"no mark: ASCII locale reads UTF-8",
         "[S]\nK=\xC3\xB6",
         "ANSI_X3.4-1968",
         {{u"s.k", u"ö"}},
         1},
        {"no mark: unknown set reads UTF-8", "[S]\nK=\xC3\xB6", "no-such-set", {{u"s.k", u"ö"}}, 1},
        {"UTF-16 LE",
         Utf16Bytes(u"[Ω]\r\nK=ä€\U0001F600", false),
         "UTF-8",
         {{u"Ω.k", u"ä€\U0001F600"}},
         1},
        {"UTF-16 BE", Utf16Bytes(u"[S]\nK=ä€", true), "UTF-8", {{u"s.k", u"ä€"}}, 1},
        {"line ends",
         "[S]\rA=1\nB=2\r\nC=3\n\rD=4",
         "UTF-8",
         {{u"s.a", u"1"}, {u"s.b", u"2"}, {u"s.c", u"3"}, {u"s.d", u"4"}},
         4},
        {"NUL ends the text", "[S]\nA=1\0\nB=2"s, "UTF-8", {{u"s.a", u"1"}, {u"s.b", {}}}, 1},
        {"NUL in UTF-16",
         Utf16Bytes(u"[S]\nA=1\0B=2"s, false),
         "UTF-8",
         {{u"s.a", u"1"}, {u"s.b", {}}},
         1},
        {"trimming",
         " \t[ TTindrelMainForm ]\x01\n \t InfoLabel.Caption \t=  To do:  \t\r\n",
         "UTF-8",
         {{u"ttindrelmainform.infolabel.caption", u"To do:"}},
         1},
        {"comments",
         "[S]\n;K=1\n  ; J=2\nL=3 ; not a comment",
         "UTF-8",
         {{u"s.k", {}}, {u"s.;k", {}}, {u"s.l", u"3 ; not a comment"}},
         1},
        {"lines before the first section",
         "K=0\n; c\n[S]\nJ=1",
         "UTF-8",
         {{u"s.j", u"1"}, {u".k", {}}, {u"k", {}}},
         1},
        {"more = and quotes",
         "[S]\nK=a=b\nQ=\"quoted\"",
         "UTF-8",
         {{u"s.k", u"a=b"}, {u"s.q", u"\"quoted\""}},
         2},
        {"lines without =", "[S]\nJunk\n[Open\nK=1", "UTF-8", {{u"s.k", u"1"}}, 1},
        {"empty values",
         "[TTindrelMainForm]\nExitButton.Caption=\nK=  ",
         "UTF-8",
         {{u"ttindrelmainform.exitbutton.caption", u""}, {u"ttindrelmainform.k", u""}},
         2},
        {"repeated section",
         "[S]\nA=1\n[T]\nX=x\n[s]\nA=2\nB=3",
         "UTF-8",
         {{u"s.a", u"1"}, {u"s.b", {}}, {u"t.x", u"x"}},
         3},
        {"repeated key", "[S]\nK=1\nk=2\nK = 3", "UTF-8", {{u"s.k", u"1"}}, 3},
        {"header case",
         "[ttindrelmainform]\nInfoLabel.caption=x",
         "UTF-8",
         {{u"ttindrelmainform.infolabel.caption", u"x"}},
         1},
        {"no sections", "K=1\nJ=2", "UTF-8", {{u"k", {}}}, 0},
        {"empty file", "", "UTF-8", {}, 0},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // The same file is overwritten for each case, and the load must drop the previous case's
        // entries, or the count would be too high.
        WriteFile("0407.ini", testCase.Bytes);
        // A file that can be read counts as loaded even when it is empty or has no section.
        EXPECT_TRUE(Load(0x0407, testCase.Charset));
        ASSERT_NE(LanguageTable, nullptr);
        EXPECT_EQ(LanguageTable->Count(), testCase.Count);
        for (const auto& [Key, Value] : testCase.Entries) {
            // The path is used only to turn the UTF-16 key into printable narrow text for the
            // message.
            EXPECT_EQ(TableText(Key), Value) << "key " << fs::path(Key).string();
        }
    }
}

// Table keys are folded for ASCII letters only. "tÄst" finds "TÄst" because only the T differs,
// and "ÄNDERUNG" finds "Änderung" because its first letter is the same. A changed umlaut is a
// miss. The INI write functions differ here: they fold umlauts as well.
TEST_F(LanguagesTest, NonAsciiNamesMatchOnlyInTheSameCase) {
    WriteFile("0407.ini", "[TÄst]\n\xC3\x84nderung.Caption=x\n");
    ASSERT_TRUE(Load(0x0407));
    EXPECT_EQ(LookupText(u"tÄst", u"ÄNDERUNG.caption", u"d"), u"x");
    EXPECT_EQ(LookupText(u"Täst", u"Änderung.Caption", u"d"), u"d");
    EXPECT_EQ(LookupText(u"TÄst", u"änderung.Caption", u"d"), u"d");
}

TEST_F(LanguagesTest, MissingFileLeavesTheTableAsItWas) {
    EXPECT_FALSE(Load(0x0407));
    ASSERT_NE(LanguageTable, nullptr) << "the table exists even without a file";
    EXPECT_EQ(LanguageTable->Count(), 0);

    WriteFile("0407.ini", "[S]\nK=loaded");
    ASSERT_TRUE(Load(0x0407));
    // There is no file for this identifier, and the German one must not stand in for it. The
    // failed load must neither clear the table nor change it.
    EXPECT_FALSE(Load(0x0409));
    EXPECT_EQ(TableText(u"s.k"), u"loaded");
}

TEST_F(LanguagesTest, NameHasFourDigits) {
    WriteFile("407.ini", "[S]\nK=short name");
    // The name is built with four digits, so "407.ini" is never asked for.
    EXPECT_FALSE(Load(0x0407));
    WriteFile("0407.ini", "[S]\nK=four digits");
    EXPECT_TRUE(Load(0x0407));
    EXPECT_EQ(TableText(u"s.k"), u"four digits");
}

TEST_F(LanguagesTest, MissingLanguagesFolderIsAMissingFile) {
    // A program folder that does not exist and an empty path are both treated as a missing file:
    // the result is false, no exception is raised, and an empty table is still created.
    EXPECT_FALSE(LoadLanguageFrom(FFolder / "nowhere", 0x0407, "UTF-8"));
    EXPECT_FALSE(LoadLanguageFrom(fs::path(), 0x0407, "UTF-8"));
    ASSERT_NE(LanguageTable, nullptr);
    EXPECT_EQ(LanguageTable->Count(), 0);
}

// An installed program lies in <prefix>/bin, its language files in
// <prefix>/share/tindrel/Languages; a file beside the program comes first, file by file.
TEST_F(LanguagesTest, InstalledFileIsFoundWhenNoneLiesBesideTheProgram) {
    const fs::path program = FFolder / "usr" / "bin";
    const fs::path installed = FFolder / "usr" / "share" / "tindrel" / "Languages";
    const auto write = [](const fs::path& Folder, const char* Name, const std::string& Text) {
        fs::create_directories(Folder);
        std::ofstream(Folder / Name, std::ios::binary) << Text;
    };
    // The program folder exists, but it has no Languages folder yet, so the first load finds
    // nothing in either place.
    fs::create_directories(program);
    EXPECT_FALSE(LoadLanguageFrom(program, 0x0407, "UTF-8"));

    write(installed, "0407.ini", "[S]\nK=installed 0407");
    write(installed, "0409.ini", "[S]\nK=installed 0409");
    // From usr/bin the file is found in usr/share/tindrel/Languages, so the installed place
    // depends on where the program lies and on no fixed path.
    ASSERT_TRUE(LoadLanguageFrom(program, 0x0407, "UTF-8"));
    EXPECT_EQ(TableText(u"s.k"), u"installed 0407");

    write(program / "Languages", "0407.ini", "[S]\nK=beside 0407");
    ASSERT_TRUE(LoadLanguageFrom(program, 0x0407, "UTF-8"));
    EXPECT_EQ(TableText(u"s.k"), u"beside 0407");
    EXPECT_EQ(FindLanguageFile(program, 0x0407), program / "Languages" / "0407.ini");
    // The Languages folder beside the program now exists but holds only 0407.ini. The search goes
    // on to the installed folder for 0409.ini, so one local file does not hide the other installed
    // ones.
    ASSERT_TRUE(LoadLanguageFrom(program, 0x0409, "UTF-8"));
    EXPECT_EQ(TableText(u"s.k"), u"installed 0409");
    EXPECT_FALSE(LoadLanguageFrom(program, 0x0408, "UTF-8"));
    // An empty path is the sign that neither place has a file.
    EXPECT_EQ(FindLanguageFile(program, 0x0408), fs::path());
}

// A locale without a file of its own speaks its language's first sub-language,
// beside the program and once installed alike, but never another language's.
TEST_F(LanguagesTest, LocaleWithoutItsOwnFileTakesItsPrimaryLanguagesFile) {
    const fs::path program = FFolder / "usr" / "bin";
    const fs::path installed = FFolder / "usr" / "share" / "tindrel" / "Languages";
    fs::create_directories(program / "Languages");
    fs::create_directories(installed);
    std::ofstream(program / "Languages" / "0407.ini", std::ios::binary) << "[S]\nK=Deutsch";
    std::ofstream(program / "Languages" / "0807.ini", std::ios::binary) << "[S]\nK=Schweiz";
    std::ofstream(installed / "0416.ini", std::ios::binary) << "[S]\nK=Brasil";
    // The low ten bits of an identifier are its primary language, and the first sub-language adds
    // 0x0400: 0x0C07 has the language 0x07 and falls back to 0407.ini. 0x0807 has a file of its
    // own and takes that. 0x0816 leads to 0416.ini, which only the installed folder has. 0x0409
    // and 0x040C are already first sub-languages, so nothing is left to try.
    const struct {
        uint32_t LocaleId;
        std::optional<std::u16string> Text;
    } cases[] = {{0x0C07, u"Deutsch"}, {0x1007, u"Deutsch"},   {0x0807, u"Schweiz"},
                 {0x0816, u"Brasil"},  {0x0409, std::nullopt}, {0x040C, std::nullopt}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.LocaleId);
        // A failed load keeps the table as it was, so without this the last two cases would still
        // find an earlier case's text.
        TovuLanguagesShutdown();
        EXPECT_EQ(LoadLanguageFrom(program, testCase.LocaleId, "UTF-8"), testCase.Text.has_value());
        EXPECT_EQ(TableText(u"s.k"), testCase.Text);
    }
}

TEST_F(LanguagesTest, UnreadableFileLeavesTheTableAsItWas) {
    WriteFile("0409.ini", "[S]\nK=loaded");
    ASSERT_TRUE(Load(0x0409));

    const fs::path locked = WriteFile("0407.ini", "[S]\nK=locked");
    // Without any permission bits even the owner cannot open the file, unless the owner is root.
    fs::permissions(locked, fs::perms::none);
    // Root reads any file, so the load runs in a child without those rights,
    // which must still reach the file through its folders.
    for (const fs::path& folder : {FFolder, locked.parent_path()}) {
        // mkdtemp makes the folder accessible to its owner only. Without the right to pass
        // through, the load in the child would fail at the folder and not at the locked file.
        fs::permissions(folder, fs::perms::others_exec, fs::perm_options::add);
    }
    // The statement runs in a child process, so the rights are given up there and this process can
    // go on writing files and clean up. The outcome comes back through stderr and the exit code;
    // an EXPECT inside the child would not be counted here.
    EXPECT_EXIT(
        {
            DropRootRights();
            const bool Loaded = Load(0x0407);
            const bool Kept = TableText(u"s.k") == u"loaded";
            std::fprintf(stderr, "load %s, table %s\n", Loaded ? "succeeded" : "failed",
                         Kept ? "kept" : "changed");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "load failed, table kept");

    // The file starts with a valid entry, so only its size can be the reason for the refusal.
    WriteFile("0408.ini", "[S]\nK=too large\n" + std::string(tovu::MaxIniFileSize, ';'));
    EXPECT_FALSE(Load(0x0408));
    EXPECT_EQ(TableText(u"s.k"), u"loaded");

    // A folder that carries the name of a language file must fail like an unreadable file.
    fs::create_directories(FFolder / "Languages" / "0406.ini");
    EXPECT_FALSE(Load(0x0406));
    EXPECT_EQ(TableText(u"s.k"), u"loaded");
}

TEST_F(LanguagesTest, LoadReplacesEarlierEntriesAndShrinksTheTable) {
    std::string many = "[S]\n";
    // 300 entries are more than the 128 places checked below, so the table has to grow during the
    // first load and can be seen to shrink after the second.
    for (int i = 0; i < 300; ++i) {
        many += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    }
    WriteFile("0409.ini", many);
    ASSERT_TRUE(Load(0x0409));
    EXPECT_EQ(LanguageTable->Count(), 300);
    EXPECT_EQ(TableText(u"s.k299"), u"299");
    WriteFile("0407.ini", "[T]\nK=1");
    ASSERT_TRUE(Load(0x0407));
    EXPECT_EQ(LanguageTable->Count(), 1);
    // The second load must clear the table first, which also returns it to its initial capacity;
    // otherwise the room for 300 entries would remain.
    EXPECT_EQ(LanguageTable->Capacity(), 128);
    EXPECT_EQ(TableText(u"s.k0"), std::nullopt);
}

// The shipped files lie beside this test program, copied there as for the window
// program. German where Germans, Austrians and the Swiss speak it; English elsewhere.
TEST_F(LanguagesTest, StartupLoadsTheFileOfTheUserLocalesLanguageBesideTheProgram) {
    // The two lookups below pass the English texts as defaults. German locales must therefore find
    // their text in a file, with Austria and Switzerland falling back to the one for 0x0407, while
    // the other locales end in English.
    const struct {
        const char* Locale;
        const char16_t* Done;
        const char16_t* Size;
    } cases[] = {{"de_DE.UTF-8", u"Fertig", u"Größe"},
                 {"de_AT.UTF-8", u"Fertig", u"Größe"},
                 {"de_CH.UTF-8", u"Fertig", u"Größe"},
                 {"fr_FR.UTF-8", u"Done", u"Size"},
                 {"C", u"Done", u"Size"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Locale);
        TScopedEnv all("LC_ALL", testCase.Locale);
        TovuLanguagesStartup();
        // The table must exist after start-up even when no file fits the locale.
        ASSERT_NE(LanguageTable, nullptr);
        EXPECT_EQ(LookupText(u"TTindrelMainForm", u"StatusDone", u"Done"), testCase.Done);
        EXPECT_EQ(LookupText(u"TTindrelMainForm", u"Column#3.Caption", u"Size"), testCase.Size);
        // Frees the table before the next locale, so no text of this one can be found there.
        TovuLanguagesShutdown();
        EXPECT_EQ(LanguageTable, nullptr);
    }
}

TEST(ShippedLanguageFiles, HoldExactlyTheCatalogue) {
    // One text: its section, its key and the English wording that the template must hold.
    struct TKey {
        const char16_t* Section;
        const char16_t* Key;
        const char16_t* Default;
    };
    // The shipped files must have exactly these keys, so a key that is added, renamed or dropped
    // in one of them needs the same change here. The defaults are compared with the raw file text,
    // so a line break stands as a backslash and n, as in SavingsOnHint.
    const TKey catalogue[] = {
        {u"TTindrelMainForm", u"Caption", u"Tindrel 3.0.1"},
        {u"TTindrelMainForm", u"InfoLabel.Caption", u"PNGs to compress:"},
        {u"TTindrelMainForm", u"AddButton.Hint", u"Add"},
        {u"TTindrelMainForm", u"DeleteButton.Hint", u"Delete"},
        {u"TTindrelMainForm", u"CleanUpButton.Hint", u"Clean up"},
        {u"TTindrelMainForm", u"AboutButton.Hint", u"About..."},
        {u"TTindrelMainForm", u"CompressButton.Caption", u"&Compress..."},
        {u"TTindrelMainForm", u"CompressButton.Caption2", u"&Stop..."},
        {u"TTindrelMainForm", u"ExitButton.Caption", u"E&xit"},
        {u"TTindrelMainForm", u"BackupCheckBox.Caption", u"Create &Backup"},
        {u"TTindrelMainForm", u"AutoCheckBox.Caption", u"A&uto Compress"},
        {u"TTindrelMainForm", u"PreserveCheckBox.Caption", u"Keep &dates"},
        {u"TTindrelMainForm", u"PreserveCheckBox.Hint",
         u"Replaced files keep their modification and access times"},
        {u"TTindrelMainForm", u"EffortLabel.Caption", u"&Effort:"},
        {u"TTindrelMainForm", u"Column#1.Caption", u"#"},
        {u"TTindrelMainForm", u"Column#2.Caption", u"Filename"},
        {u"TTindrelMainForm", u"Column#3.Caption", u"Size"},
        {u"TTindrelMainForm", u"Column#4.Caption", u"Status"},
        {u"TTindrelMainForm", u"Column#5.Caption", u"Compressed"},
        {u"TTindrelMainForm", u"StatusCompressing", u"Compressing..."},
        {u"TTindrelMainForm", u"StatusDone", u"Done"},
        {u"TTindrelMainForm", u"StatusSkipped", u"Skipped"},
        {u"TTindrelMainForm", u"StatusFailed", u"Failed"},
        {u"TTindrelMainForm", u"CompressedHint", u"%1 bytes saved (%2%)"},
        {u"TTindrelMainForm", u"SummaryText", u"%1 done, %2 skipped, %3 failed: %4 saved (%5%)"},
        {u"TTindrelMainForm", u"ProgressText", u"%1 of %2 files, %3 saved"},
        {u"TTindrelMainForm", u"MenuOpenFolder", u"Open containing &folder"},
        {u"TTindrelMainForm", u"MenuCopyPath", u"&Copy path"},
        {u"TTindrelMainForm", u"MenuRestore", u"&Restore original"},
        {u"TTindrelMainForm", u"MenuRemove", u"Re&move from list"},
        {u"TTindrelMainForm", u"ClosingText",
         u"Tindrel closes when the run ends; Stop ends the run sooner"},
        {u"TTindrelMainForm", u"MissingText", u"These paths do not exist and were not added:"},
        {u"TTindrelMainForm", u"MissingMore", u"and %1 more"},
        {u"TTindrelMainForm", u"EffortStandard", u"Standard"},
        {u"TTindrelMainForm", u"EffortStrong", u"Strong"},
        {u"TTindrelMainForm", u"EffortMax", u"Maximum"},
        {u"TTindrelMainForm", u"EffortComboBox.Hint",
         u"Effort: Standard tries the nine deflate levels; Strong also reduces colours and tries "
         u"every filter; Maximum adds the slowest, smallest deflate"},
        {u"TTindrelMainForm", u"OpenDialog.Caption", u"Add PNG files"},
        {u"TTindrelMainForm", u"SkippedHint",
         u"Already smaller than any encoding this effort tries"},
        {u"TTindrelMainForm", u"StoppedHint",
         u"Stopped before it was finished; the file was left as it was"},
        {u"TTindrelMainForm", u"ReadOnlyHint", u"Read-only, so it was left as it was"},
        {u"TTindrelMainForm", u"FreeBackupHint",
         u"The original is kept in \"%1\": \"%2\" holds another picture."},
        {u"TTindrelMainForm", u"RestoreChangedText",
         u"\"%1\" changed after it was compressed. Restore \"%2\" over it?"},
        {u"TTindrelMainForm", u"RestoreChangedInfo",
         u"What the file holds now is lost unless it is kept elsewhere."},
        {u"TTindrelMainForm", u"SavingText", u"\u2212%1%"},
        {u"TTindrelMainForm", u"TimeLeftText", u", about %1 left"},
        {u"TTindrelMainForm", u"ProgressCaption", u"%1% \u2013 Tindrel"},
        {u"TTindrelMainForm", u"EmptyListText", u"Drop PNG files or folders here, or press Ctrl+O"},
        {u"TTindrelMainForm", u"MenuAddFiles", u"Add &files..."},
        {u"TTindrelMainForm", u"MenuAddFolder", u"Add f&older..."},
        {u"TTindrelMainForm", u"FolderDialog.Caption", u"Add a folder"},
        {u"TTindrelMainForm", u"SavingsButton.Hint", u"Savings that change nothing a viewer shows"},
        {u"TTindrelMainForm", u"StripNoneItem.Caption", u"&Keep every chunk"},
        {u"TTindrelMainForm", u"StripNoneItem.Hint",
         u"Nothing is removed: texts, times, Exif data and every other chunk stay"},
        {u"TTindrelMainForm", u"StripSafeItem.Caption", u"Remove metadata &viewers ignore"},
        {u"TTindrelMainForm", u"StripSafeItem.Hint",
         u"Removes texts, times, the Exif data (camera, position) but its orientation, and other "
         u"notes only software reads; every chunk a viewer may use stays"},
        {u"TTindrelMainForm", u"StripAllItem.Caption", u"Remove &all metadata"},
        {u"TTindrelMainForm", u"StripAllItem.Hint",
         u"Keeps only what the pixels, their colours, the animation and the orientation need: also "
         u"removes the background colour, significant bits, the size of square pixels and chunks "
         u"unknown to Tindrel"},
        {u"TTindrelMainForm", u"CleanAlphaItem.Caption", u"Clean &transparent pixels"},
        {u"TTindrelMainForm", u"CleanAlphaItem.Hint",
         u"Sets the colour under fully transparent pixels to what compresses best; alpha and every "
         u"other pixel stay. Some programs read that colour"},
        {u"TTindrelMainForm", u"StatusReasonText", u"%1: %2"},
        {u"TTindrelMainForm", u"ReasonNotSmaller", u"already smaller"},
        {u"TTindrelMainForm", u"ReasonBusy", u"another run has it"},
        {u"TTindrelMainForm", u"ReasonReadOnly", u"read-only"},
        {u"TTindrelMainForm", u"ReasonNotPng", u"not a PNG file"},
        {u"TTindrelMainForm", u"ReasonDamaged", u"damaged or unsupported"},
        {u"TTindrelMainForm", u"ReasonFile", u"file error"},
        {u"TTindrelMainForm", u"ReasonMismatch", u"result differed"},
        {u"TTindrelMainForm", u"ReasonOther", u"unexpected error"},
        {u"TTindrelMainForm", u"StoppedText", u"Stopped; %1 files left as they were."},
        {u"TTindrelMainForm", u"RunEndedText", u"Tindrel has ended its run"},
        {u"TTindrelMainForm", u"OpenFolderFailedText",
         u"No program to open folders was found, so the folder \"%1\" could not be opened."},
        {u"TTindrelMainForm", u"SavingsOnHint", u"%1\\nOn: %2"},
        {u"TTindrelAboutForm", u"Caption", u"About..."},
        {u"TTindrelAboutForm", u"ProductLabel.Caption", u"Tindrel"},
        {u"TTindrelAboutForm", u"CommentLabel.Caption", u"Smaller PNG files, the same picture."},
        {u"TTindrelAboutForm", u"VersionLabel.Caption", u"Version"},
        {u"TTindrelAboutForm", u"AuthorLabel.Caption", u"Author:"},
        {u"TTindrelAboutForm", u"SiteLabel.Caption", u"https://tindrel.org/"},
        {u"TTindrelAboutForm", u"OKButton.Caption", u"&Ok"},
    };
    // The names keep the spelling of the catalogue, so a key that differs only in case fails the
    // comparison, although a lookup would still find it.
    std::vector<std::u16string> expected;
    for (const TKey& key : catalogue) {
        expected.push_back(std::u16string(key.Section) + u"." + key.Key);
    }
    // Both lists are sorted before they are compared, so the order of keys in a file is free,
    // while a missing or extra name still shows.
    std::sort(expected.begin(), expected.end());

    for (const char* name : {"0407.ini", "Template.ini"}) {
        SCOPED_TRACE(name);
        const fs::path fileName = ProgramFolder() / "Languages" / name;
        std::ifstream raw(fileName, std::ios::binary);
        // Set to zero first, so a missing or too short file gives a wrong mark and a plain
        // failure, not a read of unset bytes.
        char mark[3] = {};
        raw.read(mark, 3);
        EXPECT_EQ(std::string(mark, 3), "\xEF\xBB\xBF") << "UTF-8 with a byte-order mark";

        // Read in a locale set other than UTF-8: the mark alone must select UTF-8.
        const tovu::TTovuIniFile ini = tovu::TTovuIniFile::FromFile(fileName, "ISO-8859-1");
        std::vector<std::u16string> found;
        for (const std::u16string& section : ini.ReadSections()) {
            for (const std::u16string& key : ini.ReadSection(section)) {
                found.push_back(section + u"." + key);
                // An empty text would be shown as it is, since a lookup takes the default only
                // when the key is missing.
                EXPECT_FALSE(ini.ReadString(section, key, u"").empty());
            }
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected);

        const bool isTemplate = std::string(name) == "Template.ini";
        for (const TKey& key : catalogue) {
            // Only the template holds the English wording; 0407.ini is German, so for that file
            // names and non-empty texts are all that is checked.
            if (isTemplate) {
                EXPECT_EQ(ini.ReadString(key.Section, key.Key, u""), key.Default);
            }
        }
    }
    // This test has no fixture, so it frees the table itself: here to drop what an earlier test
    // may have left, and at the end for the tests that follow.
    TovuLanguagesShutdown();
    // No folder is passed here, so this also checks that the shipped file is found from the
    // program's own place.
    ASSERT_TRUE(LoadLanguage(0x0407));
    EXPECT_EQ(LookupText(u"TTindrelMainForm", u"StatusSkipped", u"Skipped"), u"Übersprungen");
    EXPECT_EQ(LookupText(u"TTindrelAboutForm", u"Caption", u"About..."), u"Über...");
    // Each catalogue entry must arrive in the table as one entry, with none lost or added between
    // file and table.
    EXPECT_EQ(LanguageTable->Count(), static_cast<int32_t>(std::size(catalogue)));
    TovuLanguagesShutdown();
}
