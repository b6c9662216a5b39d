// The window's worker thread over a work list of real files.
#include "png_image.h"
#include "test_images.h"
#include "tindrel_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using TWorkers = std::vector<std::unique_ptr<TTindrelThread>>;

// A work list of file names, claimed from the top and shown the way the main
// window does, that records every claim and whether it ran on the UI thread.
class TFakeWorkList : public TTindrelWorkList {
public:
    struct TRow {
        std::string FileName;
        std::string Status;
        int64_t Compressed = 0;
        std::string Error;
    };
    struct TClaim {
        const TTindrelThread* Worker;
        int Row;
    };

    TFakeWorkList(const std::vector<std::string>& FileNames, const std::atomic<bool>& Stop)
        : FStop(Stop) {
        for (const std::string& fileName : FileNames)
            FRows.push_back({fileName, "", 0, ""});
    }

    void ClaimNextRow(TTindrelThread& Worker) override {
        NoteThread();
        const auto pending = std::find_if(FRows.begin(), FRows.end(),
                                          [](const TRow& Row) { return Row.Status.empty(); });
        if (FStop.load() || pending == FRows.end()) {
            Worker.FRowIndex = -1;
            return;
        }
        pending->Status = "Compressing...";
        Worker.FRowIndex = int(pending - FRows.begin());
        Worker.FFileName = pending->FileName;
        Worker.FCreateBackup = true;
        FClaims.push_back({&Worker, Worker.FRowIndex});
        if (FAfterClaim)
            FAfterClaim();
    }

    void ShowResult(const TTindrelThread& Worker) override {
        NoteThread();
        TRow& row = FRows.at(size_t(Worker.FRowIndex));
        row.Status = StatusOf(Worker.FResult.Outcome);
        row.Compressed = Worker.FResult.Outcome == coDone ? Worker.FResult.NewSize : 0;
        row.Error = Worker.FResult.Error;
        if (FAfterResult)
            FAfterResult();
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> statuses;
        for (const TRow& row : FRows)
            statuses.push_back(row.Status);
        return statuses;
    }

    std::vector<TRow> FRows;
    std::vector<TClaim> FClaims;
    bool FOffUiThread = false;
    // Run on the UI thread right after a claim and after a result is shown.
    std::function<void()> FAfterClaim;
    std::function<void()> FAfterResult;

private:
    static std::string StatusOf(TCompressOutcome Outcome) {
        switch (Outcome) {
        case coDone:
            return "Done";
        case coSkipped:
            return "Skipped";
        case coFailed:
            return "Failed";
        default:
            return "";
        }
    }
    void NoteThread() {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            FOffUiThread = true;
    }

    const std::atomic<bool>& FStop;
};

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

class TindrelThreadTest : public testing::Test {
protected:
    // Runs the workers over the list until every one has finished, the way
    // the window waits for a run.
    TWorkers Run(TFakeWorkList& WorkList, int Count) {
        TWorkers workers;
        for (int index = 0; index < Count; ++index)
            workers.push_back(TThread::CreateRunning<TTindrelThread>(WorkList, FStop));
        while (!std::all_of(workers.begin(), workers.end(),
                            [](const auto& Worker) { return Worker->Finished(); }))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const auto& worker : workers)
            EXPECT_EQ(worker->FatalException(), nullptr);
        EXPECT_FALSE(WorkList.FOffUiThread);
        return workers;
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
    TFakeWorkList workList({SuiteCopy("basn6a16.png"), FFolder / "text.png", FFolder / "x.png",
                            SuiteCopy("basn2c08.png")},
                           FStop);

    Run(workList, 1);

    ASSERT_EQ(workList.FClaims.size(), 4u);
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(workList.FClaims[size_t(row)].Row, row);
    EXPECT_EQ(workList.Statuses(),
              (std::vector<std::string>{"Done", "Failed", "Failed", "Skipped"}));
    for (size_t row : {1u, 2u}) {
        EXPECT_FALSE(workList.FRows[row].Error.empty());
        EXPECT_EQ(workList.FRows[row].Error, LoadFromFileError(workList.FRows[row].FileName));
    }
    // The file after the failures carries no stale message.
    EXPECT_EQ(workList.FRows[3].Error, "");
    const TBytes replaced = ReadFileBytes(FFolder / "basn6a16.png");
    EXPECT_EQ(workList.FRows[0].Compressed, int64_t(replaced.size()));
    EXPECT_LT(replaced.size(), smaller.size());
    EXPECT_EQ(DecodeWithLibpng(replaced), DecodeWithLibpng(smaller));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn6a16.png.bak"), smaller);
    EXPECT_EQ(ReadFileBytes(FFolder / "text.png"), AsBytes("not a picture\n"));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn2c08.png"), kept);
    EXPECT_FALSE(FileExists(FFolder / "basn2c08.png.bak"));
}

struct TStopCase {
    const char* Name;
    // Where the stop comes: right after the first claim, or after its result.
    bool AfterClaim;
    const char* FirstStatus;
};

class TindrelThreadStopTest : public TindrelThreadTest,
                              public testing::WithParamInterface<TStopCase> {};

// Either way the worker ends without another claim and no row stays claimed.
TEST_P(TindrelThreadStopTest, AStopEndsTheWorkerBeforeItsNextClaim) {
    const TBytes original = MakePng(40, 30, 2, 0, Ramp);
    TFakeWorkList workList({Stored("a.png"), Stored("b.png"), Stored("c.png")}, FStop);
    const auto stop = [this] { FStop = true; };
    (GetParam().AfterClaim ? workList.FAfterClaim : workList.FAfterResult) = stop;

    Run(workList, 1);

    EXPECT_EQ(workList.FClaims.size(), 1u);
    EXPECT_EQ(workList.Statuses(), (std::vector<std::string>{GetParam().FirstStatus, "", ""}));
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png"), original);
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png") == original, GetParam().AfterClaim);
}

INSTANTIATE_TEST_SUITE_P(Stop, TindrelThreadStopTest,
                         testing::Values(TStopCase{"AfterClaim", true, ""},
                                         TStopCase{"AfterResult", false, "Done"}),
                         [](const testing::TestParamInfo<TStopCase>& Info) {
                             return Info.param.Name;
                         });

TEST_F(TindrelThreadTest, TwoWorkersNeverClaimTheSameRow) {
    WriteFileBytes(FFolder / "text.png", AsBytes("not a picture\n"));
    std::vector<std::string> fileNames;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
        fileNames.push_back(Stored(name));
    fileNames.insert(fileNames.begin() + 2, FFolder / "text.png");
    TFakeWorkList workList(fileNames, FStop);

    Run(workList, 2);

    std::vector<int> claimed;
    for (const TFakeWorkList::TClaim& claim : workList.FClaims)
        claimed.push_back(claim.Row);
    std::sort(claimed.begin(), claimed.end());
    EXPECT_EQ(claimed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(workList.Statuses(),
              (std::vector<std::string>{"Done", "Done", "Failed", "Done", "Done", "Done", "Done"}));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
