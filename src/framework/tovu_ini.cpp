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

// Looked for when a file is decoded, and put back by NewIniBytes when the old bytes began with it,
// so a rewrite keeps the file's mark.
constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";

struct TConverterClose {
    void operator()(UConverter* Converter) const { ucnv_close(Converter); }
};
using TConverter = std::unique_ptr<UConverter, TConverterClose>;

// Null when ICU cannot open the converter. Callers may hand that null straight to Convert, where
// ICU reports an illegal argument and the call ends in an exception.
TConverter OpenConverter(const char* Name) {
    UErrorCode error = U_ZERO_ERROR;
    TConverter converter(ucnv_open(Name, &error));
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

// Plain ASCII is a subset of UTF-8, and UTF-8 is the better guess for its files.
TConverter OpenCharsetConverter(const std::string& Charset) {
    TConverter converter = OpenConverter(Charset.c_str());
    if (converter) {
        UErrorCode error = U_ZERO_ERROR;
        const char* name = ucnv_getName(converter.get(), &error);
        // The check uses the converter's canonical name, so an alias such as "ascii" is also
        // recognised as US-ASCII and falls through to UTF-8.
        if (U_SUCCESS(error) && ucnv_compareNames(name, "US-ASCII") != 0) {
            return converter;
        }
    }
    // Reached for an unknown charset name as well as for ASCII.
    return OpenConverter("UTF-8");
}

// Converts in two passes: the first, with no buffer, only asks ICU for the length, the second
// fills a string of exactly that size. The size limit is tested before the length is narrowed to
// int32_t.
std::u16string Convert(UConverter* Converter, std::string_view Bytes) {
    if (Bytes.size() > MaxIniFileSize) {
        throw std::runtime_error("INI text too large");
    }
    const auto length = static_cast<int32_t>(Bytes.size());
    UErrorCode error = U_ZERO_ERROR;
    const int32_t needed = ucnv_toUChars(Converter, nullptr, 0, Bytes.data(), length, &error);
    // With a zero-sized buffer, overflow is the normal answer for text that is not empty, so only
    // other failures count.
    if (error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) {
        throw std::runtime_error("INI text cannot be converted");
    }
    std::u16string text(static_cast<std::size_t>(needed), u'\0');
    // ICU functions return at once when handed a failure code, so the overflow from the first pass
    // must be cleared before the second.
    error = U_ZERO_ERROR;
    // The buffer has no room for a terminating NUL. ICU reports that as a warning, which U_FAILURE
    // does not count.
    ucnv_toUChars(Converter, text.data(), needed, Bytes.data(), length, &error);
    if (U_FAILURE(error)) {
        throw std::runtime_error("INI text cannot be converted");
    }
    return text;
}

// A byte-order mark wins over Charset and is not part of the decoded text. For example, the bytes
// FF FE 41 00 are read as UTF-16LE from the third byte on and give "A".
std::u16string DecodeByMark(std::string_view Bytes, const std::string& Charset) {
    struct TMark {
        std::string_view Bytes;
        const char* Encoding;
    };
    static constexpr TMark Marks[] = {
        {Utf8Mark, "UTF-8"}, {"\xFF\xFE", "UTF-16LE"}, {"\xFE\xFF", "UTF-16BE"}};
    for (const TMark& mark : Marks) {
        // substr shortens itself to what is there, so input shorter than a mark simply compares
        // unequal.
        if (Bytes.substr(0, mark.Bytes.size()) == mark.Bytes) {
            return Convert(OpenConverter(mark.Encoding).get(), Bytes.substr(mark.Bytes.size()));
        }
    }
    return Convert(OpenCharsetConverter(Charset).get(), Bytes);
}

// Unicode case folding, so that names compare without regard to case.
bool SameName(std::u16string_view A, std::u16string_view B) {
    UErrorCode error = U_ZERO_ERROR;
    // The comparison runs before U_SUCCESS reads the error code, so a result of 0 from a failed
    // call does not pass as a match.
    return u_strCaseCompare(A.data(), static_cast<int32_t>(A.size()), B.data(),
                            static_cast<int32_t>(B.size()), U_FOLD_CASE_DEFAULT, &error) == 0 &&
           U_SUCCESS(error);
}

std::string ReadFileBytes(const std::filesystem::path& FileName) {
    std::ifstream file(FileName, std::ios::binary);
    if (!file) {
        throw std::runtime_error("INI file cannot be opened");
    }
    std::string bytes;
    char buffer[65536];
    // The last, partial block makes read fail yet still has bytes to keep, hence the gcount test.
    // A file of 70000 bytes arrives as 65536, then 4464 with a failed read, then 0, which ends the
    // loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        // Tested before appending, so the collected bytes never exceed the limit, even if the file
        // grows while it is read.
        if (bytes.size() + static_cast<std::size_t>(file.gcount()) > MaxIniFileSize) {
            throw std::runtime_error("INI file too large");
        }
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
    }
    // Reaching the end sets only the eof and fail bits; the bad bit means a real read error, and
    // the partial content must not be taken for the whole file.
    if (file.bad()) {
        throw std::runtime_error("INI file cannot be read");
    }
    return bytes;
}

