// Which paths both front ends take as PNG files.
#include "png_files.h"

#include <gtest/gtest.h>

namespace {

TEST(PngFiles, ExtensionIsDotPngInAnyAsciiCase) {
    const std::pair<const char*, bool> cases[] = {
        {"a.png", true},         {"/x/y/B.PNG", true}, {"c.PnG", true},      {".png", true},
        {"/x/.png", true},       {"a.b.png", true},    {"a.png.bak", false}, {"a.pngx", false},
        {"a.pn", false},         {"a", false},         {"dir.png/a", false}, {"dir.png/", false},
        {"a.p\xC3\xB1g", false}, {"a.png ", false},    {"", false},
    };
    for (const auto& [path, png] : cases)
        EXPECT_EQ(HasPngExtension(path), png) << '"' << path << '"';
}

} // namespace
