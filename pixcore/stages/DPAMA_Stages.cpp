/*
 * Runs the sigma and mask moire filters on planes supplied by the caller, and reads or writes
 * column defects in a defect map. Each Filter takes one path inside stufen::Lauf: push maxGrey and
 * the filter's two parameters, bind the pointers to the member matrices, then call the interface
 * with those matrices. The matrices belong to the stage object, so two runs at once on one object
 * would overwrite each other's binding. The column-defect part uses no interface; it checks the
 * map and passes the work on.
 */
#include "pixcore/DPAMA_Stages.h"

#include "pixcore/BlemishPixel.h"
#include "pixcore/PavetAntiMoireInterface.h"

#include "defects/BlemishOperationen.h"
#include "stages/StufenEbenen.h"
#include "stages/StufenRahmen.h"

#include <new>

namespace {

enum { kSigma = 8005, kSigmaBlock = 8001, kMaske = 10002, kMaskenBlock = 10001, kOhneKarte = -1 };

// Init takes rows before columns, so the order turns here: width 640 and height 480 become
// Init(480, 640, data).
void Binde1(CI1Matrix& m, int width, int height, uint8_t* data) { m.Init(height, width, data); }

// The two ints of a filter block, after maxGrey into block 1999.
void SchreibeBloecke(PavetAntiMoireInterface* am, int maxGrey, int block, const int (&prm)[2]) {
    // Both blocks are written before each filter run, so a maxGrey or parameter changed on the
    // stage takes effect with the next Filter, and a value set directly in the interface is
    // overwritten.
    stufen::SchreibeMaxGrau(am, maxGrey);
    stufen::AendereBlock(am, block, [&](int* ints, double*) {
        ints[0] = prm[0];
        ints[1] = prm[1];
    });
}

}  // namespace

// ---- sigma moire ----

DPAMA_SigmaMoire::DPAMA_SigmaMoire(PavetAntiMoireInterface* given) : DPAMA_Interface(given), sigmaPrm{10, 50} {}

DPAMA_SigmaMoire::~DPAMA_SigmaMoire() = default;
DPAMA_SigmaMoire::DPAMA_SigmaMoire(const DPAMA_SigmaMoire& other) = default;
DPAMA_SigmaMoire& DPAMA_SigmaMoire::operator=(const DPAMA_SigmaMoire& other) = default;

