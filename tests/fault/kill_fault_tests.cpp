// tindrel-cli compress killed with SIGKILL at random moments, with backups
// on, over copies of real pictures. After every kill each picture is under
// its own name, either as it was or as a smaller file with the same pixels;
// each backup is the picture as it was; and the only temporary file there
// may be is one that a writer had just linked in when it died, which the next
// run of the same picture removes. Most runs must be killed while they work:
// after they reported a picture and before they reported the last.
#include "cli_process.h"
#include "compress_job.h"
#include "png_files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int KillsPerCollection = 30;
constexpr uint32_t DefaultSeed = 20240611;

uint32_t Seed() {
    const char* text = std::getenv("TINDREL_FAULT_SEED");
    return text ? uint32_t(std::strtoul(text, nullptr, 10)) : DefaultSeed;
}

struct TPicture {
    TBytes Original;
    TSamples Pixels;
};

// What identifies a file's content while it is only ever replaced, never
// written in place.
struct TFileIdentity {
    ino_t Inode = 0;
    off_t Size = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// Copies of a folder's pictures, and the pictures that no run has reported
// since the copies were made.
class TCollection {
public:
    TCollection(const std::string& Source, const std::vector<std::string>& Names,
                const std::string& Folder, std::chrono::milliseconds LongestWait)
        : FFolder(Folder), FLongestWait(LongestWait), FShortestWait(LongestWait / 8),
          FLongestWaitCap(LongestWait * 8) {
        for (const std::string& name : Names) {
            const TBytes bytes = ReadFileBytes(Source + "/" + name);
            FPictures[name] = {bytes, DecodeWithLibpngAsRgba(bytes)};
        }
        fs::create_directory(FFolder);
    }

    bool AllReported() const { return FUnreported.empty(); }
    size_t Unreported() const { return FUnreported.size(); }
    std::chrono::milliseconds LongestWait() const { return FLongestWait; }

    // The longest wait before a kill follows the runs, so that most kills
    // land while pictures are compressed and written: a run that ended
    // before its kill shortens it, one killed before it reported a picture
    // lengthens it (the slowest pictures of the corpus take seconds each).
    void AdaptWait(bool Ended, size_t Reported) {
        if (Ended)
            FLongestWait = std::max(FShortestWait, FLongestWait * 2 / 3);
        else if (Reported == 0)
            FLongestWait = std::min(FLongestWaitCap, FLongestWait * 3 / 2);
    }
    size_t TemporariesSeen() const { return FTemporariesSeen; }

    void Restore() {
        for (const auto& entry : fs::directory_iterator(FFolder))
            fs::remove(entry.path());
        for (const auto& [name, picture] : FPictures) {
            WriteFileBytes(FFolder / fs::path(name), picture.Original);
            FUnreported.insert(FFolder + "/" + name);
        }
        FChecked.clear();
    }

    // The pictures not reported yet, NUL-separated in a shuffled order.
    void WriteUnreportedList(const std::string& ListFile, std::mt19937& Random) const {
        std::vector<std::string> paths(FUnreported.begin(), FUnreported.end());
        std::shuffle(paths.begin(), paths.end(), Random);
        std::string list;
        for (const std::string& path : paths)
            list += path + '\0';
        WriteFileBytes(ListFile, AsBytes(list));
    }

    // Takes the pictures named by the complete lines of a run's output;
    // returns how many of them were still unreported.
    size_t TakeReported(const std::string& Out) {
        const size_t before = FUnreported.size();
        for (const std::string& line : Lines(Out.substr(0, Out.rfind('\n') + 1)))
            FUnreported.erase(line.substr(0, line.find(": ")));
        return before - FUnreported.size();
    }

    void CheckEveryPicture() {
        for (const auto& [name, picture] : FPictures) {
            SCOPED_TRACE(name);
            CheckPicture(FFolder + "/" + name, picture);
            const std::string backup = BackupFileName(FFolder + "/" + name);
            if (FileExists(backup)) {
                EXPECT_TRUE(ReadFileBytes(backup) == picture.Original) << "backup differs";
            }
        }
        CheckEntries();
    }

    // Runs over the unreported pictures to the end.
    void Finish(const std::string& Logs) {
        std::mt19937 unused;
        WriteUnreportedList(Logs + "/list", unused);
        const TCliResult result =
            RunCli({"compress", "--jobs", "2", "--files-from", Logs + "/list", "-0"}, Logs);
        EXPECT_EQ(result.Status, 0) << result.Err;
        TakeReported(result.Out);
    }

    size_t Temporaries() const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(FFolder))
            count += TemporaryOf(entry.path().filename()).has_value();
        return count;
    }

