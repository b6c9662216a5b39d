// The job's levels on the shared thread pool: files end as with the levels in
// turn, every pool thread is used, errors and stops, levels cut short.
#include "compress_job.h"
#include "meeting.h"
#include "test_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <typeinfo>

namespace {

// What a job did to a file: its error, or its outcome, new size and the
// file's content afterwards.
struct TJobResult {
    std::string Error;
    uint8_t Outcome = coSkipped;
    int64_t NewSize = 0;
    TBytes Content;
    bool operator==(const TJobResult&) const = default;
};

void PrintTo(const TJobResult& R, std::ostream* Out) {
    *Out << (R.Error.empty() ? "outcome " + std::to_string(R.Outcome) + ", new size " +
                                   std::to_string(R.NewSize) + ", " +
                                   std::to_string(R.Content.size()) + " bytes"
                             : R.Error);
}

TJobResult RunJob(TCompressJob& Job, const std::string& File) {
    Job.FFileName = File;
    Job.FCreateBackup = false;
    TJobResult result;
    try {
        Job.CompressFile();
        result = {"", Job.FOutcome, Job.FNewSize, ReadFileBytes(File)};
    } catch (const std::exception& e) {
        result.Error = std::string(typeid(e).name()) + ": " + e.what();
        result.Content = ReadFileBytes(File);
    }
    return result;
}

// A job whose nine encodings the test can read.
class TLevelsJob : public TCompressJob {
public:
    TLevelsJob() : TCompressJob(FStop) {}
    TBytes Encoding(TCompressionLevel Level) { return Stream(Level).Bytes(); }
    std::atomic<bool> FStop{false};
};

// The job as it was before levels ran on a pool: one level after another, each
// to its end.
TLevelsJob& LevelsInTurn(TLevelsJob& Job) {
    Job.FPool = nullptr;
    Job.FEarlyAbort = false;
    return Job;
}

// The image saved whole at the level, the way the job saved each level
// before its save was split around the image data.
TBytes WholeSave(const TBytes& File, TCompressionLevel Level) {
    TPngImage image;
    TMemoryStream in;
    in.LoadFromBytes(File.data(), File.size());
    image.LoadFromStream(in);
    image.SetCompressionLevel(Level);
    TMemoryStream out;
    image.SaveToStream(out);
    return out.Bytes();
}

// Runs the files in a copy of their folder through several jobs at once, as
// a run with that many workers does, each job's levels on the shared pool and
// cut short where they cannot win.
std::vector<TJobResult> RunJobsAtOnce(const std::vector<std::string>& Files, int Workers) {
    std::vector<TJobResult> results(Files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < Workers; ++w)
        threads.emplace_back([&] {
            std::atomic<bool> stop{false};
            TCompressJob job(stop);
            for (size_t i = next++; i < Files.size(); i = next++)
                results[i] = RunJob(job, Files[i]);
        });
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

// Each file named ends the same, error, outcome and bytes, with the
// levels on the pool, cut short and several files at once as with the levels
// in turn; and the levels in turn each write what the whole save writes.
void ExpectSameAsLevelsInTurn(const std::string& Folder, const std::vector<std::string>& Names) {
    ASSERT_FALSE(Names.empty()) << Folder;
    TScratchFolder scratch;
    std::vector<std::string> copies;
    std::vector<TJobResult> expected;
    TLevelsJob reference;
    for (const std::string& name : Names) {
        SCOPED_TRACE(name);
        const TBytes original = ReadFileBytes(Folder + "/" + name);
        WriteFileBytes(scratch / name, original);
        expected.push_back(RunJob(LevelsInTurn(reference), scratch / name));
        if (expected.back().Error.empty()) {
            for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
                ASSERT_EQ(reference.Encoding(level), WholeSave(original, level))
                    << "level " << int(level);
        }
        WriteFileBytes(scratch / name, original);
        copies.push_back(scratch / name);
    }
    const std::vector<TJobResult> pooled = RunJobsAtOnce(copies, 3);
    for (size_t i = 0; i < Names.size(); ++i)
        EXPECT_EQ(pooled[i], expected[i]) << Names[i];
}

// Files of each kind the job meets: bit depths and colour types, interlaced,
// stored and many-chunk data, text chunks, files it replaces, skips and
// cannot load. The golden table holds every file's bytes at every effort; these
// hold the pool, the cut and several jobs at once to the levels in turn.
TEST(JobIdentityTest, PngSuiteFilesOfEachKindEndAsWithLevelsInTurn) {
    ExpectSameAsLevelsInTurn(PngSuiteDir(),
                             {"basi0g04.png", "basi3p08.png", "basn0g01.png", "basn3p04.png",
                              "basn6a16.png", "cten0g04.png", "ctzn0g04.png", "f02n2c08.png",
                              "oi9n2c16.png", "tbrn2c08.png", "z00n2c08.png", "xcsn0g01.png",
                              "xdtn0g01.png"});
}

#ifdef TINDREL_CORPUS_TESTS

// Real pictures large enough for many deflate slices and for levels cut
// short: one the job replaces, one it skips.
TEST(JobIdentityTest, LargerCorpusFilesEndAsWithLevelsInTurn) {
    ExpectSameAsLevelsInTurn(CorpusDir(),
                             {"c07_test_display_complex.png", "c25_gnupg-module-overview.png"});
}
#endif

// Smooth waves with a little noise, like a photograph: each level gives
// another size, and the rows fill many deflate slices.
TSampleFunction Waves(uint32_t Seed) {
    return [Seed](uint32_t X, uint32_t Y, uint32_t C) {
        const double wave = std::sin(X * 0.013 * (C + 1) + Seed) * std::cos(Y * 0.009 * (C + 2));
        const uint32_t noise = (X * 7919u + Y * 104729u + C * 31u + Seed) * 2654435761u >> 29;
        return uint8_t(int((wave + 1) * 110) + int(noise));
    };
}

class JobPoolTest : public testing::Test {
protected:
    // The file as the job with its levels in turn leaves it.
    TJobResult LevelsInTurnResult(const TBytes& Original) {
        WriteFileBytes(FFolder / "reference.png", Original);
        TLevelsJob job;
        return RunJob(LevelsInTurn(job), FFolder / "reference.png");
    }

    TScratchFolder FFolder;
};

// A single file keeps every thread of the pool busy: as many levels run at
// once as the pool has threads, none on the job's own thread.
TEST_F(JobPoolTest, OneFileUsesEveryPoolThread) {
    class TMeetingJob : public TLevelsJob {
    public:
        TMeeting FMeeting{3};
        std::mutex FMutex;
        std::set<std::thread::id> FThreads;
        std::atomic<bool> FMet{true};

    protected:
        void SaveLevel(TCompressionLevel Level) override {
            {
                std::lock_guard lock(FMutex);
                FThreads.insert(std::this_thread::get_id());
            }
            if (!FMeeting.Arrive())
                FMet.store(false);
            TLevelsJob::SaveLevel(Level);
        }
    };
    const TBytes original = MakePng(96, 64, 2, 0, Waves(1));
    TThreadPool pool(3);
    TMeetingJob job;
    job.FPool = &pool;
    WriteFileBytes(FFolder / "a.png", original);
    EXPECT_EQ(RunJob(job, FFolder / "a.png"), LevelsInTurnResult(original));
    EXPECT_TRUE(job.FMet.load()) << "three levels did not run at the same time";
    EXPECT_EQ(job.FThreads.size(), 3u);
    EXPECT_EQ(job.FThreads.count(std::this_thread::get_id()), 0u);
}

// An error in one level fails the file, which stays as it was, once the
// other levels have ended; the pool and the job then serve the next file.
TEST_F(JobPoolTest, FailingLevelLeavesFileAndPoolUsable) {
    class TFailingJob : public TLevelsJob {
    public:
        TCompressionLevel FFailingLevel = 5;

    protected:
        void SaveLevel(TCompressionLevel Level) override {
            if (Level == FFailingLevel)
                throw std::runtime_error("level " + std::to_string(Level) + " failed");
            TLevelsJob::SaveLevel(Level);
        }
    };
    const TBytes original = MakePng(96, 64, 2, 0, Waves(2));
    TThreadPool pool(2);
    TFailingJob job;
    job.FPool = &pool;
    const std::string file = FFolder / "f.png";
    WriteFileBytes(file, original);
    const TJobResult failed = RunJob(job, file);
    EXPECT_NE(failed.Error.find("level 5 failed"), std::string::npos) << failed.Error;
    EXPECT_EQ(failed.Content, original);
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"f.png"});

