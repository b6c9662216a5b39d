// Runs the job on a copy of each test file and hashes what it leaves.
#include "golden_outputs.h"

#include "compress_job.h"
#include "sha256.h"
#include "test_images.h"

#include <exception>

namespace {

constexpr const char* Collections[] = {"pngsuite", "corpus"};

std::string FolderOf(const std::string& collection) {
    return collection == "pngsuite" ? PngSuiteDir() : CorpusDir();
}

// The file's path in its collection's folder.
std::string SourcePath(const std::string& file) {
    const size_t slash = file.find('/');
    return FolderOf(file.substr(0, slash)) + file.substr(slash);
}

const char* OutcomeName(TCompressOutcome outcome) {
    switch (outcome) {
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

std::string GoldenKey(const std::string& file, TEffort effort) {
    return file + " " + EffortName(effort);
}

std::string GoldenOutcome(const std::string& file, TEffort effort) {
    const std::string source = SourcePath(file);
    TScratchFolder scratch;
    const std::string copy = scratch / "picture.png";
    WriteFileBytes(copy, ReadFileBytes(source));
    const std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = copy;
    job.FCreateBackup = false;
    job.FEffort = effort;
    job.FEffortSettings.ZopfliIterationLimit = 1;
    try {
        job.CompressFile();
    } catch (const std::exception& error) {
        return std::string("failed ") + error.what();
    }
    return std::string(OutcomeName(job.FOutcome)) + " " + Sha256Hex(ReadFileBytes(copy));
}
