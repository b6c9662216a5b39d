// The single-file job: the shortest encoding replaces the file, backups,
// skips, stops before the last level, measuring levels and failed loads.
#include "backup_choice.h"
#include "compress_job.h"
#include "png_files.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A job whose encodings the test can read, and which can raise the stop flag
// once a given level has been encoded, or while a level deflates.
class TObservedJob : public TCompressJob {
public:
    explicit TObservedJob(const std::string& FileName, bool CreateBackup = false)
        : TCompressJob(FStop) {
        FFileName = FileName;
        FCreateBackup = CreateBackup;
    }

    int64_t Length(TCompressionLevel Level) { return Stream(Level).Size(); }
    TBytes Encoding(TCompressionLevel Level) { return Stream(Level).Bytes(); }
    int64_t ShortestLength() {
        int64_t shortest = Length(FirstJobLevel);
        for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
            shortest = std::min(shortest, Length(level));
        return shortest;
    }
    // The lowest level among those that give the shortest encoding.
    TCompressionLevel LowestShortestLevel() {
        for (TCompressionLevel level = FirstJobLevel;; ++level)
            if (Length(level) == ShortestLength())
                return level;
    }

    std::atomic<bool> FStop{false};
    TCompressionLevel FStopAfterLevel = 0;
    TCompressionLevel FStopWithinLevel = 0;
    // Whether the stop came between two slices of that level's deflate.
    bool FStoppedWithinLevel = false;

protected:
    void SaveLevel(TCompressionLevel Level) override {
        TCompressJob::SaveLevel(Level);
        if (Level == FStopAfterLevel)
            FStop.store(true);
    }
    // The first question about a level comes before it starts; the ones
    // after it come between slices of its deflate.
    bool GoOnWithLevel(TCompressionLevel Level, uint64_t CompressedBytes) override {
        if (Level == FStopWithinLevel) {
            if (FLevelStarted) {
                FStop.store(true);
                FStoppedWithinLevel = true;
            }
            FLevelStarted = true;
        }
        return TCompressJob::GoOnWithLevel(Level, CompressedBytes);
    }

private:
    // Only the thread that runs the level to stop within touches it: the
    // levels ask at once, each from a thread of the pool.
    bool FLevelStarted = false;
};

struct TFileState {
    TBytes Content;
    timespec Modified{};
    bool operator==(const TFileState& Other) const {
        return Content == Other.Content && Modified.tv_sec == Other.Modified.tv_sec &&
               Modified.tv_nsec == Other.Modified.tv_nsec;
    }
};

TFileState StateOf(const std::string& Path) {
    struct stat info {};
    EXPECT_EQ(::stat(Path.c_str(), &info), 0);
    return {ReadFileBytes(Path), info.st_mtim};
}

TBytes StoredRamp() {
    return MakePng(24, 16, 2, 0, Ramp);
}

class CompressJobTest : public testing::Test {
protected:
    TScratchFolder FFolder;
};

// The file is replaced by the first of the shortest encodings, which keeps
// every sample, and the result fields say so.
TEST_F(CompressJobTest, ReplacesFileByLowestOfShortestEncodings) {
    const std::string file = FFolder / "a.png";
    const TBytes original = StoredRamp();
    WriteFileBytes(file, original);
    TObservedJob job(file);
    job.CompressFile();

    ASSERT_EQ(job.FOutcome, coDone);
    const TCompressionLevel best = job.LowestShortestLevel();
    EXPECT_EQ(ReadFileBytes(file), job.Encoding(best));
    EXPECT_EQ(job.FNewSize, job.Length(best));
    EXPECT_LT(job.FNewSize, int64_t(original.size()));
    EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(file)), DecodeWithLibpng(original));
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"a.png"});
}

