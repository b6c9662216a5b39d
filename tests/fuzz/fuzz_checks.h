#pragma once

// The fuzzers' properties, shared with the test that replays their finds.

#include <cstddef>
#include <cstdint>
#include <string>

// The properties the fuzzers search for counterexamples of. Each returns an
// empty string when the property holds and a description of the fault
// otherwise; a crash or sanitizer report is a fault as well.

// TBytes that load as a PNG image save at a level taken from the input, and
// the saved stream loads again into the same buffers; the strong effort on
// the image writes a file that decodes to the same pixels, and so does the
// image with its chunks stripped and its transparent pixels cleaned. The
// bytes are tried as given and again with every chunk's CRC made right.
std::string CheckPngRoundTrip(const uint8_t* Data, size_t Size);

// TBytes loaded as a language file never crash the loader; a few lookups run
// on whatever it loaded.
std::string CheckLanguageFile(const uint8_t* Data, size_t Size);
