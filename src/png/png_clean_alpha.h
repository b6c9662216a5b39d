#pragma once

// Cleaning fully transparent pixels: the colour a viewer never shows is set
// to whatever deflates smallest.

#include "png_filter_trials.h"
#include "png_image.h"

#include <span>

// Where alpha is 0, sets the colour samples of an image with an alpha
// channel to zero, to a copy of the pixel to the left or to a copy of the
// pixel above, whichever of the three deflates smallest when the rows are
// filtered with the strategies the encoding uses (the first of them on
// large images), unless the samples as they are deflate smaller still; in a palette image every
// pixel of a fully transparent entry takes the first such entry. A colour key is left alone: its
// pixels are transparent by their colour. Alpha and the pixels that are not fully transparent stay
// as they are. Returns whether samples were changed.
bool CleanTransparentPixels(TPngImage& Image, std::span<const TFilterStrategy> MeasuredWith);