    job.FFailingLevel = 0;
    EXPECT_EQ(RunJob(job, file), LevelsInTurnResult(original));
}

// A stop request during a large file ends each running level at its next
// slice and starts no other: the file stays as it was.
TEST_F(JobPoolTest, StopEndsEveryLevelWithinOneSlice) {
    class TStoppedJob : public TLevelsJob {
    public:
        std::mutex FMutex;
        bool FStopped = false;
        std::map<TCompressionLevel, int> FQuestionsAfterStop;

    protected:
        bool GoOnWithLevel(TCompressionLevel Level, uint64_t CompressedBytes) override {
            {
                std::lock_guard lock(FMutex);
                if (FStopped)
                    ++FQuestionsAfterStop[Level];
                else if (++FQuestions[Level] == 5) // after the level's fourth slice
                    FStopped = true;
                FStop.store(FStopped);
            }
            return TLevelsJob::GoOnWithLevel(Level, CompressedBytes);
        }

    private:
        std::map<TCompressionLevel, int> FQuestions;
    };
    const TBytes original = MakePng(1024, 768, 2, 0, Waves(3));
    const std::string file = FFolder / "big.png";
    WriteFileBytes(file, original);
    TThreadPool pool(2);
    TStoppedJob job;
    job.FPool = &pool;
    const TJobResult result = RunJob(job, file);
    ASSERT_TRUE(job.FStopped) << "no level asked between slices";
    EXPECT_EQ(result.Outcome, coInterrupted);
    EXPECT_EQ(result.Content, original);
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"big.png"});
    for (const auto& [level, questions] : job.FQuestionsAfterStop)
        EXPECT_LE(questions, 1) << "level " << int(level);
}

