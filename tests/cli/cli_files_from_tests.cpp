// tindrel-cli compress --files-from and --json: names read from a list, and
// one JSON object for each file.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TListCase {
    const char* Name;
    char Separator;
    bool FromStandardInput;
};

// The listed names are taken once each, with the operands, whatever bytes
// they hold: an empty name is left out, a folder is walked, a name of
// another extension is compressed as well when it holds a PNG file, and a
// name of nothing fails with the reason.
TEST(CliFilesFrom, TakesEachListedPathOnce) {
    for (const TListCase& list :
         {TListCase{"lines in a file", '\n', false}, TListCase{"NULs on input", '\0', true}}) {
        SCOPED_TRACE(list.Name);
        TScratchFolder folder;
        TScratchFolder logs;
        ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
        const TBytes stored = MakePng(24, 16, 2, 0, Ramp);
        std::vector<std::string> pictures{"a.png", "with space.png", "sub/b.png", "operand.png"};
        if (list.Separator == '\0')
            pictures.push_back("new\nline.png");
        for (const std::string& name : pictures)
            WriteFileBytes(folder / name, stored);
        WriteFileBytes(folder / "notes.txt", stored);
        pictures.push_back("notes.txt");

        std::string names;
        for (const std::string& name : pictures)
            if (name != "operand.png" && name != "sub/b.png")
                names += folder / name + list.Separator;
        names += std::string(1, list.Separator) + folder / "sub" + list.Separator +
                 folder / "a.png" + list.Separator + folder / "missing.png";
        const std::string listFile = logs / "list";
        WriteFileBytes(listFile, AsBytes(names));
        std::vector<std::string> args{"compress", "--no-backup", "--files-from",
                                      list.FromStandardInput ? "-" : listFile};
        if (list.Separator == '\0')
            args.push_back("-0");
        args.push_back(folder / "operand.png");
        const TCliResult result = RunCli(args, logs.Path(), list.FromStandardInput ? listFile : "");

        EXPECT_EQ(result.Status, 1) << result.Err;
        EXPECT_EQ(result.Err,
                  folder / ("missing.png: " + std::string(std::strerror(ENOENT)) + "\n"));
        EXPECT_TRUE(Contains(result.Out, "Files: " + std::to_string(pictures.size()) +
                                             " done, 0 skipped, 1 failed\n"))
            << result.Out;
        for (const std::string& name : pictures) {
            const TBytes written = ReadFileBytes(folder / name);
            EXPECT_LT(written.size(), stored.size()) << name;
            EXPECT_EQ(DecodeWithLibpng(written), DecodeWithLibpng(stored)) << name;
        }
    }
}

// The system's reason why the file cannot be read, from a real attempt.
std::string ReadFailure(const std::string& Path) {
    const int handle = ::open(Path.c_str(), O_RDONLY);
    if (handle < 0)
        return std::strerror(errno);
    char byte = 0;
    const ssize_t read = ::read(handle, &byte, 1);
    const int error = errno;
    ::close(handle);
    return read < 0 ? std::strerror(error) : "the file can be read";
}

TEST(CliFilesFrom, UnreadableListFailsAndChangesNothing) {
    TScratchFolder folder;
    TScratchFolder logs;
    const TBytes stored = MakePng(24, 16, 2, 0, Ramp);
    WriteFileBytes(folder / "a.png", stored);
    for (const std::string& list : {folder / "missing.list", folder.Path()}) {
        SCOPED_TRACE(list);
        const TCliResult result =
            RunCli({"compress", "--files-from", list, folder / "a.png"}, logs.Path());
        EXPECT_EQ(result.Status, 1);
        EXPECT_TRUE(Contains(result.Err, "Cannot read file \"" + list + "\". " + ReadFailure(list)))
            << result.Err;
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(ReadFileBytes(folder / "a.png"), stored);
    }
}

