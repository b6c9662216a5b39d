// The window's worker thread and its run queue, over real files.
#include "png_image.h"
#include "test_images.h"
#include "tindrel_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using TWorkers = std::vector<std::unique_ptr<TTindrelThread>>;

std::vector<int> FinishedRows(const TRunEvents& Events) {
    std::vector<int> rows;
    for (const auto& [row, result] : Events.Finished)
        rows.push_back(row);
    return rows;
}

std::vector<TCompressOutcome> Outcomes(const TRunEvents& Events) {
    std::vector<TCompressOutcome> outcomes;
    for (const auto& [row, result] : Events.Finished)
        outcomes.push_back(result.Outcome);
    return outcomes;
}

TFileResult Result(TCompressOutcome Outcome) {
    TFileResult result;
    result.Outcome = Outcome;
    return result;
}

// The message the codec gives for a file it cannot load.
std::string LoadFromFileError(const std::string& Path) {
    TPngImage image;
    try {
        image.LoadFromFile(Path);
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// The size of the smallest of the codec's encodings of the file at the
// levels the job tries.
size_t SmallestEncoding(const TBytes& File) {
    TPngImage image;
    LoadFromBytes(image, File);
    size_t smallest = SIZE_MAX;
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level) {
        image.SetCompressionLevel(level);
        smallest = std::min(smallest, SaveToBytes(image).size());
    }
    return smallest;
}

// The queue alone, on one thread: rows leave it from the top, once each.
TEST(RunQueue, HandsOutRowsFromTheTopOnceAndKeepsWhatHappenedInOrder) {
    std::atomic<bool> stop{false};
    TRunQueue queue(stop);
    queue.Queue(4, "e.png");
    queue.Queue(2, "c.png");
    queue.Queue(7, "h.png");
    EXPECT_EQ(queue.QueuedCount(), 3u);

    const std::optional<TRowClaim> first = queue.Exchange(-1, nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Row, 2);
    EXPECT_EQ(first->FileName, "c.png");
    // A row queued again above the others, as a restored one, is next.
    queue.Queue(0, "a.png");
    const TFileResult done = Result(coDone);
    const std::optional<TRowClaim> second = queue.Exchange(2, &done);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Row, 0);
    // A row taken back before a worker claims it is never handed out.
    EXPECT_TRUE(queue.Withdraw(7));
    EXPECT_FALSE(queue.Withdraw(2));

    const TRunEvents events = queue.TakeEvents();
    EXPECT_EQ(events.Claimed, (std::vector<int>{2, 0}));
    EXPECT_EQ(FinishedRows(events), (std::vector<int>{2}));
    EXPECT_TRUE(queue.TakeEvents().Claimed.empty());

    // After a stop the result still comes back, but no row is claimed.
    stop = true;
    const TFileResult interrupted = Result(coInterrupted);
    EXPECT_FALSE(queue.Exchange(0, &interrupted));
    EXPECT_EQ(queue.QueuedCount(), 1u);
    const TRunEvents last = queue.TakeEvents();
    EXPECT_TRUE(last.Claimed.empty());
    EXPECT_EQ(Outcomes(last), (std::vector<TCompressOutcome>{coInterrupted}));
    queue.Clear();
    EXPECT_EQ(queue.QueuedCount(), 0u);
}

class TindrelThreadTest : public testing::Test {
protected:
    // Queues the files as rows 0, 1, ... and runs the workers until every one
    // has finished, the way the window waits for a run; returns what they did.
    TRunEvents Run(const std::vector<std::string>& FileNames, int Count,
                   const TRunChoices& Choices = {}) {
        TRunQueue queue(FStop);
        for (size_t row = 0; row < FileNames.size(); ++row)
            queue.Queue(int(row), FileNames[row]);
        TWorkers workers;
        for (int index = 0; index < Count; ++index)
            workers.push_back(TThread::CreateRunning<TTindrelThread>(queue, FStop, Choices));
        while (!std::all_of(workers.begin(), workers.end(),
                            [](const auto& Worker) { return Worker->Finished(); }))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const auto& worker : workers) {
            EXPECT_EQ(worker->FatalException(), nullptr);
            EXPECT_EQ(worker->FRowIndex, -1);
        }
        return queue.TakeEvents();
    }

    // A copy of a suite image in the scratch folder.
    std::string SuiteCopy(const std::string& Name) {
        WriteFileBytes(FFolder / Name, ReadFileBytes(PngSuiteDir() + "/" + Name));
        return FFolder / Name;
    }
    // A file stored without compression: every level makes it smaller.
    std::string Stored(const std::string& Name) {
        WriteFileBytes(FFolder / Name, MakePng(40, 30, 2, 0, Ramp));
        return FFolder / Name;
    }

    TScratchFolder FFolder;
    std::atomic<bool> FStop{false};
};