// A tiny image encodes to the same length at several levels (the zlib header
// still tells them apart): the lowest of them is written.
TEST_F(CompressJobTest, EqualLengthsGoToTheLowerLevel) {
    const std::string file = FFolder / "tie.png";
    WriteFileBytes(file, MakePng(4, 4, 0, 0, Ramp));
    TObservedJob job(file);
    job.CompressFile();

    ASSERT_EQ(job.FOutcome, coDone);
    const TCompressionLevel best = job.LowestShortestLevel();
    std::vector<TCompressionLevel> tied;
    for (TCompressionLevel level = best + 1; level <= LastJobLevel; ++level)
        if (job.Length(level) == job.Length(best) && job.Encoding(level) != job.Encoding(best))
            tied.push_back(level);
    ASSERT_FALSE(tied.empty()) << "the fixture must give a tie between different encodings";
    EXPECT_EQ(ReadFileBytes(file), job.Encoding(best));
}

// A file no level beats, or one only matched, is left exactly as it was.
TEST_F(CompressJobTest, SkipsWhenNoEncodingIsStrictlyShorter) {
    const std::string file = FFolder / "keep.png";
    WriteFileBytes(file, MakePng(64, 64, 0, 9, BinaryNoise(7)));
    {
        SCOPED_TRACE("every encoding longer");
        const TFileState before = StateOf(file);
        TObservedJob job(file, true);
        job.FNewSize = 123;
        job.CompressFile();
        ASSERT_GT(job.ShortestLength(), int64_t(before.Content.size()));
        EXPECT_EQ(job.FOutcome, coSkipped);
        EXPECT_EQ(job.FNewSize, 0);
        EXPECT_TRUE(StateOf(file) == before);
        EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"keep.png"});
    }
    {
        SCOPED_TRACE("shortest encoding as long as the file");
        TObservedJob first(FFolder / "a.png");
        WriteFileBytes(first.FFileName, StoredRamp());
        first.CompressFile();
        ASSERT_EQ(first.FOutcome, coDone);
        const TFileState before = StateOf(first.FFileName);
        TObservedJob second(first.FFileName, true);
        second.CompressFile();
        ASSERT_EQ(second.ShortestLength(), int64_t(before.Content.size()));
        EXPECT_EQ(second.FOutcome, coSkipped);
        EXPECT_TRUE(StateOf(first.FFileName) == before);
        EXPECT_FALSE(FileExists(FFolder / "a.png.bak"));
    }
}

// The comparison uses the size on disk when the job runs: bytes appended
// after IEND (dropped by the codec) make a file that was tight worth redoing.
TEST_F(CompressJobTest, ComparesWithTheSizeAtCompressionTime) {
    const std::string file = FFolder / "grown.png";
    WriteFileBytes(file, StoredRamp());
    TObservedJob first(file);
    first.CompressFile();
    ASSERT_EQ(first.FOutcome, coDone);
    const TBytes tight = ReadFileBytes(file);

    WriteFileBytes(file, Concat({tight, TBytes(100, 0x55)}));
    TObservedJob second(file);
    second.CompressFile();
    EXPECT_EQ(second.FOutcome, coDone);
    EXPECT_EQ(ReadFileBytes(file), tight);
}

struct TBackupCase {
    const char* Name;
    bool CreateBackup;
    std::vector<std::string> Entries;
};

