// The row routines: each moves the samples of one packed PNG row into the
// header's buffers (store) or back out of them (pack), for one colour type
// and bit depth.
#include "png_idat.h"
#include "png_image.h"

#include <algorithm>

void RaiseZLibError(int result) {
    TPngImage::RaiseError<EPNGZLIBError>(std::string(EPNGZLIBError::DefaultMessage) +
                                         std::string(ZLibResultDescription(result)));
}

uint8_t* TChunkIDAT::DataRow(uint32_t row) const {
    return Header->ImageData.Get() +
           size_t(uint32_t(ImageHeight) - 1 - row) * size_t(Header->BytesPerRow);
}

uint8_t* TChunkIDAT::ExtraRow(uint32_t row) const {
    return Header->ExtraImageData.Get() +
           size_t(uint32_t(ImageHeight) - 1 - row) * size_t(Header->BytesPerRow);
}

uint8_t* TChunkIDAT::AlphaRow(uint32_t row) const {
    return Header->ImageAlpha.Get() + size_t(row) * size_t(ImageWidth);
}

uint8_t* TChunkIDAT::ExtraAlphaRow(uint32_t row) const {
    return Header->ExtraImageAlpha.Get() + size_t(row) * size_t(ImageWidth);
}

TChunkIDAT::TRowRoutines TChunkIDAT::ChooseRowRoutines() const {
    const bool interlaced = fOwner->InterlaceMethod() == imAdam7;
    switch (Header->BitDepth() * 16 + Header->ColorType()) {
    case 1 * 16 + 0:
    case 1 * 16 + 3:
    case 4 * 16 + 0:
    case 4 * 16 + 3:
    case 8 * 16 + 0:
    case 8 * 16 + 3:
        // Rows of whole images are laid out in the buffer as in the file.
        if (!interlaced)
            return {&TChunkIDAT::StorePackedBytes, &TChunkIDAT::PackBytes};
        if (Header->BitDepth() == 1)
            return {&TChunkIDAT::StoreSmallSamples<1, false>, &TChunkIDAT::PackSmallSamples<1>};
        if (Header->BitDepth() == 4)
            return {&TChunkIDAT::StoreSmallSamples<4, false>, &TChunkIDAT::PackSmallSamples<4>};
        return {&TChunkIDAT::StoreSmallSamples<8, false>, &TChunkIDAT::PackSmallSamples<8>};
    // 2-bit images are held and written as 4-bit ones: the header becomes a
    // 4-bit header when it is saved, before the image data.
    case 2 * 16 + 0:
        return {&TChunkIDAT::StoreSmallSamples<2, true>, nullptr};
    case 2 * 16 + 3:
        return {&TChunkIDAT::StoreSmallSamples<2, false>, nullptr};
    case 16 * 16 + 0:
    case 16 * 16 + 3:
        return {&TChunkIDAT::StoreSamples<1, true>, &TChunkIDAT::PackSamples<1, true>};
    case 8 * 16 + 2:
        return {&TChunkIDAT::StoreSamples<3, false>, &TChunkIDAT::PackSamples<3, false>};
    case 16 * 16 + 2:
        return {&TChunkIDAT::StoreSamples<3, true>, &TChunkIDAT::PackSamples<3, true>};
    case 8 * 16 + 4:
        return {&TChunkIDAT::StoreSamples<2, false>, &TChunkIDAT::PackSamples<2, false>};
    case 16 * 16 + 4:
        return {&TChunkIDAT::StoreSamples<2, true>, &TChunkIDAT::PackSamples<2, true>};
    case 8 * 16 + 6:
        return {&TChunkIDAT::StoreSamples<4, false>, &TChunkIDAT::PackSamples<4, false>};
    case 16 * 16 + 6:
        return {&TChunkIDAT::StoreSamples<4, true>, &TChunkIDAT::PackSamples<4, true>};
    default: // the header load refuses every other combination
        return {nullptr, nullptr};
    }
}

void TChunkIDAT::StorePackedBytes(uint8_t* packed, uint32_t row, const TRowPlacement&) {
    std::copy_n(packed, Row_Bytes, DataRow(row));
}

