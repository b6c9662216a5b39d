// Reading and writing INI files: sections, keys and values, and a safe write of the whole file.
#include "tovu_ini.h"

#include "file_ops.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

namespace tovu {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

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
        {Utf8Mark, "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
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

// The file's bytes, or none when there is no file of that name yet.
std::string ReadExistingBytes(const std::filesystem::path& FileName) {
    std::error_code Error;
    if (std::filesystem::status(FileName, Error).type() == std::filesystem::file_type::not_found) {
        return {};
    }
    return ReadFileBytes(FileName);
}

// One line of a text: its content [Begin, End) and its line break [End, Next).
struct TLine {
    std::size_t Begin;
    std::size_t End;
    std::size_t Next;

    std::u16string_view In(std::u16string_view Text) const {
        return Text.substr(Begin, End - Begin);
    }
};

// A line ends at CR LF, LF or a lone CR.
std::vector<TLine> SplitLines(std::u16string_view Text) {
    std::vector<TLine> Lines;
    std::size_t Begin = 0;
    while (Begin < Text.size()) {
        const std::size_t End = std::min(Text.find_first_of(u"\r\n", Begin), Text.size());
        const bool CrLf = End + 1 < Text.size() && Text[End] == u'\r' && Text[End + 1] == u'\n';
        const std::size_t Next = std::min(End + (CrLf ? 2 : 1), Text.size());
        Lines.push_back({Begin, End, Next});
        Begin = Next;
    }
    return Lines;
}

struct TIniLine {
    enum class TKind { Other, Section, Key };
    TKind Kind = TKind::Other;
    std::u16string_view Name;
    std::u16string_view Value;
};

// Blank lines, comments and lines without "=" are of kind Other.
TIniLine ParseIniLine(std::u16string_view Line) {
    Line = TrimIni(Line);
    if (Line.empty() || Line.front() == u';') {
        return {};
    }
    if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']') {
        return {TIniLine::TKind::Section, TrimIni(Line.substr(1, Line.size() - 2)), {}};
    }
    const std::size_t Equals = Line.find(u'=');
    if (Equals == std::u16string_view::npos) {
        return {};
    }
    return {TIniLine::TKind::Key, TrimIni(Line.substr(0, Equals)),
            TrimIni(Line.substr(Equals + 1))};
}

// Decimal digits with an optional sign, within int's range.
std::optional<int> ParseInteger(std::u16string_view Text) {
    std::string Digits;
    if (!Text.empty() && (Text.front() == u'-' || Text.front() == u'+')) {
        Digits += Text.front() == u'-' ? "-" : "";
        Text.remove_prefix(1);
    }
    if (Text.empty()) {
        return std::nullopt;
    }
    for (char16_t CodeUnit : Text) {
        if (CodeUnit < u'0' || CodeUnit > u'9') {
            return std::nullopt;
        }
        Digits += static_cast<char>(CodeUnit);
    }
    int Value = 0;
    const auto Result = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    return Result.ec == std::errc() ? std::optional<int>(Value) : std::nullopt;
}

// A change to a text: [Begin, End) becomes Text.
struct TEdit {
    std::size_t Begin;
    std::size_t End;
    std::u16string Text;
};

// The first line break of the text, LF when it has none.
std::u16string_view LineBreakOf(std::u16string_view Text, const std::vector<TLine>& Lines) {
    if (Lines.empty() || Lines.front().Next == Lines.front().End) {
        return u"\n";
    }
    return Text.substr(Lines.front().End, Lines.front().Next - Lines.front().End);
}

// Lines to insert at Position, each ending in LineBreak; a last line without a
// break of its own gets one first.
std::u16string LinesAt(std::u16string_view Text, std::size_t Position,
                       std::initializer_list<std::u16string_view> Lines,
                       std::u16string_view LineBreak) {
    std::u16string Inserted;
    if (Position > 0 && Text[Position - 1] != u'\n' && Text[Position - 1] != u'\r') {
        Inserted += LineBreak;
    }
    for (std::u16string_view Line : Lines) {
        Inserted.append(Line).append(LineBreak);
    }
    return Inserted;
}

// Index of the header of the first section of that name, or Lines.size().
std::size_t FindSectionLine(std::u16string_view Text, const std::vector<TLine>& Lines,
                            std::u16string_view Section) {
    for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
        const TIniLine Line = ParseIniLine(Lines[Index].In(Text));
        if (Line.Kind == TIniLine::TKind::Section && SameName(Line.Name, Section)) {
            return Index;
        }
    }
    return Lines.size();
}

// Replaces the first line of the key in the section that starts at Header, or
// inserts the key after the section's last key line (its header when it has none).
TEdit KeyEdit(std::u16string_view Text, const std::vector<TLine>& Lines, std::size_t Header,
              std::u16string_view Key, std::u16string_view KeyLine) {
    std::size_t InsertAt = Lines[Header].Next;
    for (std::size_t Index = Header + 1; Index < Lines.size(); ++Index) {
        const TIniLine Line = ParseIniLine(Lines[Index].In(Text));
        if (Line.Kind == TIniLine::TKind::Section) {
            break;
        }
        if (Line.Kind == TIniLine::TKind::Key && SameName(Line.Name, Key)) {
            return {Lines[Index].Begin, Lines[Index].End, std::u16string(KeyLine)};
        }
        if (Line.Kind == TIniLine::TKind::Key) {
            InsertAt = Lines[Index].Next;
        }
    }
    return {InsertAt, InsertAt, LinesAt(Text, InsertAt, {KeyLine}, LineBreakOf(Text, Lines))};
}

