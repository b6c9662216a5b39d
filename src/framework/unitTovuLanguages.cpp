// Loading the language file of the user's locale into the one language table.
#include "unitTovuLanguages.h"

#include "tovu_ini.h"

#include <cstdio>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <system_error>

#include <unicode/uloc.h>

TTovuHashedString* LanguageTable = nullptr;

namespace {

constexpr uint16_t LanguageTableCapacity = 128;
constexpr uint16_t LanguageTableGrowth = 128;
constexpr uint32_t DefaultLocaleId = 0x0409;

// Bulk-load bracket that sorts the table on every way out.
class TUpdateScope {
public:
    explicit TUpdateScope(TTovuHashedBase& Table) : FTable(Table) { FTable.BeginUpdate(); }
    ~TUpdateScope() { FTable.EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    TTovuHashedBase& FTable;
};

// Sections and keys from the last to the first, appended in bulk-load mode.
void AddEntries(TTovuHashedString& Table, const tovu::TTovuIniFile& Ini) {
    const auto Sections = Ini.ReadSections();
    for (auto Section = Sections.rbegin(); Section != Sections.rend(); ++Section) {
        const auto Keys = Ini.ReadSection(*Section);
        for (auto Key = Keys.rbegin(); Key != Keys.rend(); ++Key) {
            Table.Add(LowerAscii(*Section + u"." + *Key), Ini.ReadString(*Section, *Key, u""));
        }
    }
}

bool FillTable(TTovuHashedString& Table, const tovu::TTovuIniFile& Ini) {
    Table.Clear();
    TUpdateScope Update(Table);
    AddEntries(Table, Ini);
    return true;
}

bool StartsWithAscii(std::u16string_view Text, std::u16string_view Prefix) {
    return Text.size() >= Prefix.size() &&
           LowerAscii(Text.substr(0, Prefix.size())) == LowerAscii(Prefix);
}

} // namespace

bool LoadLanguage(uint32_t LocaleId) {
    return LoadLanguageFrom(ProgramFolder(), LocaleId, SystemCharset());
}

bool LoadLanguageFrom(const std::filesystem::path& ProgramFolder, uint32_t LocaleId,
                      const std::string& Charset) {
    try {
        if (LanguageTable == nullptr) {
            LanguageTable = new TTovuHashedString(LanguageTableCapacity, LanguageTableGrowth);
        }
        const std::filesystem::path FileName = FindLanguageFile(ProgramFolder, LocaleId);
        if (FileName.empty()) {
            return false;
        }
        // Read whole before the table is touched: an unreadable file leaves it as it was.
        const tovu::TTovuIniFile Ini = tovu::TTovuIniFile::FromFile(FileName, Charset);
        return FillTable(*LanguageTable, Ini);
    } catch (...) {
        // Language files only replace texts; every failure leaves the built-in ones.
        return false;
    }
}

std::filesystem::path LanguageFileName(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "%04X.ini", static_cast<unsigned>(LocaleId));
    return ProgramFolder / "Languages" / Name;
}

// Beside the program first, as in a build tree; then where an installed program's
// data lies, <prefix>/share/tindrel beside <prefix>/bin.
std::filesystem::path FindLanguageFile(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId) {
    if (ProgramFolder.empty()) {
        return {};
    }
    for (const std::filesystem::path& Folder :
         {ProgramFolder, ProgramFolder / ".." / "share" / "tindrel"}) {
        const std::filesystem::path FileName = LanguageFileName(Folder, LocaleId);
        std::error_code Error;
        if (std::filesystem::is_regular_file(FileName, Error)) {
            return FileName;
        }
    }
    return {};
}

std::filesystem::path ProgramFolder() {
    std::error_code Error;
    const std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? std::filesystem::path() : Program.parent_path();
}

uint32_t LocaleIdOf(const std::string& LocaleName) {
    char Canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode Error = U_ZERO_ERROR;
    uloc_canonicalize(LocaleName.c_str(), Canonical, sizeof Canonical, &Error);
    if (U_FAILURE(Error) || Error == U_STRING_NOT_TERMINATED_WARNING) {
        return DefaultLocaleId;
    }
    const uint32_t LocaleId = uloc_getLCID(Canonical);
    return LocaleId != 0 ? LocaleId : DefaultLocaleId;
}

uint32_t UserDefaultLocaleId() {
    for (const char* Variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* Value = std::getenv(Variable);
        if (Value != nullptr && *Value != '\0') {
            return LocaleIdOf(Value);
        }
    }
    return DefaultLocaleId;
}

// Asks a locale object rather than the global locale, which nobody has set this early.
std::string SystemCharset() {
    const locale_t Locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (Locale == static_cast<locale_t>(nullptr)) {
        return "UTF-8";
    }
    std::string Charset = nl_langinfo_l(CODESET, Locale);
    freelocale(Locale);
    return Charset;
}

void TovuLanguagesStartup() {
    LoadLanguage(UserDefaultLocaleId());
}

void TovuLanguagesShutdown() {
    TTovuHashedString* Table = LanguageTable;
    LanguageTable = nullptr;
    delete Table;
}

std::u16string LowerAscii(std::u16string_view Text) {
    std::u16string Lower(Text);
    for (char16_t& CodeUnit : Lower) {
        if (CodeUnit >= u'A' && CodeUnit <= u'Z') {
            CodeUnit = static_cast<char16_t>(CodeUnit - u'A' + u'a');
        }
    }
    return Lower;
}

std::u16string LookupText(std::u16string_view Section, std::u16string_view SubKey,
                          std::u16string_view Default) {
    std::u16string Key(Section);
    Key += u'.';
    Key += SubKey;
    std::u16string Text;
    if (LanguageTable == nullptr || !LanguageTable->Find(LowerAscii(Key), Text)) {
        Text = Default;
    }
    for (std::size_t At = Text.find(u"\\n"); At != std::u16string::npos;
         At = Text.find(u"\\n", At + 2)) {
        Text.replace(At, 2, u"\r\n");
    }
    return Text;
}

std::u16string NameRule(std::u16string_view Name, std::u16string_view Prefix,
                        std::u16string_view Suffix) {
    if (!StartsWithAscii(Name, Prefix)) {
        return std::u16string(Name);
    }
    std::u16string Result(Name.substr(Prefix.size()));
    Result += Suffix;
    return Result;
}

std::u16string MenuItemName(std::u16string_view Name) {
    return StartsWithAscii(Name, u"pmnu") ? NameRule(Name, u"pmnu", u"Menu")
                                          : NameRule(Name, u"mnu", u"Menu");
}
