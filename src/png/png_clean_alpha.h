#pragma once

// Cleaning fully transparent pixels: the colour a viewer never shows is set
// to whatever deflates smallest.

#include "png_filter_trials.h"
#include "png_image.h"

#include <span>

// How the encoding that follows writes the image, so that the fills of
// transparent pixels can be measured as it will be: with these row filter
// strategies, and in the image's own pixel format or in any lossless one.
struct TCleanTrial {
    std::span<const TFilterStrategy> Strategies;
    bool AnyFormat = false;
};

// Where alpha is 0, sets the colour samples of an image with an alpha
// channel to zero, to a copy of the pixel to the left or to a copy of the
// pixel above, whichever of the three deflates smallest in the trial (with
// every strategy at the strongest level on small images, with the first
// strategy fast on large ones), unless the samples as they are deflate
// smaller still; in a palette image every pixel of a fully transparent entry
// takes the first such entry. A colour key is left alone: its pixels are
// transparent by their colour. Alpha and the pixels that are not fully
// transparent stay as they are. Returns whether samples were changed.
bool CleanTransparentPixels(TPngImage& Image, const TCleanTrial& Trial);
