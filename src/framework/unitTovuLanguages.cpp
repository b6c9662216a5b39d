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
    const auto sections = Ini.ReadSections();
    for (auto section = sections.rbegin(); section != sections.rend(); ++section) {
        const auto keys = Ini.ReadSection(*section);
        for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
            Table.Add(LowerAscii(*section + u"." + *key), Ini.ReadString(*section, *key, u""));
        }
    }
}

bool FillTable(TTovuHashedString& Table, const tovu::TTovuIniFile& Ini) {
    Table.Clear();
    TUpdateScope update(Table);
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
        const std::filesystem::path fileName = FindLanguageFile(ProgramFolder, LocaleId);
        if (fileName.empty()) {
            return false;
        }
        // Read whole before the table is touched: an unreadable file leaves it as it was.
        const tovu::TTovuIniFile ini = tovu::TTovuIniFile::FromFile(fileName, Charset);
        return FillTable(*LanguageTable, ini);
    } catch (...) {
        // Language files only replace texts; every failure leaves the built-in ones.
        return false;
    }
}

std::filesystem::path LanguageFileName(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId) {
    char name[16];
    std::snprintf(name, sizeof name, "%04X.ini", static_cast<unsigned>(LocaleId));
    return ProgramFolder / "Languages" / name;
}

// Beside the program first, as in a build tree; then where an installed program's
// data lies, <prefix>/share/tindrel beside <prefix>/bin. A locale without a file of
// its own, such as German (Austria), takes its primary language's file.
std::filesystem::path FindLanguageFile(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId) {
    if (ProgramFolder.empty()) {
        return {};
    }
    for (const uint32_t localeId : {LocaleId, PrimaryLocaleId(LocaleId)}) {
        for (const std::filesystem::path& folder :
             {ProgramFolder, ProgramFolder / ".." / "share" / "tindrel"}) {
            const std::filesystem::path fileName = LanguageFileName(folder, localeId);
            std::error_code error;
            if (std::filesystem::is_regular_file(fileName, error)) {
                return fileName;
            }
        }
    }
    return {};
}

// The language's first sub-language, as 0x0407 is of 0x0C07: the sub-language
// stands in bits 10 to 15, the language in bits 0 to 9.
uint32_t PrimaryLocaleId(uint32_t LocaleId) {
    constexpr uint32_t LanguageBits = 0x03FF;
    constexpr uint32_t FirstSubLanguage = 0x0400;
    return (LocaleId & LanguageBits) | FirstSubLanguage;
}

std::filesystem::path ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

uint32_t LocaleIdOf(const std::string& LocaleName) {
    char canonical[ULOC_FULLNAME_CAPACITY];
    UErrorCode error = U_ZERO_ERROR;
    uloc_canonicalize(LocaleName.c_str(), canonical, sizeof canonical, &error);
    if (U_FAILURE(error) || error == U_STRING_NOT_TERMINATED_WARNING) {
        return DefaultLocaleId;
    }
    const uint32_t localeId = uloc_getLCID(canonical);
    return localeId != 0 ? localeId : DefaultLocaleId;
}

uint32_t UserDefaultLocaleId() {
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return LocaleIdOf(value);
        }
    }
    return DefaultLocaleId;
}

// Asks a locale object rather than the global locale, which nobody has set this early.
std::string SystemCharset() {
    const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return "UTF-8";
    }
    std::string charset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return charset;
}

void TovuLanguagesStartup() {
    LoadLanguage(UserDefaultLocaleId());
}

void TovuLanguagesShutdown() {
    TTovuHashedString* table = LanguageTable;
    LanguageTable = nullptr;
    delete table;
}

std::u16string LowerAscii(std::u16string_view Text) {
    std::u16string lower(Text);
    for (char16_t& codeUnit : lower) {
        if (codeUnit >= u'A' && codeUnit <= u'Z') {
            codeUnit = static_cast<char16_t>(codeUnit - u'A' + u'a');
        }
    }
    return lower;
}

std::u16string LookupText(std::u16string_view Section, std::u16string_view SubKey,
                          std::u16string_view Default) {
    std::u16string key(Section);
    key += u'.';
    key += SubKey;
    std::u16string text;
    if (LanguageTable == nullptr || !LanguageTable->Find(LowerAscii(key), text)) {
        text = Default;
    }
    for (std::size_t at = text.find(u"\\n"); at != std::u16string::npos;
         at = text.find(u"\\n", at + 2)) {
        text.replace(at, 2, u"\r\n");
    }
    return text;
}

std::u16string NameRule(std::u16string_view Name, std::u16string_view Prefix,
                        std::u16string_view Suffix) {
    if (!StartsWithAscii(Name, Prefix)) {
        return std::u16string(Name);
    }
    std::u16string result(Name.substr(Prefix.size()));
    result += Suffix;
    return result;
}

std::u16string MenuItemName(std::u16string_view Name) {
    return StartsWithAscii(Name, u"pmnu") ? NameRule(Name, u"pmnu", u"Menu")
                                          : NameRule(Name, u"mnu", u"Menu");
}
