#pragma once
// Algorithm 017, the camera's default demosaicing, and its three line-buffer
// variants. One pass over the cells: green at the red and blue sites by a
// directional mean, the known samples copied, red and blue completed by
// colour differences against the greens of the cells to the left and above,
// which the same pass has already computed.
#include "demosaic/BMFarbinterpolation000.h"

class BMFarbinterpolation017 : public BMFarbinterpolation000 {
public:
    BMFarbinterpolation017();
    ~BMFarbinterpolation017() override;

    int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green,
                    CI2Matrix* blue) override;
    int GetMaxRand() override;  // 6: two from the pass, one mirrored, and slack
    // One cell at the current cursors; returns 1.
    virtual int BayermaskenInterpolation();
};

// How a variant estimates the green at the red and the blue site.
enum class BMGruenSchaetzung {
    Getrennt,             // as 017: direction and correction decided per site
    GemeinsamKorrigiert,  // the red site's direction and second difference serve both
    GemeinsamMittel       // the red site's direction, plain means, not clamped
};

// The line-buffer variants: the cell step of 017 with one of the green
// estimates above, clamped to the fixed range 1 .. 16383 whatever the grey
// range; no progress callback from their owner; cell step and stepping are
// direct calls.
template <BMGruenSchaetzung kSchaetzung>
class BMFarbinterpolation017_ZBS : public BMFarbinterpolation000_ZBS01 {
public:
    BMFarbinterpolation017_ZBS();
    ~BMFarbinterpolation017_ZBS() override;
    int GetMaxRand() override;  // 6
    virtual int Interpolate(CBereich_Offset* region, CI2Matrix* bayer, CI2Matrix* red,
                            CI2Matrix* green, CI2Matrix* blue);
    int BayermaskenInterpolation();
};

class BMFarbinterpolation017_ZBS01
    : public BMFarbinterpolation017_ZBS<BMGruenSchaetzung::GemeinsamMittel> {};
class BMFarbinterpolation017_ZBS02
    : public BMFarbinterpolation017_ZBS<BMGruenSchaetzung::GemeinsamKorrigiert> {};
class BMFarbinterpolation017_ZBS03
    : public BMFarbinterpolation017_ZBS<BMGruenSchaetzung::Getrennt> {};
