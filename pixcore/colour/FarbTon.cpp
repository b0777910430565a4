/*
 * Turns red and blue in place into truncated integer shares of the pixel sum, and back again.
 * Green is only read in both directions, because the inverse recovers the lost sum from it. Both
 * calls need the same scale, and empty planes count as success.
 */
#include "colour/FarbTon.h"

#include <algorithm>
#include <cstdint>

#include "colour/FarbHilfen.h"
#include "pixcore/Matrizen.h"

int Farb_Ton1(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale) {
    if (!farbe::GleicheEbenen(red, green, blue)) return 0;
    uint16_t* r = red->data;
    const uint16_t* g = green->data;
    uint16_t* b = blue->data;
    const int64_t n = pixcore::PixelCount(red->columns, red->rows);
    // scale x R exceeds 32 bits for 16-bit samples and large scales.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t s = int64_t{r[i]} + g[i] + b[i];
        if (s != 0) {
            r[i] = static_cast<uint16_t>(scale * int64_t{r[i]} / s);
            b[i] = static_cast<uint16_t>(scale * int64_t{b[i]} / s);
        } else {
            r[i] = 0;
            b[i] = 0;
        }
    }
    return 1;
}

int Farb_Ton1Invers(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int scale) {
    if (!farbe::GleicheEbenen(red, green, blue)) return 0;
    uint16_t* pr = red->data;
    const uint16_t* pg = green->data;
    uint16_t* pb = blue->data;
    const int64_t n = pixcore::PixelCount(red->columns, red->rows);
    const int64_t k = scale;
    for (int64_t i = 0; i < n; ++i) {
        int64_t r = pr[i];
        int64_t b = pb[i];
        const int64_t g = pg[i];
        const int64_t q = r + b;
        int64_t d;
        if (q >= k) {
            // Shares summing to more than the whole are renormalised. q is 0
            // here only for a scale of 0 or less, where r and b are 0 already.
            if (q > 0) {
                r = r * k / q;
                b = b * k / q;
            }
            d = 1;
        } else {
            d = k - q;
        }
        // k - q is green's share, so g * k / d estimates the old sum. With k = 1000, the pixel
        // (100, 200, 100) was stored with shares of 250: d = 500, s = 400, and red returns as 400
        // * 250 / 1000 = 100. The cap reflects that red and blue add at most k each.
        const int64_t s = std::min(g * k / d, g + 2 * k);
        // A scale of 0 or less makes s at most 0, so this test also guards the divisions by k.
        if (s > 0) {
            pr[i] = static_cast<uint16_t>(std::clamp<int64_t>(s * r / k, 0, k));
            pb[i] = static_cast<uint16_t>(std::clamp<int64_t>(s * b / k, 0, k));
        } else {
            pr[i] = 0;
            pb[i] = 0;
        }
    }
    return 1;
}
