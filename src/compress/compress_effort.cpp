// The strong and max efforts of the single-file job.
#include "compress_job.h"

// Runs the effort pipeline and replaces the file only with a smaller, verified encoding. False
// means the pipeline does not apply and FOutcome is untouched; true means the outcome is set.
bool TCompressJob::CompressWithEffort(int64_t fileSize) {
    TEffortPipeline pipeline(FImage, FEffort, FEffortSettings, FPool, FStopRequested);
    switch (pipeline.Encode()) {
    case TEffortPipeline::eoNotApplicable:
        return false;
    case TEffortPipeline::eoStopped:
        FOutcome = coInterrupted;
        return true;
    case TEffortPipeline::eoEncoded:
        break;
    }
    const std::vector<uint8_t>& bytes = pipeline.Result();
    // Equal size is no gain: 1000 bytes against 1000 is skipped.
    if (int64_t(bytes.size()) >= fileSize) {
        FNewSize = 0;
        FOutcome = coSkipped;
        return true;
    }
    VerifyEffortEncoding(bytes);
    ReplaceFile(bytes);
    FNewSize = int64_t(bytes.size());
    FOutcome = coDone;
    return true;
}

void TCompressJob::VerifyEffortEncoding(const std::vector<uint8_t>& bytes) const {
    VerifyEncoding(FImage, bytes);
}
