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
        for (const std::string& FileName : FileNames)
            FRows.push_back({FileName, "", 0, ""});
    }

    void ClaimNextRow(TTindrelThread& Worker) override {
        NoteThread();
        const auto Pending = std::find_if(FRows.begin(), FRows.end(),
                                          [](const TRow& Row) { return Row.Status.empty(); });
        if (FStop.load() || Pending == FRows.end()) {
            Worker.FRowIndex = -1;
            return;
        }
        Pending->Status = "Compressing...";
        Worker.FRowIndex = int(Pending - FRows.begin());
        Worker.FFileName = Pending->FileName;
        Worker.FCreateBackup = true;
        FClaims.push_back({&Worker, Worker.FRowIndex});
        if (FAfterClaim)
            FAfterClaim();
    }

    void ShowResult(const TTindrelThread& Worker) override {
        NoteThread();
        TRow& Row = FRows.at(size_t(Worker.FRowIndex));
        Row.Status = StatusOf(Worker.FResult.Outcome);
        Row.Compressed = Worker.FResult.Outcome == coDone ? Worker.FResult.NewSize : 0;
        Row.Error = Worker.FResult.Error;
        if (FAfterResult)
            FAfterResult();
    }

    std::vector<std::string> Statuses() const {
        std::vector<std::string> Statuses;
        for (const TRow& Row : FRows)
            Statuses.push_back(Row.Status);
        return Statuses;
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
    TPngImage Image;
    try {
        Image.LoadFromFile(Path);
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return {};
}

// The size of the smallest of the codec's encodings of the file at the
// levels the job tries.
size_t SmallestEncoding(const Bytes& File) {
    TPngImage Image;
    LoadFromBytes(Image, File);
    size_t Smallest = SIZE_MAX;
    for (TCompressionLevel Level = FirstJobLevel; Level <= LastJobLevel; ++Level) {
        Image.SetCompressionLevel(Level);
        Smallest = std::min(Smallest, SaveToBytes(Image).size());
    }
    return Smallest;
}

class TindrelThreadTest : public testing::Test {
protected:
    // Runs the workers over the list until every one has finished, the way
    // the window waits for a run.
    TWorkers Run(TFakeWorkList& WorkList, int Count) {
        TWorkers Workers;
        for (int Index = 0; Index < Count; ++Index)
            Workers.push_back(TThread::CreateRunning<TTindrelThread>(WorkList, FStop));
        while (!std::all_of(Workers.begin(), Workers.end(),
                            [](const auto& Worker) { return Worker->Finished(); }))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (const auto& Worker : Workers)
            EXPECT_EQ(Worker->FatalException(), nullptr);
        EXPECT_FALSE(WorkList.FOffUiThread);
        return Workers;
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
    const Bytes Smaller = ReadFileBytes(PngSuiteDir() + "/basn6a16.png");
    const Bytes Kept = ReadFileBytes(PngSuiteDir() + "/basn2c08.png");
    ASSERT_LT(SmallestEncoding(Smaller), Smaller.size());
    ASSERT_GE(SmallestEncoding(Kept), Kept.size());
    TFakeWorkList WorkList({SuiteCopy("basn6a16.png"), FFolder / "text.png", FFolder / "x.png",
                            SuiteCopy("basn2c08.png")},
                           FStop);

    Run(WorkList, 1);

    ASSERT_EQ(WorkList.FClaims.size(), 4u);
    for (int Row = 0; Row < 4; ++Row)
        EXPECT_EQ(WorkList.FClaims[size_t(Row)].Row, Row);
    EXPECT_EQ(WorkList.Statuses(),
              (std::vector<std::string>{"Done", "Failed", "Failed", "Skipped"}));
    for (size_t Row : {1u, 2u}) {
        EXPECT_FALSE(WorkList.FRows[Row].Error.empty());
        EXPECT_EQ(WorkList.FRows[Row].Error, LoadFromFileError(WorkList.FRows[Row].FileName));
    }
    // The file after the failures carries no stale message.
    EXPECT_EQ(WorkList.FRows[3].Error, "");
    const Bytes Replaced = ReadFileBytes(FFolder / "basn6a16.png");
    EXPECT_EQ(WorkList.FRows[0].Compressed, int64_t(Replaced.size()));
    EXPECT_LT(Replaced.size(), Smaller.size());
    EXPECT_EQ(DecodeWithLibpng(Replaced), DecodeWithLibpng(Smaller));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn6a16.png.bak"), Smaller);
    EXPECT_EQ(ReadFileBytes(FFolder / "text.png"), AsBytes("not a picture\n"));
    EXPECT_EQ(ReadFileBytes(FFolder / "basn2c08.png"), Kept);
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
    const Bytes Original = MakePng(40, 30, 2, 0, Ramp);
    TFakeWorkList WorkList({Stored("a.png"), Stored("b.png"), Stored("c.png")}, FStop);
    const auto Stop = [this] { FStop = true; };
    (GetParam().AfterClaim ? WorkList.FAfterClaim : WorkList.FAfterResult) = Stop;

    Run(WorkList, 1);

    EXPECT_EQ(WorkList.FClaims.size(), 1u);
    EXPECT_EQ(WorkList.Statuses(), (std::vector<std::string>{GetParam().FirstStatus, "", ""}));
    EXPECT_EQ(ReadFileBytes(FFolder / "b.png"), Original);
    EXPECT_EQ(ReadFileBytes(FFolder / "a.png") == Original, GetParam().AfterClaim);
}

INSTANTIATE_TEST_SUITE_P(Stop, TindrelThreadStopTest,
                         testing::Values(TStopCase{"AfterClaim", true, ""},
                                         TStopCase{"AfterResult", false, "Done"}),
                         [](const testing::TestParamInfo<TStopCase>& Info) {
                             return Info.param.Name;
                         });

TEST_F(TindrelThreadTest, TwoWorkersNeverClaimTheSameRow) {
    WriteFileBytes(FFolder / "text.png", AsBytes("not a picture\n"));
    std::vector<std::string> FileNames;
    for (const char* Name : {"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"})
        FileNames.push_back(Stored(Name));
    FileNames.insert(FileNames.begin() + 2, FFolder / "text.png");
    TFakeWorkList WorkList(FileNames, FStop);

    Run(WorkList, 2);

    std::vector<int> Claimed;
    for (const TFakeWorkList::TClaim& Claim : WorkList.FClaims)
        Claimed.push_back(Claim.Row);
    std::sort(Claimed.begin(), Claimed.end());
    EXPECT_EQ(Claimed, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(WorkList.Statuses(),
              (std::vector<std::string>{"Done", "Done", "Failed", "Done", "Done", "Done", "Done"}));
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication Application(argc, argv);
    return RUN_ALL_TESTS();
}
