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
    Bytes Content;
    bool operator==(const TJobResult&) const = default;
};

void PrintTo(const TJobResult& r, std::ostream* out) {
    *out << (r.Error.empty() ? "outcome " + std::to_string(r.Outcome) + ", new size " +
                                   std::to_string(r.NewSize) + ", " +
                                   std::to_string(r.Content.size()) + " bytes"
                             : r.Error);
}

TJobResult RunJob(TCompressJob& job, const std::string& file) {
    job.FFileName = file;
    job.FCreateBackup = false;
    TJobResult result;
    try {
        job.CompressFile();
        result = {"", job.FOutcome, job.FNewSize, ReadFileBytes(file)};
    } catch (const std::exception& e) {
        result.Error = std::string(typeid(e).name()) + ": " + e.what();
        result.Content = ReadFileBytes(file);
    }
    return result;
}

// A job whose nine encodings the test can read.
class TLevelsJob : public TCompressJob {
public:
    TLevelsJob() : TCompressJob(fStop) {}
    Bytes Encoding(TCompressionLevel level) { return Stream(level).Bytes(); }
    std::atomic<bool> fStop{false};
};

// The job as it was before levels ran on a pool: one level after another, each
// to its end.
TLevelsJob& LevelsInTurn(TLevelsJob& job) {
    job.FPool = nullptr;
    job.FEarlyAbort = false;
    return job;
}

// The image saved whole at the level, the way the job saved each level
// before its save was split around the image data.
Bytes WholeSave(const Bytes& file, TCompressionLevel level) {
    TPngImage image;
    TMemoryStream in;
    in.LoadFromBytes(file.data(), file.size());
    image.LoadFromStream(in);
    image.SetCompressionLevel(level);
    TMemoryStream out;
    image.SaveToStream(out);
    return out.Bytes();
}

// Runs the files in a copy of their folder through several jobs at once, as
// a run with that many workers does, each job's levels on the shared pool and
// cut short where they cannot win.
std::vector<TJobResult> RunJobsAtOnce(const std::vector<std::string>& files, int workers) {
    std::vector<TJobResult> results(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            std::atomic<bool> stop{false};
            TCompressJob job(stop);
            for (size_t i = next++; i < files.size(); i = next++)
                results[i] = RunJob(job, files[i]);
        });
    for (std::thread& thread : threads)
        thread.join();
    return results;
}

// Every file of the folder ends the same, error, outcome and bytes, with the
// levels on the pool, cut short and several files at once as with the levels
// in turn; and the levels in turn each write what the whole save writes.
void ExpectSameAsLevelsInTurn(const std::string& folder, const std::vector<std::string>& names) {
    ASSERT_FALSE(names.empty()) << folder;
    TScratchFolder scratch;
    std::vector<std::string> copies;
    std::vector<TJobResult> expected;
    TLevelsJob reference;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const Bytes original = ReadFileBytes(folder + "/" + name);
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
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(pooled[i], expected[i]) << names[i];
}

TEST(JobIdentityTest, PngSuiteFilesEndAsWithLevelsInTurn) {
    std::vector<std::string> names = PngSuiteFiles(false);
    const std::vector<std::string> broken = PngSuiteFiles(true);
    names.insert(names.end(), broken.begin(), broken.end());
    ExpectSameAsLevelsInTurn(PngSuiteDir(), names);
}

#ifdef TINDREL_CORPUS_TESTS

TEST(JobIdentityTest, CorpusFilesEndAsWithLevelsInTurn) {
    ExpectSameAsLevelsInTurn(CorpusDir(), PngFilesIn(CorpusDir()));
}
#endif

// Smooth waves with a little noise, like a photograph: each level gives
// another size, and the rows fill many deflate slices.
SampleFunction Waves(uint32_t seed) {
    return [seed](uint32_t x, uint32_t y, uint32_t c) {
        const double wave = std::sin(x * 0.013 * (c + 1) + seed) * std::cos(y * 0.009 * (c + 2));
        const uint32_t noise = (x * 7919u + y * 104729u + c * 31u + seed) * 2654435761u >> 29;
        return uint8_t(int((wave + 1) * 110) + int(noise));
    };
}

class JobPoolTest : public testing::Test {
protected:
    // The file as the job with its levels in turn leaves it.
    TJobResult LevelsInTurnResult(const Bytes& original) {
        WriteFileBytes(fFolder / "reference.png", original);
        TLevelsJob job;
        return RunJob(LevelsInTurn(job), fFolder / "reference.png");
    }

    TScratchFolder fFolder;
};