// Each file's line with its time taken out, which no test can know.
std::vector<std::string> WithoutTimes(const std::string& Out) {
    static const std::regex seconds(R"("seconds":[0-9]+\.[0-9]{3},)");
    std::vector<std::string> lines;
    for (const std::string& line : Lines(Out))
        lines.push_back(std::regex_replace(line, seconds, ""));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The text as a JSON string holds it, for texts of quotes and printable ASCII.
std::string JsonEscaped(const std::string& Text) {
    std::string json;
    for (const char c : Text)
        json += c == '"' ? std::string("\\\"") : std::string(1, c);
    return json;
}

// A file name and the JSON string that stands for it.
struct TNameCase {
    std::string Name;
    std::string Json;
};

// One object a line for every file, done, skipped or failed, with the path
// escaped so that any name comes through, where the picture is now and why
// a file was skipped; an old size nobody knows is null. A summary line with
// the totals ends the output, and nothing else is on it.
TEST(CliJson, DescribesEachFile) {
    const std::vector<TNameCase> names = {
        {"plain.png", "plain.png"},
        {"q\"b\\s.png", R"(q\"b\\s.png)"},
        {"tab\tline\nret\r\x01\x1f.png", R"(tab\tline\nret\r\u0001\u001f.png)"},
        {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80.png", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80.png"},
        {"\xff\xc3.png", R"(\udcff\udcc3.png)"},
        {"\xc0\xaf\xed\xa0\x80.png", R"(\udcc0\udcaf\udced\udca0\udc80.png)"},
        {"\xf4\x90\x80\x80\xe2\x82.png", R"(\udcf4\udc90\udc80\udc80\udce2\udc82.png)"},
    };
    TScratchFolder folder;
    TScratchFolder logs;
    const TBytes stored = MakePng(24, 16, 2, 0, Ramp);
    for (const TNameCase& name : names)
        WriteFileBytes(folder / name.Name, stored);
    const TBytes tight = MakePng(64, 64, 0, 9, BinaryNoise(3));
    WriteFileBytes(folder / "tight.png", tight);
    const TBytes empty;
    WriteFileBytes(folder / "empty.png", empty);

    const TCliResult result = RunCli({"compress", "--json", "--no-backup", "--effort", "standard",
                                      folder.Path(), folder / "missing.png", folder / "empty.png"},
                                     logs.Path());

    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "");
    const std::string newSize = std::to_string(ReadFileBytes(folder / "plain.png").size());
    std::vector<std::string> expected;
    for (const TNameCase& name : names)
        expected.push_back(R"({"path":")" + folder / name.Json +
                           R"(","outcome":"done","output":")" + folder / name.Json +
                           R"(","reason":null,"old_size":)" + std::to_string(stored.size()) +
                           R"(,"new_size":)" + newSize + R"(,"error":null,"warning":null})");
    const std::string tightSize = std::to_string(tight.size());
    expected.push_back(R"({"path":")" + folder / "tight.png" +
                       R"(","outcome":"skipped","output":")" + folder / "tight.png" +
                       R"(","reason":"not smaller","old_size":)" + tightSize + R"(,"new_size":)" +
                       tightSize + R"(,"error":null,"warning":null})");
    expected.push_back(R"({"path":")" + folder / "missing.png" +
                       R"(","outcome":"failed","output":null,"reason":null,"old_size":null,)" +
                       R"("new_size":null,"error":")" + std::strerror(ENOENT) +
                       R"(","warning":null})");
    expected.push_back(R"({"path":")" + folder / "empty.png" +
                       R"(","outcome":"failed","output":null,"reason":null,"old_size":0,)" +
                       R"("new_size":0,"error":")" + JsonEscaped(InvalidHeaderMessage) +
                       R"(","warning":null})");
    const int64_t oldTotal = int64_t(names.size() * stored.size() + tight.size());
    const int64_t newTotal = int64_t(names.size()) * std::stoll(newSize) + int64_t(tight.size());
    expected.push_back(R"({"summary":{"done":)" + std::to_string(names.size()) +
                       R"(,"skipped":1,"failed":2,"untouched":0,"old_size":)" +
                       std::to_string(oldTotal) + R"(,"new_size":)" + std::to_string(newTotal) +
                       R"(,"saved":)" + std::to_string(oldTotal - newTotal) +
                       R"(,"stopped":false,"dry_run":false}})");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WithoutTimes(result.Out), expected) << result.Out;
    EXPECT_TRUE(Lines(result.Out).back().starts_with(R"({"summary":)")) << result.Out;
}

} // namespace
