#pragma once
// The binning stage: the facade's binning reconstruction (binned raw frame
// to three colour planes) and the four smear corrections. The camera core
// builds one for each binned frame, sets its binning members directly and
// calls Interpolate.
//
// Phase: Interpolate and InterpolateWithoutSubsampling take the camera
// core's phase code 1 to 4 and hand the facade the red-phase word 1, 0, 2, 3;
// any other code is refused with 8 (PVI_FEHLER_GROESSE) before anything is
// bound or pushed.
//
// Results as the frame (DPAP_Interface.h): facade results pass through, -1
// without facade.
#include "pixcore/DPAP_Interface.h"
#include "pixcore/Matrizen.h"

#include <cstdint>

class DPAP_Binning : public DPAP_Interface {
public:
    explicit DPAP_Binning(PavetInterpolationsInterface* facade = nullptr);
    ~DPAP_Binning() override;
    DPAP_Binning(const DPAP_Binning& other);
    DPAP_Binning& operator=(const DPAP_Binning& other);

    // Block 1999, then block 5001 ints 0 to 5 into binningPrm.
    int UpdateParameterFromInterface() override;
    // Block 5001 ints 0 to 5 from binningPrm, the facade's binning defect
    // map from binningDefectValue, then block 1999.
    int UpdateParameterToInterface() override;
    // Block 1999, then block 13001 int 0 into binningPrm[0] and doubles 0 to
    // 2 into smearPrm.
    virtual int UpdateParameterSmearFromInterface();
    // Block 13001 int 0 from binningPrm[0], doubles 0 to 2 from smearPrm,
    // then block 1999.
    virtual int UpdateParameterSmearToInterface();

    // Bind only; answer 1.
    int ParameterConversion(int width, int height, uint16_t* raw, int outWidth, int outHeight, uint16_t* p1,
                            uint16_t* p2, uint16_t* p3);
    int ParameterConversion(int width, int height, uint16_t* raw, int outWidth, int outHeight, uint16_t* p1);
    int ParameterConversionSmear(int width, int height, uint16_t* raw);

    // Binned raw frame (width x height) into three planes (outWidth x
    // outHeight), id 5004.
    int Interpolate(int width, int height, int bayerPhase, uint16_t* raw, int outWidth, int outHeight,
                    uint16_t* p1, uint16_t* p2, uint16_t* p3);
    int InterpolateWithoutSubsampling(int width, int height, int bayerPhase, uint16_t* raw, int outWidth,
                                      int outHeight, uint16_t* p1, uint16_t* p2, uint16_t* p3);
    // Bins the raw frame into p1 (id 5002).
    int Create(int width, int height, uint16_t* raw, int outWidth, int outHeight, uint16_t* p1);
    // Smear corrections in place (13003 plain, 13002 Kodak).
    int DesmearPur(int width, int height, uint16_t* raw);
    int Desmear(int width, int height, uint16_t* raw);
    int DesmearPurKodak(int width, int height, uint16_t* raw);
    int DesmearKodak(int width, int height, uint16_t* raw);

    CI2Matrix raw;
    CI2Matrix plane1;
    CI2Matrix plane2;
    CI2Matrix plane3;
    int binningPrm[6];   // ints 0 to 5 of block 5001; [0] also int 0 of block 13001
    // A defect map (CBlemishPixel2*) as a pointer-wide word, handed to the
    // facade's SetBinningBlemishPixel at every push; 0 for none.
    uintptr_t binningDefectValue;
    double smearPrm[3];  // doubles 0 to 2 of block 13001
};
