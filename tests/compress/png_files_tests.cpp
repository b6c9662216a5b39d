// Which paths both front ends take as PNG files.
#include "png_files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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
// A file given by name is taken whatever its name; a path of nothing, or of
// something that is neither a file nor a folder, is a problem with the reason.
TEST(PngFiles, CollectsEachFileOnceUnderItsFirstPath) {
    TScratchFolder scratch;
    ::mkdir((scratch / "pics").c_str(), 0755);
    const std::string picture = scratch / "pics/a.png";
    WriteFileBytes(picture, MakePng(4, 4, 0, 6, Ramp));
    WriteFileBytes(scratch / "pics/b.png", MakePng(4, 4, 0, 6, Ramp));
    WriteFileBytes(scratch / "pics/c.txt", MakePng(4, 4, 0, 6, Ramp));
    WriteFileBytes(scratch / "notes.txt", AsBytes("notes"));
    ASSERT_EQ(::mkfifo((scratch / "pipe.png").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(picture.c_str(), (scratch / "link.png").c_str()), 0);
    const TFileList list =
        CollectPngFiles({scratch / "pics/./a.png", scratch / "link.png", scratch / "pics",
                         scratch / "notes.txt", scratch / "missing.png", scratch / "pipe.png"});
    EXPECT_EQ(list.Files,
              (std::vector<std::string>{scratch / "pics/./a.png", scratch / "pics/b.png",
                                        scratch / "notes.txt"}));
    EXPECT_EQ(list.Origins, (std::vector<size_t>{0, 2, 3}));
    ASSERT_EQ(list.Problems.size(), 2u);
    EXPECT_EQ(list.Problems[0].Path, scratch / "missing.png");
    EXPECT_EQ(list.Problems[0].Message, std::strerror(ENOENT));
    EXPECT_EQ(list.Problems[1].Path, scratch / "pipe.png");
    EXPECT_EQ(list.Problems[1].Message, "not a regular file or folder");
}

} // namespace
