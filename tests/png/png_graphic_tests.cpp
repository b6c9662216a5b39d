// The codec among the picture classes: PNG images register for their
// extension, and loading one from a file closes the file on every way out.
#include "graphic.h"
#include "png_codec.h"
#include "png_image.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Checks that loading a PNG from disk leaves no file open, whether the load succeeds or throws,
// and that codec startup and shutdown add and remove the PNG format. Open files are counted
// through Linux's /proc/self/fd; the listing's own descriptor is counted too, so only differences
// between calls matter.
int OpenFileCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(Graphic, LoadFromFileClosesTheFileOnEveryWayOut) {
    const std::string good = testing::TempDir() + "/tindrel-good.png";
    const std::string bad = testing::TempDir() + "/tindrel-bad.png";
    WriteFileBytes(good, PngFile(IhdrData(1, 1, 8, 0), {0, 1}));
    // With no header chunk, the load fails after the file was opened.
    WriteFileBytes(bad, Concat({Signature(), Chunk("IEND", {})}));
    const int before = OpenFileCount();
    TPngImage image;
    image.LoadFromFile(good);
    EXPECT_THROW(image.LoadFromFile(bad), EPNGIHDRNotFirst);
    EXPECT_THROW(image.LoadFromFile(bad + ".missing"), EFileError);
    EXPECT_EQ(OpenFileCount(), before);
    std::filesystem::remove(good);
    std::filesystem::remove(bad);
}

TEST(GraphicRegistry, PngImagesRegisterForTheirExtension) {
    PngCodecStartup();
    const TGraphicFormat* format = FindGraphicFormat("/pics/Logo.PnG");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Portable Network Graphics");
    EXPECT_NE(dynamic_cast<TPngImage*>(format->Create().get()), nullptr);
    // A dot in a directory name is not an extension.
    EXPECT_EQ(FindGraphicFormat("/pics.png/readme"), nullptr);
    PngCodecShutdown();
    EXPECT_EQ(FindGraphicFormat("/pics/a.png"), nullptr);
}

} // namespace
