// Encoding: filters the rows of the buffers and deflates them into a new run of IDAT chunks.
#include "png_filter.h"
#include "png_idat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Positions k >= 2 at which a byte repeats one of the two before it.
uint32_t RepeatScore(const uint8_t* Row, uint32_t Size) {
    // Estimates how well deflate will shorten the row. For 5 5 5 7 5 the score is 2: k = 2 and k =
    // 4 count, k = 3 does not. Rows under three bytes score 0.
    uint32_t score = 0;
    for (uint32_t k = 2; k < Size; ++k)
        score += (Row[k] == Row[k - 1] || Row[k] == Row[k - 2]) ? 1 : 0;
    return score;
}

} // namespace

bool TChunkIDAT::SaveToStream(TStream& Stream) {
    return SaveAtLevel(Stream, fOwner->CompressionLevel(), nullptr);
}

bool TChunkIDAT::SaveAtLevel(TStream& Stream, TCompressionLevel Level,
                             const TDeflateProgress* Progress) {
    Header = &fOwner->Header();
    ImageWidth = static_cast<int32_t>(Header->Width());
    ImageHeight = static_cast<int32_t>(Header->Height());
    fOwner->GetRowInfo(Row_Bytes, Offset);
    fRowRoutine = ChooseRowRoutines().Pack;
    if (!fRowRoutine)
        TChunkOwner::RaiseError<EPngInvalidIHDR>();

    const TFilters filters = fOwner->Filters();
    // Buffers 0 to 4 hold the row under the filter type of that number, and 5 holds the packed,
    // unfiltered row. Buffer 0 is needed whatever the filter set, as it also keeps the row above;
    // its zeros stand for the row above the first.
    for (int type = 0; type < 6; ++type) {
        const bool used = type == 0 || type == 5 || filters.Contains(TFilter(type));
        Encode_Buffer[size_t(type)].assign(used ? Row_Bytes : 0, 0);
    }

    TIdatZStream z;
    z.Data.resize(size_t(fOwner->MaxIdatSize()));
    z.Stream = &Stream;
    z.Progress = Progress;
    if (const int result = deflateInit(&z.ZLib, Level); result != Z_OK)
        RaiseZLibError(result);
    z.Kind = TIdatZStream::zkDeflate;
    z.ZLib.next_out = z.Data.data();
    z.ZLib.avail_out = static_cast<uInt>(z.Data.size());

    const bool finished =
        fOwner->InterlaceMethod() == imNone ? SaveSequentialRows(z) : SaveAdam7Passes(z);
    Encode_Buffer = {};
    return finished;
}

bool TChunkIDAT::SaveRow(TIdatZStream& Z, uint32_t Row, const TRowPlacement& Place) {
    (this->*fRowRoutine)(Encode_Buffer[5].data(), Row, Place);
    const uint8_t type = ChooseFilter();
    // The type byte goes before the row, the order in which decoding reads them. A local variable
    // will do, because DeflateToChunks returns once zlib has consumed its input.
    DeflateToChunks(Z, &type, 1);
    DeflateToChunks(Z, Encode_Buffer[type].data(), Row_Bytes);
    return GoOnAfter(Z, Row_Bytes + 1);
}

// Rows go to zlib whole, as without a progress function, so that asking
// changes nothing in the stream.
bool TChunkIDAT::GoOnAfter(TIdatZStream& Z, uint32_t Fed) {
    if (!Z.Progress)
        return true;
    // Counts the filter byte too. With rows of 1000 bytes, 32 rows make 32032 and pass without a
    // question; the 33rd brings 33033, reaches 32768 and asks.
    Z.SliceInput += Fed;
    if (Z.SliceInput < DeflateSliceSize)
        return true;
    Z.SliceInput = 0;
    // total_out is the compressed size so far, without the chunks' lengths, names and CRCs.
    return (*Z.Progress)(Z.ZLib.total_out);
}

bool TChunkIDAT::SaveSequentialRows(TIdatZStream& Z) {
    const TRowPlacement place{0, 1, uint32_t(ImageWidth)};
    for (uint32_t i = 0; i < uint32_t(ImageHeight); ++i)
        if (!SaveRow(Z, i, place))
            return false;
    // Reached when all rows went in. After a refusal it is skipped, so the zlib data in the stream
    // stays without its end.
    FinishDeflate(Z);
    return true;
}

