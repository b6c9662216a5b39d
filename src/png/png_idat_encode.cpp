// Encoding: filters the rows of the buffers and deflates them into a new run of IDAT chunks.
#include "png_filter.h"
#include "png_idat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Positions k >= 2 at which a byte repeats one of the two before it.
uint32_t RepeatScore(const uint8_t* row, uint32_t size) {
    uint32_t score = 0;
    for (uint32_t k = 2; k < size; ++k)
        score += (row[k] == row[k - 1] || row[k] == row[k - 2]) ? 1 : 0;
    return score;
}

} // namespace

bool TChunkIDAT::SaveToStream(TStream& stream) {
    return SaveAtLevel(stream, fOwner->CompressionLevel(), nullptr);
}

bool TChunkIDAT::SaveAtLevel(TStream& stream, TCompressionLevel level,
                             const TDeflateProgress* progress) {
    Header = &fOwner->Header();
    ImageWidth = static_cast<int32_t>(Header->Width());
    ImageHeight = static_cast<int32_t>(Header->Height());
    fOwner->GetRowInfo(Row_Bytes, Offset);
    fRowRoutine = ChooseRowRoutines().Pack;
    if (!fRowRoutine)
        TChunkOwner::RaiseError<EPngInvalidIHDR>();

    const TFilters filters = fOwner->Filters();
    for (int type = 0; type < 6; ++type) {
        const bool used = type == 0 || type == 5 || filters.Contains(TFilter(type));
        Encode_Buffer[size_t(type)].assign(used ? Row_Bytes : 0, 0);
    }

    TIdatZStream z;
    z.Data.resize(size_t(fOwner->MaxIdatSize()));
    z.Stream = &stream;
    z.Progress = progress;
    if (const int result = deflateInit(&z.ZLib, level); result != Z_OK)
        RaiseZLibError(result);
    z.Kind = TIdatZStream::zkDeflate;
    z.ZLib.next_out = z.Data.data();
    z.ZLib.avail_out = static_cast<uInt>(z.Data.size());

    const bool finished =
        fOwner->InterlaceMethod() == imNone ? SaveSequentialRows(z) : SaveAdam7Passes(z);
    Encode_Buffer = {};
    return finished;
}

bool TChunkIDAT::SaveRow(TIdatZStream& z, uint32_t row, const TRowPlacement& place) {
    (this->*fRowRoutine)(Encode_Buffer[5].data(), row, place);
    const uint8_t type = ChooseFilter();
    DeflateToChunks(z, &type, 1);
    DeflateToChunks(z, Encode_Buffer[type].data(), Row_Bytes);
    return GoOnAfter(z, Row_Bytes + 1);
}

// Rows go to zlib whole, as without a progress function, so that asking
// changes nothing in the stream.
bool TChunkIDAT::GoOnAfter(TIdatZStream& z, uint32_t fed) {
    if (!z.Progress)
        return true;
    z.SliceInput += fed;
    if (z.SliceInput < DeflateSliceSize)
        return true;
    z.SliceInput = 0;
    return (*z.Progress)(z.ZLib.total_out);
}

bool TChunkIDAT::SaveSequentialRows(TIdatZStream& z) {
    const TRowPlacement place{0, 1, uint32_t(ImageWidth)};
    for (uint32_t i = 0; i < uint32_t(ImageHeight); ++i)
        if (!SaveRow(z, i, place))
            return false;
    FinishDeflate(z);
    return true;
}

bool TChunkIDAT::SaveAdam7Passes(TIdatZStream& z) {
    for (const TAdam7Pass& pass : Adam7Passes) {
        const uint32_t n = PassPixels(uint32_t(ImageWidth), pass);
        Row_Bytes = Header->Format().RowBytes(n);
        std::fill_n(Encode_Buffer[0].begin(), Row_Bytes, 0);
        if (Row_Bytes == 0)
            continue;
        const TRowPlacement place{pass.StartColumn, pass.ColumnStep, n};
        for (uint32_t r = pass.StartRow; r < uint32_t(ImageHeight); r += pass.RowStep)
            if (!SaveRow(z, r, place))
                return false;
    }
    FinishDeflate(z);
    return true;
}

uint8_t TChunkIDAT::ChooseFilter() {
    const uint8_t* cur = Encode_Buffer[5].data();
    const TFilters filters = fOwner->Filters();
    const uint32_t n = Row_Bytes;
    // Buffer 0 holds the row above until the row itself replaces it.
    for (TFilter filter : {pfSub, pfUp, pfAverage, pfPaeth})
        if (filters.Contains(filter))
            FilterRow(filter, cur, Encode_Buffer[0].data(), n, Offset,
                      Encode_Buffer[filter].data());
    std::copy_n(cur, n, Encode_Buffer[0].data());

    if (filters.Empty() || filters == TFilters{pfNone})
        return pfNone;
    if (filters.Count() == 1)
        return static_cast<uint8_t>(__builtin_ctz(filters.Bits()));
    uint8_t kept = pfNone;
    uint32_t keptScore = 0;
    for (int type = 0; type <= 4; ++type) {
        if (!filters.Contains(TFilter(type)))
            continue;
        const uint32_t score = RepeatScore(Encode_Buffer[size_t(type)].data(), n);
        if (score > keptScore) {
            kept = uint8_t(type);
            keptScore = score;
        }
    }
    return kept;
}

void TChunkIDAT::DeflateToChunks(TIdatZStream& z, const uint8_t* data, uint32_t length) {
    z.ZLib.next_in = const_cast<Bytef*>(data);
    z.ZLib.avail_in = length;
    while (z.ZLib.avail_in > 0) {
        if (const int result = deflate(&z.ZLib, Z_NO_FLUSH); result != Z_OK)
            RaiseZLibError(result);
        if (z.ZLib.avail_out == 0) {
            WriteChunk(*z.Stream, IdatName, z.Data.data(), uint32_t(z.Data.size()));
            z.ZLib.next_out = z.Data.data();
            z.ZLib.avail_out = static_cast<uInt>(z.Data.size());
        }
    }
}

void TChunkIDAT::FinishDeflate(TIdatZStream& z) {
    const auto size = static_cast<uInt>(z.Data.size());
    for (;;) {
        const int result = deflate(&z.ZLib, Z_FINISH);
        const uInt produced = size - z.ZLib.avail_out;
        if (result == Z_STREAM_END) {
            if (produced > 0)
                WriteChunk(*z.Stream, IdatName, z.Data.data(), produced);
            return;
        }
        // Anything else than a full buffer to pass on would never end.
        if (result != Z_OK || produced == 0)
            RaiseZLibError(result == Z_OK ? Z_BUF_ERROR : result);
        WriteChunk(*z.Stream, IdatName, z.Data.data(), produced);
        z.ZLib.next_out = z.Data.data();
        z.ZLib.avail_out = size;
    }
}
