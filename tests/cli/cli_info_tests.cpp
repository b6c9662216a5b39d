// tindrel-cli info on crafted files: every chunk kind the codec knows, in
// the forms it parses and in those it keeps unparsed, each line against the
// values put into the file.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

namespace {

Bytes FileOf(const std::vector<RawChunk>& chunks) {
    Bytes file = Signature();
    for (const RawChunk& chunk : chunks)
        file = Concat({file, Chunk(chunk.Name, chunk.Data)});
    return file;
}

struct TInfoCase {
    const char* Name;
    Bytes File;
    std::vector<std::string> Lines;
};

// A 4 x 2 palette image with each chunk kind, its image data in two IDAT
// chunks; the codec drops cHRM as it loads.
TInfoCase EveryKind() {
    const Bytes rows = {0, 0, 1, 2, 1, 0, 2, 1, 0, 0};
    const Bytes imageData = ZlibCompress(rows);
    const Bytes compressedRemark = ZlibCompress(AsBytes("A compressed remark"));
    const std::vector<RawChunk> chunks = {
        {"IHDR", IhdrData(4, 2, 8, 3)},
        {"gAMA", {0, 0, 0xB1, 0x8F}},
        {"cHRM", Bytes(32, 1)},
        {"PLTE", {0, 0, 0, 255, 0, 0, 0, 0, 255}},
        {"tRNS", {0, 128}},
        {"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x14, 1}},
        {"tIME", {0x07, 0xE8, 6, 11, 13, 45, 7}},
        {"tEXt", AsBytes(std::string_view("Title\0Tindrel", 13))},
        {"zTXt", Concat({AsBytes(std::string_view("Comment\0\0", 9)), compressedRemark})},
        {"prVt", {1, 2, 3}},
        {"IDAT", Bytes(imageData.begin(), imageData.begin() + 10)},
        {"IDAT", Bytes(imageData.begin() + 10, imageData.end())},
        {"IEND", {}}};
    return {"every kind",
            FileOf(chunks),
            {"width: 4", "height: 2", "bit depth: 8", "colour type: 3", "interlace: none",
             "chunks:", "  IHDR 13 TChunkIHDR", "  gAMA 4 TChunkgAMA gamma: 45455 (0.45455)",
             "  PLTE 9 TChunkPLTE entries: 3",
             // Two entries not opaque: more than one colour key can say.
             "  tRNS 2 TChunktRNS alpha transparency, entries: 2",
             "  pHYs 9 TChunkpHYs pixels per unit: 2835 x 2836, unit: metre",
             "  tIME 7 TChunktIME time: 2024-06-11 13:45:07",
             "  tEXt 13 TChunktEXt keyword: Title, text length: 7",
             "  zTXt " + std::to_string(9 + compressedRemark.size()) +
                 " TChunkzTXt keyword: Comment, text length: 19",
             "  prVt 3 TChunk",
             "  IDAT " + std::to_string(imageData.size()) + " TChunkIDAT chunks: 2",
             "  IEND 0 TChunkIEND"}};
}

// A 3 x 3 interlaced grey image whose chunks are of the wrong length or
// form, a colour key, a unit of no name and a keyword with a tab.
TInfoCase OtherForms() {
    // The seven passes of 3 x 3 pixels, each row behind its filter byte:
    // (0,0); (2,0); (0,2) (2,2); (1,0) and (1,2); row 1.
    const Bytes passes = {0, 10, 0, 30, 0, 70, 90, 0, 20, 0, 80, 0, 40, 50, 60};
    const Bytes imageData = ZlibCompress(passes);
    const std::vector<RawChunk> chunks = {{"IHDR", IhdrData(3, 3, 8, 0, 1)},
                                          {"gAMA", {1, 2, 3}},
                                          {"tRNS", {0, 7}},
                                          {"pHYs", {0, 0, 0x03, 0xE8, 0, 0, 0x07, 0xD0, 0}},
                                          {"tIME", {0x07, 0xE8, 6, 11, 13, 45}},
                                          {"tEXt", AsBytes(std::string_view("Tab\tKey\0x", 9))},
                                          {"tEXt", AsBytes("no separator")},
                                          {"zTXt", AsBytes(std::string_view("Key\0\1x", 6))},
                                          {"IDAT", imageData},
                                          {"IEND", {}}};
    return {"other forms",
            FileOf(chunks),
            {"width: 3", "height: 3", "bit depth: 8", "colour type: 0", "interlace: adam7",
             "chunks:", "  IHDR 13 TChunkIHDR", "  gAMA 3 TChunkgAMA unparsed",
             "  tRNS 2 TChunktRNS bit transparency",
             "  pHYs 9 TChunkpHYs pixels per unit: 1000 x 2000, unit: unknown",
             "  tIME 6 TChunktIME unparsed",
             "  tEXt 9 TChunktEXt keyword: Tab\\x09Key, text length: 1",
             "  tEXt 12 TChunktEXt unparsed", "  zTXt 6 TChunkzTXt unparsed",
             "  IDAT " + std::to_string(imageData.size()) + " TChunkIDAT chunks: 1",
             "  IEND 0 TChunkIEND"}};
}

TEST(CliInfo, ShowsEachChunkAsTheFileHoldsIt) {
    TScratchFolder folder;
    for (const TInfoCase& c : {EveryKind(), OtherForms()}) {
        SCOPED_TRACE(c.Name);
        WriteFileBytes(folder / "info.png", c.File);
        const TCliResult result = RunCli({"info", folder / "info.png"}, folder.Path());
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        EXPECT_EQ(Lines(result.Out), c.Lines);
    }
}

} // namespace
