// Reads the frames of an animated image and writes them around new data.
#include "png_animation.h"

#include "png_format.h"
#include "png_pixels.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// Sizes are in bytes of chunk data. An fcTL's 26 are the sequence number's 4 and the 22 kept as
// Control.
constexpr uint32_t AnimationControlSize = 8;
constexpr uint32_t FrameControlSize = 26;
constexpr uint32_t SequenceSize = 4;
constexpr uint8_t LastDisposal = 2;
constexpr uint8_t LastBlending = 1;
// Each fdAT spends 4 bytes of its data on the sequence number, so a piece of the zlib stream has
// to be that much smaller than a full chunk.
constexpr size_t MaxFrameData = MaxChunkDataSize - SequenceSize;

// A frame as the chunks state it, before its data is decoded.
struct TFrameChunks {
    std::array<uint8_t, 22> Control{};
    // Borrowed from the image's chunk list, so the image must stay alive and its chunks unchanged
    // until the frames are decoded.
    std::vector<const TChunk*> Data;
};

// The fcTL fields the checks need, read from the data after the sequence number.
struct TFrameRectangle {
    uint32_t Width, Height, X, Y;
    uint8_t Disposal, Blending;
};

TFrameRectangle RectangleOf(const std::array<uint8_t, 22>& Control) {
    // Four 32-bit numbers fill bytes 0 to 15. Bytes 16 to 19 hold the delay, which no check needs;
    // it travels along inside Control.
    return {ReadBigEndian32(Control.data()),
            ReadBigEndian32(Control.data() + 4),
            ReadBigEndian32(Control.data() + 8),
            ReadBigEndian32(Control.data() + 12),
            Control[20],
            Control[21]};
}

bool ValidRectangle(const TFrameRectangle& Frame, uint32_t Width, uint32_t Height) {
    // The sums are made in 64 bits because 32 would wrap: X 4294967295 with width 2 would come out
    // as 1 and seem to fit. Touching the edge is allowed, as with X 60 and width 40 in an image
    // 100 wide.
    return Frame.Width > 0 && Frame.Height > 0 && uint64_t{Frame.X} + Frame.Width <= Width &&
           uint64_t{Frame.Y} + Frame.Height <= Height && Frame.Disposal <= LastDisposal &&
           Frame.Blending <= LastBlending;
}

// Collects the animation chunks in file order and checks that they add up.
class TAnimationChunkReader {
public:
    // Only the image's size is taken here. Chunks are then fed to Add in file order, and Complete
    // is asked after the last one; once Add has returned false the collected state is of no
    // further use.
    explicit TAnimationChunkReader(const TPngImage& Image)
        : fWidth(Image.Width()), fHeight(Image.Height()) {}