// The file's bytes, or none when there is no file of that name yet.
std::string ReadExistingBytes(const std::filesystem::path& FileName) {
    std::error_code error;
    // Only a missing file counts as empty. Any other trouble, such as denied access, goes on to
    // ReadFileBytes and throws there; otherwise WriteIniString would replace existing settings
    // with a file holding a single key.
    if (std::filesystem::status(FileName, error).type() == std::filesystem::file_type::not_found) {
        return {};
    }
    return ReadFileBytes(FileName);
}

// One line of a text: its content [Begin, End) and its line break [End, Next).
struct TLine {
    // Offsets into the text given to SplitLines, so In must be passed that same text. Next equals
    // End only for a last line without a break.
    std::size_t Begin;
    std::size_t End;
    std::size_t Next;

    std::u16string_view In(std::u16string_view Text) const {
        return Text.substr(Begin, End - Begin);
    }
};

// A line ends at CR LF, LF or a lone CR.
std::vector<TLine> SplitLines(std::u16string_view Text) {
    std::vector<TLine> lines;
    std::size_t begin = 0;
    while (begin < Text.size()) {
        // min turns "not found" into the end of the text. "a\r\nb" gives {0, 1, 3} and {3, 4, 4};
        // a text that ends in a break gets no extra empty line after it.
        const std::size_t end = std::min(Text.find_first_of(u"\r\n", begin), Text.size());
        const bool crLf = end + 1 < Text.size() && Text[end] == u'\r' && Text[end + 1] == u'\n';
        const std::size_t next = std::min(end + (crLf ? 2 : 1), Text.size());
        lines.push_back({begin, end, next});
        begin = next;
    }
    return lines;
}

struct TIniLine {
    enum class TKind { lkOther, lkSection, lkKey };
    TKind Kind = TKind::lkOther;
    // Name and Value are views into the parsed line and are valid only as long as its text is.
    std::u16string_view Name;
    std::u16string_view Value;
};

// Blank lines, comments and lines without "=" are of kind Other.
TIniLine ParseIniLine(std::u16string_view Line) {
    Line = TrimIni(Line);
    if (Line.empty() || Line.front() == u';') {
        return {};
    }
    // Tested before the search for "=", so "[a=b]" is a section named "a=b". Text after the
    // closing bracket keeps the line from being a section header.
    if (Line.size() >= 2 && Line.front() == u'[' && Line.back() == u']') {
        return {TIniLine::TKind::lkSection, TrimIni(Line.substr(1, Line.size() - 2)), {}};
    }
    // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
    const std::size_t equals = Line.find(u'=');
    if (equals == std::u16string_view::npos) {
        return {};
    }
    return {TIniLine::TKind::lkKey, TrimIni(Line.substr(0, equals)),
            TrimIni(Line.substr(equals + 1))};
}

