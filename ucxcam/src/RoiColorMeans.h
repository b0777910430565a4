#pragma once
// Mean red, green and blue over a rectangle of an image, as fractions of the
// largest sample value: for the white balance and the exposure search.
#include "ucxcam/UcxRecords.h"

namespace ucx {

// Left and top inclusive, right and bottom exclusive. Three-plane images
// with 1- or 2-byte samples (other sample widths give means of 0) and "DIB "
// images in either row order (another orientation gives means of 0).
// UCX_OK, or UCX_ERR_PARAMETER with the outputs untouched for: a missing
// image or output, no plane at all, a rectangle outside the image or empty,
// a missing plane of the image's kind, another kind of image, or a bitmask
// of 0 (no largest sample value to divide by).
int32_t RoiColorMeans(int32_t left, int32_t top, int32_t right, int32_t bottom, const UcxImage* image,
                      double* red, double* green, double* blue);

} // namespace ucx