void PrintTo(const TBackupCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class CompressBackupTest : public CompressJobTest,
                           public testing::WithParamInterface<TBackupCase> {};

// The backup takes the old content under the name with ".png.bak" in place of
// the extension (whatever its letter case); without it only the file is left.
TEST_P(CompressBackupTest, KeepsOldContentOnlyWhenAsked) {
    const std::string file = FFolder / "Logo.PNG";
    const TBytes original = StoredRamp();
    WriteFileBytes(file, original);
    TObservedJob job(file, GetParam().CreateBackup);
    job.CompressFile();

    ASSERT_EQ(job.FOutcome, coDone);
    EXPECT_EQ(ReadFileBytes(file), job.Encoding(job.LowestShortestLevel()));
    EXPECT_EQ(FFolder.Entries(), GetParam().Entries);
    if (GetParam().CreateBackup) {
        EXPECT_EQ(ReadFileBytes(FFolder / "Logo.png.bak"), original);
    }
}

INSTANTIATE_TEST_SUITE_P(Backup, CompressBackupTest,
                         testing::Values(TBackupCase{"On", true, {"Logo.PNG", "Logo.png.bak"}},
                                         TBackupCase{"Off", false, {"Logo.PNG"}}),
                         [](const testing::TestParamInfo<TBackupCase>& info) {
                             return info.param.Name;
                         });

// A picture other than Ramp's, stored.
TBytes OtherPicture(int Level = 0) {
    return MakePng(24, 16, 2, Level, [](uint32_t X, uint32_t Y, uint32_t C) {
        return uint8_t(255 - X * 7 - Y * 3 - C * 40);
    });
}

// Compressed again, the file keeps the backup of the same picture however
// its bytes changed; a new picture in the file gets a backup of its own
// under the first free name, and the backup of the older one stays. The
// result names the backup that holds what the call replaced.
TEST_F(CompressJobTest, EachPictureKeepsItsOwnBackup) {
    const std::string file = FFolder / "b.png";
    const TBytes first = StoredRamp();
    const TBytes second = OtherPicture();
    struct TStep {
        const char* Name;
        TBytes Content;
        const char* Backup;
    };
    const TStep steps[] = {
        {"first picture", first, "b.png.bak"},
        {"first picture in other bytes", MakePng(24, 16, 2, 1, Ramp), "b.png.bak"},
        {"second picture", second, "b.png.1.bak"},
        {"second picture in other bytes", OtherPicture(1), "b.png.1.bak"},
    };
    TObservedJob job(file, true);
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        WriteFileBytes(file, step.Content);
        job.CompressFile();
        ASSERT_EQ(job.FOutcome, coDone);
        EXPECT_EQ(job.FBackupName, FFolder / step.Backup);
        EXPECT_EQ(ReadFileBytes(file), job.Encoding(job.LowestShortestLevel()));
        EXPECT_EQ(DecodeWithLibpng(ReadFileBytes(file)), DecodeWithLibpng(step.Content));
    }
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png.bak"), first);
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png.1.bak"), second);
    EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"b.png", "b.png.1.bak", "b.png.bak"}));
}

// What cannot be read as a PNG file at the backup name is not the file's
// backup: it stays, and the file's original goes to the next free name.
TEST_F(CompressJobTest, ABackupNameHoldingNoPictureIsPassedOver) {
    const std::function<void(const std::string&)> takers[] = {
        [](const std::string& Name) { WriteFileBytes(Name, AsBytes("notes, not a picture")); },
        [](const std::string& Name) { ASSERT_EQ(::mkdir(Name.c_str(), 0755), 0); },
        [](const std::string& Name) { ASSERT_EQ(::symlink("nowhere", Name.c_str()), 0); },
    };
    for (const auto& take : takers) {
        TScratchFolder folder;
        const std::string file = folder / "c.png";
        const TBytes original = StoredRamp();
        WriteFileBytes(file, original);
        take(folder / "c.png.bak");
        WriteFileBytes(folder / "c.png.1.bak", OtherPicture());
        TObservedJob job(file, true);
        job.CompressFile();
        ASSERT_EQ(job.FOutcome, coDone);
        EXPECT_EQ(job.FBackupName, folder / "c.png.2.bak");
        EXPECT_EQ(ReadFileBytes(folder / "c.png.2.bak"), original);
        EXPECT_EQ(ReadFileBytes(folder / "c.png.1.bak"), OtherPicture());
    }
}

TEST(BackupFor, FailsWhenEveryNameHoldsAnotherPicture) {
    TScratchFolder folder;
    const std::string file = folder / "d.png";
    WriteFileBytes(file, StoredRamp());
    for (unsigned number = 0; number <= MaxBackupNumber; ++number)
        WriteFileBytes(BackupFileName(file, number), OtherPicture());
    TObservedJob job(file, true);
    try {
        job.CompressFile();
        FAIL() << "replaced";
    } catch (const EFileError& error) {
        EXPECT_TRUE(Contains(error.what(), "d.png.99.bak")) << error.what();
    }
    EXPECT_EQ(ReadFileBytes(file), StoredRamp());
}