// Decimal digits with an optional sign, within int's range.
std::optional<int> ParseInteger(std::u16string_view Text) {
    std::string digits;
    if (!Text.empty() && (Text.front() == u'-' || Text.front() == u'+')) {
        // from_chars accepts a minus sign but no plus sign, so the plus is dropped and the minus
        // kept. Keeping it with the digits lets the lowest int, -2147483648, parse without
        // overflow.
        digits += Text.front() == u'-' ? "-" : "";
        Text.remove_prefix(1);
    }
    if (Text.empty()) {
        return std::nullopt;
    }
    for (char16_t codeUnit : Text) {
        // One foreign character rejects the whole text, so "12px" is no number rather than 12. It
        // also means from_chars has no unread rest to check for.
        if (codeUnit < u'0' || codeUnit > u'9') {
            return std::nullopt;
        }
        digits += static_cast<char>(codeUnit);
    }
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number outside int's range, such as 2147483648, ends here as no value.
    return result.ec == std::errc() ? std::optional<int>(value) : std::nullopt;
}

// A change to a text: [Begin, End) becomes Text.
struct TEdit {
    // Begin equal to End makes the edit a pure insertion.
    std::size_t Begin;
    std::size_t End;
    std::u16string Text;
};

// The first line break of the text, LF when it has none.
std::u16string_view LineBreakOf(std::u16string_view Text, const std::vector<TLine>& Lines) {
    // Only the last line can lack a break, so this holds for a text of one unfinished line.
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
    std::u16string inserted;
    // Position 0 is tested first because there is no character before it to look at.
    if (Position > 0 && Text[Position - 1] != u'\n' && Text[Position - 1] != u'\r') {
        inserted += LineBreak;
    }
    for (std::u16string_view line : Lines) {
        inserted.append(line).append(LineBreak);
    }
    return inserted;
}

// Index of the header of the first section of that name, or Lines.size().
std::size_t FindSectionLine(std::u16string_view Text, const std::vector<TLine>& Lines,
                            std::u16string_view Section) {
    // Taking the first match agrees with FindSection, so a value is written to the same section
    // that reads look in when the name occurs twice.
    for (std::size_t index = 0; index < Lines.size(); ++index) {
        const TIniLine line = ParseIniLine(Lines[index].In(Text));
        if (line.Kind == TIniLine::TKind::lkSection && SameName(line.Name, Section)) {
            return index;
        }
    }
    return Lines.size();
}

// Replaces the first line of the key in the section that starts at Header, or
// inserts the key after the section's last key line (its header when it has none).
TEdit KeyEdit(std::u16string_view Text, const std::vector<TLine>& Lines, std::size_t Header,
              std::u16string_view Key, std::u16string_view KeyLine) {
    // Stays just after the header unless a key line is found below it.
    std::size_t insertAt = Lines[Header].Next;
    for (std::size_t index = Header + 1; index < Lines.size(); ++index) {
        const TIniLine line = ParseIniLine(Lines[index].In(Text));
        if (line.Kind == TIniLine::TKind::lkSection) {
            break;
        }
        if (line.Kind == TIniLine::TKind::lkKey && SameName(line.Name, Key)) {
            // The edit stops at End, so the line keeps its own break. Of repeated keys only the
            // first changes, which is the one ReadString returns.
            return {Lines[index].Begin, Lines[index].End, std::u16string(KeyLine)};
        }
        if (line.Kind == TIniLine::TKind::lkKey) {
            // Only key lines move the insertion point, so blank lines and comments at the
            // section's end stay below the new key. Adding y=2 to section A of "[A]\nx=1\n\n[B]"
            // inserts at offset 8, right after "x=1\n", and the blank line still separates the
            // sections.
            insertAt = Lines[index].Next;
        }
    }
    return {insertAt, insertAt, LinesAt(Text, insertAt, {KeyLine}, LineBreakOf(Text, Lines))};
}