// A single file keeps every thread of the pool busy: as many levels run at
// once as the pool has threads, none on the job's own thread.
TEST_F(JobPoolTest, OneFileUsesEveryPoolThread) {
    class TMeetingJob : public TLevelsJob {
    public:
        TMeeting fMeeting{3};
        std::mutex fMutex;
        std::set<std::thread::id> fThreads;
        std::atomic<bool> fMet{true};

    protected:
        void SaveLevel(TCompressionLevel level) override {
            {
                std::lock_guard lock(fMutex);
                fThreads.insert(std::this_thread::get_id());
            }
            if (!fMeeting.Arrive())
                fMet.store(false);
            TLevelsJob::SaveLevel(level);
        }
    };
    const Bytes original = MakePng(96, 64, 2, 0, Waves(1));
    TThreadPool pool(3);
    TMeetingJob job;
    job.FPool = &pool;
    WriteFileBytes(fFolder / "a.png", original);
    EXPECT_EQ(RunJob(job, fFolder / "a.png"), LevelsInTurnResult(original));
    EXPECT_TRUE(job.fMet.load()) << "three levels did not run at the same time";
    EXPECT_EQ(job.fThreads.size(), 3u);
    EXPECT_EQ(job.fThreads.count(std::this_thread::get_id()), 0u);
}

// An error in one level fails the file, which stays as it was, once the
// other levels have ended; the pool and the job then serve the next file.
TEST_F(JobPoolTest, FailingLevelLeavesFileAndPoolUsable) {
    class TFailingJob : public TLevelsJob {
    public:
        TCompressionLevel fFailingLevel = 5;

    protected:
        void SaveLevel(TCompressionLevel level) override {
            if (level == fFailingLevel)
                throw std::runtime_error("level " + std::to_string(level) + " failed");
            TLevelsJob::SaveLevel(level);
        }
    };
    const Bytes original = MakePng(96, 64, 2, 0, Waves(2));
    TThreadPool pool(2);
    TFailingJob job;
    job.FPool = &pool;
    const std::string file = fFolder / "f.png";
    WriteFileBytes(file, original);
    const TJobResult failed = RunJob(job, file);
    EXPECT_NE(failed.Error.find("level 5 failed"), std::string::npos) << failed.Error;
    EXPECT_EQ(failed.Content, original);
    EXPECT_EQ(fFolder.Entries(), std::vector<std::string>{"f.png"});

    job.fFailingLevel = 0;
    EXPECT_EQ(RunJob(job, file), LevelsInTurnResult(original));
}

// A stop request during a large file ends each running level at its next
// slice and starts no other: the file stays as it was.
TEST_F(JobPoolTest, StopEndsEveryLevelWithinOneSlice) {
    class TStoppedJob : public TLevelsJob {
    public:
        std::mutex fMutex;
        bool fStopped = false;
        std::map<TCompressionLevel, int> fQuestionsAfterStop;

    protected:
        bool GoOnWithLevel(TCompressionLevel level, uint64_t compressedBytes) override {
            {
                std::lock_guard lock(fMutex);
                if (fStopped)
                    ++fQuestionsAfterStop[level];
                else if (++fQuestions[level] == 5) // after the level's fourth slice
                    fStopped = true;
                fStop.store(fStopped);
            }
            return TLevelsJob::GoOnWithLevel(level, compressedBytes);
        }

    private:
        std::map<TCompressionLevel, int> fQuestions;
    };
    const Bytes original = MakePng(1024, 768, 2, 0, Waves(3));
    const std::string file = fFolder / "big.png";
    WriteFileBytes(file, original);
    TThreadPool pool(2);
    TStoppedJob job;
    job.FPool = &pool;
    const TJobResult result = RunJob(job, file);
    ASSERT_TRUE(job.fStopped) << "no level asked between slices";
    EXPECT_EQ(result.Outcome, coInterrupted);
    EXPECT_EQ(result.Content, original);
    EXPECT_EQ(fFolder.Entries(), std::vector<std::string>{"big.png"});
    for (const auto& [level, questions] : job.fQuestionsAfterStop)
        EXPECT_LE(questions, 1) << "level " << int(level);
}

struct TCutCase {
    const char* Name;
    Bytes Original;
};

void PrintTo(const TCutCase& c, std::ostream* out) {
    *out << c.Name;
}

class JobCutTest : public JobPoolTest, public testing::WithParamInterface<TCutCase> {};

// Levels are cut short once they can no longer win, against the file's size
// (noise that a stored file holds better than any encoding) or against a
// finished level (a one-thread pool runs level 9 first, then the levels that
// end larger): the file still ends as with every level run to its end.
TEST_P(JobCutTest, LevelsThatCannotWinAreCutShort) {
    class TCountingJob : public TLevelsJob {
    public:
        std::atomic<int> fCut{0};

    protected:
        bool GoOnWithLevel(TCompressionLevel level, uint64_t compressedBytes) override {
            const bool goOn = TLevelsJob::GoOnWithLevel(level, compressedBytes);
            fCut += goOn ? 0 : 1;
            return goOn;
        }
    };
    TThreadPool pool(1);
    TCountingJob job;
    job.FPool = &pool;
    WriteFileBytes(fFolder / "c.png", GetParam().Original);
    EXPECT_EQ(RunJob(job, fFolder / "c.png"), LevelsInTurnResult(GetParam().Original));
    EXPECT_GT(job.fCut.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cut, JobCutTest,
    testing::Values(TCutCase{"LargerThanFile", MakePng(1024, 512, 0, 9, BinaryNoise(4))},
                    TCutCase{"LargerThanLevel9", MakePng(512, 384, 2, 1, Waves(5))}),
    [](const testing::TestParamInfo<TCutCase>& info) { return info.param.Name; });

} // namespace
