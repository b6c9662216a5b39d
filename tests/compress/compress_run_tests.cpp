// The worker loop both front ends run: one result per file handed out, in
// order, the last one handed back too, and nothing begun after a stop.
#include "compress_run.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <new>

namespace {

// Hands out its paths in order and keeps every result; stops the run once
// stopAfter results came back.
class TListSource : public TWorkSource {
public:
    TListSource(std::vector<std::string> Paths, std::atomic<bool>& Stop, size_t StopAfter)
        : FPaths(std::move(Paths)), FStop(Stop), FStopAfter(StopAfter) {}

    std::optional<std::string> Exchange(const TFileResult* Finished) override {
        ++Calls;
        if (Finished)
            Results.push_back(*Finished);
        if (Results.size() >= FStopAfter)
            FStop = true;
        if (FNext >= FPaths.size())
            return std::nullopt;
        return FPaths[FNext++];
    }

    std::vector<TFileResult> Results;
    size_t Calls = 0;

private:
    std::vector<std::string> FPaths;
    std::atomic<bool>& FStop;
    size_t FStopAfter;
    size_t FNext = 0;
};

TEST(CompressRun, OneResultPerFileInOrder) {
    TScratchFolder scratch;
    const TBytes good = MakePng(32, 32, 2, 0, Ramp);
    WriteFileBytes(scratch / "good.png", good);
    WriteFileBytes(scratch / "broken.png", AsBytes("not a picture"));
    std::atomic<bool> stop{false};
    TListSource source({scratch / "good.png", scratch / "broken.png"}, stop, SIZE_MAX);
    TCompressJob job(stop);
    job.FCreateBackup = false;
    RunWorker(source, job);

    EXPECT_EQ(source.Calls, 3u) << "one call per file and one that finds none";
    ASSERT_EQ(source.Results.size(), 2u);
    const TFileResult& done = source.Results[0];
    EXPECT_EQ(done.Path, scratch / "good.png");
    EXPECT_EQ(done.Outcome, coDone);
    EXPECT_EQ(done.OldSize, int64_t(good.size()));
    EXPECT_EQ(done.NewSize, int64_t(ReadFileBytes(scratch / "good.png").size()));
    EXPECT_LT(done.NewSize, done.OldSize);
    const TFileResult& failed = source.Results[1];
    EXPECT_EQ(failed.Outcome, coFailed);
    EXPECT_FALSE(failed.Error.empty());
    EXPECT_EQ(failed.NewSize, failed.OldSize);
    EXPECT_EQ(ReadFileBytes(scratch / "broken.png"), AsBytes("not a picture"));
}

// A failed file's result says what kind of failure it was, so that a front
// end can name it in a few words; a file done or skipped names none.
TEST(CompressRun, AFailureIsOfTheKindItsErrorIs) {
    TScratchFolder scratch;
    std::filesystem::create_directories(scratch / "folder.png");
    const TBytes good = MakePng(32, 32, 2, 0, Ramp);
    TBytes damaged = good;
    // The header chunk's CRC no longer matches.
    damaged[29] ^= 0xff;
    const struct {
        std::string Name;
        TBytes Bytes;
        TFailureKind Kind;
    } cases[] = {{"text.png", AsBytes("not a picture"), TFailureKind::fkNotPng},
                 {"empty.png", {}, TFailureKind::fkNotPng},
                 {"damaged.png", damaged, TFailureKind::fkDamaged},
                 {"good.png", good, TFailureKind::fkNone}};
    std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FCreateBackup = false;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        WriteFileBytes(scratch / testCase.Name, testCase.Bytes);
        EXPECT_EQ(CompressOneFile(job, scratch / testCase.Name).Failure, testCase.Kind);
    }
    EXPECT_EQ(CompressOneFile(job, scratch / "missing.png").Failure, TFailureKind::fkFile);
    EXPECT_EQ(CompressOneFile(job, scratch / "folder.png").Failure, TFailureKind::fkFile);
    EXPECT_EQ(FailureKindOf(std::make_exception_ptr(std::bad_alloc())), TFailureKind::fkOther);
}

TEST(CompressRun, AFileHandedOutAfterAStopIsNotBegun) {
    TScratchFolder scratch;
    const TBytes stored = MakePng(32, 32, 2, 0, Ramp);
    WriteFileBytes(scratch / "a.png", stored);
    WriteFileBytes(scratch / "b.png", stored);
    std::atomic<bool> stop{false};
    TListSource source({scratch / "a.png", scratch / "b.png"}, stop, 1);
    TCompressJob job(stop);
    job.FCreateBackup = false;
    RunWorker(source, job);

    ASSERT_EQ(source.Results.size(), 2u);
    EXPECT_EQ(source.Results[0].Outcome, coDone);
    EXPECT_EQ(source.Results[1].Outcome, coInterrupted);
    EXPECT_EQ(ReadFileBytes(scratch / "b.png"), stored);
}

// Jobs given win over the processors, which count up to the cap; no run has
// more workers than files.
TEST(CompressRun, WorkersFollowTheJobsOrTheProcessorsUpToTheCapAndTheFiles) {
    const struct {
        size_t Files;
        uint32_t Processors;
        uint32_t Jobs;
        uint32_t Expected;
    } cases[] = {{10, 4, 0, 4},       {3, 4, 0, 3},   {1000, 128, 0, MaxDefaultWorkers},
                 {1000, 2, 200, 200}, {5, 2, 200, 5}, {0, 4, 0, 0}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(RunWorkerCount(testCase.Files, testCase.Processors, testCase.Jobs),
                  testCase.Expected)
            << testCase.Files << " files, " << testCase.Processors << " processors, "
            << testCase.Jobs << " jobs";
    }
}

// A failed file counts without its bytes; taking a file out again undoes
// exactly what adding it did.
TEST(CompressRun, TotalsCountOutcomesAndBytesAndTakeThemOutAgain) {
    TRunTotals totals;
    totals.Count(coDone, 100, 60);
    totals.Count(coSkipped, 50, 50);
    totals.Count(coFailed, 70, 70);
    EXPECT_EQ(totals.Done, 1);
    EXPECT_EQ(totals.Skipped, 1);
    EXPECT_EQ(totals.Failed, 1);
    EXPECT_EQ(totals.Finished(), 3);
    EXPECT_EQ(totals.BytesBefore, 150);
    EXPECT_EQ(totals.BytesAfter, 110);
    EXPECT_EQ(totals.Saved(), 40);
    totals.Count(coDone, 100, 60, -1);
    totals.Count(coFailed, 70, 70, -1);
    EXPECT_EQ(totals.Done, 0);
    EXPECT_EQ(totals.Failed, 0);
    EXPECT_EQ(totals.BytesBefore, 50);
    EXPECT_EQ(totals.Saved(), 0);
}

} // namespace