// A symbolic link keeps pointing at its target, whose content is replaced;
// the backup beside the link holds the target's old content.
TEST_F(CompressJobTest, SymbolicLinkStaysAndTargetIsReplaced) {
    for (const bool createBackup : {false, true}) {
        SCOPED_TRACE(createBackup ? "with backup" : "without backup");
        TScratchFolder folder;
        ASSERT_EQ(::mkdir((folder / "real").c_str(), 0755), 0);
        const TBytes original = MakePng(20, 20, 2, 0, Ramp);
        WriteFileBytes(folder / "real/t.png", original);
        ASSERT_EQ(::symlink("real/t.png", (folder / "link.png").c_str()), 0);
        std::atomic<bool> stop{false};
        TCompressJob job(stop);
        job.FFileName = folder / "link.png";
        job.FCreateBackup = createBackup;
        job.CompressFile();

        ASSERT_EQ(job.FOutcome, coDone);
        struct stat info {};
        ASSERT_EQ(::lstat((folder / "link.png").c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        const TBytes replaced = ReadFileBytes(folder / "real/t.png");
        EXPECT_EQ(int64_t(replaced.size()), job.FNewSize);
        EXPECT_EQ(DecodeWithLibpng(replaced), DecodeWithLibpng(original));
        std::vector<std::string> expected{"link.png", "real", "real/t.png"};
        if (createBackup) {
            EXPECT_EQ(ReadFileBytes(folder / "link.png.bak"), original);
            expected.insert(expected.begin() + 1, "link.png.bak");
        }
        EXPECT_EQ(folder.Entries(), expected);
    }
}

// With a backup the original becomes the backup, yet the new file keeps its
// permission bits: a private picture stays private.
TEST_F(CompressJobTest, PermissionBitsAreKeptWhenTheOriginalBecomesTheBackup) {
    for (const bool createBackup : {false, true}) {
        const std::string file = FFolder / (createBackup ? "b.png" : "n.png");
        WriteFileBytes(file, MakePng(40, 40, 2, 0, Ramp));
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        std::atomic<bool> stop{false};
        TCompressJob job(stop);
        job.FFileName = file;
        job.FCreateBackup = createBackup;
        job.CompressFile();
        ASSERT_EQ(job.FOutcome, coDone);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode_t(0600)) << "backup " << createBackup;
    }
}

struct TStopCase {
    const char* Name;
    bool StopFirst;
    TCompressionLevel StopAfterLevel;
    TCompressionLevel StopWithinLevel;
    TCompressOutcome Outcome;
    TCompressionLevel LastEncoded;
};

void PrintTo(const TStopCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class CompressStopTest : public CompressJobTest, public testing::WithParamInterface<TStopCase> {};

// The flag is tested before each level and between slices of its deflate: a
// request before the last level ends leaves the file and its backup name
// alone with outcome 2, and keeps only the levels that had ended; once the
// last level has ended there is nothing left to stop and the file is
// replaced. The levels run one after another here, and each deflates the
// image in several slices.
TEST_P(CompressStopTest, StopsBeforeTheLastLevelEnds) {
    const TStopCase& c = GetParam();
    const std::string file = FFolder / "s.png";
    WriteFileBytes(file, MakePng(160, 160, 2, 0, Ramp));
    const TFileState before = StateOf(file);
    TObservedJob job(file, true);
    job.FPool = nullptr;
    // Every level that is not stopped runs to its end.
    job.FEarlyAbort = false;
    job.FStop.store(c.StopFirst);
    job.FStopAfterLevel = c.StopAfterLevel;
    job.FStopWithinLevel = c.StopWithinLevel;
    job.CompressFile();

    EXPECT_EQ(job.FStoppedWithinLevel, c.StopWithinLevel != 0);
    EXPECT_EQ(job.FOutcome, c.Outcome);
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
        EXPECT_EQ(job.Length(level) > 0, level <= c.LastEncoded) << "level " << int(level);
    if (c.Outcome == coInterrupted) {
        EXPECT_TRUE(StateOf(file) == before);
        EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"s.png"});
    } else {
        EXPECT_EQ(ReadFileBytes(file), job.Encoding(job.LowestShortestLevel()));
    }
}

