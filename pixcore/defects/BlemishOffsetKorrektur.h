#pragma once
// Hot pixels kept in a bit mask of the image's size instead of a defect map:
// marked where the image saturates, or where it lies more than an offset
// below a reference frame, and repaired by the point correction.
//
// Mask layout: as many rows as the image and columns / 32 + 1 words per row
// (a width that is a multiple of 32 still gets one spare word). Column x of
// row y is bit x mod 32 (bit 0 least significant) of word x / 32.
#include "defects/BlemishKorrektur007.h"
#include "pixcore/Matrizen.h"

class BlemishOffsetKorrektur000 {
public:
    BlemishOffsetKorrektur000(int threshold, int offset);
    virtual ~BlemishOffsetKorrektur000();
    BlemishOffsetKorrektur000(const BlemishOffsetKorrektur000&) = default;
    BlemishOffsetKorrektur000& operator=(const BlemishOffsetKorrektur000&) = default;

    // Each operation throws the int 7 before writing anything when the mask
    // (or the reference) does not fit the image; otherwise 0.
    virtual int Markieren(CI2Matrix* image, CI4Matrix* mask);
    virtual int MarkierenMitReferenz(CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask);
    // Row-major: a marked pixel is predicted from marked pixels before it
    // that are already corrected.
    virtual int Korrektur(CI2Matrix* image, CI4Matrix* mask);
    virtual int ParameterInitUndCheck();

    static int WorteProZeile(int columns) { return columns / 32 + 1; }

    CI2Matrix* image;
    CI4Matrix* mask;
    int rows;
    int columns;
    int wordsPerRow;
    int maskRows;
    int threshold;
    int offset;
    BlemishKorrektur007 korrektur;

protected:
    // Steps shared by both markings: store, check, clear the mask.
    void Vorbereiten(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m);
    // Reference and offset always; the image against the threshold only
    // when asked.
    int ReferenzMarkierung(CI2Matrix* im, CI2Matrix* reference, CI4Matrix* m, bool bildTesten);
    void Setze(int y, int x) {
        mask->data[static_cast<size_t>(y) * wordsPerRow + x / 32] |= static_cast<int32_t>(1u << (x % 32));
    }
};

// Marks against the reference without testing the image itself.
class BlemishOffsetKorrektur001 : public BlemishOffsetKorrektur000 {
public:
    BlemishOffsetKorrektur001(int threshold, int offset);
    ~BlemishOffsetKorrektur001() override;
    BlemishOffsetKorrektur001(const BlemishOffsetKorrektur001&) = default;
    BlemishOffsetKorrektur001& operator=(const BlemishOffsetKorrektur001&) = default;

    int MarkierenMitReferenz(CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask) override;
};
