// A folder spread over several runs of tindrel-cli at once, as the README
// shows: every file is handled by exactly one run.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

// The shell commands under test; DIR is the folder, LOGS a folder for lists
// and the job log, CLI the tool.
struct TShardCase {
    const char* Name;
    const char* Script;
    size_t Shards;
};

const TShardCase ShardCases[] = {
    {"blocks of names handed out by parallel",
     R"(find "$DIR" -name '*.png' -print0 |
        parallel --will-cite --pipe --recend '\0' -N 4 -j 3 --joblog "$LOGS/jobs" \
          "$CLI" compress --no-backup --files-from - -0 --json)",
     6},
    {"one part of a list for each index",
     R"(find "$DIR" -name '*.png' -print0 | sort -z > "$LOGS/list" &&
        parallel --will-cite -j 3 --joblog "$LOGS/jobs" \
          'split -t "\0" -n r/{}/5 "$LOGS/list" |
           "$CLI" compress --no-backup --files-from - -0 --json' ::: 1 2 3 4 5)",
     5},
};

// The JSON string that stands for a path of printable ASCII and line ends.
std::string JsonOfPlainPath(const std::string& Path) {
    std::string json = "\"";
    for (const char c : Path)
        json += c == '\n' ? std::string("\\n") : std::string(1, c);
    return json + "\"";
}

// The path member of each file's object printed, and how often it came.
std::map<std::string, int> PathCounts(const std::string& Out) {
    std::map<std::string, int> counts;
    for (const std::string& line : Lines(Out)) {
        if (!line.starts_with("{\"path\":"))
            continue;
        const size_t start = line.find(':') + 1;
        ++counts[line.substr(start, line.find(",\"outcome\"") - start)];
    }
    return counts;
}

// The summary lines printed, each a run's last.
size_t SummaryCount(const std::string& Out) {
    const std::vector<std::string> lines = Lines(Out);
    return size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& Line) {
        return Line.starts_with("{\"summary\":{\"done\":");
    }));
}

TEST(CliSharding, EveryFileIsHandledByExactlyOneShard) {
    for (const TShardCase& shards : ShardCases) {
        SCOPED_TRACE(shards.Name);
        TScratchFolder folder;
        TScratchFolder logs;
        ASSERT_EQ(::mkdir((folder / "deep").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder / "deep/er one").c_str(), 0755), 0);
        std::map<std::string, TBytes> originals;
        // 23 files: 21 to compress, one already at its best, one broken.
        for (int i = 0; i < 21; ++i) {
            const std::string name = i % 3 == 0   ? "deep/er one/p " + std::to_string(i) + ".png"
                                     : i % 3 == 1 ? "deep/p" + std::to_string(i) + ".png"
                                                  : "p\n" + std::to_string(i) + ".png";
            originals[folder / name] = MakePng(20 + uint32_t(i), 16, 2, 0, Ramp);
        }
        originals[folder / "tight.png"] = MakePng(64, 64, 0, 9, BinaryNoise(1));
        originals[folder / "broken.png"] = AsBytes("not a picture");
        for (const auto& [file, bytes] : originals)
            WriteFileBytes(file, bytes);

        const TCliResult result =
            TCliProcess::Script("export DIR='" + folder.Path() + "' LOGS='" + logs.Path() +
                                    "' CLI='" TINDREL_CLI "'\n" + shards.Script,
                                logs.Path())
                .Wait();

        EXPECT_EQ(result.Status, 1) << result.Err; // the broken file's shard failed
        const std::map<std::string, int> counts = PathCounts(result.Out);
        std::map<std::string, int> once;
        for (const auto& [file, bytes] : originals)
            once[JsonOfPlainPath(file)] = 1;
        EXPECT_EQ(counts, once) << result.Out;
        EXPECT_EQ(SummaryCount(result.Out), shards.Shards) << result.Out;
        // The job log has a heading, then a line for each run.
        EXPECT_EQ(Lines(AsString(ReadFileBytes(logs / "jobs"))).size(), shards.Shards + 1);
        for (const auto& [file, bytes] : originals) {
            const TBytes now = ReadFileBytes(file);
            if (file.ends_with("tight.png") || file.ends_with("broken.png"))
                EXPECT_EQ(now, bytes) << file;
            else
                EXPECT_EQ(DecodeWithLibpng(now), DecodeWithLibpng(bytes)) << file;
        }
        EXPECT_EQ(folder.Entries().size(), originals.size() + 2); // and the two folders
    }
}

} // namespace
