// Runs the job on a copy of each test file and hashes what it leaves.
#include "golden_outputs.h"

#include "compress_job.h"
#include "sha256.h"
#include "test_images.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Each name is both the prefix of a file's key and the choice of folder. FolderOf sends every name
// but "pngsuite" to the corpus, so a third collection needs its own branch there.
constexpr const char* Collections[] = {"pngsuite", "corpus"};

std::string FolderOf(const std::string& Collection) {
    return Collection == "pngsuite" ? PngSuiteDir() : CorpusDir();
}

// The file's path in its collection's folder.
std::string SourcePath(const std::string& File) {
    // "pngsuite/a.png" splits into "pngsuite" and "/a.png"; the slash stays with the name to join
    // it to the folder. A name without a slash makes the second substr throw std::out_of_range.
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

// ReadGoldenTable cuts at the second space, so neither the file name nor the effort name may
// contain one.
std::string GoldenKey(const std::string& File, TEffort Effort) {
    return File + " " + EffortName(Effort);
}

TGoldenRun GoldenOutcome(const std::string& File, TEffort Effort) {
    const std::string source = SourcePath(File);
    TScratchFolder scratch;
    const std::string copy = scratch / "picture.png";
    // The job is pointed at this copy, so the collection's own file stays as it was for the other
    // efforts.
    WriteFileBytes(copy, ReadFileBytes(source));
    const std::atomic<bool> stop{false};
    TCompressJob job(stop);
    job.FFileName = copy;
    job.FCreateBackup = false;
    job.FEffort = Effort;
    job.FEffortSettings.ZopfliIterationLimit = 1;
    // Reads the copy when called, so a run that threw also reports the size of what it left
    // behind.
    const auto after = [&](const std::string& Outcome) {
        return TGoldenRun{Outcome, ReadFileBytes(copy).size()};
    };
    try {
        job.CompressFile();
    } catch (const std::exception& error) {
        return after(std::string("failed ") + error.what());
    }
    const std::vector<uint8_t> left = ReadFileBytes(copy);
    return after(std::string(OutcomeName(job.FOutcome)) + " " + std::to_string(left.size()) + " " +
                 Sha256Hex(left));
}

TGoldenTable ReadGoldenTable(const std::string& Path) {
    std::ifstream in(Path);
    if (!in)
        throw std::runtime_error("cannot read " + Path);
    TGoldenTable lines;
    for (std::string line; std::getline(in, line);) {
        // The key holds one space; the outcome starts after the second.
        const size_t keyEnd = line.find(' ', line.find(' ') + 1);
        // A line with fewer than two spaces, such as a blank one, is skipped; for a repeated key
        // the last line wins.
        if (keyEnd != std::string::npos)
            lines[line.substr(0, keyEnd)] = line.substr(keyEnd + 1);
    }
    return lines;
}

std::optional<size_t> RecordedSize(const std::string& Outcome) {
    std::istringstream fields(Outcome);
    std::string outcome, size, hash;
    // "done 120 ab12" gives 120, and so would "skipped" or "interrupted". "failed" is refused by
    // name because an exception's text may have a number as its first word.
    if (!(fields >> outcome >> size >> hash) || outcome == "failed" || size.empty() ||
        !std::all_of(size.begin(), size.end(), [](char C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    return std::stoull(size);
}