    bool Add(const TChunk& Chunk) {
        const std::string name = Chunk.Name();
        if (name == "IDAT")
            return AddImageData();
        if (name == "acTL")
            return AddAnimationControl(Chunk);
        if (name == "fcTL")
            return AddFrameControl(Chunk);
        if (name == "fdAT")
            return AddFrameData(Chunk);
        // Other chunks have no bearing on the animation and may stand anywhere.
        return true;
    }
    bool Complete() const {
        // The default image has no entry in fFrames and is counted separately. An acTL announcing
        // 3 is met by an fcTL before the image data and two after it, or by three after it.
        const uint64_t frames = uint64_t{fDefaultImageIsFrame} + fFrames.size();
        return fAnimationControl && fAnnouncedFrames == frames &&
               std::all_of(fFrames.begin(), fFrames.end(),
                           [](const TFrameChunks& F) { return !F.Data.empty(); });
    }
    bool DefaultImageIsFrame() const { return fDefaultImageIsFrame; }
    const std::vector<TFrameChunks>& Frames() const { return fFrames; }

private:
    bool AddImageData() {
        // The image data is one run of chunks before every frame held in fdAT.
        fSeenImageData = true;
        // An IDAT that follows a later frame's fcTL breaks the run and is refused.
        return fFrames.empty();
    }
    bool AddAnimationControl(const TChunk& Chunk) {
        // Refuses a second acTL, one after the image data, and one of the wrong size, which also
        // keeps the read below in range.
        if (fAnimationControl || fSeenImageData || Chunk.DataSize() != AnimationControlSize)
            return false;
        fAnimationControl = true;
        fAnnouncedFrames = ReadBigEndian32(Chunk.Data());
        return fAnnouncedFrames > 0;
    }
    bool NextSequence(const TChunk& Chunk) {
        // The size test comes first so that 4 bytes are there to read. fcTL and fdAT share one
        // counter: an fcTL 0 before the image data is followed by fcTL 1, fdAT 2, fdAT 3, fcTL 4.
        // A gap or a repeat returns false.
        return Chunk.DataSize() >= SequenceSize && ReadBigEndian32(Chunk.Data()) == fSequence++;
    }
    bool AddFrameControl(const TChunk& Chunk) {
        if (Chunk.DataSize() != FrameControlSize || !NextSequence(Chunk))
            return false;
        std::array<uint8_t, 22> control{};
        std::memcpy(control.data(), Chunk.Data() + SequenceSize, control.size());
        const TFrameRectangle frame = RectangleOf(control);
        if (!ValidRectangle(frame, fWidth, fHeight))
            return false;
        if (!fSeenImageData) {
            // The default image as the first frame covers the whole image.
            fDefaultImageIsFrame = frame.Width == fWidth && frame.Height == fHeight &&
                                   frame.X == 0 && frame.Y == 0 && fSequence == 1;
            return fDefaultImageIsFrame;
        }
        // The frame starts without data; the fdAT chunks up to the next fcTL are added to it, and
        // Complete refuses it if none came.
        fFrames.push_back({control, {}});
        return true;
    }
    bool AddFrameData(const TChunk& Chunk) {
        // An fdAT with nothing after its sequence number is refused, so DecodeFrame can subtract
        // those 4 bytes freely. One before the first later frame has no owner and is refused too.
        if (Chunk.DataSize() <= SequenceSize || !NextSequence(Chunk) || fFrames.empty())
            return false;
        fFrames.back().Data.push_back(&Chunk);
        return true;
    }

    uint32_t fWidth;
    uint32_t fHeight;
    bool fSeenImageData = false;
    bool fAnimationControl = false;
    uint32_t fAnnouncedFrames = 0;
    uint32_t fSequence = 0;
    bool fDefaultImageIsFrame = false;
    std::vector<TFrameChunks> fFrames;
};

// The decoded size of every frame together stays within the limit of one
// decoded image.
bool FramesFitLimit(const TPngImage& Image, const std::vector<TFrameChunks>& Frames) {
    const TPixelFormat format = Image.Header().Format();
    uint64_t total = 0;
    for (const TFrameChunks& frame : Frames) {
        const TFrameRectangle rectangle = RectangleOf(frame.Control);
        // Worked out from the stated sizes alone, before anything is decoded, so many small chunks
        // that claim large frames are turned away without using the memory. Testing after each
        // frame stops the sum early.
        total += uint64_t{format.RowBytes(rectangle.Width)} * rectangle.Height;
        if (total > MaxImageBuffersSize)
            return false;
    }
    return true;
}

// A file of the frame alone: a header of the frame's size in the image's
// format, the image's palette and transparency, and the frame's data.
std::unique_ptr<TPngImage> DecodeFrame(const TPngImage& Image, const TFrameChunks& Frame) {
    TMemoryStream file;
    file.Write(PngSignature.data(), PngSignature.size());
    const TChunkIHDR& source = Image.Header();
    const TFrameRectangle rectangle = RectangleOf(Frame.Control);
    // Only width and height are replaced, so the frame is decoded with the colour type and bit
    // depth of the whole image.
    TIHDRData header = source.IHDRData;
    header.Width = rectangle.Width;
    header.Height = rectangle.Height;
    WriteChunk(file, {'I', 'H', 'D', 'R'}, HeaderBytes(header));
    const TPNGList& chunks = Image.Chunks();
    // These go before the image data, where a decoder needs them, and in the order they have in
    // the source.
    for (uint32_t i = 0; i < chunks.Count(); ++i)
        if (const TChunk& chunk = *chunks.Item(i); chunk.Name() == "PLTE" || chunk.Name() == "tRNS")
            WriteChunk(file, chunk.RawName(), chunk.Data(), chunk.DataSize());
    // Without its sequence number an fdAT's data is a plain piece of the zlib stream, so each one
    // becomes an IDAT.
    for (const TChunk* data : Frame.Data)
        WriteChunk(file, {'I', 'D', 'A', 'T'}, data->Data() + SequenceSize,
                   data->DataSize() - SequenceSize);
    WriteChunk(file, {'I', 'E', 'N', 'D'}, nullptr, 0);
    // Writing left the position at the end, and loading reads from the current position.
    file.SetPosition(0);
    auto image = std::make_unique<TPngImage>();
    try {
        image->LoadFromStream(file);
    } catch (const Exception&) {
        // Null tells Read that the frame's data does not decode.
        return nullptr;
    }
    return image;
}

