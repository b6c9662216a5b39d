// JSON strings of paths and messages, any byte sequence included.
#include "cli_json.h"

#include <cstdint>
#include <cstdio>

namespace {

uint8_t ByteAt(std::string_view Text, size_t Index) {
    return static_cast<uint8_t>(Text[Index]);
}

// Length of the valid UTF-8 sequence that text starts with, 0 when it starts
// with none: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(std::string_view Text) {
    const uint8_t lead = ByteAt(Text, 0);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    uint8_t secondMin = 0x80;
    uint8_t secondMax = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        secondMin = lead == 0xe0 ? 0xa0 : 0x80;
        secondMax = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        secondMin = lead == 0xf0 ? 0x90 : 0x80;
        secondMax = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (Text.size() < length || ByteAt(Text, 1) < secondMin || ByteAt(Text, 1) > secondMax)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (ByteAt(Text, i) < 0x80 || ByteAt(Text, i) > 0xbf)
            return 0;
    return length;
}

std::string UnicodeEscape(unsigned Value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", Value);
    return escape;
}

// The escape of a character below 0x80 that JSON does not take as it is;
// empty for the others.
std::string AsciiEscape(char C) {
    switch (C) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return static_cast<uint8_t>(C) < 0x20 ? UnicodeEscape(static_cast<uint8_t>(C)) : "";
    }
}

} // namespace

std::string JsonString(std::string_view Bytes) {
    std::string json = "\"";
    size_t index = 0;
    while (index < Bytes.size()) {
        const std::string_view rest = Bytes.substr(index);
        const size_t length = Utf8SequenceLength(rest);
        if (length == 0) {
            json += UnicodeEscape(0xdc00 + ByteAt(rest, 0));
            ++index;
            continue;
        }
        const std::string escape = length == 1 ? AsciiEscape(rest[0]) : "";
        json += escape.empty() ? std::string(rest.substr(0, length)) : escape;
        index += length;
    }
    return json + "\"";
}