int DPAMA_SigmaMoire::ParameterConversion(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                                          uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDrei(out1, out2, out3, width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

int DPAMA_SigmaMoire::Filter(int width, int height, uint16_t* i1, uint16_t* i2, uint16_t* i3, uint16_t* o1,
                             uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(antiMoire, [&] {
        SchreibeBloecke(antiMoire, maxGrey, kSigmaBlock, sigmaPrm);
        ParameterConversion(width, height, i1, i2, i3, o1, o2, o3);
        return antiMoire->SigmaMoire(kSigma, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

// ---- mask moire ----

DPAMA_MaskMoire::DPAMA_MaskMoire(PavetAntiMoireInterface* given)
    : DPAMA_Interface(given), kind(0), maskPrm{10, 128} {}

DPAMA_MaskMoire::~DPAMA_MaskMoire() = default;
DPAMA_MaskMoire::DPAMA_MaskMoire(const DPAMA_MaskMoire& other) = default;
DPAMA_MaskMoire& DPAMA_MaskMoire::operator=(const DPAMA_MaskMoire& other) = default;

// Shared by the three Filter overloads, so the 16-bit, byte and kind runs use the same maskPrm and
// the same block.
void DPAMA_MaskMoire::Schreibe() { SchreibeBloecke(antiMoire, maxGrey, kMaskenBlock, maskPrm); }

int DPAMA_MaskMoire::ParameterConversion(int width, int height, uint8_t* maskData, uint16_t* i1, uint16_t* i2,
                                         uint16_t* i3, uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    Binde1(mask, width, height, maskData);
    stufen::BindeDrei(in1, in2, in3, width, height, i1, i2, i3);
    stufen::BindeDrei(out1, out2, out3, width, height, o1, o2, o3);
    return DPAP_ERFOLG;
}

// The byte overload keeps its six planes apart from in1 to out3: byte1 to byte3 are the inputs,
// byte4 to byte6 the outputs. The mask matrix is the same one the 16-bit overload binds.
int DPAMA_MaskMoire::ParameterConversion(int width, int height, uint8_t* maskData, uint8_t* i1, uint8_t* i2,
                                         uint8_t* i3, uint8_t* o1, uint8_t* o2, uint8_t* o3) {
    Binde1(mask, width, height, maskData);
    Binde1(byte1, width, height, i1);
    Binde1(byte2, width, height, i2);
    Binde1(byte3, width, height, i3);
    Binde1(byte4, width, height, o1);
    Binde1(byte5, width, height, o2);
    Binde1(byte6, width, height, o3);
    return DPAP_ERFOLG;
}

// One height holds for all three matrices, while each has its own width. The data go to byte1 and
// byte4, the slots of the first input and first output in the six-plane overload; byte2, byte3,
// byte5 and byte6 keep their earlier binding and are not passed on.
int DPAMA_MaskMoire::ParameterConversion(int kindValue, int height, int w1, uint8_t* d1, int w2, uint8_t* d2, int w3,
                                         uint8_t* d3) {
    kind = kindValue;
    Binde1(mask, w1, height, d1);
    Binde1(byte1, w2, height, d2);
    Binde1(byte4, w3, height, d3);
    return DPAP_ERFOLG;
}

int DPAMA_MaskMoire::Filter(int width, int height, uint8_t* maskData, uint16_t* i1, uint16_t* i2, uint16_t* i3,
                            uint16_t* o1, uint16_t* o2, uint16_t* o3) {
    return stufen::Lauf(antiMoire, [&] {
        Schreibe();
        ParameterConversion(width, height, maskData, i1, i2, i3, o1, o2, o3);
        return antiMoire->MaskMoire(kMaske, &mask, &in1, &in2, &in3, &out1, &out2, &out3);
    });
}

int DPAMA_MaskMoire::Filter(int width, int height, uint8_t* maskData, uint8_t* i1, uint8_t* i2, uint8_t* i3,
                            uint8_t* o1, uint8_t* o2, uint8_t* o3) {
    return stufen::Lauf(antiMoire, [&] {
        Schreibe();
        ParameterConversion(width, height, maskData, i1, i2, i3, o1, o2, o3);
        return antiMoire->MaskMoire(kMaske, &mask, &byte1, &byte2, &byte3, &byte4, &byte5, &byte6);
    });
}

int DPAMA_MaskMoire::Filter(int kindValue, int height, int w1, uint8_t* d1, int w2, uint8_t* d2, int w3,
                            uint8_t* d3) {
    return stufen::Lauf(antiMoire, [&] {
        Schreibe();
        ParameterConversion(kindValue, height, w1, d1, w2, d2, w3, d3);
        // Reads the member kind, which ParameterConversion has just set, so the binding must come
        // before this call.
        return antiMoire->MaskMoire(kMaske, kind, &mask, &byte1, &byte4);
    });
}

// ---- column defects ----

DPSF_Interface::DPSF_Interface() = default;
DPSF_Interface::~DPSF_Interface() = default;

int DPSF_Interface::GetVersion(int& major, int& minor, int& build) {
    major = 1;
    minor = 1;
    build = 1;
    return DPAP_ERFOLG;
}

int DPSF_Interface::GetLastError() { return DPAP_ERFOLG; }

int DPSF_Interface::GetColumnBlemishCount(int firstColumn, int firstRow, int columns, int rows,
                                          CBlemishPixel2* map) {
    // The list of column defects can be missing even when the map exists, so both pointers are
    // tested. The answer -1 stays distinct from a count of 0.
    if (!map || !map->columnDefects) return kOhneKarte;
    return GetSpaBlemishAnz(firstColumn, firstRow, columns, rows, map);
}

int DPSF_Interface::GetColumnBlemish(int firstColumn, int firstRow, int columns, int rows, CBlemishPixel2* map,
                                     int maxCount, uint16_t* columnsOut, uint16_t* firstRowsOut,
                                     uint16_t* lengthsOut) {
    if (!map || !map->columnDefects) return kOhneKarte;
    return GetSpaBlemish(firstColumn, firstRow, columns, rows, map, maxCount, columnsOut, firstRowsOut, lengthsOut);
}

int DPSF_Interface::SetColumnBlemish(int n, uint16_t* columns, uint16_t* firstRows, uint16_t* lengths,
                                     CBlemishPixel2* map) {
    if (!map || !map->columnDefects) return kOhneKarte;
    try {
        return SetSpaBlemish(n, columns, firstRows, lengths, map);
    } catch (const std::bad_alloc&) {
        // A bad_alloc can leave the list and its separate counter apart; the counter is taken from
        // the list again so that the two agree. The caller gets the same -1 as for a missing map.
        map->columnDefectCount = map->columnDefects->count;
        return kOhneKarte;
    }
}
