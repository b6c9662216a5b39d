// The properties the fuzzers check: the PNG round trip and the strong effort,
// and language files loaded without a fault.
#include "fuzz_checks.h"

#include "effort_pipeline.h"
#include "job_savings.h"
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

bool SameBuffer(const TImageBuffer& A, const TImageBuffer& B) {
    if (bool(A) != bool(B) || A.Size() != B.Size())
        return false;
    return !A || std::memcmp(A.Get(), B.Get(), A.Size()) == 0;
}

std::string CompareImages(const TChunkIHDR& First, const TChunkIHDR& Second) {
    if (First.Width() != Second.Width() || First.Height() != Second.Height() ||
        First.ColorType() != Second.ColorType())
        return "header changed";
    if (!SameBuffer(First.ImageData, Second.ImageData))
        return "ImageData differs";
    if (!SameBuffer(First.ExtraImageData, Second.ExtraImageData))
        return "ExtraImageData differs";
    if (!SameBuffer(First.ImageAlpha, Second.ImageAlpha))
        return "ImageAlpha differs";
    if (!SameBuffer(First.ExtraImageAlpha, Second.ExtraImageAlpha))
        return "ExtraImageAlpha differs";
    return {};
}

// The input with the CRC of every chunk it frames recomputed, so that
// mutated inputs reach the decoders behind the CRC test.
std::vector<uint8_t> WithRepairedCrcs(const uint8_t* Data, size_t Size) {
    std::vector<uint8_t> bytes(Data, Data + Size);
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
bool LoadInput(TPngImage& Image, const uint8_t* Data, size_t Size) {
    TMemoryStream input;
    input.LoadFromBytes(Data, Size);
    try {
        Image.LoadFromStream(input);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

std::string CheckRoundTrip(const uint8_t* Data, size_t Size) {
    TPngImage image;
    if (!LoadInput(image, Data, Size))
        return {};
    image.SetCompressionLevel(TCompressionLevel(Size > 0 ? Data[Size - 1] % 10 : 6));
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
std::string CheckStrongEffort(const uint8_t* Data, size_t Size) {
    TPngImage image;
    if (!LoadInput(image, Data, Size))
        return {};
    if (uint64_t{image.Width()} * image.Height() > MaxStrongEffortPixels)
        return {};
    const std::atomic<bool> stop{false};
    TEffortPipeline pipeline(image, TEffort::efStrong, {}, nullptr, stop);
    if (pipeline.Encode() != TEffortPipeline::eoEncoded)
        return {};
    try {
        pipeline.Verify();
    } catch (const EEffortMismatch& e) {
        return std::string("strong effort: ") + e.what();
    }
    return {};
}

// Everything stripped and the transparent pixels cleaned: the image saved
// afterwards must show what the input shows.
std::string CheckSavings(const uint8_t* Data, size_t Size) {
    TPngImage original;
    TPngImage image;
    if (!LoadInput(original, Data, Size) || !LoadInput(image, Data, Size) || !SavingsApply(image) ||
        uint64_t{image.Width()} * image.Height() > MaxStrongEffortPixels)
        return {};
    const TSavings savings{TStripLevel::slAll, true};
    ApplySavings(image, savings, TEffort::efStandard);
    TMemoryStream output;
    image.SaveToStream(output);
    try {
        VerifySavings(original, output.Bytes(), savings);
    } catch (const EEffortMismatch& e) {
        return std::string("savings: ") + e.what();
    }
    return {};
}

// The round trip, the strong effort and the savings.
std::string CheckEach(const uint8_t* Data, size_t Size) {
    std::string fault = CheckRoundTrip(Data, Size);
    if (fault.empty())
        fault = CheckStrongEffort(Data, Size);
    return fault.empty() ? CheckSavings(Data, Size) : fault;
}

} // namespace

std::string CheckPngRoundTrip(const uint8_t* Data, size_t Size) {
    const std::string fault = CheckEach(Data, Size);
    if (!fault.empty())
        return fault;
    const std::vector<uint8_t> repaired = WithRepairedCrcs(Data, Size);
    if (std::equal(repaired.begin(), repaired.end(), Data))
        return {};
    return CheckEach(repaired.data(), repaired.size());
}

std::string CheckLanguageFile(const uint8_t* Data, size_t Size) {
    // The loader reads files: give it one in a private folder.
    static const std::filesystem::path folder = [] {
        std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("tindrel-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Languages");
        return dir;
    }();
    {
        std::ofstream out(folder / "Languages" / "0407.ini", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(Data), std::streamsize(Size));
    }
    static const std::array<const char*, 4> charsets = {"UTF-8", "ISO-8859-1", "windows-1252",
                                                        "Shift_JIS"};
    const char* charset = charsets[Size > 0 ? Data[0] % charsets.size() : 0];
    LoadLanguageFrom(folder, 0x0407, charset);
    if (!LanguageTable)
        return "no language table after loading";
    for (std::u16string_view key : {u"ttindrelmainform.caption", u"a.b", u"", u"[x].y=z"}) {
        std::u16string text;
        LanguageTable->Find(std::u16string(key), text);
    }
    return {};
}
