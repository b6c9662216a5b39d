#pragma once

// Deflate encoders beyond zlib's: libdeflate for trials and its strongest
// level, Zopfli for the strongest and slowest encoding.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_compressor;

// The deflate libraries in use and their versions, as one line:
// "libdeflate 1.23, zlib 1.2.13, Zopfli 1.0.3".
std::string DeflateLibraryVersions();

// Levels of libdeflate: a fast one to compare candidates, its strongest one
// to rank the best of them on noisy image data and to deflate small data and
// data with many repeats, and the one a large noisy winner is deflated at,
// which leaves such data almost as small as the strongest level in less
// time. The judging level, a lazy parse that orders filterings of data with
// many repeats much as the strongest level does in a small part of its
// time, decides between two of them where the fast level is biased.
constexpr int TrialDeflateLevel = 1;
constexpr int JudgeDeflateLevel = 8;
constexpr int StrongestDeflateLevel = 12;
constexpr int FinalDeflateLevel = 11;

// One libdeflate compressor; not shared between threads.
class TLibdeflate {
public:
    explicit TLibdeflate(int Level);
    ~TLibdeflate();
    TLibdeflate(const TLibdeflate&) = delete;
    TLibdeflate& operator=(const TLibdeflate&) = delete;

    // Bytes of the raw deflate stream of the data.
    size_t DeflatedSize(const uint8_t* Data, size_t Size);
    // The data as a zlib stream. The stream is first given room for about
    // ExpectedSize bytes, and the most it could need only when that is short
    // or ExpectedSize is SIZE_MAX, for no estimate.
    std::vector<uint8_t> ZlibStream(const uint8_t* Data, size_t Size, size_t ExpectedSize);
    // The data as a zlib stream shorter than Limit bytes, or nothing: the
    // deflate stops soon after the stream reaches the limit.
    std::vector<uint8_t> ZlibStreamBelow(const uint8_t* Data, size_t Size, size_t Limit);

private:
    libdeflate_compressor* fCompressor;
    // Left uninitialised: only the pages the stream reaches are touched, a
    // small part of the bound on data with many repeats.
    std::unique_ptr<uint8_t[]> fScratch;
    size_t fScratchSize = 0;
};

// Deflate blocks written bit after bit, as Zopfli leaves them.
struct TDeflateBits {
    std::vector<uint8_t> Bytes;
    size_t BitCount = 0;
};

// Bytes begin to end of the data deflated by Zopfli as one part of a stream,
// the bytes before begin serving as its window; the last part ends the stream.
TDeflateBits ZopfliDeflatePart(const uint8_t* Data, size_t Begin, size_t End, bool Last,
                               int Iterations);
// The parts, in order, joined into the zlib stream of the whole data.
std::vector<uint8_t> JoinZlibStream(const std::vector<TDeflateBits>& Parts, const uint8_t* Data,
                                    size_t Size);

// Bytes of one part: small enough that a stop request waits for little,
// large enough that part boundaries cost next to nothing.
constexpr size_t ZopfliPartSize = size_t{128} << 10;

// Zopfli's iterations for data of that size: the limit for small data, fewer
// as the data grows, so that the work per file stays bounded; 0 for data so
// large that even one iteration would take minutes for next to nothing.
int ZopfliIterations(size_t Size, int Limit);
