#pragma once

// SHA-256 of a byte string, as 64 lower-case hexadecimal digits.

#include <cstdint>
#include <string>
#include <vector>

std::string Sha256Hex(const std::vector<uint8_t>& Bytes);