struct TCutCase {
    const char* Name;
    TBytes Original;
};

void PrintTo(const TCutCase& C, std::ostream* Out) {
    *Out << C.Name;
}

class JobCutTest : public JobPoolTest, public testing::WithParamInterface<TCutCase> {};

// Levels are cut short once they can no longer win, against the file's size
// (noise that a stored file holds better than any encoding) or against a
// finished level (a one-thread pool runs level 9 first, then the levels that
// end larger): the file still ends as with every level run to its end.
TEST_P(JobCutTest, LevelsThatCannotWinAreCutShort) {
    class TCountingJob : public TLevelsJob {
    public:
        std::atomic<int> FCut{0};

    protected:
        bool GoOnWithLevel(TCompressionLevel Level, uint64_t CompressedBytes) override {
            const bool goOn = TLevelsJob::GoOnWithLevel(Level, CompressedBytes);
            FCut += goOn ? 0 : 1;
            return goOn;
        }
    };
    TThreadPool pool(1);
    TCountingJob job;
    job.FPool = &pool;
    WriteFileBytes(FFolder / "c.png", GetParam().Original);
    EXPECT_EQ(RunJob(job, FFolder / "c.png"), LevelsInTurnResult(GetParam().Original));
    EXPECT_GT(job.FCut.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cut, JobCutTest,
    testing::Values(TCutCase{"LargerThanFile", MakePng(1024, 512, 0, 9, BinaryNoise(4))},
                    TCutCase{"LargerThanLevel9", MakePng(512, 384, 2, 1, Waves(5))}),
    [](const testing::TestParamInfo<TCutCase>& info) { return info.param.Name; });

} // namespace
