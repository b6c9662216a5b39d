// Runs the job on a copy of each test file and hashes what it leaves.
#include "golden_outputs.h"

#include "compress_job.h"
#include "sha256.h"
#include "test_images.h"

#include <exception>

namespace {

constexpr const char* Collections[] = {"pngsuite", "corpus"};

std::string FolderOf(const std::string& Collection) {
    return Collection == "pngsuite" ? PngSuiteDir() : CorpusDir();
}

// The file's path in its collection's folder.
std::string SourcePath(const std::string& File) {
    const size_t slash = File.find('/');
    return FolderOf(File.substr(0, slash)) + File.substr(slash);
}

const char* OutcomeName(TCompressOutcome Outcome) {
    switch (Outcome) {
    case coDone:
        return "done";
    case coSkipped:
        return "skipped";
    case coInterrupted:
        return "interrupted";
    default:
        return "failed";
    }
}

} // namespace

std::vector<std::string> GoldenFiles() {
    std::vector<std::string> files;
    for (const std::string collection : Collections)
        for (const std::string& name : PngFilesIn(FolderOf(collection)))
            files.push_back(collection + "/" + name);
    return files;
}

std::string GoldenKey(const std::string& File, TEffort Effort) {
    return File + " " + EffortName(Effort);
}

TGoldenRun GoldenOutcome(const std::string& File, TEffort Effort) {
    const std::string source = SourcePath(File);
    TScratchFolder scratch;
    const std::string copy = scratch / "picture.png";
    WriteFileBytes(copy, ReadFileBytes(source));
    const std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = copy;
    job.FCreateBackup = false;
    job.FEffort = Effort;
    job.FEffortSettings.ZopfliIterationLimit = 1;
    const auto after = [&](const std::string& Outcome) {
        return TGoldenRun{Outcome, ReadFileBytes(copy).size()};
    };
    try {
        job.CompressFile();
    } catch (const std::exception& error) {
        return after(std::string("failed ") + error.what());
    }
    return after(std::string(OutcomeName(job.FOutcome)) + " " + Sha256Hex(ReadFileBytes(copy)));
}
