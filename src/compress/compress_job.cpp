// The single-file job: the nine levels on the pool, the efforts, and the replacement.
#include "compress_job.h"

#include "backup_choice.h"
#include "file_ops.h"

#include <functional>
#include <optional>
#include <vector>

namespace {

// Image data, filter bytes included, up to which the nine levels run after
// the strong or max effort's encoding.
constexpr uint64_t LevelsAfterEffortUpTo = uint64_t{64} << 10;

// Encodings in the order the job prefers them, the smaller rank first: the
// shorter, of equal lengths the lower level. The file itself ranks as level 0
// of its size, so an encoding comes before it only when strictly shorter.
uint64_t RankOf(int64_t Size, TCompressionLevel Level) {
    return uint64_t(Size) << 4 | Level;
}

TCompressionLevel LevelOf(uint64_t Rank) {
    return TCompressionLevel(Rank & 15);
}

} // namespace

const char* const BusyWarning = "Another run is compressing this file, so it was skipped.";
const char* const SavingsLeftOutWarning =
    "Its pixels cannot be compared, so nothing was stripped or cleaned.";

void TCompressJob::CompressFile() {
    FWarning.clear();
    FSkipReason = srNotSmaller;
    FBackupName.clear();
    FWrittenTimes.reset();
    // Held until the file is replaced; only a file replaced in place is locked.
    std::optional<TFileLock> lock;
    if (FOutput == TJobOutput::joReplace) {
        lock.emplace(FFileName);
        if (lock->Busy()) {
            Skip();
            FSkipReason = srBusy;
            FWarning = BusyWarning;
            return;
        }
    }
    if (SkipReadOnly())
        return;
    int64_t fileSize = 0;
    // Taken before the file is read, which may change its access time.
    FOriginalTimes = FPreserveTimes ? FileTimesOf(FFileName) : std::nullopt;
    RunOnPool([&] {
        fileSize = LoadFile();
        PrepareSavings();
    });
    // The effort's encoding, or the file's own image data, when smaller
    // than the file.
    std::vector<uint8_t> bestBytes;
    bool effortEncoded = false;
    if (FEffort != TEffort::efStandard && !EncodeWithEffort(fileSize, bestBytes, effortEncoded)) {
        FOutcome = coInterrupted;
        return;
    }
    OfferOwnImageData(fileSize, bestBytes);
    if (effortEncoded && !LevelsFollowEffort()) {
        DeliverOrSkip(bestBytes);
        return;
    }
    // On small images the nine levels run against the effort's encoding
    // too, so that there a stronger effort never ends larger than standard.
    const int64_t barSize = bestBytes.empty() ? fileSize : int64_t(bestBytes.size());
    if (!EncodeAllLevels(barSize)) {
        FOutcome = coInterrupted;
        return;
    }
    if (const TCompressionLevel bestLevel = LevelOf(FBar.load()); bestLevel != 0) {
        // The bytes before the levels lost: their memory goes before the winner is kept.
        std::vector<uint8_t>().swap(bestBytes);
        if (!KeepWinningLevel(bestLevel)) {
            FOutcome = coInterrupted;
            return;
        }
        Deliver(Stream(bestLevel).Bytes());
    } else
        DeliverOrSkip(bestBytes);
}

bool TCompressJob::SkipReadOnly() {
    const bool inPlace =
        FOutput == TJobOutput::joReplace || (FOutput == TJobOutput::joDryRun && FDryRunReplaces);
    if (!inPlace || !IsReadOnlyFile(FFileName))
        return false;
    Skip();
    FSkipReason = srReadOnly;
    return true;
}

// Stripping must not wait for an encoding smaller than the file: image data
// that no level or effort beats is kept as it is under the stripped chunks.
void TCompressJob::OfferOwnImageData(int64_t FileSize, std::vector<uint8_t>& Bytes) {
    if (!FOriginal)
        return;
    std::vector<uint8_t> own;
    RunOnPool([&] { own = KeepOwnImageData(FImage, FSource.Bytes, LastJobLevel); });
    const int64_t bar = Bytes.empty() ? FileSize : int64_t(Bytes.size());
    if (!own.empty() && int64_t(own.size()) < bar)
        Bytes = std::move(own);
}

// The levels cost little beside an effort on small images, where they have
// been seen to win on files whose filters and deflate leave little to gain;
// on larger images they cost up to half the effort's time and have not won.
bool TCompressJob::LevelsFollowEffort() const {
    const uint64_t rowBytes = FImage.Header().Format().RowBytes(FImage.Width());
    return (rowBytes + 1) * FImage.Height() <= LevelsAfterEffortUpTo;
}