// Samples below 8 bits, or 8-bit samples of an interlaced pass, combined into
// their columns. 2-bit samples are held as 4-bit values: grey as 5 x s, so
// that each level keeps its fraction of white; palette indices unchanged.
template <int Depth, bool Gray5>
void TChunkIDAT::StoreSmallSamples(uint8_t* packed, uint32_t row, const TRowPlacement& place) {
    constexpr int Held = Depth == 2 ? 4 : Depth;
    constexpr unsigned Mask = (1u << Depth) - 1;
    uint8_t* data = DataRow(row);
    uint32_t c = place.Start;
    for (uint32_t k = 0; k < place.Count; ++k, c += place.Step) {
        const uint32_t bit = k * Depth;
        unsigned s = (packed[bit / 8] >> (8 - Depth - bit % 8)) & Mask;
        if constexpr (Gray5)
            s *= 5;
        const uint32_t at = c * Held;
        data[at / 8] = static_cast<uint8_t>(data[at / 8] | (s << (8 - Held - at % 8)));
    }
}

// 8- and 16-bit samples of grey (1 channel), grey and alpha (2), truecolour
// (3) and truecolour and alpha (4). Colour goes to blue, green, red order;
// low bytes of 16-bit samples to the extra buffers at the same places.
template <int Channels, bool Sixteen>
void TChunkIDAT::StoreSamples(uint8_t* packed, uint32_t row, const TRowPlacement& place) {
    constexpr int Colors = Channels >= 3 ? 3 : 1;
    constexpr bool Alpha = Channels == 2 || Channels == 4;
    constexpr int Bytes = Sixteen ? 2 : 1;
    uint8_t* data = DataRow(row);
    uint8_t* extra = Sixteen ? ExtraRow(row) : nullptr;
    uint8_t* alpha = Alpha ? AlphaRow(row) : nullptr;
    uint8_t* extraAlpha = Alpha && Sixteen ? ExtraAlphaRow(row) : nullptr;
    const uint8_t* p = packed;
    uint32_t c = place.Start;
    for (uint32_t k = 0; k < place.Count; ++k, c += place.Step) {
        for (int i = 0; i < Colors; ++i, p += Bytes) {
            const size_t at = size_t(c) * Colors + (Colors - 1 - i);
            data[at] = p[0];
            if constexpr (Sixteen)
                extra[at] = p[1];
        }
        if constexpr (Alpha) {
            alpha[c] = p[0];
            if constexpr (Sixteen)
                extraAlpha[c] = p[1];
            p += Bytes;
        }
    }
}

void TChunkIDAT::PackBytes(uint8_t* packed, uint32_t row, const TRowPlacement&) {
    std::copy_n(DataRow(row), Row_Bytes, packed);
}

// Samples of an interlaced pass below 16 bits, gathered from their columns;
// the filler bits of the last byte stay 0.
template <int Depth>
void TChunkIDAT::PackSmallSamples(uint8_t* packed, uint32_t row, const TRowPlacement& place) {
    constexpr unsigned Mask = (1u << Depth) - 1;
    const uint8_t* data = DataRow(row);
    std::fill_n(packed, Row_Bytes, 0);
    uint32_t c = place.Start;
    for (uint32_t k = 0; k < place.Count; ++k, c += place.Step) {
        const uint32_t from = c * Depth;
        const unsigned s = (data[from / 8] >> (8 - Depth - from % 8)) & Mask;
        const uint32_t to = k * Depth;
        packed[to / 8] = static_cast<uint8_t>(packed[to / 8] | (s << (8 - Depth - to % 8)));
    }
}

template <int Channels, bool Sixteen>
void TChunkIDAT::PackSamples(uint8_t* packed, uint32_t row, const TRowPlacement& place) {
    constexpr int Colors = Channels >= 3 ? 3 : 1;
    constexpr bool Alpha = Channels == 2 || Channels == 4;
    constexpr int Bytes = Sixteen ? 2 : 1;
    const uint8_t* data = DataRow(row);
    const uint8_t* extra = Sixteen ? ExtraRow(row) : nullptr;
    const uint8_t* alpha = Alpha ? AlphaRow(row) : nullptr;
    const uint8_t* extraAlpha = Alpha && Sixteen ? ExtraAlphaRow(row) : nullptr;
    uint8_t* p = packed;
    uint32_t c = place.Start;
    for (uint32_t k = 0; k < place.Count; ++k, c += place.Step) {
        for (int i = 0; i < Colors; ++i, p += Bytes) {
            const size_t at = size_t(c) * Colors + (Colors - 1 - i);
            p[0] = data[at];
            if constexpr (Sixteen)
                p[1] = extra[at];
        }
        if constexpr (Alpha) {
            p[0] = alpha[c];
            if constexpr (Sixteen)
                p[1] = extraAlpha[c];
            p += Bytes;
        }
    }
}
