#pragma once
// Defect correction whose direction estimator fits a two-colour model over
// nine samples by least squares: the value E of the defective pixel and the
// ratio F of its colour to the other colour. Lines with fewer than four
// samples on either side, and singular fits, fall back to the estimator of
// BlemishKorrektur003.
#include "defects/BlemishKorrektur003.h"

class BlemishKorrektur007 : public BlemishKorrektur003 {
public:
    BlemishKorrektur007();
    ~BlemishKorrektur007() override;
    BlemishKorrektur007(const BlemishKorrektur007&) = default;
    BlemishKorrektur007& operator=(const BlemishKorrektur007&) = default;

    int RichtungsKorrektur(unsigned short* pixel, int step) override;
};
