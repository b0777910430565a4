#pragma once
// Double-column correction with narrower ratio fits, first-difference terms
// weighted by w, a sum-of-squares quality and a blend that drops lines whose
// normalised weight is at most the cut-off.
#include "defects/BlemishDSKorrektur000.h"

class BlemishDSKorrektur004 : public BlemishDSKorrektur000 {
public:
    BlemishDSKorrektur004();
    ~BlemishDSKorrektur004() override;
    BlemishDSKorrektur004(const BlemishDSKorrektur004&) = default;
    BlemishDSKorrektur004& operator=(const BlemishDSKorrektur004&) = default;

    int AlfaLinksBerechnung(unsigned short* centre, int step) override;
    int AlfaRechtsBerechnung(unsigned short* centre, int step) override;
    int RichtungsKorrektur(unsigned short* pixel, int step) override;
    int RichtungsMittelung() override;
    int RichtungsGuete(unsigned short* pixel, int step) override;

    double differenceWeight;  // w
    double cutOff;
};
