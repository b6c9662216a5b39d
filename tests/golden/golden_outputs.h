#pragma once

// What the job writes for every PngSuite and corpus file at every effort,
// reduced to one line each, so that a change of any output byte shows.

#include "effort.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Every file of both collections as "COLLECTION/NAME", the collection
// "pngsuite" or "corpus", in a fixed order. Throws when a folder is missing.
std::vector<std::string> GoldenFiles();

// "COLLECTION/NAME EFFORT", the key of a line of the table.
std::string GoldenKey(const std::string& File, TEffort Effort);

// What the job left of a file: the line of the table, "done SIZE SHA-256",
// "skipped SIZE SHA-256" (the size and hash of the file after the job, with
// max limited to one Zopfli iteration) or "failed MESSAGE" when the job
// raises; and the size of the file after the job.
struct TGoldenRun {
    std::string Line;
    size_t Size = 0;
};

// Throws when the file's folder is missing.
TGoldenRun GoldenOutcome(const std::string& File, TEffort Effort);

// A recorded table: key to outcome. Throws when the file cannot be read.
using TGoldenTable = std::map<std::string, std::string>;
TGoldenTable ReadGoldenTable(const std::string& Path);

// The size a recorded outcome gives the file; nothing for a failure.
std::optional<size_t> RecordedSize(const std::string& Outcome);
