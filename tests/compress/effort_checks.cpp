#include "effort_checks.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

TEffortRun RunEffort(const Bytes& file, TEffort effort) {
    TPngImage image;
    LoadFromBytes(image, file);
    const std::atomic<bool> stop{false};
    TEffortSettings settings;
    settings.ZopfliIterationLimit = 1;
    TEffortPipeline pipeline(image, effort, settings, &TThreadPool::Shared(), stop);
    TEffortRun run;
    run.Outcome = pipeline.Encode();
    if (run.Outcome == TEffortPipeline::eoEncoded) {
        pipeline.Verify();
        run.Output = pipeline.Result();
    }
    return run;
}

namespace {

struct TReading {
    const Bytes* File;
    size_t Position;
    std::vector<std::string> Warnings;
};

void ReadBytes(png_structp png, png_bytep out, size_t count) {
    auto* reading = static_cast<TReading*>(png_get_io_ptr(png));
    if (count > reading->File->size() - reading->Position)
        png_error(png, "read past end");
    std::memcpy(out, reading->File->data() + reading->Position, count);
    reading->Position += count;
}

void ThrowError(png_structp, png_const_charp message) {
    throw std::runtime_error(message);
}

void NoteWarning(png_structp png, png_const_charp message) {
    static_cast<TReading*>(png_get_error_ptr(png))->Warnings.emplace_back(message);
}

} // namespace

std::vector<std::string> LibpngWarnings(const Bytes& file) {
    TReading reading{&file, 0, {}};
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, ThrowError, NoteWarning);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_read_fn(png, &reading, ReadBytes);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    } catch (const std::exception& e) {
        reading.Warnings.push_back(std::string("error: ") + e.what());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return reading.Warnings;
}

std::string RoundTripProblems(const Bytes& input, const Bytes& output) {
    if (DecodeWithLibpngAsRgba(input) != DecodeWithLibpngAsRgba(output))
        return "libpng decodes other pixels";
    const std::vector<std::string> before = LibpngWarnings(input);
    for (const std::string& warning : LibpngWarnings(output))
        if (std::find(before.begin(), before.end(), warning) == before.end())
            return "libpng warns: " + warning;
    return {};
}

Bytes PngOf(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colorType,
            const std::vector<uint16_t>& samples, const std::vector<RawChunk>& chunks, int level) {
    const size_t channels = size_t(ChannelCount(colorType));
    const size_t rowBytes = (size_t(width) * channels * bitDepth + 7) / 8;
    Bytes raw(size_t(height) * (rowBytes + 1), 0);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.data() + size_t(y) * (rowBytes + 1) + 1;
        for (size_t i = 0; i < size_t(width) * channels; ++i) {
            const uint16_t value = samples.at(size_t(y) * width * channels + i);
            const size_t bit = i * bitDepth;
            if (bitDepth == 16) {
                row[bit / 8] = uint8_t(value >> 8);
                row[bit / 8 + 1] = uint8_t(value);
            } else {
                row[bit / 8] = uint8_t(row[bit / 8] | value << (8 - bitDepth - bit % 8));
            }
        }
    }
    Bytes file = Concat({Signature(), Chunk("IHDR", IhdrData(width, height, bitDepth, colorType))});
    for (const RawChunk& chunk : chunks)
        file = Concat({file, Chunk(chunk.Name, chunk.Data)});
    return Concat({file, Chunk("IDAT", ZlibCompress(raw, level)), Chunk("IEND", {})});
}
