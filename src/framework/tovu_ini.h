#pragma once

// Tindrel's in-memory INI reader: the whole file is read at construction, then
// sections, key names and values are served from memory. Texts are UTF-16.
// WriteIniString changes one key of a file on disk and keeps every other line.

#include "exception.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tovu {

// Files larger than this are refused rather than read into memory.
inline constexpr std::size_t MaxIniFileSize = 16 * 1024 * 1024;

// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one the bytes are in
// Charset (an ASCII or unknown set is read as UTF-8). The text ends at its first NUL.
std::u16string DecodeIniBytes(std::string_view Bytes, const std::string& Charset);

// Removes leading and trailing code units up to and including the space.
std::u16string_view TrimIni(std::u16string_view Text);

// An INI file could not be written; the message names the file.
class EIniFileError : public Exception {
public:
    explicit EIniFileError(const std::filesystem::path& FileName);
};

class TTovuIniFile {
public:
    explicit TTovuIniFile(std::u16string_view Text);
    // Throws std::runtime_error when the file cannot be read or is too large.
    static TTovuIniFile FromFile(const std::filesystem::path& FileName, const std::string& Charset);
    // As FromFile, but a missing, unreadable or too large file reads as empty.
    static TTovuIniFile FromFileOrEmpty(const std::filesystem::path& FileName,
                                        const std::string& Charset);

    // Every section header in file order, repeated ones included.
    std::vector<std::u16string> ReadSections() const;
    // Key names of the first section of that name (case ignored), in file order,
    // repeated ones included.
    std::vector<std::u16string> ReadSection(std::u16string_view Section) const;
    // Value of the first such key in the first such section, or Default.
    std::u16string ReadString(std::u16string_view Section, std::u16string_view Key,
                              const std::u16string& Default) const;
    // The value as a decimal integer with an optional sign; Default when the key is
    // missing or its value is empty, not such a number or out of range.
    int ReadInteger(std::u16string_view Section, std::u16string_view Key, int Default) const;

private:
    struct TKey {
        std::u16string Name;
        std::u16string Value;
    };
    struct TSection {
        std::u16string Name;
        std::vector<TKey> Keys;
    };

    void ParseLine(std::u16string_view Line);
    const TSection* FindSection(std::u16string_view Name) const;

    std::vector<TSection> FSections;
};

// Sets Key in the first section named Section (case ignored, as when reading): the
// first line holding that key is replaced by "Key=Value", a missing key is added after
// the section's last key, a missing section is appended. Other lines keep their bytes;
// the file is written as UTF-8 (keeping its byte-order mark and line-break style) by
// replacing it whole, never in place. Throws EIniFileError when it cannot be written.
void WriteIniString(const std::filesystem::path& FileName, std::u16string_view Section,
                    std::u16string_view Key, std::u16string_view Value);

} // namespace tovu
