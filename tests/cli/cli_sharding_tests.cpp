// A folder spread over several runs of tindrel-cli at once, as the README
// shows: every file is handled by exactly one run.
#include "cli_process.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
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
          "$CLI" compress --effort standard --no-backup --files-from - -0 --json)",
     6},
    {"one part of a list for each index",
     R"(find "$DIR" -name '*.png' -print0 | sort -z > "$LOGS/list" &&
        parallel --will-cite -j 3 --joblog "$LOGS/jobs" \
          'split -t "\0" -n r/{}/5 "$LOGS/list" |
           "$CLI" compress --effort standard --no-backup --files-from - -0 --json' ::: 1 2 3 4 5)",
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

// What one JSON line says of a file.
struct TJsonResult {
    std::string Outcome;
    int64_t Saved = 0;
};

// The results of a run's JSON lines by path, for paths of plain characters;
// the summary line is left out. A file skipped unmeasured saved nothing.
std::multimap<std::string, TJsonResult> JsonResults(const std::string& Out) {
    static const std::regex line(
        R"re(\{"path":"([^"]*)","outcome":"(\w+)",.*"old_size":(\d+|null),"new_size":(\d+|null),.*)re");
    std::multimap<std::string, TJsonResult> results;
    for (const std::string& text : Lines(Out)) {
        if (text.starts_with(R"({"summary":)"))
            continue;
        std::smatch match;
        EXPECT_TRUE(std::regex_match(text, match, line)) << text;
        const bool measured = match[3] != "null";
        results.insert(
            {match[1], {match[2], measured ? std::stoll(match[3]) - std::stoll(match[4]) : 0}});
    }
    return results;
}

// Two runs started together on the same files never work on one file at
// once: each file is compressed by one of them, the other skips it, and the
// savings of both add up to those of one run alone.
TEST(CliSharding, TwoRunsAtOnceCompressEachFileOnce) {
    TScratchFolder together;
    TScratchFolder alone;
    TScratchFolder logs;
    for (uint32_t i = 0; i < 20; ++i) {
        const TBytes picture = MakePng(96 + i, 96, 2, 0, NoisyRamp(i));
        WriteFileBytes(together / ("p" + std::to_string(i) + ".png"), picture);
        WriteFileBytes(alone / ("p" + std::to_string(i) + ".png"), picture);
    }
    const std::vector<std::string> args = {"compress", "--json", "--jobs", "2"};
    std::vector<std::string> withFolder = args;
    withFolder.push_back(together.Path());
    TScratchFolder firstLogs;
    TScratchFolder secondLogs;
    TCliProcess first(withFolder, firstLogs.Path());
    TCliProcess second(withFolder, secondLogs.Path());
    const TCliResult firstResult = first.Wait();
    const TCliResult secondResult = second.Wait();
    std::vector<std::string> aloneArgs = args;
    aloneArgs.push_back(alone.Path());
    const TCliResult aloneResult = RunCli(aloneArgs, logs.Path());
    ASSERT_EQ(firstResult.Status, 0) << firstResult.Err;
    ASSERT_EQ(secondResult.Status, 0) << secondResult.Err;
    ASSERT_EQ(aloneResult.Status, 0) << aloneResult.Err;

    std::multimap<std::string, TJsonResult> both = JsonResults(firstResult.Out);
    both.merge(JsonResults(secondResult.Out));
    int64_t savedTogether = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        const std::string file = together / ("p" + std::to_string(i) + ".png");
        SCOPED_TRACE(file);
        const auto [begin, end] = both.equal_range(file);
        ASSERT_EQ(std::distance(begin, end), 2);
        EXPECT_EQ(int(begin->second.Outcome == "done") +
                      int(std::next(begin)->second.Outcome == "done"),
                  1);
        savedTogether += begin->second.Saved + std::next(begin)->second.Saved;
        EXPECT_EQ(ReadFileBytes(file), ReadFileBytes(alone / ("p" + std::to_string(i) + ".png")));
    }
    int64_t savedAlone = 0;
    for (const auto& [path, result] : JsonResults(aloneResult.Out))
        savedAlone += result.Saved;
    EXPECT_GT(savedAlone, 0);
    EXPECT_EQ(savedTogether, savedAlone);
}

} // namespace
