/*
 * Computes each pixel in 64-bit integers from the image and correction values at the same index,
 * then clamps it. Size checks precede the first write, so a refused call leaves the image
 * unchanged.
 */
#include "core/BildShading.h"

#include "core/Numerik.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

namespace {

// Empty planes pass even without buffers, since no pixel is then touched.
bool Fits(const CI2Matrix* image, const CI2Matrix* correction) {
    return correction->rows == image->rows && correction->columns == image->columns &&
           (image->rows <= 0 || image->columns <= 0 || (image->data && correction->data));
}

int64_t Pixels(const CI2Matrix* m) { return m->rows > 0 && m->columns > 0 ? int64_t(m->rows) * m->columns : 0; }

// A result held in 0 .. max; a negative max holds it at 0.
uint16_t Sample(int64_t v, int max) { return static_cast<uint16_t>(pixcore::Clamp<int64_t>(v, 0, max < 0 ? 0 : max)); }

// An arithmetic right shift that stays defined for any shift count (a
// negative one shifts nothing).
int64_t Shr(int64_t v, int shift) {
    if (shift <= 0) return v;
    // Shifting by 64 or more is undefined; 63 already leaves only 0 or -1.
    return v >> (shift > 63 ? 63 : shift);
}

} // namespace

int BlackShading(int max, int offset, CI2Matrix* image, CI2Matrix* black) {
    if (!Fits(image, black)) return -1;
    const int64_t n = Pixels(image);
    for (int64_t k = 0; k < n; ++k)
        image->data[k] = Sample(int64_t(image->data[k]) + offset - black->data[k], max);
    return 0;
}

int WhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* gain) {
    if (!Fits(image, gain)) return -1;
    const int64_t n = Pixels(image);
    // A pixel equal to level keeps its value before clamping, whatever the gain. Negative products
    // round down: level 100, pixel 99, gain 3, shift 1 gives 100 - 2 = 98.
    for (int64_t k = 0; k < n; ++k)
        image->data[k] = Sample(level + Shr((int64_t(image->data[k]) - level) * gain->data[k], shift), max);
    return 0;
}

int BlackWhiteShading(int max, int level, int shift, CI2Matrix* image, CI2Matrix* black, CI2Matrix* gain) {
    if (!Fits(image, black) || !Fits(image, gain)) return -1;
    const int64_t n = Pixels(image);
    // Here level is added only after the gain: pixel 130, black 30, gain 512, shift 8, level 16
    // gives 16 + 200 = 216.
    for (int64_t k = 0; k < n; ++k)
        image->data[k] =
            Sample(level + Shr(int64_t(gain->data[k]) * (int64_t(image->data[k]) - black->data[k]), shift), max);
    return 0;
}
