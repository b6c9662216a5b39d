// Runs the strong and max efforts on PNG bytes and checks their output
// against libpng.
#include "effort_checks.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Puts a PNG through one effort and judges what comes out by libpng's reading of it. RunEffort
// yields the new bytes, and RoundTripProblems compares them with the input, first by decoded
// pixels and then by the messages LibpngWarnings gathers. Those gather in a TReading on the stack,
// which libpng's callbacks reach as both I/O and error pointer.
TEffortSettings TestEffortSettings() {
    TEffortSettings settings;
    settings.ZopfliIterationLimit = 1;
    return settings;
}

TEffortRun RunEffort(const TBytes& File, TEffort Effort, const TEffortSettings& Settings) {
    TPngImage image;
    LoadFromBytes(image, File);
    const std::atomic<bool> stop{false};
    TEffortPipeline pipeline(image, Effort, Settings, &TThreadPool::Shared(), stop);
    TEffortRun run;
    run.Outcome = pipeline.Encode();
    // With other outcomes Output stays empty, so callers check Outcome first.
    if (run.Outcome == TEffortPipeline::eoEncoded) {
        pipeline.Verify();
        run.Output = pipeline.Result();
    }
    return run;
}

namespace {

struct TReading {
    const TBytes* File;
    size_t Position;
    std::vector<std::string> Warnings;
};

void ReadBytes(png_structp Png, png_bytep Out, size_t Count) {
    auto* reading = static_cast<TReading*>(png_get_io_ptr(Png));
    // Position never passes the size, so the subtraction cannot wrap: with 10 bytes and Position
    // 8, a Count of 3 exceeds the 2 left.
    if (Count > reading->File->size() - reading->Position)
        png_error(Png, "read past end");
    std::memcpy(Out, reading->File->data() + reading->Position, Count);
    reading->Position += Count;
}

// libpng requires that its error handler not return; the exception unwinds to the catch in
// LibpngWarnings.
void ThrowError(png_structp, png_const_charp Message) {
    throw std::runtime_error(Message);
}

void NoteWarning(png_structp Png, png_const_charp Message) {
    static_cast<TReading*>(png_get_error_ptr(Png))->Warnings.emplace_back(Message);
}

} // namespace

std::vector<std::string> LibpngWarnings(const TBytes& File) {
    TReading reading{&File, 0, {}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, ThrowError, NoteWarning);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_read_fn(png, &reading, ReadBytes);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } catch (const std::exception& e) {
        // A fatal error joins the list, so RoundTripProblems reports a file that libpng cannot
        // finish reading.
        reading.Warnings.push_back(std::string("error: ") + e.what());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return reading.Warnings;
}

std::string RoundTripProblems(const TBytes& Input, const TBytes& Output) {
    if (DecodeWithLibpngAsRgba(Input) != DecodeWithLibpngAsRgba(Output))
        return "libpng decodes other pixels";
    const std::vector<std::string> before = LibpngWarnings(Input);
    // Matches by text alone: a warning the input also gave passes, however often the output
    // repeats it.
    for (const std::string& warning : LibpngWarnings(Output))
        if (std::find(before.begin(), before.end(), warning) == before.end())
            return "libpng warns: " + warning;
    return {};
}

TBytes PngOf(uint32_t Width, uint32_t Height, uint8_t BitDepth, uint8_t ColorType,
             const std::vector<uint16_t>& Samples, const std::vector<TRawChunk>& Chunks,
             int Level) {
    TBytes framed;
    // Chunks keep the order given.
    for (const TRawChunk& chunk : Chunks)
        framed = Concat({framed, Chunk(chunk.Name, chunk.Data)});
    return PngFile(IhdrData(Width, Height, BitDepth, ColorType),
                   UnfilteredRows(Width, Height, BitDepth, ColorType, Samples), framed, Level);
}
