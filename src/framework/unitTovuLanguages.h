#pragma once

// The language table and the loading of a language file into it, plus the lookup
// and name rules that form translation is built on. No Qt here.

#include "unitTovuHashedObject.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The one language table: nil before TovuLanguagesStartup and after TovuLanguagesShutdown.
extern TTovuHashedString* LanguageTable;

// Loads <identifier>.ini from <program folder>/Languages, else from
// <program folder>/../share/tindrel/Languages (see FindLanguageFile); false when there is no such
// file or it could not be loaded completely. Never throws.
bool LoadLanguage(uint32_t LocaleId);
// LoadLanguage with the program folder and the character set of files without a
// byte-order mark given by the caller.
bool LoadLanguageFrom(const std::filesystem::path& ProgramFolder, uint32_t LocaleId,
                      const std::string& Charset);
std::filesystem::path LanguageFileName(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId);
// The language file that LoadLanguageFrom reads: the locale's own, else its primary
// language's (PrimaryLocaleId); empty when neither folder has either.
std::filesystem::path FindLanguageFile(const std::filesystem::path& ProgramFolder,
                                       uint32_t LocaleId);
// The identifier of the locale's language in its first sub-language: 0x0407 for
// 0x0407, 0x0807 and 0x0C07.
uint32_t PrimaryLocaleId(uint32_t LocaleId);

// Folder of the running executable; empty when it cannot be found.
std::filesystem::path ProgramFolder();
// Locale identifier of a POSIX locale name such as "de_DE.UTF-8"; 0x0409 for C, POSIX,
// an empty name and any locale without an identifier.
uint32_t LocaleIdOf(const std::string& LocaleName);
// Identifier of the locale named by LC_ALL, else LC_NUMERIC, else LANG.
uint32_t UserDefaultLocaleId();
// Character set of the user's locale (LC_ALL, LC_CTYPE, LANG).
std::string SystemCharset();

// Program start-up, before any window exists: loads the user's language file.
void TovuLanguagesStartup();
// Program shut-down: sets LanguageTable to nil, then frees the table.
void TovuLanguagesShutdown();

// Lower-cases the ASCII letters A to Z only.
std::u16string LowerAscii(std::u16string_view Text);
// Section + "." + SubKey looked up in LanguageTable, else Default; every backslash-n
// in the result becomes a line break (CR LF).
std::u16string LookupText(std::u16string_view Section, std::u16string_view SubKey,
                          std::u16string_view Default);
// Rest of Name + Suffix when Name begins with Prefix (ASCII case ignored), else Name.
std::u16string NameRule(std::u16string_view Name, std::u16string_view Prefix,
                        std::u16string_view Suffix);
// Name of a menu item in its keys: "pmnu", else "mnu", become the suffix "Menu".
std::u16string MenuItemName(std::u16string_view Name);