bool TChunkIDAT::SaveAdam7Passes(TIdatZStream& Z) {
    for (const TAdam7Pass& pass : Adam7Passes) {
        const uint32_t n = PassPixels(uint32_t(ImageWidth), pass);
        Row_Bytes = Header->Format().RowBytes(n);
        // Clears the row above for the new pass, since Adam7 filters each pass separately. The
        // buffers were sized for a full row, and a pass row is never longer.
        std::fill_n(Encode_Buffer[0].begin(), Row_Bytes, 0);
        if (Row_Bytes == 0)
            continue;
        const TRowPlacement place{pass.StartColumn, pass.ColumnStep, n};
        for (uint32_t r = pass.StartRow; r < uint32_t(ImageHeight); r += pass.RowStep)
            if (!SaveRow(Z, r, place))
                return false;
    }
    FinishDeflate(Z);
    return true;
}

// Filters the row in every allowed way and returns the type whose result repeats most. The type is
// also the index of the buffer that SaveRow then deflates.
uint8_t TChunkIDAT::ChooseFilter() {
    const uint8_t* cur = Encode_Buffer[5].data();
    const TFilters filters = fOwner->Filters();
    const uint32_t n = Row_Bytes;
    // Buffer 0 holds the row above until the row itself replaces it.
    for (TFilter filter : {pfSub, pfUp, pfAverage, pfPaeth})
        if (filters.Contains(filter))
            FilterRow(filter, cur, Encode_Buffer[0].data(), n, Offset,
                      Encode_Buffer[filter].data());
    // Must come after the filters, which read the row above from here. The copy then serves twice:
    // as this row's type 0 output and as the row above for the next call.
    std::copy_n(cur, n, Encode_Buffer[0].data());

    if (filters.Empty() || filters == TFilters{pfNone})
        return pfNone;
    // With a single bit set, its position is the filter type: bits 00100 give 2.
    if (filters.Count() == 1)
        return static_cast<uint8_t>(__builtin_ctz(filters.Bits()));
    uint8_t kept = pfNone;
    uint32_t keptScore = 0;
    for (int type = 0; type <= 4; ++type) {
        if (!filters.Contains(TFilter(type)))
            continue;
        const uint32_t score = RepeatScore(Encode_Buffer[size_t(type)].data(), n);
        // On equal scores the lower type stays. If no score is above 0 the result is pfNone even
        // when the set lacks it, which still works because buffer 0 holds the unfiltered row.
        if (score > keptScore) {
            kept = uint8_t(type);
            keptScore = score;
        }
    }
    return kept;
}

void TChunkIDAT::DeflateToChunks(TIdatZStream& Z, const uint8_t* Data, uint32_t Length) {
    Z.ZLib.next_in = const_cast<Bytef*>(Data);
    Z.ZLib.avail_in = Length;
    while (Z.ZLib.avail_in > 0) {
        if (const int result = deflate(&Z.ZLib, Z_NO_FLUSH); result != Z_OK)
            RaiseZLibError(result);
        // Passing on a full buffer at once means there is always output space on return, both for
        // the next deflate call and for FinishDeflate.
        if (Z.ZLib.avail_out == 0) {
            WriteChunk(*Z.Stream, IdatName, Z.Data.data(), uint32_t(Z.Data.size()));
            Z.ZLib.next_out = Z.Data.data();
            Z.ZLib.avail_out = static_cast<uInt>(Z.Data.size());
        }
    }
}

// Drains what zlib still holds. The first round also picks up bytes that DeflateToChunks left in
// the partly filled buffer, so the chunks before the last are full and the last has the remainder.
void TChunkIDAT::FinishDeflate(TIdatZStream& Z) {
    const auto size = static_cast<uInt>(Z.Data.size());
    for (;;) {
        const int result = deflate(&Z.ZLib, Z_FINISH);
        const uInt produced = size - Z.ZLib.avail_out;
        // The end may fall just after a full buffer was written; the check below then avoids an
        // empty chunk.
        if (result == Z_STREAM_END) {
            if (produced > 0)
                WriteChunk(*Z.Stream, IdatName, Z.Data.data(), produced);
            return;
        }
        // Anything else than a full buffer to pass on would never end.
        if (result != Z_OK || produced == 0)
            RaiseZLibError(result == Z_OK ? Z_BUF_ERROR : result);
        WriteChunk(*Z.Stream, IdatName, Z.Data.data(), produced);
        Z.ZLib.next_out = Z.Data.data();
        Z.ZLib.avail_out = size;
    }
}