INSTANTIATE_TEST_SUITE_P(Stop, CompressStopTest,
                         testing::Values(TStopCase{"BeforeStart", true, 0, 0, coInterrupted, 0},
                                         TStopCase{"AfterLevel3", false, 3, 0, coInterrupted, 3},
                                         TStopCase{"DuringLevel9", false, 0, 9, coInterrupted, 8},
                                         TStopCase{"AfterTheLastLevel", false, 9, 0, coDone, 9}),
                         [](const testing::TestParamInfo<TStopCase>& info) {
                             return info.param.Name;
                         });

// Levels that only measure their encodings, as for a large file, end with the
// same file as levels that keep them, at every effort, and keep only the
// winner's encoding. A stop while the winner is encoded again leaves the file.
TEST_F(CompressJobTest, MeasuringLevelsWriteTheSameFile) {
    for (const TEffort effort : {TEffort::efStandard, TEffort::efStrong}) {
        SCOPED_TRACE(EffortName(effort));
        const TBytes original = MakePng(160, 160, 2, 0, Ramp);
        const std::string kept = FFolder / "kept.png";
        const std::string measured = FFolder / "measured.png";
        WriteFileBytes(kept, original);
        WriteFileBytes(measured, original);
        TObservedJob keeping(kept);
        keeping.FEffort = effort;
        keeping.CompressFile();
        TObservedJob measuring(measured);
        measuring.FEffort = effort;
        measuring.FKeepEncodingsUpTo = 0;
        measuring.CompressFile();

        ASSERT_EQ(measuring.FOutcome, coDone);
        EXPECT_EQ(ReadFileBytes(measured), ReadFileBytes(kept));
        EXPECT_EQ(measuring.FNewSize, keeping.FNewSize);
        int held = 0;
        for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
            held += measuring.Length(level) > measuring.FNewSize / 2 ? 1 : 0;
        EXPECT_LE(held, 1);
    }
    const std::string stopped = FFolder / "stopped.png";
    WriteFileBytes(stopped, MakePng(160, 160, 2, 0, Ramp));
    const TFileState before = StateOf(stopped);
    TObservedJob job(stopped);
    job.FPool = nullptr;
    job.FKeepEncodingsUpTo = 0;
    // The levels end in turn; stopping after the last one leaves only the
    // winner's second encoding to be cut short.
    job.FStopAfterLevel = LastJobLevel;
    job.CompressFile();
    EXPECT_EQ(job.FOutcome, coInterrupted);
    EXPECT_TRUE(StateOf(stopped) == before);
}

// What cannot be loaded fails at the first step with nothing changed on disk.
TEST_F(CompressJobTest, LoadFailureTouchesNothing) {
    WriteFileBytes(FFolder / "text.png", TBytes{'h', 'e', 'l', 'l', 'o', '\n'});
    ASSERT_EQ(::mkdir((FFolder / "folder.png").c_str(), 0755), 0);
    WriteFileBytes(FFolder / "folder.png/inner.txt", TBytes{'x'});
    const std::vector<std::string> entries = FFolder.Entries();
    for (const char* name : {"text.png", "folder.png", "missing.png"}) {
        SCOPED_TRACE(name);
        TObservedJob job(FFolder / name, true);
        EXPECT_THROW(job.CompressFile(), Exception);
        EXPECT_EQ(job.Length(FirstJobLevel), 0);
        EXPECT_EQ(FFolder.Entries(), entries);
    }
    EXPECT_EQ(ReadFileBytes(FFolder / "text.png"), (TBytes{'h', 'e', 'l', 'l', 'o', '\n'}));
}

