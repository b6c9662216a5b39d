// Reading PngSuite: every valid image decodes to libpng's samples, every
// broken one fails with its error kind.
#include "png_image.h"
#include "test_params.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

// The parameter is a file name within the suite directory, so every image is reported as a test of
// its own.
class PngSuiteValid : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteValid, BuffersHoldLibpngSamples) {
    const std::string path = PngSuiteDir() + "/" + GetParam();
    const Bytes file = ReadFileBytes(path);
    TPngImage image;
    image.LoadFromFile(path);
    // libpng decodes the bytes read above while the image reads the file by itself, so the
    // expected samples owe nothing to the code under test.
    EXPECT_EQ(ReadBackImage(image), AsHeld(DecodeWithLibpng(file)));
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteValid,
                         testing::ValuesIn(FileParams([] { return PngSuiteFiles(false); })),
                         FileParamName);

// Without this check, a missing or nearly empty suite directory could pass with hardly any image
// tested.
TEST(PngSuite, Present) {
    EXPECT_GT(PngSuiteFiles(false).size(), 150u);
}

struct BrokenCase {
    const char* File;
    std::type_index Kind;
};

TEST(PngSuite, BrokenFilesFailWithTheirErrorKind) {
    const BrokenCase cases[] = {
        {"xs1n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs2n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs4n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xs7n0g01.png", typeid(EPNGInvalidFileHeader)},
        {"xcrn0g04.png", typeid(EPNGInvalidFileHeader)},
        {"xlfn0g04.png", typeid(EPNGInvalidFileHeader)},
        {"xhdn0g08.png", typeid(EPngInvalidCRC)},
        {"xcsn0g01.png", typeid(EPngInvalidCRC)},
        {"xdtn0g01.png", typeid(EPNGNoImageData)},
        // Colour types and bit depths without row routines.
        {"xc1n0g08.png", typeid(EPngInvalidIHDR)},
        {"xc9n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd0n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd3n2c08.png", typeid(EPngInvalidIHDR)},
        {"xd9n2c08.png", typeid(EPngInvalidIHDR)},
    };
    // Ties the table to the directory: a broken file added there without a row here makes this
    // fail.
    EXPECT_EQ(std::size(cases), PngSuiteFiles(true).size()) << "every broken file has a case";
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.File);
        TPngImage image;
        try {
            image.LoadFromFile(PngSuiteDir() + "/" + c.File);
            // Reached only when the load returns without throwing, which is a failure for each of
            // these files.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // typeid of a reference gives the type actually thrown, so the match is exact and a
            // base or derived kind does not pass.
            EXPECT_EQ(std::type_index(typeid(e)), c.Kind) << e.what();
        }
    }
}

} // namespace
