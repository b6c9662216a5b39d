// JSON strings of paths and messages, any byte sequence included.
#include "cli_json.h"

#include <cstdint>
#include <cstdio>

namespace {

uint8_t ByteAt(std::string_view text, size_t index) {
    return static_cast<uint8_t>(text[index]);
}

// Length of the valid UTF-8 sequence that text starts with, 0 when it starts
// with none: no overlong forms, no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceLength(std::string_view text) {
    const uint8_t lead = ByteAt(text, 0);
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
    if (text.size() < length || ByteAt(text, 1) < secondMin || ByteAt(text, 1) > secondMax)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (ByteAt(text, i) < 0x80 || ByteAt(text, i) > 0xbf)
            return 0;
    return length;
}

std::string UnicodeEscape(unsigned value) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", value);
    return escape;
}

// The escape of a character below 0x80 that JSON does not take as it is;
// empty for the others.
std::string AsciiEscape(char c) {
    switch (c) {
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
        return static_cast<uint8_t>(c) < 0x20 ? UnicodeEscape(static_cast<uint8_t>(c)) : "";
    }
}

} // namespace

std::string JsonString(std::string_view bytes) {
    std::string json = "\"";
    size_t index = 0;
    while (index < bytes.size()) {
        const std::string_view rest = bytes.substr(index);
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