// Appends the section with its one key, after a blank line unless the text is empty.
TEdit SectionEdit(std::u16string_view Text, const std::vector<TLine>& Lines,
                  std::u16string_view Section, std::u16string_view KeyLine) {
    const std::u16string header = u"[" + std::u16string(Section) + u"]";
    const std::u16string_view lineBreak = LineBreakOf(Text, Lines);
    const std::size_t end = Text.size();
    // For "[A]\nk=1" and a new section B, LinesAt first ends the open line, then adds the blank
    // line, the header and the key, giving "[A]\nk=1\n\n[B]\nk=2\n".
    return {end, end,
            Text.empty() ? LinesAt(Text, end, {header, KeyLine}, lineBreak)
                         : LinesAt(Text, end, {u"", header, KeyLine}, lineBreak)};
}

// Changes one range of the text and carries the rest over as it is, so comments, order and
// unrecognised lines survive a write.
std::u16string SetIniValue(std::u16string_view Text, std::u16string_view Section,
                           std::u16string_view Key, std::u16string_view Value) {
    const std::vector<TLine> lines = SplitLines(Text);
    const std::u16string keyLine = std::u16string(Key) + u"=" + std::u16string(Value);
    const std::size_t header = FindSectionLine(Text, lines, Section);
    const TEdit edit = header < lines.size() ? KeyEdit(Text, lines, header, Key, keyLine)
                                             : SectionEdit(Text, lines, Section, keyLine);
    std::u16string result(Text);
    result.replace(edit.Begin, edit.End - edit.Begin, edit.Text);
    return result;
}

// UTF-8 no larger than a file the reader accepts; unpaired surrogates become U+FFFD.
std::string EncodeIniText(std::u16string_view Text) {
    // Each UTF-16 unit needs at least one byte in UTF-8, so a longer text could not fit anyway.
    // Many units need more, which is why the measured byte count is tested again below.
    if (Text.size() > MaxIniFileSize) {
        throw std::runtime_error("INI text too large");
    }
    const auto length = static_cast<int32_t>(Text.size());
    UErrorCode error = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8WithSub(nullptr, 0, &needed, Text.data(), length, 0xFFFD, nullptr, &error);
    if ((error != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(error)) ||
        static_cast<std::size_t>(needed) > MaxIniFileSize) {
        throw std::runtime_error("INI text cannot be written");
    }
    std::string bytes(static_cast<std::size_t>(needed), '\0');
    error = U_ZERO_ERROR;
    u_strToUTF8WithSub(bytes.data(), needed, nullptr, Text.data(), length, 0xFFFD, nullptr, &error);
    if (U_FAILURE(error)) {
        throw std::runtime_error("INI text cannot be written");
    }
    return bytes;
}

// The file's new bytes: UTF-8, with a byte-order mark when the old ones had one.
std::string NewIniBytes(std::string_view OldBytes, std::u16string_view Section,
                        std::u16string_view Key, std::u16string_view Value) {
    // "UTF-8" applies only to old bytes without a mark. A UTF-16 file is decoded by its mark and
    // comes back as UTF-8 without one.
    const std::u16string text = SetIniValue(DecodeIniBytes(OldBytes, "UTF-8"), Section, Key, Value);
    const std::string_view mark = OldBytes.starts_with(Utf8Mark) ? Utf8Mark : "";
    return std::string(mark) + EncodeIniText(text);
}

} // namespace

// The message names only the file; the underlying reason is not passed on.
EIniFileError::EIniFileError(const std::filesystem::path& FileName)
    : Exception("Unable to write to " + FileName.string()) {}

std::u16string DecodeIniBytes(std::string_view Bytes, const std::string& Charset) {
    std::u16string text = DecodeByMark(Bytes, Charset);
    // The text ends at the first NUL. The search must follow decoding, because in UTF-16 plain
    // ASCII letters already contain zero bytes.
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) {
        text.resize(nul);
    }
    return text;
}

std::u16string_view TrimIni(std::u16string_view Text) {
    // Covers the space, tabs and all control characters below it, but not wider Unicode spaces
    // such as U+00A0.
    const auto isBlank = [](char16_t CodeUnit) { return CodeUnit <= u' '; };
    while (!Text.empty() && isBlank(Text.front())) {
        Text.remove_prefix(1);
    }
    while (!Text.empty() && isBlank(Text.back())) {
        Text.remove_suffix(1);
    }
    return Text;
}

