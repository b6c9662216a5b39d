// tindrel-cli compress killed with SIGKILL at random moments, with backups
// on, over copies of real pictures. After every kill each picture is under
// its own name, either as it was or as a smaller file with the same pixels;
// each backup is the picture as it was; and the only temporary file there
// may be is one that a writer had just linked in when it died, which the next
// run of the same picture removes. Most runs must be killed while they work:
// after they reported a picture and before they reported the last.
#include "cli_process.h"
#include "compress_job.h"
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
    Bytes Original;
    Samples Pixels;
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
    TCollection(const std::string& source, const std::vector<std::string>& names,
                const std::string& folder, std::chrono::milliseconds longestWait)
        : fFolder(folder), fLongestWait(longestWait), fShortestWait(longestWait / 8),
          fLongestWaitCap(longestWait * 8) {
        for (const std::string& name : names) {
            const Bytes bytes = ReadFileBytes(source + "/" + name);
            fPictures[name] = {bytes, DecodeWithLibpngAsRgba(bytes)};
        }
        fs::create_directory(fFolder);
    }

    bool AllReported() const { return fUnreported.empty(); }
    size_t Unreported() const { return fUnreported.size(); }
    std::chrono::milliseconds LongestWait() const { return fLongestWait; }

    // The longest wait before a kill follows the runs, so that most kills
    // land while pictures are compressed and written: a run that ended
    // before its kill shortens it, one killed before it reported a picture
    // lengthens it (the slowest pictures of the corpus take seconds each).
    void AdaptWait(bool ended, size_t reported) {
        if (ended)
            fLongestWait = std::max(fShortestWait, fLongestWait * 2 / 3);
        else if (reported == 0)
            fLongestWait = std::min(fLongestWaitCap, fLongestWait * 3 / 2);
    }
    size_t TemporariesSeen() const { return fTemporariesSeen; }

    void Restore() {
        for (const auto& entry : fs::directory_iterator(fFolder))
            fs::remove(entry.path());
        for (const auto& [name, picture] : fPictures) {
            WriteFileBytes(fFolder / fs::path(name), picture.Original);
            fUnreported.insert(fFolder + "/" + name);
        }
        fChecked.clear();
    }

    // The pictures not reported yet, NUL-separated in a shuffled order.
    void WriteUnreportedList(const std::string& listFile, std::mt19937& random) const {
        std::vector<std::string> paths(fUnreported.begin(), fUnreported.end());
        std::shuffle(paths.begin(), paths.end(), random);
        std::string list;
        for (const std::string& path : paths)
            list += path + '\0';
        WriteFileBytes(listFile, AsBytes(list));
    }

    // Takes the pictures named by the complete lines of a run's output;
    // returns how many of them were still unreported.
    size_t TakeReported(const std::string& out) {
        const size_t before = fUnreported.size();
        for (const std::string& line : Lines(out.substr(0, out.rfind('\n') + 1)))
            fUnreported.erase(line.substr(0, line.find(": ")));
        return before - fUnreported.size();
    }

    void CheckEveryPicture() {
        for (const auto& [name, picture] : fPictures) {
            SCOPED_TRACE(name);
            CheckPicture(fFolder + "/" + name, picture);
            const std::string backup = BackupFileName(fFolder + "/" + name);
            if (FileExists(backup)) {
                EXPECT_TRUE(ReadFileBytes(backup) == picture.Original) << "backup differs";
            }
        }
        CheckEntries();
    }

    // Runs over the unreported pictures to the end.
    void Finish(const std::string& logs) {
        std::mt19937 unused;
        WriteUnreportedList(logs + "/list", unused);
        const TCliResult result =
            RunCli({"compress", "--jobs", "2", "--files-from", logs + "/list", "-0"}, logs);
        EXPECT_EQ(result.Status, 0) << result.Err;
        TakeReported(result.Out);
    }

    size_t Temporaries() const {
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(fFolder))
            count += TemporaryOf(entry.path().filename()).has_value();
        return count;
    }

private:
    void CheckPicture(const std::string& path, const TPicture& picture) {
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0) << "missing";
        ASSERT_TRUE(S_ISREG(info.st_mode));
        const TFileIdentity identity{info.st_ino, info.st_size};
        if (fChecked.count(path) && fChecked[path] == identity)
            return;
        const Bytes now = ReadFileBytes(path);
        if (now != picture.Original) {
            EXPECT_LT(now.size(), picture.Original.size());
            EXPECT_TRUE(DecodeWithLibpngAsRgba(now) == picture.Pixels) << "pixels differ";
        }
        fChecked[path] = identity;
    }

    // Every entry is a picture, its backup, or a temporary file of a picture.
    void CheckEntries() {
        for (const auto& entry : fs::directory_iterator(fFolder)) {
            const std::string name = entry.path().filename();
            const std::optional<std::string> temporaryOf = TemporaryOf(name);
            if (temporaryOf) {
                EXPECT_TRUE(fPictures.count(*temporaryOf)) << name;
                ++fTemporariesSeen;
            } else {
                EXPECT_TRUE(fPictures.count(name) ||
                            (name.ends_with(".png.bak") &&
                             fPictures.count(name.substr(0, name.size() - 4))))
                    << name;
            }
        }
    }

    // The picture whose temporary file the name is, if it is one.
    static std::optional<std::string> TemporaryOf(const std::string& name) {
        static const std::regex temporary(R"(\.(.+)\.tindrel-[0-9]+)");
        std::smatch match;
        if (!std::regex_match(name, match, temporary))
            return std::nullopt;
        return match[1].str();
    }

    std::string fFolder;
    std::chrono::milliseconds fLongestWait;
    const std::chrono::milliseconds fShortestWait;
    const std::chrono::milliseconds fLongestWaitCap;
    std::map<std::string, TPicture> fPictures;
    std::set<std::string> fUnreported;
    std::map<std::string, TFileIdentity> fChecked;
    size_t fTemporariesSeen = 0;
};

// Lists the .png files of a folder, failing the test when there are none.
std::vector<std::string> PicturesIn(const std::string& folder,
                                    const std::vector<std::string>& names) {
    EXPECT_FALSE(names.empty()) << "no pictures in " << folder;
    return names;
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
