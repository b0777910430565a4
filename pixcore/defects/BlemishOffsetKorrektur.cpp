/*
 * Records bad pixels as bits in a mask and later repairs the image from that mask. A marking call
 * checks the sizes, clears the mask and sets one bit per pixel that meets a condition; Korrektur
 * walks the set bits and passes their positions to the point correction. The mask is the only link
 * between the two steps, so it has to be kept unchanged between them.
 */
#include "defects/BlemishOffsetKorrektur.h"

BlemishOffsetKorrektur000::BlemishOffsetKorrektur000(int t, int o)
    : image(nullptr), mask(nullptr), rows(0), columns(0), wordsPerRow(0), maskRows(0), threshold(t), offset(o) {}

BlemishOffsetKorrektur000::~BlemishOffsetKorrektur000() = default;

int BlemishOffsetKorrektur000::ParameterInitUndCheck() {
    if (!image || !mask || !image->data || !mask->data || image->rows <= 0 || image->columns <= 0) throw 7;
    rows = image->rows;
    columns = image->columns;
    maskRows = mask->rows;
    wordsPerRow = mask->columns;
    // The row width has to match exactly because Setze and Korrektur index the mask by it: 64
    // columns need 3 words, 100 need 4.
    if (maskRows != rows || wordsPerRow != WorteProZeile(columns)) throw 7;
    return 0;
}

// Clearing comes last, so a rejected call leaves the mask's bits alone. A null reference means
// that none is used.
void BlemishOffsetKorrektur000::Vorbereiten(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m) {
    image = im;
    mask = m;
    ParameterInitUndCheck();
    // A reference of another size would be walked past its end.
    if (reference && (!reference->data || reference->rows != rows || reference->columns != columns)) throw 7;
    mask->Reset();
}

int BlemishOffsetKorrektur000::Markieren(CI2Matrix* im, CI4Matrix* m) {
    Vorbereiten(im, nullptr, m);
    for (int y = 0; y < rows; ++y) {
        const uint16_t* z = image->data + static_cast<size_t>(y) * columns;
        for (int x = 0; x < columns; ++x)
            if (z[x] >= threshold) Setze(y, x);
    }
    return 0;
}

int BlemishOffsetKorrektur000::MarkierenMitReferenz(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m) {
    return ReferenzMarkierung(im, reference, m, true);
}

int BlemishOffsetKorrektur000::ReferenzMarkierung(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m,
                                                  bool bildTesten) {
    // Tested here because Vorbereiten accepts a null reference.
    if (!reference) throw 7;
    Vorbereiten(im, reference, m);
    for (int y = 0; y < rows; ++y) {
        const uint16_t* z = image->data + static_cast<size_t>(y) * columns;
        const uint16_t* r = reference->data + static_cast<size_t>(y) * columns;
        for (int x = 0; x < columns; ++x)
            if ((bildTesten && z[x] >= threshold) || r[x] >= threshold || z[x] + offset < r[x]) Setze(y, x);
    }
    return 0;
}

// Repeats the checks, since it may be called with a mask marked earlier. The mask is only read,
// and its bits stay set.
int BlemishOffsetKorrektur000::Korrektur(CI2Matrix* im, CI4Matrix* m) {
    image = im;
    mask = m;
    ParameterInitUndCheck();
    // Binds the point correction to this image before any position is handed over.
    korrektur.KorrekturBildInit(image);
    for (int y = 0; y < rows; ++y) {
        const int32_t* z = mask->data + static_cast<size_t>(y) * wordsPerRow;
        for (int w = 0; w < wordsPerRow; ++w) {
            // Unsigned, because bit 31 is the sign bit and subtracting 1 from the smallest int
            // would overflow.
            uint32_t bits = static_cast<uint32_t>(z[w]);
            // Lowest set bit first; the spare word's bits fall outside the
            // image and the correction skips them.
            while (bits) {
                const int b = __builtin_ctz(bits);
                // Clears the lowest set bit, 1100 becoming 1000, so the loop runs once per marked
                // pixel. Bit 5 of word 2 is column 69.
                bits &= bits - 1;
                korrektur.PunktdefektKorrektur(y, 32 * w + b);
            }
        }
    }
    return 0;
}

BlemishOffsetKorrektur001::BlemishOffsetKorrektur001(int t, int o) : BlemishOffsetKorrektur000(t, o) {}

BlemishOffsetKorrektur001::~BlemishOffsetKorrektur001() = default;

// The threshold still applies to the reference here, and the inherited Markieren still tests the
// image.
int BlemishOffsetKorrektur001::MarkierenMitReferenz(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m) {
    return ReferenzMarkierung(im, reference, m, false);
}
