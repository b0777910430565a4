#pragma once
// The one-pass members 041, 042 and 043, built on the run of 017; each
// replaces only the cell step.
#include "demosaic/BMFarbinterpolation017.h"

// Green as the plain mean of the four neighbours, refined directionally at the
// green sites left of and above the cell; then red and blue of the cell up
// and to the left by colour differences. Border 4: the step reads three
// samples up and left.
class BMFarbinterpolation041 : public BMFarbinterpolation017 {
public:
    BMFarbinterpolation041();
    ~BMFarbinterpolation041() override;
    // The step reads greens above and left of the pass area that no cell of
    // the run writes; they are preset from the mosaic so that results do not
    // depend on what the planes held before.
    int ParameterInitUndCheck() override;
    int BayermaskenInterpolation() override;

protected:
    void GruenMittelUndVerfeinerung();
};

// As 041, but every colour value, also at the red and blue sites themselves,
// is built from differences of diagonal-mean estimates.
class BMFarbinterpolation042 : public BMFarbinterpolation041 {
public:
    BMFarbinterpolation042();
    ~BMFarbinterpolation042() override;
    int BayermaskenInterpolation() override;
};

// The cell step of 017 with plain directional means and every limit taken
// from a table over the indices -16384 .. 32767 (all that 14-bit samples
// can produce). The table follows the grey range in force at each run.
class BMFarbinterpolation043 : public BMFarbinterpolation017 {
public:
    enum { kTabelleHalb = 16384, kTabelleLaenge = 3 * 16384 };

    BMFarbinterpolation043();
    ~BMFarbinterpolation043() override;
    BMFarbinterpolation043(const BMFarbinterpolation043& other);
    BMFarbinterpolation043& operator=(const BMFarbinterpolation043& other);

    int ParameterInitUndCheck() override;
    int BayermaskenInterpolation() override;

    uint16_t tabelle[kTabelleLaenge];
    uint16_t* tabelleNull;  // entry of index 0, inside tabelle
    int tabelleMin;          // grey range the table was filled for
    int tabelleMax;

private:
    void FillTable();
    int Limit(int k) const;
};