// Appends the section with its one key, after a blank line unless the text is empty.
TEdit SectionEdit(std::u16string_view Text, const std::vector<TLine>& Lines,
                  std::u16string_view Section, std::u16string_view KeyLine) {
    const std::u16string Header = u"[" + std::u16string(Section) + u"]";
    const std::u16string_view LineBreak = LineBreakOf(Text, Lines);
    const std::size_t End = Text.size();
    return {End, End,
            Text.empty() ? LinesAt(Text, End, {Header, KeyLine}, LineBreak)
                         : LinesAt(Text, End, {u"", Header, KeyLine}, LineBreak)};
}

std::u16string SetIniValue(std::u16string_view Text, std::u16string_view Section,
                           std::u16string_view Key, std::u16string_view Value) {
    const std::vector<TLine> Lines = SplitLines(Text);
    const std::u16string KeyLine = std::u16string(Key) + u"=" + std::u16string(Value);
    const std::size_t Header = FindSectionLine(Text, Lines, Section);
    const TEdit Edit = Header < Lines.size() ? KeyEdit(Text, Lines, Header, Key, KeyLine)
                                             : SectionEdit(Text, Lines, Section, KeyLine);
    std::u16string Result(Text);
    Result.replace(Edit.Begin, Edit.End - Edit.Begin, Edit.Text);
    return Result;
}

// UTF-8 no larger than a file the reader accepts; unpaired surrogates become U+FFFD.
std::string EncodeIniText(std::u16string_view Text) {
    if (Text.size() > MaxIniFileSize) {
        throw std::runtime_error("INI text too large");
    }
    const auto Length = static_cast<int32_t>(Text.size());
    UErrorCode Error = U_ZERO_ERROR;
    int32_t Needed = 0;
    u_strToUTF8WithSub(nullptr, 0, &Needed, Text.data(), Length, 0xFFFD, nullptr, &Error);
    if ((Error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(Error)) ||
        static_cast<std::size_t>(Needed) > MaxIniFileSize) {
        throw std::runtime_error("INI text cannot be written");
    }
    std::string Bytes(static_cast<std::size_t>(Needed), '\0');
    Error = U_ZERO_ERROR;
    u_strToUTF8WithSub(Bytes.data(), Needed, nullptr, Text.data(), Length, 0xFFFD, nullptr, &Error);
    if (U_FAILURE(Error)) {
        throw std::runtime_error("INI text cannot be written");
    }
    return Bytes;
}

// The file's new bytes: UTF-8, with a byte-order mark when the old ones had one.
std::string NewIniBytes(std::string_view OldBytes, std::u16string_view Section,
                        std::u16string_view Key, std::u16string_view Value) {
    const std::u16string Text = SetIniValue(DecodeIniBytes(OldBytes, "UTF-8"), Section, Key, Value);
    const std::string_view Mark = OldBytes.starts_with(Utf8Mark) ? Utf8Mark : "";
    return std::string(Mark) + EncodeIniText(Text);
}

} // namespace

EIniFileError::EIniFileError(const std::filesystem::path& FileName)
    : Exception("Unable to write to " + FileName.string()) {}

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
    for (const TLine& Line : SplitLines(Text)) {
        ParseLine(Line.In(Text));
    }
}

TTovuIniFile TTovuIniFile::FromFile(const std::filesystem::path& FileName,
                                    const std::string& Charset) {
    return TTovuIniFile(DecodeIniBytes(ReadFileBytes(FileName), Charset));
}

TTovuIniFile TTovuIniFile::FromFileOrEmpty(const std::filesystem::path& FileName,
                                           const std::string& Charset) {
    try {
        return FromFile(FileName, Charset);
    } catch (const std::runtime_error&) {
        return TTovuIniFile(u"");
    }
}

void TTovuIniFile::ParseLine(std::u16string_view Line) {
    const TIniLine Parsed = ParseIniLine(Line);
    if (Parsed.Kind == TIniLine::TKind::Section) {
        FSections.push_back({std::u16string(Parsed.Name), {}});
    }
    // Keys before the first section carry nothing.
    if (Parsed.Kind == TIniLine::TKind::Key && !FSections.empty()) {
        FSections.back().Keys.push_back(
            {std::u16string(Parsed.Name), std::u16string(Parsed.Value)});
    }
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

int TTovuIniFile::ReadInteger(std::u16string_view Section, std::u16string_view Key,
                              int Default) const {
    return ParseInteger(ReadString(Section, Key, u"")).value_or(Default);
}

void WriteIniString(const std::filesystem::path& FileName, std::u16string_view Section,
                    std::u16string_view Key, std::u16string_view Value) {
    try {
        const std::string Bytes = NewIniBytes(ReadExistingBytes(FileName), Section, Key, Value);
        SafeWriteFile(FileName.string(), Bytes.data(), Bytes.size());
    } catch (const std::runtime_error&) {
        throw EIniFileError(FileName);
    } catch (const EFileError&) {
        throw EIniFileError(FileName);
    }
}

} // namespace tovu
