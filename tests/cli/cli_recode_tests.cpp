// tindrel-cli recode: the settings given reach the encoder, the samples stay,
// errors name the file, and a file may be recoded in place.
#include "cli_process.h"
#include "png_types.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <zlib.h>

namespace {

// The filter type byte of every row of every pass of an 8-bit RGB file.
std::set<int> RowFilterTypes(const TBytes& File) {
    const std::vector<TRawChunk> chunks = ParseChunks(File);
    const TBytes& ihdr = chunks.at(0).Data;
    const uint32_t width = ReadBigEndian32(ihdr.data());
    const uint32_t height = ReadBigEndian32(ihdr.data() + 4);
    // The IDAT chunks are pieces of one zlib stream, so they are joined before inflating.
    TBytes compressed;
    for (const TRawChunk& chunk : chunks)
        if (chunk.Name == "IDAT")
            compressed.insert(compressed.end(), chunk.Data.begin(), chunk.Data.end());
    // The first column and row of a pass, and the steps between its columns and rows.
    struct TPass {
        uint32_t X0, Y0, DX, DY;
    };
    const std::vector<TPass> passes =
        ihdr.at(12) == 1
            ? std::vector<TPass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
            : std::vector<TPass>{{0, 0, 1, 1}};
    // One filter byte and three bytes per pixel for each row, doubled because Adam7 splits the
    // image into more rows, each with its own filter byte. For 37 x 23 the room is 5152 bytes; a
    // plain image takes 2576, an interlaced one 2597. uncompress then sets size to the length it
    // really wrote.
    uLongf size = uLongf(height) * (1 + width * 3) * 2;
    TBytes raw(size);
    EXPECT_EQ(uncompress(raw.data(), &size, compressed.data(), uLong(compressed.size())), Z_OK);
    std::set<int> types;
    size_t offset = 0;
    for (const TPass& pass : passes) {
        // Rounds up, so a last partial step counts: with width 37, the pass from column 4 in steps
        // of 8 has (33 + 7) / 8 = 5 columns. The test against X0 keeps the unsigned subtraction
        // from wrapping in narrow images.
        const uint32_t passWidth = width > pass.X0 ? (width - pass.X0 + pass.DX - 1) / pass.DX : 0;
        const uint32_t rows = height > pass.Y0 ? (height - pass.Y0 + pass.DY - 1) / pass.DY : 0;
        // A pass without columns has no filter bytes either, so its rows must not move the offset.
        for (uint32_t row = 0; passWidth > 0 && row < rows; ++row) {
            types.insert(raw.at(offset));
            offset += 1 + size_t(passWidth) * 3;
        }
    }
    // The walk must end exactly at the end of the data; otherwise the bytes collected were not all
    // filter types.
    EXPECT_EQ(offset, size_t(size));
    return types;
}

// Byte 12 of IHDR is 0 for no interlace and 1 for Adam7.
uint8_t InterlaceByte(const TBytes& File) {
    return ParseChunks(File).at(0).Data.at(12);
}

// The zlib header's level field: 0 for level 1, 1 for 2 to 5, 2 for 6, 3 above.
int DeflateLevelField(const TBytes& File) {
    // The level is in the top two bits of the stream's second byte, so the first IDAT is enough:
    // 0xDA gives 3, 0x9C gives 2. Without an IDAT the result is -1.
    for (const TRawChunk& chunk : ParseChunks(File))
        if (chunk.Name == "IDAT")
            return chunk.Data.at(1) >> 6;
    return -1;
}

// One run and what its output must show. Empty Filters accept any mix of the types 0 to 4.
struct TRecodeCase {
    std::vector<std::string> Options;
    bool InterlacedInput;
    uint8_t Interlace;
    std::set<int> Filters;
    int LevelField;
};

// FLogs keeps the captured output out of FFolder, whose entries the tests compare.
class RecodeTest : public testing::Test {
protected:
    TScratchFolder FFolder;
    TScratchFolder FLogs;
};

// The settings given reach the encoder, the others keep the image's own, and
// the samples stay the same.
TEST_F(RecodeTest, AppliesTheSettingsAndKeepsTheSamples) {
    const std::string in = FFolder / "in.png";
    const std::string interlaced = FFolder / "interlaced.png";
    const std::string out = FFolder / "out.png";
    // Neither side is a multiple of 8, so the Adam7 passes differ in size and end in partial
    // steps.
    const TBytes input = MakePng(37, 23, 2, 6, Ramp);
    WriteFileBytes(in, input);
    ASSERT_EQ(RunCli({"recode", "--interlace", "adam7", in, interlaced}, FLogs.Path()).Status, 0);

    // Without options the output keeps the input's interlace, with filter type 1 (sub) and level
    // field 3. Types 0 and 2 are none and up.
    const std::vector<TRecodeCase> cases = {
        {{}, false, 0, {1}, 3},
        {{}, true, 1, {1}, 3},
        {{"--interlace", "none"}, true, 0, {1}, 3},
        {{"--level", "1", "--filters", "up"}, false, 0, {2}, 0},
        {{"--level", "6", "--filters", "none"}, true, 1, {0}, 2},
        {{"--level", "9", "--filters", "paeth,average,sub,up,none"}, false, 0, {}, 3},
    };
    for (const TRecodeCase& c : cases) {
        std::vector<std::string> args{"recode"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.push_back(c.InterlacedInput ? interlaced : in);
        args.push_back(out);
        std::string shown;
        for (const std::string& arg : args)
            shown += arg + " ";
        SCOPED_TRACE(shown);
        const TCliResult result = RunCli(args, FLogs.Path());
        ASSERT_EQ(result.Status, 0) << result.Err;
        const TBytes written = ReadFileBytes(out);
        // The samples are compared with the first picture even when the interlaced copy was read,
        // so that copy is checked as well.
        EXPECT_EQ(DecodeWithLibpng(written), DecodeWithLibpng(input));
        EXPECT_EQ(InterlaceByte(written), c.Interlace);
        EXPECT_EQ(DeflateLevelField(written), c.LevelField);
        const std::set<int> types = RowFilterTypes(written);
        // With several filters allowed, the choice for each row is the encoder's, so only the
        // range is checked.
        if (c.Filters.empty())
            EXPECT_TRUE(std::all_of(types.begin(), types.end(), [](int t) { return t <= 4; }));
        else
            EXPECT_EQ(types, c.Filters);
    }
}

TEST_F(RecodeTest, ErrorsNameTheFile) {
    const TCliResult missing =
        RunCli({"recode", FFolder / "missing.png", FFolder / "out.png"}, FLogs.Path());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find(FFolder / "missing.png"), std::string::npos) << missing.Err;

    WriteFileBytes(FFolder / "text.png", TBytes{'t', 'e', 'x', 't'});
    const TCliResult broken =
        RunCli({"recode", FFolder / "text.png", FFolder / "out.png"}, FLogs.Path());
    EXPECT_EQ(broken.Status, 1);
    EXPECT_NE(broken.Err.find(FFolder / "text.png: The file being read is not a valid"),
              std::string::npos)
        << broken.Err;
    // Neither failed run may leave an out.png or any other file behind; text.png is the test's
    // own.
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"text.png"});
}

// Writing over the input is safe: the file is read whole before it is replaced.
TEST_F(RecodeTest, RecodesInPlace) {
    const std::string file = FFolder / "same.png";
    const TBytes input = MakePng(20, 20, 2, 0, Ramp);
    WriteFileBytes(file, input);
    ASSERT_EQ(RunCli({"recode", "--level", "9", file, file}, FLogs.Path()).Status, 0);
    const TBytes written = ReadFileBytes(file);
    // A smaller size shows that the file was really replaced, as an untouched one would pass the
    // sample check too.
    EXPECT_LT(written.size(), input.size());
    EXPECT_EQ(DecodeWithLibpng(written), DecodeWithLibpng(input));
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"same.png"});
}

} // namespace
