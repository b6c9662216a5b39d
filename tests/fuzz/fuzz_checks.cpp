#include "fuzz_checks.h"

#include "effort_pipeline.h"
#include "png_image.h"
#include "unitTovuLanguages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

bool SameBuffer(const TImageBuffer& a, const TImageBuffer& b) {
    if (bool(a) != bool(b) || a.Size() != b.Size())
        return false;
    return !a || std::memcmp(a.Get(), b.Get(), a.Size()) == 0;
}

std::string CompareImages(const TChunkIHDR& first, const TChunkIHDR& second) {
    if (first.Width() != second.Width() || first.Height() != second.Height() ||
        first.ColorType() != second.ColorType())
        return "header changed";
    if (!SameBuffer(first.ImageData, second.ImageData))
        return "ImageData differs";
    if (!SameBuffer(first.ExtraImageData, second.ExtraImageData))
        return "ExtraImageData differs";
    if (!SameBuffer(first.ImageAlpha, second.ImageAlpha))
        return "ImageAlpha differs";
    if (!SameBuffer(first.ExtraImageAlpha, second.ExtraImageAlpha))
        return "ExtraImageAlpha differs";
    return {};
}

// The input with the CRC of every chunk it frames recomputed, so that
// mutated inputs reach the decoders behind the CRC test.
std::vector<uint8_t> WithRepairedCrcs(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = ReadBigEndian32(bytes.data() + at);
        if (length > bytes.size() - at - 12)
            break;
        TChunkName name;
        std::memcpy(name.data(), bytes.data() + at + 4, 4);
        WriteBigEndian32(bytes.data() + at + 8 + length,
                         ChunkCrc(name, bytes.data() + at + 8, length));
        at += 12 + size_t{length};
    }
    return bytes;
}

// Loads the fuzzer's bytes; false when the codec refuses them, which is the
// expected outcome for damaged input.
bool LoadInput(TPngImage& image, const uint8_t* data, size_t size) {
    TMemoryStream input;
    input.LoadFromBytes(data, size);
    try {
        image.LoadFromStream(input);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

std::string CheckRoundTrip(const uint8_t* data, size_t size) {
    TPngImage image;
    if (!LoadInput(image, data, size))
        return {};
    image.SetCompressionLevel(TCompressionLevel(size > 0 ? data[size - 1] % 10 : 6));
    TMemoryStream output;
    image.SaveToStream(output);
    output.SetPosition(0);
    TPngImage again;
    try {
        again.LoadFromStream(output);
    } catch (const Exception& e) {
        return std::string("saved image does not load: ") + e.what();
    }
    return CompareImages(image.Header(), again.Header());
}

// Images up to this many pixels also go through the strong effort; larger
// ones would keep the fuzzer past its time limit for one input.
constexpr uint64_t MaxStrongEffortPixels = uint64_t{1} << 16;

// The strong effort on the image as loaded: what it writes must decode to
// the same pixels. An image it does not take is no fault.
std::string CheckStrongEffort(const uint8_t* data, size_t size) {
    TPngImage image;
    if (!LoadInput(image, data, size))
        return {};
    if (uint64_t{image.Width()} * image.Height() > MaxStrongEffortPixels)
        return {};
    const std::atomic<bool> stop{false};
    TEffortPipeline pipeline(image, TEffort::Strong, {}, nullptr, stop);
    if (pipeline.Encode() != TEffortPipeline::eoEncoded)
        return {};
    try {
        pipeline.Verify();
    } catch (const EEffortMismatch& e) {
        return std::string("strong effort: ") + e.what();
    }
    return {};
}

// The round trip and the strong effort.
std::string CheckBoth(const uint8_t* data, size_t size) {
    const std::string fault = CheckRoundTrip(data, size);
    return fault.empty() ? CheckStrongEffort(data, size) : fault;
}

} // namespace

std::string CheckPngRoundTrip(const uint8_t* data, size_t size) {
    const std::string fault = CheckBoth(data, size);
    if (!fault.empty())
        return fault;
    const std::vector<uint8_t> repaired = WithRepairedCrcs(data, size);
    if (std::equal(repaired.begin(), repaired.end(), data))
        return {};
    return CheckBoth(repaired.data(), repaired.size());
}

std::string CheckLanguageFile(const uint8_t* data, size_t size) {
    // The loader reads files: give it one in a private folder.
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("tindrel-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Languages");
        return dir;
    }();
    {
        std::ofstream out(folder / "Languages" / "0407.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    static const std::array<const char*, 4> charsets = {"UTF-8", "ISO-8859-1", "windows-1252",
                                                        "Shift_JIS"};
    const char* charset = charsets[size > 0 ? data[0] % charsets.size() : 0];
    LoadLanguageFrom(folder, 0x0407, charset);
    if (!LanguageTable)
        return "no language table after loading";
    for (std::u16string_view key : {u"ttindrelmainform.caption", u"a.b", u"", u"[x].y=z"}) {
        std::u16string text;
        LanguageTable->Find(std::u16string(key), text);
    }
    return {};
}
