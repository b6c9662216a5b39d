/*
 * Gives each way a PNG can fail its own exception type, so that a handler can tell failures apart
 * by type or take them together as Exception. A macro stamps out the classes, which differ only in
 * name and text. They inherit the base's constructors and do not pass DefaultMessage to them, so
 * the code that throws has to supply the message itself. The zlib error is the one whose text is
 * left open at its end: the description of the result code is appended to it. The macro is
 * undefined after the last class, which keeps its name out of the files that include this one.
 */
#pragma once

// The codec's error kinds, one exception class with a fixed message per failure.

#include "exception.h"

#include <string_view>

// One exception kind per codec failure, each carrying its fixed message and
// deriving directly from the common base.
#define TINDREL_PNG_ERROR(Kind, Text)                                                              \
    class Kind : public Exception {                                                                \
    public:                                                                                        \
        static constexpr std::string_view DefaultMessage = Text;                                   \
        using Exception::Exception;                                                                \
    };

// Neighbouring string literals join into one, so a text split over several lines is still a single
// macro argument. Commas are harmless inside the quotes, as in "corrupted, try", but one outside
// them would start a third argument and break the build. The macro brings its own closing
// semicolon, so the uses have none. A new kind has to stand before the #undef below.
TINDREL_PNG_ERROR(EPNGInvalidFileHeader,
                  "The file being read is not a valid \"Portable Network Graphics\" image because "
                  "it contains an invalid header. This file may be corrupted, try obtaining it "
                  "again")
TINDREL_PNG_ERROR(EPngUnexpectedEnd, "This \"Portable Network Graphics\" image is invalid because "
                                     "the decoder found an unexpected end of the file.")
TINDREL_PNG_ERROR(EPNGIHDRNotFirst, "This \"Portable Network Graphics\" image is not supported or "
                                    "it might be invalid.\r\n(IHDR chunk is not the first)")
TINDREL_PNG_ERROR(EPNGUnknownCriticalChunk,
                  "This \"Portable Network Graphics\" image contains an unknown critical part "
                  "which could not be decoded.")
TINDREL_PNG_ERROR(EPNGNoImageData, "This \"Portable Network Graphics\" image contains no data.")
TINDREL_PNG_ERROR(EPngInvalidCRC, "This \"Portable Network Graphics\" image is not valid because "
                                  "it contains invalid pieces of data (crc error)")
TINDREL_PNG_ERROR(EPngInvalidIHDR,
                  "The \"Portable Network Graphics\" image could not be loaded because one of its "
                  "main piece of data (ihdr) might be corrupted")
TINDREL_PNG_ERROR(EPNGSizeExceeds,
                  "This \"Portable Network Graphics\" image is not supported because either its "
                  "width or height exceeds the maximum size of 65535 pixels.")
TINDREL_PNG_ERROR(EPNGMemoryExceeds,
                  "This \"Portable Network Graphics\" image is not supported because its decoded "
                  "pixels would need more than the maximum of 2 GiB of memory.")
TINDREL_PNG_ERROR(EPNGUnknownCompression,
                  "This \"Portable Network Graphics\" image is encoded with an unknown compression "
                  "scheme which could not be decoded.")
TINDREL_PNG_ERROR(EPNGUnknownInterlace,
                  "This \"Portable Network Graphics\" image uses an unknown interlace scheme which "
                  "could not be decoded.")
TINDREL_PNG_ERROR(EPNGMissingMultipleIDAT, "This \"Portable Network Graphics\" image is invalid "
                                           "because it has missing image parts.")
TINDREL_PNG_ERROR(EPNGZLIBError, "Could not decompress the image because it contains invalid "
                                 "compressed data.\r\n Description: ")
TINDREL_PNG_ERROR(EPNGInvalidPalette,
                  "The \"Portable Network Graphics\" image contains an invalid palette.")
TINDREL_PNG_ERROR(EPNGHeaderNotPresent, "This operation is not valid because the current image "
                                        "contains no valid header.")
TINDREL_PNG_ERROR(EPngError, "The chunks must be compatible to be assigned.")

#undef TINDREL_PNG_ERROR

// Description of a zlib result, as appended to the EPNGZLIBError message.
std::string_view ZLibResultDescription(int Result);
