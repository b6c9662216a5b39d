// Which paths both front ends take as PNG files.
#include "png_files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// A file reached through another spelling, a link or a folder given later
// is taken once, under the first path that reached it, which is its origin.
TEST(PngFiles, CollectsEachFileOnceUnderItsFirstPath) {
    TScratchFolder scratch;
    ::mkdir((scratch / "pics").c_str(), 0755);
    const std::string picture = scratch / "pics/a.png";
    WriteFileBytes(picture, MakePng(4, 4, 0, 6, Ramp));
    WriteFileBytes(scratch / "pics/b.png", MakePng(4, 4, 0, 6, Ramp));
    ASSERT_EQ(::symlink(picture.c_str(), (scratch / "link.png").c_str()), 0);
    const TFileList list = CollectPngFiles(
        {scratch / "pics/./a.png", scratch / "link.png", scratch / "pics", scratch / "notes.txt"});
    EXPECT_EQ(list.Files,
              (std::vector<std::string>{scratch / "pics/./a.png", scratch / "pics/b.png"}));
    EXPECT_EQ(list.Origins, (std::vector<size_t>{0, 2}));
    ASSERT_EQ(list.Problems.size(), 1u);
    EXPECT_EQ(list.Problems[0].Path, scratch / "notes.txt");
}

} // namespace