// The first suite image has an encoding smaller than the file, so it is
// done; the last has none (its data is already as tight as the codec's), so
// it is skipped and left as it was.
TEST_F(TindrelThreadTest, OneWorkerHandlesEveryRowInOrderPastFailingFiles) {
    WriteFileBytes(FFolder / "text.png", AsBytes("not a picture\n"));
    ASSERT_EQ(::mkdir((FFolder / "x.png").c_str(), 0755), 0);
    const TBytes smaller = ReadFileBytes(PngSuiteDir() + "/basn6a16.png");
    const TBytes kept = ReadFileBytes(PngSuiteDir() + "/basn2c08.png");
    ASSERT_LT(SmallestEncoding(smaller), smaller.size());
    ASSERT_GE(SmallestEncoding(kept), kept.size());
    const std::vector<std::string> files = {SuiteCopy("basn6a16.png"), FFolder / "text.png",
                                            FFolder / "x.png", SuiteCopy("basn2c08.png")};

    const TRunEvents events = Run(files, 1);

    EXPECT_EQ(events.Claimed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(FinishedRows(events), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Outcomes(events),
              (std::vector<TCompressOutcome>{coDone, coFailed, coFailed, coSkipped}));
    for (size_t row : {1u, 2u}) {
        EXPECT_FALSE(events.Finished[row].second.Error.empty());
        EXPECT_EQ(events.Finished[row].second.Error, LoadFromFileError(files[row]));
    }
    // The file after the failures carries no stale message.
    EXPECT_EQ(events.Finished[3].second.Error, "");
    const TBytes replaced = ReadFileBytes(FFolder / "basn6a16.png");
    EXPECT_EQ(events.Finished[0].second.NewSize, int64_t(replaced.size()));
    EXPECT_LT(replaced.size(), smaller.size());
    EXPECT_EQ(DecodeWithLibpng(replaced), DecodeWithLibpng(smaller));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn6a16.png.bak"), smaller);
    EXPECT_EQ(ReadFileBytes(FFolder / "text.png"), AsBytes("not a picture\n"));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn2c08.png"), kept);
    EXPECT_FALSE(FileExists(FFolder / "basn2c08.png.bak"));
}

// The run's choices reach every file: here no backup is made.
TEST_F(TindrelThreadTest, ChoicesOfTheRunApplyToEveryFile) {
    const TRunEvents events = Run({Stored("a.png"), Stored("b.png")}, 1, {false, false});

    EXPECT_EQ(Outcomes(events), (std::vector<TCompressOutcome>{coDone, coDone}));
    EXPECT_FALSE(FileExists(FFolder / "a.png.bak"));
    EXPECT_FALSE(FileExists(FFolder / "b.png.bak"));
}

// The worker hands back what the job says of each file: a new picture in a
// compressed file gets its own backup, named in the result, beside the first
// picture's; a read-only file is skipped with the reason.
TEST_F(TindrelThreadTest, ResultsNameTheBackupAndTheReasonToSkip) {
    const std::string a = Stored("a.png");
    const TBytes first = ReadFileBytes(a);
    const std::string readOnly = Stored("r.png");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const TRunEvents before = Run({a, readOnly}, 1);
    ASSERT_EQ(Outcomes(before), (std::vector<TCompressOutcome>{coDone, coSkipped}));
    EXPECT_EQ(before.Finished[0].second.BackupName, a + ".bak");
    EXPECT_EQ(before.Finished[1].second.Reason, srReadOnly);
    EXPECT_EQ(before.Finished[1].second.BackupName, "");
    const TBytes second = MakePng(30, 30, 0, 0, Ramp);
    WriteFileBytes(a, second);

    const TRunEvents after = Run({a}, 1);

    ASSERT_EQ(Outcomes(after), std::vector<TCompressOutcome>{coDone});
    const TFileResult& result = after.Finished[0].second;
    EXPECT_EQ(result.BackupName, a + ".1.bak");
    EXPECT_TRUE(BackupUnderFreeName(result));
    ASSERT_TRUE(result.WrittenTimes);
    struct stat info {};
    ASSERT_EQ(::stat(a.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_nsec, result.WrittenTimes->Modification.tv_nsec);
    EXPECT_EQ(ReadFileBytes(a + ".bak"), first);
    EXPECT_EQ(ReadFileBytes(a + ".1.bak"), second);
    EXPECT_EQ(ReadFileBytes(readOnly), first);
}

// A stop requested before the workers look at the queue: no row is claimed.
TEST_F(TindrelThreadTest, AStopEndsTheWorkersBeforeTheirFirstClaim) {
    const TBytes original = MakePng(40, 30, 2, 0, Ramp);
    FStop = true;

    const TRunEvents events = Run({Stored("a.png"), Stored("b.png")}, 2);

    EXPECT_TRUE(events.Claimed.empty());
    EXPECT_TRUE(events.Finished.empty());
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png"), original);
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png"), original);
}

TEST_F(TindrelThreadTest, TwoWorkersNeverClaimTheSameRow) {
    WriteFileBytes(FFolder / "text.png", AsBytes("not a picture\n"));
    std::vector<std::string> fileNames;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
        fileNames.push_back(Stored(name));
    fileNames.insert(fileNames.begin() + 2, FFolder / "text.png");

    const TRunEvents events = Run(fileNames, 2);

    // Claims come from the top, whichever worker makes them.
    EXPECT_EQ(events.Claimed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    std::vector<int> finished = FinishedRows(events);
    std::sort(finished.begin(), finished.end());
    EXPECT_EQ(finished, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    for (const auto& [row, result] : events.Finished)
        EXPECT_EQ(result.Outcome, row == 2 ? coFailed : coDone) << row;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
