#pragma once

// JSON text for the machine-readable output.

#include <string>
#include <string_view>

// The bytes as a JSON string, quotes included. Valid UTF-8 is kept as it is;
// each byte that is not part of valid UTF-8 becomes \udc80 to \udcff (0xdc00
// plus the byte), so that any file name can be written and its bytes found
// again.
std::string JsonString(std::string_view Bytes);