// A folder that cannot be synced after the rename leaves the file replaced:
// the job reports it done with its new size and a warning that names the file
// and the system's reason, not as a failure. The next file starts without it.
TEST_F(CompressJobTest, FolderSyncFailureIsAWarningOnADoneFile) {
    const std::string file = FFolder / "d.png";
    const TBytes original = StoredRamp();
    WriteFileBytes(file, original);
    const TFileSystemCalls failingSync = FolderSyncFailingWith(EIO);
    TObservedJob job(file, true);
    job.FFileSystemCalls = &failingSync;
    ASSERT_NO_THROW(job.CompressFile());

    EXPECT_EQ(job.FOutcome, coDone);
    const TBytes replaced = ReadFileBytes(file);
    EXPECT_EQ(replaced, job.Encoding(job.LowestShortestLevel()));
    EXPECT_EQ(job.FNewSize, int64_t(replaced.size()));
    EXPECT_EQ(ReadFileBytes(FFolder / "d.png.bak"), original);
    EXPECT_TRUE(Contains(job.FWarning, "\"" + file + "\"")) << job.FWarning;
    EXPECT_TRUE(Contains(job.FWarning, std::strerror(EIO))) << job.FWarning;

    WriteFileBytes(file, original);
    job.FFileSystemCalls = &SystemFileCalls;
    job.CompressFile();
    EXPECT_EQ(job.FOutcome, coDone);
    EXPECT_EQ(job.FWarning, "");
}

TEST_F(CompressJobTest, FileSizeOfCountsOnlyFiles) {
    WriteFileBytes(FFolder / "f.png", TBytes(1234, 7));
    EXPECT_EQ(FileSizeOf(FFolder / "f.png"), 1234);
    EXPECT_EQ(FileSizeOf(FFolder / "missing.png"), 0);
    EXPECT_EQ(FileSizeOf(FFolder.Path()), 0);
    EXPECT_EQ(FileSizeOf(FFolder / "f.png/below"), 0);
}

TEST(BackupFileNameTest, ReplacesThePngExtensionOfTheLastName) {
    const std::pair<const char*, const char*> cases[] = {
        {"/pics/a.png", "/pics/a.png.bak"},
        {"/pics/Logo.PNG", "/pics/Logo.png.bak"},
        {"/pics/archive.tar.png", "/pics/archive.tar.png.bak"},
        {"/pics.old/noext", "/pics.old/noext.bak"},
        {"noext", "noext.bak"},
        // Not x.png.bak, which is the backup of x.png.
        {"rel/x.y", "rel/x.y.bak"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(BackupFileName(path), expected) << path;
    EXPECT_EQ(BackupFileName("/pics/Logo.PNG", 1), "/pics/Logo.png.1.bak");
    EXPECT_EQ(BackupFileName("rel/x.y", 12), "rel/x.y.12.bak");
}

// A file the user may not write stays as it is, also in a dry run; root, who
// may write any file, leaves one that has no write bit for anyone.
TEST_F(CompressJobTest, AReadOnlyFileIsSkipped) {
    const std::string file = FFolder / "r.png";
    for (const mode_t mode : {mode_t(0444), mode_t(0400), mode_t(0555)})
        for (const TJobOutput output : {TJobOutput::joReplace, TJobOutput::joDryRun}) {
            SCOPED_TRACE(std::to_string(mode) + (output == TJobOutput::joDryRun ? " dry" : ""));
            WriteFileBytes(file, StoredRamp());
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
            const TFileState before = StateOf(file);
            TObservedJob job(file, true);
            job.FOutput = output;
            job.CompressFile();
            EXPECT_EQ(job.FOutcome, coSkipped);
            EXPECT_EQ(job.FSkipReason, srReadOnly);
            EXPECT_TRUE(StateOf(file) == before);
            EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"r.png"});
            ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        }
    // Writable by its group only, it is compressed: root may write it.
    ASSERT_EQ(::chmod(file.c_str(), 0464), 0);
    TObservedJob job(file);
    job.CompressFile();
    EXPECT_EQ(job.FOutcome, ::geteuid() == 0 ? coDone : coSkipped);
    // A dry run for outputs elsewhere reads the file only.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    job.FOutput = TJobOutput::joDryRun;
    job.FDryRunReplaces = false;
    job.CompressFile();
    EXPECT_EQ(job.FSkipReason, srNotSmaller);
}

} // namespace
