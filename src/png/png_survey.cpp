// One pass over the pixels that notes what each reduction needs to know.
#include "png_survey.h"

#include "png_colour_table.h"

#include <algorithm>

namespace {

// Gives a mask in the layout of GreyDepths. Level 0xFFFF is exact at 1, 2 and 4 bits and gives
// 0b10110; 0x5555 is exact at 2 and 4 only and gives 0b10100.
uint8_t GreyDepthsOf(uint16_t Level) {
    uint8_t depths = 0;
    for (int depth : {1, 2, 4})
        if (FitsDepth(Level, depth))
            depths = static_cast<uint8_t>(depths | 1u << depth);
    return depths;
}

// Counts colours until there are more than a palette holds.
class TColourCounter {
public:
    void Add(const TRgba16& Pixel) {
        if (fTooMany)
            return;
        // A run of equal pixels skips the table lookup. The test for a negative fLast makes the
        // first pixel take a number even if it equals the default fLastColour.
        if (fLast < 0 || !(Pixel == fLastColour)) {
            fLast = fTable.Number(Pixel);
            fLastColour = Pixel;
            fTooMany = fLast < 0;
            if (fTooMany)
                return;
            // A new colour gets a counter starting at zero; for a known colour the size stays the
            // same.
            fCounts.resize(fTable.Colours().size());
        }
        ++fCounts[size_t(fLast)];
    }
    std::vector<std::pair<TRgba16, uint64_t>> MostFrequentFirst() const {
        std::vector<std::pair<TRgba16, uint64_t>> colours;
        // Once there are too many colours the counts are incomplete, so the list stays empty.
        for (size_t i = 0; i < fCounts.size() && !fTooMany; ++i)
            colours.emplace_back(fTable.Colours()[i], fCounts[i]);
        std::sort(colours.begin(), colours.end(), [](const auto& A, const auto& B) {
            // Equal counts are ordered by key, which makes the result independent of the order in
            // which the pixels came.
            return A.second != B.second ? A.second > B.second : A.first.Key() < B.first.Key();
        });
        return colours;
    }

private:
    TColourTable fTable;
    std::vector<uint64_t> fCounts;
    int fLast = -1;
    TRgba16 fLastColour;
    bool fTooMany = false;
};

// Whether some opaque pixel has the colour of the key.
bool KeyColourUsedOpaque(const TPixelReader& Reader, const TRgba16& Key) {
    // Reads the pixels again, one row at a time, and stops at the first match.
    std::vector<TRgba16> row(Reader.Width());
    for (uint32_t y = 0; y < Reader.Height(); ++y) {
        Reader.ReadRow(y, row.data());
        for (const TRgba16& p : row)
            if (p.A != 0 && p.SameColour(Key))
                return true;
    }
    return false;
}

bool KeyColourUsedOpaque(const std::vector<const TPixelReader*>& Readers, const TRgba16& Key) {
    return std::any_of(Readers.begin(), Readers.end(),
                       [&](const TPixelReader* R) { return KeyColourUsedOpaque(*R, Key); });
}

// Notes what each pixel allows, one after another.
class TPixelTally {
public:
    void Add(const TRgba16& P) {
        if (!P.IsGrey())
            fSurvey.Grey = false;
        else
            fSurvey.GreyDepths &= GreyDepthsOf(P.R);
        // The first fully transparent pixel sets the candidate key, and one later pixel of another
        // colour rules it out for good.
        if (P.A == 0) {
            if (!fTransparent)
                fTransparent = P;
            fSeveralTransparent = fSeveralTransparent || !fTransparent->SameColour(P);
        }
        fSurvey.Opaque = fSurvey.Opaque && P.A == Opaque16;
        fSurvey.Partial = fSurvey.Partial || (P.A != 0 && P.A != Opaque16);
        fSurvey.EightBit = fSurvey.EightBit && IsEightBit(P);
        fCounter.Add(P);
    }
    // The survey but its key colour.
    TImageSurvey Survey() const {
        TImageSurvey survey = fSurvey;
        // Add leaves the mask alone for pixels that are not grey, so it may still hold bits from
        // the grey ones.
        if (!survey.Grey)
            survey.GreyDepths = 0;
        survey.Colours = fCounter.MostFrequentFirst();
        return survey;
    }
    // The colour every fully transparent pixel has, when no pixel is partly transparent.
    std::optional<TRgba16> SoleTransparentColour() const {
        // A tRNS colour key makes a pixel either invisible or opaque, so a single partly
        // transparent pixel excludes it. Without transparent pixels the result is empty too.
        if (fSeveralTransparent || fSurvey.Partial)
            return std::nullopt;
        return fTransparent;
    }

private:
    TImageSurvey fSurvey;
    TColourCounter fCounter;
    std::optional<TRgba16> fTransparent;
    bool fSeveralTransparent = false;
};

} // namespace

TImageSurvey SurveyImage(const TPixelReader& Reader) {
    return SurveyImages({&Reader});
}

TImageSurvey SurveyImages(const std::vector<const TPixelReader*>& Readers) {
    // One tally runs across all the images, so a property holds only if it holds in every one, and
    // the colours are counted together.
    TPixelTally tally;
    for (const TPixelReader* reader : Readers) {
        // Sized for each reader, as the widths may differ.
        std::vector<TRgba16> row(reader->Width());
        for (uint32_t y = 0; y < reader->Height(); ++y) {
            reader->ReadRow(y, row.data());
            for (const TRgba16& p : row)
                tally.Add(p);
        }
    }
    TImageSurvey survey = tally.Survey();
    // The second scan has to wait for the whole first pass, since an opaque pixel of the key's
    // colour may come before the first transparent one. With such a pixel, say opaque red beside
    // transparent red, a red key would make both vanish. The scan is skipped when there is no
    // candidate.
    if (std::optional<TRgba16> key = tally.SoleTransparentColour();
        key && !KeyColourUsedOpaque(Readers, *key))
        survey.KeyColour = key;
    return survey;
}
