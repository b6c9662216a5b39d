#pragma once

// Animated images: the frames an acTL chunk announces, each an fcTL chunk
// and its image data in fdAT chunks, read as images of their own so that
// they can be encoded again, and written back around new image data.

#include "png_image.h"
#include "stream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// acTL, fcTL or fdAT.
bool IsAnimationChunk(std::string_view Name);

// One frame held in fdAT chunks.
struct TAnimationFrame {
    // The fcTL data after its sequence number: size, offset, delay,
    // disposal and blending.
    std::array<uint8_t, 22> Control{};
    // The frame's pixels, decoded as an image of the frame's size in the
    // format of the file.
    std::unique_ptr<TPngImage> Image;
};

class TAnimation {
public:
    // The animation of an image whose animation chunks add up: one acTL
    // before the image data announcing as many frames as there are fcTL
    // chunks, sequence numbers counting up from 0, a frame before the image
    // data only as large as the image, every other frame inside the image,
    // with its data in fdAT chunks that decode. Nothing otherwise.
    static std::optional<TAnimation> Read(const TPngImage& Image);

    // Whether an fcTL before the image data makes the default image the
    // first frame.
    bool DefaultImageIsFrame() const { return fDefaultImageIsFrame; }
    // The frames after the image data, in the order of the file.
    const std::vector<TAnimationFrame>& Frames() const { return fFrames; }

    // The frames' fcTL and fdAT chunks around the given zlib streams, one a
    // frame, numbered on from the default image's fcTL.
    void WriteFrames(TStream& Out, const std::vector<std::vector<uint8_t>>& ZlibStreams) const;

private:
    bool fDefaultImageIsFrame = false;
    std::vector<TAnimationFrame> fFrames;
};

// Whether two animations have the same frames: the same controls and the
// same pixels, alpha included.
bool SameFrames(const TAnimation& First, const TAnimation& Second);