private:
    void CheckPicture(const std::string& Path, const TPicture& Picture) {
        struct stat info {};
        ASSERT_EQ(::lstat(Path.c_str(), &info), 0) << "missing";
        ASSERT_TRUE(S_ISREG(info.st_mode));
        const TFileIdentity identity{info.st_ino, info.st_size};
        if (FChecked.count(Path) && FChecked[Path] == identity)
            return;
        const TBytes now = ReadFileBytes(Path);
        if (now != Picture.Original) {
            EXPECT_LT(now.size(), Picture.Original.size());
            EXPECT_TRUE(DecodeWithLibpngAsRgba(now) == Picture.Pixels) << "pixels differ";
        }
        FChecked[Path] = identity;
    }

    // Every entry is a picture, its backup, or a temporary file of a picture.
    void CheckEntries() {
        for (const auto& entry : fs::directory_iterator(FFolder)) {
            const std::string name = entry.path().filename();
            const std::optional<std::string> temporaryOf = TemporaryOf(name);
            if (temporaryOf) {
                EXPECT_TRUE(FPictures.count(*temporaryOf)) << name;
                ++FTemporariesSeen;
            } else {
                EXPECT_TRUE(FPictures.count(name) ||
                            (name.ends_with(".png.bak") &&
                             FPictures.count(name.substr(0, name.size() - 4))))
                    << name;
            }
        }
    }

    // The picture whose temporary file the name is, if it is one.
    static std::optional<std::string> TemporaryOf(const std::string& Name) {
        static const std::regex temporary(R"(\.(.+)\.tindrel-[0-9]+)");
        std::smatch match;
        if (!std::regex_match(Name, match, temporary))
            return std::nullopt;
        return match[1].str();
    }

    std::string FFolder;
    std::chrono::milliseconds FLongestWait;
    const std::chrono::milliseconds FShortestWait;
    const std::chrono::milliseconds FLongestWaitCap;
    std::map<std::string, TPicture> FPictures;
    std::set<std::string> FUnreported;
    std::map<std::string, TFileIdentity> FChecked;
    size_t FTemporariesSeen = 0;
};

// Lists the .png files of a folder, failing the test when there are none.
std::vector<std::string> PicturesIn(const std::string& Folder,
                                    const std::vector<std::string>& Names) {
    EXPECT_FALSE(Names.empty()) << "no pictures in " << Folder;
    return Names;
}

TEST(KillFault, PicturesSurviveKillsAtRandomMoments) {
    const uint32_t seed = Seed();
    std::cout << "seed " << seed << " (TINDREL_FAULT_SEED repeats a run)" << std::endl;
    std::mt19937 random(seed);
    TScratchFolder work;
    TScratchFolder logs;
    // The first longest wait before a kill: about one run over the suite, and
    // long enough for a run over the corpus to replace several files.
    std::vector<TCollection> collections;
    collections.emplace_back(PngSuiteDir(), PicturesIn(PngSuiteDir(), PngSuiteFiles(false)),
                             work / "suite", std::chrono::milliseconds(250));
    collections.emplace_back(CorpusDir(), PicturesIn(CorpusDir(), PngFilesIn(CorpusDir())),
                             work / "corpus", std::chrono::milliseconds(1500));
    if (HasFailure())
        return;

    const int runs = KillsPerCollection * int(collections.size());
    int killedWhileWorking = 0;
    for (int kill = 0; kill < runs; ++kill) {
        TCollection& collection = collections[size_t(kill) % collections.size()];
        SCOPED_TRACE("kill " + std::to_string(kill));
        if (collection.AllReported()) {
            EXPECT_EQ(collection.Temporaries(), 0u) << "left after every picture was reported";
            collection.Restore();
        }
        collection.WriteUnreportedList(logs / "list", random);
        const size_t listed = collection.Unreported();
        TCliProcess run({"compress", "--jobs", "2", "--files-from", logs / "list", "-0"},
                        logs.Path());
        std::uniform_int_distribution<int> delay(0, int(collection.LongestWait().count()));
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        run.Signal(SIGKILL);
        const TCliResult result = run.Wait();

        ASSERT_TRUE(result.Status == 128 + SIGKILL || result.Status == 0) << result.Err;
        EXPECT_EQ(result.Err, "");
        const bool ended = result.Status == 0;
        const size_t reported = collection.TakeReported(result.Out);
        // Still running when killed, past its first picture, short of its last.
        killedWhileWorking += !ended && reported > 0 && reported < listed;
        collection.AdaptWait(ended, reported);
        collection.CheckEveryPicture();
        if (HasFailure())
            return;
    }
    // A temporary file seen after a kill goes with the next run of its picture.
    for (TCollection& collection : collections)
        if (collection.Temporaries() > 0) {
            collection.Finish(logs.Path());
            EXPECT_TRUE(collection.AllReported());
            EXPECT_EQ(collection.Temporaries(), 0u);
        }
    std::cout << killedWhileWorking << " of " << runs << " runs killed while working, "
              << collections[0].TemporariesSeen() + collections[1].TemporariesSeen()
              << " temporary files seen after a kill" << std::endl;
    EXPECT_GT(killedWhileWorking * 2, runs) << "most kills came before or after the work";
}

} // namespace