int64_t TCompressJob::LoadFile() {
    if (FOutput == TJobOutput::joReplace && !FSavings.Any()) {
        FImage.LoadFromFile(FFileName);
        // The size on disk now, not when the file was listed.
        return FileSizeOf(FFileName);
    }
    FSource = ReadWholeFile(FFileName);
    TByteViewStream stream(FSource.Bytes.data(), FSource.Bytes.size());
    FImage.LoadFromStream(stream);
    return int64_t(FSource.Bytes.size());
}

void TCompressJob::PrepareSavings() {
    FOriginal.reset();
    if (!FSavings.Any())
        return;
    if (!SavingsApply(FImage)) {
        AddWarning(SavingsLeftOutWarning);
        return;
    }
    FOriginal = std::make_unique<TPngImage>();
    TByteViewStream stream(FSource.Bytes.data(), FSource.Bytes.size());
    FOriginal->LoadFromStream(stream);
    ApplySavings(FImage, FSavings, FEffort);
}

void TCompressJob::AddWarning(const std::string& Warning) {
    if (!Warning.empty())
        FWarning += (FWarning.empty() ? "" : " ") + Warning;
}

// A level must end strictly smaller than the bar, the file's size or the
// effort's encoding, to win.
bool TCompressJob::EncodeAllLevels(int64_t BarSize) {
    FBar.store(RankOf(BarSize, 0));
    FMeasureOnly = BarSize > FKeepEncodingsUpTo;
    RunOnPool([this] { SaveChunksAroundImageData(); });
    RunLevels();
    bool stopped = false;
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level) {
        stopped = stopped || LevelEnd(level) == leStopped;
        if (LevelEnd(level) != leFinished)
            Stream(level).Clear();
    }
    return !stopped;
}

// The chunks around the image data are saved here, one level after another,
// since saving them updates their data; the levels' tasks then only read the
// image.
void TCompressJob::SaveChunksAroundImageData() {
    for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level) {
        Stream(level).Clear();
        Tail(level).Clear();
        FImage.SetCompressionLevel(level);
        FImage.SaveAroundImageData(Stream(level), Tail(level));
        FHeadSizes[level - FirstJobLevel] = Stream(level).Size();
        LevelEnd(level) = leRunning;
    }
}

// Decoding and saving are work too: the job's own thread only waits while
// the pool does them, so that no more threads are busy than processors.
void TCompressJob::RunOnPool(const std::function<void()>& Step) {
    if (FPool)
        FPool->RunAll({Step});
    else
        Step();
}

void TCompressJob::RunLevels() {
    if (!FPool) {
        for (TCompressionLevel level = FirstJobLevel; level <= LastJobLevel; ++level)
            RunLevel(level);
        return;
    }
    // The slowest levels first: they set the pace, and the others, ending
    // later, can measure themselves against them.
    std::vector<std::function<void()>> tasks;
    for (TCompressionLevel level = LastJobLevel; level >= FirstJobLevel; --level)
        tasks.push_back([this, level] { RunLevel(level); });
    FPool->RunAll(std::move(tasks));
}

void TCompressJob::RunLevel(TCompressionLevel Level) {
    if (GoOnWithLevel(Level, 0))
        SaveLevel(Level);
}

void TCompressJob::SaveLevel(TCompressionLevel Level) {
    TMemoryStream& stream = Stream(Level);
    TCountingStream counter;
    TStream& imageData = FMeasureOnly ? static_cast<TStream&>(counter) : stream;
    if (!FMeasureOnly)
        ReserveForLevel(stream);
    const TDeflateProgress progress = [this, Level](uint64_t CompressedBytes) {
        return GoOnWithLevel(Level, CompressedBytes);
    };
    // A level ended early is never read again; its memory goes at once.
    if (!FImage.SaveImageData(imageData, Level, &progress)) {
        stream.Clear();
        return;
    }
    const std::vector<uint8_t>& tail = Tail(Level).Bytes();
    imageData.Write(tail.data(), int64_t(tail.size()));
    LevelEnd(Level) = leFinished;
    LowerBar(RankOf(stream.Size() + counter.Size(), Level));
}

// A level ends once it cannot beat the bar, so its encoding stays near the
// bar's size: room for that, and a little more for the last slice, spares the
// copies and the doubled storage of a growing buffer.
void TCompressJob::ReserveForLevel(TMemoryStream& Stream) const {
    const uint64_t barSize = FBar.load() >> 4;
    Stream.Reserve(size_t(barSize + barSize / 16));
}

// After a measuring race the winner is encoded again, now kept: the same
// bytes, since a level's encoding depends only on the image and the level.
bool TCompressJob::KeepWinningLevel(TCompressionLevel Level) {
    if (!FMeasureOnly)
        return true;
    FMeasureOnly = false;
    RunOnPool([this, Level] { RunLevel(Level); });
    return LevelEnd(Level) == leFinished;
}

