// One pass over the pixels that notes what each reduction needs to know.
#include "png_survey.h"

#include "png_colour_table.h"

#include <algorithm>

namespace {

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
        if (fLast < 0 || !(Pixel == fLastColour)) {
            fLast = fTable.Number(Pixel);
            fLastColour = Pixel;
            fTooMany = fLast < 0;
            if (fTooMany)
                return;
            fCounts.resize(fTable.Colours().size());
        }
        ++fCounts[size_t(fLast)];
    }
    std::vector<std::pair<TRgba16, uint64_t>> MostFrequentFirst() const {
        std::vector<std::pair<TRgba16, uint64_t>> colours;
        for (size_t i = 0; i < fCounts.size() && !fTooMany; ++i)
            colours.emplace_back(fTable.Colours()[i], fCounts[i]);
        std::sort(colours.begin(), colours.end(), [](const auto& A, const auto& B) {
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
    std::vector<TRgba16> row(Reader.Width());
    for (uint32_t y = 0; y < Reader.Height(); ++y) {
        Reader.ReadRow(y, row.data());
        for (const TRgba16& p : row)
            if (p.A != 0 && p.SameColour(Key))
                return true;
    }
    return false;
}

} // namespace

TImageSurvey SurveyImage(const TPixelReader& Reader) {
    TImageSurvey survey;
    TColourCounter counter;
    std::optional<TRgba16> transparent;
    bool severalTransparent = false;
    std::vector<TRgba16> row(Reader.Width());
    for (uint32_t y = 0; y < Reader.Height(); ++y) {
        Reader.ReadRow(y, row.data());
        for (const TRgba16& p : row) {
            if (!p.IsGrey())
                survey.Grey = false;
            else
                survey.GreyDepths &= GreyDepthsOf(p.R);
            if (p.A == 0) {
                if (!transparent)
                    transparent = p;
                severalTransparent = severalTransparent || !transparent->SameColour(p);
            }
            survey.Opaque = survey.Opaque && p.A == Opaque16;
            survey.Partial = survey.Partial || (p.A != 0 && p.A != Opaque16);
            survey.EightBit = survey.EightBit && IsEightBit(p);
            counter.Add(p);
        }
    }
    if (!survey.Grey)
        survey.GreyDepths = 0;
    if (transparent && !severalTransparent && !survey.Partial &&
        !KeyColourUsedOpaque(Reader, *transparent))
        survey.KeyColour = transparent;
    survey.Colours = counter.MostFrequentFirst();
    return survey;
}
