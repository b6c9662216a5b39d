// tindrel-cli info on crafted files: every chunk kind the codec knows, in
// the forms it parses and in those it keeps unparsed, each line against the
// values put into the file.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A chunk between the header and the image data, and the line info gives
// for it; none for a chunk the codec drops as it loads.
struct TMiddleChunk {
    TRawChunk Chunk;
    std::string Line;
};

// A file of the header, the chunks, the image data in as many IDAT chunks as
// there are parts, and the end; its header lines are those info prints first.
struct TInfoCase {
    const char* Name;
    TBytes Header;
    std::vector<std::string> HeaderLines;
    std::vector<TMiddleChunk> Chunks;
    TBytes ImageData;
    size_t ImageDataParts;
};

TBytes FileOf(const TInfoCase& C) {
    TBytes file = Concat({Signature(), Chunk("IHDR", C.Header)});
    for (const TMiddleChunk& middle : C.Chunks)
        file = Concat({file, Chunk(middle.Chunk.Name, middle.Chunk.Data)});
    const size_t partSize = (C.ImageData.size() + C.ImageDataParts - 1) / C.ImageDataParts;
    for (size_t start = 0; start < C.ImageData.size(); start += partSize) {
        const size_t end = std::min(C.ImageData.size(), start + partSize);
        file = Concat({file, Chunk("IDAT", TBytes(C.ImageData.begin() + long(start),
                                                  C.ImageData.begin() + long(end)))});
    }
    return Concat({file, Chunk("IEND", {})});
}

std::vector<std::string> ExpectedLines(const TInfoCase& C) {
    std::vector<std::string> lines = C.HeaderLines;
    lines.push_back("chunks:");
    lines.push_back("  IHDR (image header) 13 bytes");
    for (const TMiddleChunk& middle : C.Chunks)
        if (!middle.Line.empty())
            lines.push_back("  " + middle.Line);
    lines.push_back("  IDAT (image data) " + std::to_string(C.ImageData.size()) +
                    " bytes, chunks: " + std::to_string(C.ImageDataParts));
    lines.push_back("  IEND (image end) 0 bytes");
    return lines;
}

// A 4 x 2 palette image with each chunk kind, its image data in two IDAT
// chunks.
TInfoCase EveryKind() {
    const TBytes remark = ZlibCompress(AsBytes("A compressed remark"));
    return {"every kind",
            IhdrData(4, 2, 8, 3),
            {"width: 4", "height: 2", "bit depth: 8", "colour type: 3 (indexed colour)",
             "interlace: none"},
            {{{"gAMA", {0, 0, 0xB1, 0x8F}}, "gAMA (gamma) 4 bytes, gamma: 45455 (0.45455)"},
             {{"cHRM", BigEndianWords({31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000})},
              "cHRM (chromaticities) 32 bytes, white point: 0.31270, 0.32900; red: 0.64000, "
              "0.33000; green: 0.30000, "
              "0.60000; blue: 0.15000, 0.06000"},
             {{"PLTE", {0, 0, 0, 255, 0, 0, 0, 0, 255}}, "PLTE (palette) 9 bytes, entries: 3"},
             // Two entries not opaque: more than one colour key can say.
             {{"tRNS", {0, 128}}, "tRNS (transparency) 2 bytes, alpha transparency, entries: 2"},
             {{"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x14, 1}},
              "pHYs (physical pixel size) 9 bytes, pixels per unit: 2835 x 2836, unit: metre"},
             {{"tIME", {0x07, 0xE8, 6, 11, 13, 45, 7}},
              "tIME (last modification time) 7 bytes, time: 2024-06-11 13:45:07"},
             {{"tEXt", AsBytes(std::string_view("Title\0Tindrel", 13))},
              "tEXt (text) 13 bytes, keyword: Title, text length: 7"},
             {{"zTXt", Concat({AsBytes(std::string_view("Comment\0\0", 9)), remark})},
              "zTXt (compressed text) " + std::to_string(9 + remark.size()) +
                  " bytes, keyword: Comment, text length: 19"},
             {{"prVt", {1, 2, 3}}, "prVt (private ancillary chunk) 3 bytes"}},
            ZlibCompress({0, 0, 1, 2, 1, 0, 2, 1, 0, 0}),
            2};
}

// A 3 x 3 interlaced grey image whose chunks are of the wrong length or
// form, a colour key, a unit of no name and a keyword with a tab.
TInfoCase OtherForms() {
    // The seven passes of 3 x 3 pixels, each row behind its filter byte:
    // (0,0); (2,0); (0,2) (2,2); (1,0) and (1,2); row 1.
    const TBytes passes = {0, 10, 0, 30, 0, 70, 90, 0, 20, 0, 80, 0, 40, 50, 60};
    return {
        "other forms",
        IhdrData(3, 3, 8, 0, 1),
        {"width: 3", "height: 3", "bit depth: 8", "colour type: 0 (greyscale)", "interlace: adam7"},
        {{{"gAMA", {1, 2, 3}}, "gAMA (gamma) 3 bytes, unparsed"},
         {{"tRNS", {0, 7}}, "tRNS (transparency) 2 bytes, bit transparency"},
         {{"pHYs", {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0}},
          "pHYs (physical pixel size) 9 bytes, pixels per unit: 1000 x 2000, unit: unknown"},
         {{"tIME", {0x07, 0xE8, 6, 11, 13, 45}}, "tIME (last modification time) 6 bytes, unparsed"},
         {{"tEXt", AsBytes(std::string_view("Tab\tKey\0x", 9))},
          "tEXt (text) 9 bytes, keyword: Tab\\x09Key, text length: 1"},
         {{"tEXt", AsBytes("no separator")}, "tEXt (text) 12 bytes, unparsed"},
         {{"zTXt", AsBytes(std::string_view("Key\0\1x", 6))},
          "zTXt (compressed text) 6 bytes, unparsed"}},
        ZlibCompress(passes),
        1};
}

// A file that is not there, or holds no picture, is named with the reason.
TEST(CliInfo, ErrorsNameTheFile) {
    TScratchFolder folder;
    WriteFileBytes(folder / "junk.png", AsBytes("no picture"));
    const TCliResult junk = RunCli({"info", folder / "junk.png"}, folder.Path());
    EXPECT_EQ(junk.Status, 1);
    EXPECT_EQ(junk.Err,
              "tindrel-cli info: " + folder / "junk.png" + ": " + InvalidHeaderMessage + "\n");
    EXPECT_EQ(junk.Out, "");
    const TCliResult missing = RunCli({"info", folder / "missing.png"}, folder.Path());
    EXPECT_EQ(missing.Status, 1);
    EXPECT_TRUE(missing.Err.starts_with("tindrel-cli info: " + folder / "missing.png: "))
        << missing.Err;
}

TEST(CliInfo, ShowsEachChunkAsTheFileHoldsIt) {
    TScratchFolder folder;
    for (const TInfoCase& c : {EveryKind(), OtherForms()}) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(folder / "info.png", FileOf(c));
        const TCliResult result = RunCli({"info", folder / "info.png"}, folder.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(Lines(result.Out), ExpectedLines(c));
    }
}

} // namespace