// ParseLine copies names and values into strings, so Text need not outlive the constructor.
TTovuIniFile::TTovuIniFile(std::u16string_view Text) {
    for (const TLine& line : SplitLines(Text)) {
        ParseLine(line.In(Text));
    }
}

TTovuIniFile TTovuIniFile::FromFile(const std::filesystem::path& FileName,
                                    const std::string& Charset) {
    return TTovuIniFile(DecodeIniBytes(ReadFileBytes(FileName), Charset));
}

TTovuIniFile TTovuIniFile::FromFileOrEmpty(const std::filesystem::path& FileName,
                                           const std::string& Charset) {
    // A file that is missing, too large, unreadable or not convertible ends up here alike; the
    // caller cannot tell which. Other exceptions, such as running out of memory, pass through.
    try {
        return FromFile(FileName, Charset);
    } catch (const std::runtime_error&) {
        return TTovuIniFile(u"");
    }
}

void TTovuIniFile::ParseLine(std::u16string_view Line) {
    const TIniLine parsed = ParseIniLine(Line);
    if (parsed.Kind == TIniLine::TKind::lkSection) {
        // A repeated header starts a new entry instead of joining the earlier one. Lookups by name
        // then find only the first, while ReadSections lists both.
        FSections.push_back({std::u16string(parsed.Name), {}});
    }
    // Keys before the first section carry nothing.
    if (parsed.Kind == TIniLine::TKind::lkKey && !FSections.empty()) {
        FSections.back().Keys.push_back(
            {std::u16string(parsed.Name), std::u16string(parsed.Value)});
    }
}

// The pointer leads into FSections and holds only while that vector is unchanged.
const TTovuIniFile::TSection* TTovuIniFile::FindSection(std::u16string_view Name) const {
    for (const TSection& section : FSections) {
        if (SameName(section.Name, Name)) {
            return &section;
        }
    }
    return nullptr;
}

std::vector<std::u16string> TTovuIniFile::ReadSections() const {
    std::vector<std::u16string> names;
    names.reserve(FSections.size());
    for (const TSection& section : FSections) {
        names.push_back(section.Name);
    }
    return names;
}

// A section that does not exist and one without keys both give an empty list.
std::vector<std::u16string> TTovuIniFile::ReadSection(std::u16string_view Section) const {
    std::vector<std::u16string> names;
    if (const TSection* found = FindSection(Section)) {
        names.reserve(found->Keys.size());
        for (const TKey& key : found->Keys) {
            names.push_back(key.Name);
        }
    }
    return names;
}

std::u16string TTovuIniFile::ReadString(std::u16string_view Section, std::u16string_view Key,
                                        const std::u16string& Default) const {
    if (const TSection* found = FindSection(Section)) {
        for (const TKey& entry : found->Keys) {
            if (SameName(entry.Name, Key)) {
                // A key that is present with nothing after its "=" returns that empty value, not
                // Default.
                return entry.Value;
            }
        }
    }
    return Default;
}

int TTovuIniFile::ReadInteger(std::u16string_view Section, std::u16string_view Key,
                              int Default) const {
    // Default also replaces text that ParseInteger rejects, such as "12px" or a number too large
    // for int.
    return ParseInteger(ReadString(Section, Key, u"")).value_or(Default);
}

// Reads the file afresh, edits its text and writes it whole. A TTovuIniFile loaded earlier does
// not see the change.
void WriteIniString(const std::filesystem::path& FileName, std::u16string_view Section,
                    std::u16string_view Key, std::u16string_view Value) {
    try {
        // The new content is complete before the write begins, so a failure to read, decode or
        // encode leaves the file untouched.
        const std::string bytes = NewIniBytes(ReadExistingBytes(FileName), Section, Key, Value);
        SafeWriteFile(FileName.string(), bytes.data(), bytes.size());
    } catch (const std::runtime_error&) {
        throw EIniFileError(FileName);
    } catch (const EFileError&) {
        throw EIniFileError(FileName);
    }
}

} // namespace tovu