void WriteSequenced(TStream& Out, const TChunkName& Name, uint32_t Sequence,
                    std::span<const uint8_t> Data) {
    // Number and data are joined in one buffer so that they go out as the data of a single chunk:
    // 10 bytes of data make a chunk of 14.
    std::vector<uint8_t> chunk(SequenceSize + Data.size());
    WriteBigEndian32(chunk.data(), Sequence);
    std::copy(Data.begin(), Data.end(), chunk.data() + SequenceSize);
    WriteChunk(Out, Name, chunk);
}

} // namespace

bool IsAnimationChunk(std::string_view Name) {
    return Name == "acTL" || Name == "fcTL" || Name == "fdAT";
}

std::optional<TAnimation> TAnimation::Read(const TPngImage& Image) {
    TAnimationChunkReader reader(Image);
    const TPNGList& chunks = Image.Chunks();
    for (uint32_t i = 0; i < chunks.Count(); ++i)
        if (!reader.Add(*chunks.Item(i)))
            return std::nullopt;
    // Both tests need only the chunk headers and fields, so they run before the costly decoding.
    if (!reader.Complete() || !FramesFitLimit(Image, reader.Frames()))
        return std::nullopt;
    TAnimation animation;
    animation.fDefaultImageIsFrame = reader.DefaultImageIsFrame();
    for (const TFrameChunks& frame : reader.Frames()) {
        std::unique_ptr<TPngImage> image = DecodeFrame(Image, frame);
        // One frame that fails drops the whole animation; a partial one is never returned.
        if (!image)
            return std::nullopt;
        animation.fFrames.push_back({frame.Control, std::move(image)});
    }
    return animation;
}

void TAnimation::WriteFrames(TStream& Out,
                             const std::vector<std::vector<uint8_t>>& ZlibStreams) const {
    // Number 0 belongs to the default image's fcTL when there is one. That chunk is not written
    // here, so the caller has to write it before the image data.
    uint32_t sequence = fDefaultImageIsFrame ? 1 : 0;
    for (size_t f = 0; f < fFrames.size(); ++f) {
        // Control goes out as it was read, so the stream given for a frame must hold pixels of
        // that frame's size and format. ZlibStreams needs an entry for every frame, as the index
        // is not checked. With the default image as a frame and streams of one and two pieces, the
        // numbers are fcTL 1, fdAT 2, fcTL 3, fdAT 4, fdAT 5.
        WriteSequenced(Out, {'f', 'c', 'T', 'L'}, sequence++, fFrames[f].Control);
        for (const std::span<const uint8_t> piece : ChunkPieces(ZlibStreams[f], MaxFrameData))
            WriteSequenced(Out, {'f', 'd', 'A', 'T'}, sequence++, piece);
    }
}

bool SameFrames(const TAnimation& First, const TAnimation& Second) {
    // Equal counts are settled first, so the loop can index both lists. The default image's own
    // pixels are not compared here, only whether it counts as a frame.
    if (First.DefaultImageIsFrame() != Second.DefaultImageIsFrame() ||
        First.Frames().size() != Second.Frames().size())
        return false;
    for (size_t f = 0; f < First.Frames().size(); ++f) {
        const TAnimationFrame& a = First.Frames()[f];
        const TAnimationFrame& b = Second.Frames()[f];
        if (a.Control != b.Control || !SamePixels(*a.Image, *b.Image))
            return false;
    }
    return true;
}
