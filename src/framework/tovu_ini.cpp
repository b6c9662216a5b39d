#include "tovu_ini.h"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace tovu {
namespace {

struct TConverterClose {
    void operator()(UConverter* Converter) const { ucnv_close(Converter); }
};
using TConverter = std::unique_ptr<UConverter, TConverterClose>;

TConverter OpenConverter(const char* Name) {
    UErrorCode Error = U_ZERO_ERROR;
    TConverter Converter(ucnv_open(Name, &Error));
    return U_SUCCESS(Error) ? std::move(Converter) : nullptr;
}

// Plain ASCII is a subset of UTF-8, and UTF-8 is the better guess for its files.
TConverter OpenCharsetConverter(const std::string& Charset) {
    TConverter Converter = OpenConverter(Charset.c_str());
    if (Converter) {
        UErrorCode Error = U_ZERO_ERROR;
        const char* Name = ucnv_getName(Converter.get(), &Error);
        if (U_SUCCESS(Error) && ucnv_compareNames(Name, "US-ASCII") != 0) {
            return Converter;
        }
    }
    return OpenConverter("UTF-8");
}

std::u16string Convert(UConverter* Converter, std::string_view Bytes) {
    if (Bytes.size() > MaxIniFileSize) {
        throw std::runtime_error("INI text too large");
    }
    const auto Length = static_cast<int32_t>(Bytes.size());
    UErrorCode Error = U_ZERO_ERROR;
    const int32_t Needed = ucnv_toUChars(Converter, nullptr, 0, Bytes.data(), Length, &Error);
    if (Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error)) {
        throw std::runtime_error("INI text cannot be converted");
    }
    std::u16string Text(static_cast<std::size_t>(Needed), u'\0');
    Error = U_ZERO_ERROR;
    ucnv_toUChars(Converter, Text.data(), Needed, Bytes.data(), Length, &Error);
    if (U_FAILURE(Error)) {
        throw std::runtime_error("INI text cannot be converted");
    }
    return Text;
}

std::u16string DecodeByMark(std::string_view Bytes, const std::string& Charset) {
    struct TMark {
        std::string_view Bytes;
        const char* Encoding;
    };
    static constexpr TMark Marks[] = {
        {"\xEF\xBB\xBF", "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const TMark& Mark : Marks) {
        if (Bytes.substr(0, Mark.Bytes.size()) == Mark.Bytes) {
            return Convert(OpenConverter(Mark.Encoding).get(), Bytes.substr(Mark.Bytes.size()));
        }
    }
    return Convert(OpenCharsetConverter(Charset).get(), Bytes);
}

// Unicode case folding, so that names compare without regard to case.
bool SameName(std::u16string_view A, std::u16string_view B) {
    UErrorCode Error = U_ZERO_ERROR;
    return u_strCaseCompare(A.data(), static_cast<int32_t>(A.size()), B.data(),
                            static_cast<int32_t>(B.size()), U_FOLD_CASE_DEFAULT, &Error) == 0 &&
           U_SUCCESS(Error);
}

std::string ReadFileBytes(const std::filesystem::path& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    if (!File) {
        throw std::runtime_error("INI file cannot be opened");
    }
    std::string Bytes;
    char Buffer[65536];
    while (File.read(Buffer, sizeof Buffer) || File.gcount() > 0) {
        if (Bytes.size() + static_cast<std::size_t>(File.gcount()) > MaxIniFileSize) {
            throw std::runtime_error("INI file too large");
        }
        Bytes.append(Buffer, static_cast<std::size_t>(File.gcount()));
    }
    if (File.bad()) {
        throw std::runtime_error("INI file cannot be read");
    }
    return Bytes;
}

} // namespace

std::u16string DecodeIniBytes(std::string_view Bytes, const std::string& Charset) {
    std::u16string Text = DecodeByMark(Bytes, Charset);
    const std::size_t Nul = Text.find(u'\0');
    if (Nul != std::u16string::npos) {
        Text.resize(Nul);
    }
    return Text;
}

std::u16string_view TrimIni(std::u16string_view Text) {
    const auto IsBlank = [](char16_t CodeUnit) { return CodeUnit <= u' '; };
    while (!Text.empty() && IsBlank(Text.front())) {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && IsBlank(Text.back())) {
        Text.remove_suffix(1);
    }
    return Text;
}

TTovuIniFile::TTovuIniFile(std::u16string_view Text) {
    while (!Text.empty()) {
        const std::size_t End = Text.find_first_of(u"\r\n");
        ParseLine(Text.substr(0, End));
        if (End == std::u16string_view::npos) {
            break;
        }
        const bool CrLf = Text[End] == u'\r' && End + 1 < Text.size() && Text[End + 1] == u'\n';
        Text.remove_prefix(End + (CrLf ? 2 : 1));
    }
}

TTovuIniFile TTovuIniFile::FromFile(const std::filesystem::path& FileName,
                                    const std::string& Charset) {
    return TTovuIniFile(DecodeIniBytes(ReadFileBytes(FileName), Charset));
}

void TTovuIniFile::ParseLine(std::u16string_view Line) {
    Line = TrimIni(Line);
    if (Line.empty() || Line.front() == u';') {
        return;
    }
    if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']') {
        FSections.push_back({std::u16string(TrimIni(Line.substr(1, Line.size() - 2))), {}});
        return;
    }
    const std::size_t Equals = Line.find(u'=');
    // Lines before the first section and lines without "=" carry nothing.
    if (FSections.empty() || Equals == std::u16string_view::npos) {
        return;
    }
    FSections.back().Keys.push_back({std::u16string(TrimIni(Line.substr(0, Equals))),
                                     std::u16string(TrimIni(Line.substr(Equals + 1)))});
}

const TTovuIniFile::TSection* TTovuIniFile::FindSection(std::u16string_view Name) const {
    for (const TSection& Section : FSections) {
        if (SameName(Section.Name, Name)) {
            return &Section;
        }
    }
    return nullptr;
}

std::vector<std::u16string> TTovuIniFile::ReadSections() const {
    std::vector<std::u16string> Names;
    Names.reserve(FSections.size());
    for (const TSection& Section : FSections) {
        Names.push_back(Section.Name);
    }
    return Names;
}

std::vector<std::u16string> TTovuIniFile::ReadSection(std::u16string_view Section) const {
    std::vector<std::u16string> Names;
    if (const TSection* Found = FindSection(Section)) {
        Names.reserve(Found->Keys.size());
        for (const TKey& Key : Found->Keys) {
            Names.push_back(Key.Name);
        }
    }
    return Names;
}

std::u16string TTovuIniFile::ReadString(std::u16string_view Section, std::u16string_view Key,
                                        const std::u16string& Default) const {
    if (const TSection* Found = FindSection(Section)) {
        for (const TKey& Entry : Found->Keys) {
            if (SameName(Entry.Name, Key)) {
                return Entry.Value;
            }
        }
    }
    return Default;
}

} // namespace tovu
