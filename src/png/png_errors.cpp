// Texts of zlib results for the codec's zlib error.
#include "png_errors.h"

// The numbers are zlib's own return codes, from Z_VERSION_ERROR at -6 to Z_NEED_DICT at 2. An
// unlisted code gives an empty text, so nothing follows the message's "Description: ".
std::string_view ZLibResultDescription(int Result) {
    switch (Result) {
    case -6:
        return "incompatible version (-6)";
    case -5:
        return "buffer error (-5)";
    case -4:
        return "insufficient memory (-4)";
    case -3:
        return "data error (-3)";
    case -2:
        return "stream error (-2)";
    case -1:
        return "file error (-1)";
    case 0:
        return "(0)";
    case 1:
        return "stream end (1)";
    case 2:
        return "need dictionary (2)";
    default:
        return "";
    }
}