bool TCompressJob::GoOnWithLevel(TCompressionLevel Level, uint64_t CompressedBytes) {
    LevelEnd(Level) = ReasonToEnd(Level, CompressedBytes);
    return LevelEnd(Level) == leRunning;
}

// A level can no longer win once the least size it can end with, taken with
// its level, ranks after the bar: the best finished encoding or, until one
// beats it, the file. That is when that size reaches the file's size, exceeds
// a finished level's size, or equals it where that level is lower. The winner
// ranks before the file and every other encoding, so it is never ended, and
// each level ended would have lost to it: the same level wins with the same
// bytes as when every level runs to its end.
TCompressJob::TLevelEnd TCompressJob::ReasonToEnd(TCompressionLevel Level,
                                                  uint64_t CompressedBytes) {
    if (FStopRequested.load())
        return leStopped;
    if (FEarlyAbort && RankOf(LeastFinalSize(Level, CompressedBytes), Level) > FBar.load())
        return leCannotWin;
    return leRunning;
}

// The deflate stream only grows, so its final length is at least the bytes
// out so far, and its chunks at least as many as those bytes fill; the
// chunks around the image data are known.
int64_t TCompressJob::LeastFinalSize(TCompressionLevel Level, uint64_t CompressedBytes) {
    const uint64_t chunkSize = uint64_t(FImage.MaxIdatSize());
    const uint64_t chunks = (CompressedBytes + chunkSize - 1) / chunkSize;
    return FHeadSizes[Level - FirstJobLevel] + int64_t(CompressedBytes) +
           int64_t(chunks) * ChunkFramingSize + Tail(Level).Size();
}

void TCompressJob::LowerBar(uint64_t Rank) {
    uint64_t bar = FBar.load();
    while (Rank < bar && !FBar.compare_exchange_weak(bar, Rank)) {
    }
}

// The strong and max efforts: the pipeline's result, verified, when it is
// smaller than the file. Bytes stays empty when it is not or when the
// pipeline cannot take the image.
bool TCompressJob::EncodeWithEffort(int64_t FileSize, std::vector<uint8_t>& Bytes, bool& Encoded) {
    TEffortPipeline pipeline(FImage, FEffort, FEffortSettings, FPool, FStopRequested);
    const TEffortPipeline::TOutcome outcome = pipeline.Encode();
    if (outcome == TEffortPipeline::eoStopped)
        return false;
    Encoded = outcome == TEffortPipeline::eoEncoded;
    if (outcome == TEffortPipeline::eoEncoded && int64_t(pipeline.Result().size()) < FileSize) {
        VerifyEffortEncoding(pipeline.Result(), pipeline.Animation());
        Bytes = pipeline.TakeResult();
    }
    return true;
}

void TCompressJob::VerifyEffortEncoding(const std::vector<uint8_t>& Bytes,
                                        const TAnimation* Animation) const {
    VerifyEncoding(FImage, Bytes, Animation);
}

void TCompressJob::Deliver(const std::vector<uint8_t>& Bytes) {
    if (FOriginal)
        VerifySavings(*FOriginal, Bytes, FSavings);
    if (FOutput != TJobOutput::joDryRun)
        WriteResult(Bytes);
    FNewSize = int64_t(Bytes.size());
    FOutcome = coDone;
}

void TCompressJob::DeliverOrSkip(const std::vector<uint8_t>& Bytes) {
    if (Bytes.empty())
        Skip();
    else
        Deliver(Bytes);
}

void TCompressJob::Skip() {
    if (FOutput == TJobOutput::joOutputFile)
        WriteResult(FSource.Bytes);
    FNewSize = 0;
    FOutcome = coSkipped;
}

void TCompressJob::WriteResult(const std::vector<uint8_t>& Bytes) {
    const TFileTimes* times = FOriginalTimes ? &*FOriginalTimes : nullptr;
    std::string backup;
    if (FOutput == TJobOutput::joReplace && FCreateBackup)
        RunOnPool([&] { backup = BackupFor(FFileName, FilePicture()); });
    try {
        if (FOutput == TJobOutput::joOutputFile)
            WriteOutputFile(FOutputFileOf(FFileName), Bytes.data(), Bytes.size(), FSource.Mode,
                            *FFileSystemCalls, times, FOutputNamed);
        else
            // A backup of that name made earlier holds the same picture and is kept.
            AddWarning(SafeWriteFile(FFileName, Bytes.data(), Bytes.size(), backup,
                                     *FFileSystemCalls, times));
    } catch (const EFolderNotSynced& e) {
        // The file holds its new content: it is done, with the reason it may not last.
        AddWarning(e.what());
    }
    if (FOutput == TJobOutput::joReplace) {
        FBackupName = backup;
        FWrittenTimes = FileTimesOf(FFileName);
    }
}
