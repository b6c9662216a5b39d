// The row routines: each moves the samples of one packed PNG row into the
// header's buffers (store) or back out of them (pack), for one colour type
// and bit depth.
#include "png_idat.h"

#include <algorithm>

void RaiseZLibError(int Result) {
    TChunkOwner::RaiseError<EPNGZLIBError>(std::string(EPNGZLIBError::DefaultMessage) +
                                           std::string(ZLibResultDescription(Result)));
}

uint8_t* TChunkIDAT::DataRow(uint32_t Row) const {
    return Header->ImageData.Get() +
           size_t(uint32_t(ImageHeight) - 1 - Row) * size_t(Header->BytesPerRow);
}

uint8_t* TChunkIDAT::ExtraRow(uint32_t Row) const {
    return Header->ExtraImageData.Get() +
           size_t(uint32_t(ImageHeight) - 1 - Row) * size_t(Header->BytesPerRow);
}

uint8_t* TChunkIDAT::AlphaRow(uint32_t Row) const {
    return Header->ImageAlpha.Get() + size_t(Row) * size_t(ImageWidth);
}

uint8_t* TChunkIDAT::ExtraAlphaRow(uint32_t Row) const {
    return Header->ExtraImageAlpha.Get() + size_t(Row) * size_t(ImageWidth);
}

// 8- and 16-bit samples of one to four channels.
template <int Channels> TChunkIDAT::TRowRoutines TChunkIDAT::WideRowRoutines(bool Sixteen) {
    if (Sixteen)
        return {&TChunkIDAT::StoreSamples<Channels, true>,
                &TChunkIDAT::PackSamples<Channels, true>};
    return {&TChunkIDAT::StoreSamples<Channels, false>, &TChunkIDAT::PackSamples<Channels, false>};
}

TChunkIDAT::TRowRoutines TChunkIDAT::ChooseRowRoutines() const {
    const TPixelFormat format = Header->Format();
    // The header load refuses every other combination.
    if (!format.Supported())
        return {nullptr, nullptr};
    const bool interlaced = fOwner->InterlaceMethod() == imAdam7;
    const bool grey = format.ColorType == TColorType::ctGrey;
    switch (format.Channels() == 1 ? format.BitDepth : 0) {
    // Grey and palette rows of whole images are laid out in the buffer as in
    // the file.
    case 1:
    case 4:
    case 8:
        if (!interlaced)
            return {&TChunkIDAT::StorePackedBytes, &TChunkIDAT::PackBytes};
        if (format.BitDepth == 1)
            return {&TChunkIDAT::StoreSmallSamples<1, false>, &TChunkIDAT::PackSmallSamples<1>};
        if (format.BitDepth == 4)
            return {&TChunkIDAT::StoreSmallSamples<4, false>, &TChunkIDAT::PackSmallSamples<4>};
        return {&TChunkIDAT::StoreSmallSamples<8, false>, &TChunkIDAT::PackSmallSamples<8>};
    // 2-bit images are held and written as 4-bit ones: the header becomes a
    // 4-bit header when it is saved, before the image data.
    case 2:
        if (grey)
            return {&TChunkIDAT::StoreSmallSamples<2, true>, nullptr};
        return {&TChunkIDAT::StoreSmallSamples<2, false>, nullptr};
    default:
        break;
    }
    const bool sixteen = format.BitDepth == 16;
    switch (format.Channels()) {
    case 1:
        return WideRowRoutines<1>(sixteen);
    case 2:
        return WideRowRoutines<2>(sixteen);
    case 3:
        return WideRowRoutines<3>(sixteen);
    default:
        return WideRowRoutines<4>(sixteen);
    }
}

void TChunkIDAT::StorePackedBytes(uint8_t* Packed, uint32_t Row, const TRowPlacement&) {
    std::copy_n(Packed, Row_Bytes, DataRow(Row));
}

// Samples below 8 bits, or 8-bit samples of an interlaced pass, combined into
// their columns. 2-bit samples are held as 4-bit values: grey as 5 x s, so
// that each level keeps its fraction of white; palette indices unchanged.
template <int Depth, bool Gray5>
void TChunkIDAT::StoreSmallSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place) {
    constexpr int Held = Depth == 2 ? 4 : Depth;
    uint8_t* data = DataRow(Row);
    uint32_t c = Place.Start;
    for (uint32_t k = 0; k < Place.Count; ++k, c += Place.Step) {
        unsigned s = PackedSample(Packed, k, Depth);
        if constexpr (Gray5)
            s *= 5;
        PutPackedSample(data, c, Held, s);
    }
}

// 8- and 16-bit samples of grey (1 channel), grey and alpha (2), truecolour
// (3) and truecolour and alpha (4). Colour goes to blue, green, red order;
// low bytes of 16-bit samples to the extra buffers at the same places.
template <int Channels, bool Sixteen>
void TChunkIDAT::StoreSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place) {
    constexpr int Colors = Channels >= 3 ? 3 : 1;
    constexpr bool Alpha = Channels == 2 || Channels == 4;
    constexpr int Bytes = Sixteen ? 2 : 1;
    uint8_t* data = DataRow(Row);
    uint8_t* extra = Sixteen ? ExtraRow(Row) : nullptr;
    uint8_t* alpha = Alpha ? AlphaRow(Row) : nullptr;
    uint8_t* extraAlpha = Alpha && Sixteen ? ExtraAlphaRow(Row) : nullptr;
    const uint8_t* p = Packed;
    uint32_t c = Place.Start;
    for (uint32_t k = 0; k < Place.Count; ++k, c += Place.Step) {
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

void TChunkIDAT::PackBytes(uint8_t* Packed, uint32_t Row, const TRowPlacement&) {
    std::copy_n(DataRow(Row), Row_Bytes, Packed);
}

// Samples of an interlaced pass below 16 bits, gathered from their columns;
// the filler bits of the last byte stay 0.
template <int Depth>
void TChunkIDAT::PackSmallSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place) {
    const uint8_t* data = DataRow(Row);
    std::fill_n(Packed, Row_Bytes, 0);
    uint32_t c = Place.Start;
    for (uint32_t k = 0; k < Place.Count; ++k, c += Place.Step)
        PutPackedSample(Packed, k, Depth, PackedSample(data, c, Depth));
}

template <int Channels, bool Sixteen>
void TChunkIDAT::PackSamples(uint8_t* Packed, uint32_t Row, const TRowPlacement& Place) {
    constexpr int Colors = Channels >= 3 ? 3 : 1;
    constexpr bool Alpha = Channels == 2 || Channels == 4;
    constexpr int Bytes = Sixteen ? 2 : 1;
    const uint8_t* data = DataRow(Row);
    const uint8_t* extra = Sixteen ? ExtraRow(Row) : nullptr;
    const uint8_t* alpha = Alpha ? AlphaRow(Row) : nullptr;
    const uint8_t* extraAlpha = Alpha && Sixteen ? ExtraAlphaRow(Row) : nullptr;
    uint8_t* p = Packed;
    uint32_t c = Place.Start;
    for (uint32_t k = 0; k < Place.Count; ++k, c += Place.Step) {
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
