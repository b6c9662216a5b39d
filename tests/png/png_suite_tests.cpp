// Every valid PngSuite image saved at every level in both interlace methods:
// the image data and the compressed text are the very streams plain zlib
// writes at that level.
#include "png_image.h"
#include "test_params.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The zlib stream of a zTXt chunk's data, after the keyword, its zero byte
// and the method byte.
Bytes ZtxtStream(const Bytes& data) {
    const auto zero = std::find(data.begin(), data.end(), 0);
    if (data.end() - zero < 2)
        throw std::runtime_error("zTXt data without keyword end and method");
    return Bytes(zero + 2, data.end());
}

// A stream equals what compress2 makes of its inflated content at the level,
// the reference for every deflate parameter: window, memory, strategy, level.
void ExpectZlibsOwnStream(const Bytes& stream, int level) {
    const Bytes reference = ZlibCompress(ZlibInflate(stream), level);
    const auto [ours, theirs] =
        std::mismatch(stream.begin(), stream.end(), reference.begin(), reference.end());
    EXPECT_TRUE(ours == stream.end() && theirs == reference.end())
        << stream.size() << " bytes against zlib's " << reference.size()
        << ", the first different one at " << ours - stream.begin();
}

class PngSuiteImage : public testing::TestWithParam<std::string> {};

TEST_P(PngSuiteImage, StreamsAreZlibsOwnAtEveryLevel) {
    TPngImage image;
    LoadFromBytes(image, ReadFileBytes(PngSuiteDir() + "/" + GetParam()));
    for (TInterlaceMethod interlace : {imNone, imAdam7})
        for (int level = 1; level <= 9; ++level) {
            SCOPED_TRACE(testing::Message()
                         << GetParam() << " interlace " << int(interlace) << " level " << level);
            image.SetInterlaceMethod(interlace);
            image.SetCompressionLevel(TCompressionLevel(level));
            const Bytes output = SaveToBytes(image);
            ExpectZlibsOwnStream(IdatData(output), level);
            for (const RawChunk& c : ParseChunks(output))
                if (c.Name == "zTXt")
                    ExpectZlibsOwnStream(ZtxtStream(c.Data), level);
        }
}

INSTANTIATE_TEST_SUITE_P(PngSuite, PngSuiteImage,
                         testing::ValuesIn(FileParams([] { return PngSuiteFiles(false); })),
                         FileParamName);

} // namespace
