/*
 * Assembles raw scan frames into shared planes and then produces the picture from them. The caller
 * binds the planes with SetAssembleMatrizen, clears them with InitAssemble, feeds frames through
 * the AssembleStep calls and ends with an output call, with balancing or statistics in between if
 * wanted. The planes are the caller's buffers and must stay alive throughout. Two members connect
 * the phases: mode, set by InitAssemble, and scanPosition, stored by AssembleStep3 for the calls
 * that follow. Step, statistics, balance and output calls write the settings to the piezo
 * interface first.
 */
#include "pixcore/DPSC_Assemble.h"

#include "stages/StufenRahmen.h"

#include <cstddef>
#include <cstring>

namespace {

// 15001 names the parameter block; 15002 is the base to which a mode is added to get the algorithm
// number. With the defaults, steps run as 15002, plain output as 15005 and filtered output as
// 15006.
enum { kAssemblyBlock = 15001, kAssembly = 15002 };

// Planes the stage cannot fill (bound with samples but without data).
constexpr int kVerweigert = -1;

// A plane with no rows or columns passes, with or without data, so an empty plane does not block
// InitAssemble.
bool OhneDaten(const CI2Matrix& m) { return m.rows > 0 && m.columns > 0 && !m.data; }

void Nullen(CI2Matrix& m) {
    if (m.rows <= 0 || m.columns <= 0) return;
    // The factors are widened before multiplying: 50000 by 50000 samples is 2500000000, more than
    // a 32-bit int holds.
    std::memset(m.data, 0, static_cast<size_t>(m.rows) * static_cast<size_t>(m.columns) * sizeof(uint16_t));
}

}  // namespace

DPSC_Assemble::DPSC_Assemble(PavetInterpolationsInterface* given)
    : DPSC_Interface(given),
      mode(1),
      scanPosition(0, 0, 2, 2),
      lowLevel(50),
      settingA(1),
      settingB(1),
      stepMode(0),
      outputMode(3),
      filterOutputMode(4) {}

DPSC_Assemble::~DPSC_Assemble() = default;
DPSC_Assemble::DPSC_Assemble(const DPSC_Assemble& other) = default;
DPSC_Assemble& DPSC_Assemble::operator=(const DPSC_Assemble& other) = default;

int DPSC_Assemble::UpdateParameterToInterface() {
    return stufen::Lauf(piezo, [&] {
        stufen::AendereBlock(piezo, kAssemblyBlock, [&](int* ints, double*) {
            ints[0] = settingA;
            ints[1] = settingB;
        });
        return DPSC_Interface::UpdateParameterToInterface();
    });
}

int DPSC_Assemble::UpdateParameterFromInterface() {
    return stufen::Lauf(piezo, [&] {
        DPSC_Interface::UpdateParameterFromInterface();
        stufen::LeseBlock(piezo, kAssemblyBlock, [&](const int* ints, const double*) {
            settingA = ints[0];
            settingB = ints[1];
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// ---- planes ----

int DPSC_Assemble::SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3,
                                       uint16_t* p4, uint16_t* p5) {
    SetAssembleMatrizen(width, height, p1, p2, p3, p4);
    stufen::Binde(plane5, width, height, p5);
    return DPAP_OK;
}

int DPSC_Assemble::SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3,
                                       uint16_t* p4) {
    stufen::Binde(plane1, width, height, p1);
    stufen::Binde(plane2, width, height, p2);
    stufen::Binde(plane3, width, height, p3);
    stufen::Binde(plane4, width, height, p4);
    return DPAP_OK;
}

// Red, green and blue of the three-plane placement: the third buffer is the
// blue plane, plane4.
int DPSC_Assemble::SetAssembleMatrizen(int width, int height, uint16_t* p1, uint16_t* p2, uint16_t* p3) {
    // plane3 and plane5 keep any earlier binding here. InitAssemble still clears them, so buffers
    // bound by an earlier four- or five-plane call must remain valid.
    stufen::Binde(plane1, width, height, p1);
    stufen::Binde(plane2, width, height, p2);
    stufen::Binde(plane4, width, height, p3);
    return DPAP_OK;
}

int DPSC_Assemble::GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3,
                                       uint16_t*& p4, uint16_t*& p5) {
    GetAssembleMatrizen(width, height, p1, p2, p3, p4);
    p5 = plane5.data;
    return DPAP_OK;
}

int DPSC_Assemble::GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3,
                                       uint16_t*& p4) {
    width = plane1.columns;
    height = plane1.rows;
    p1 = plane1.data;
    p2 = plane2.data;
    p3 = plane3.data;
    p4 = plane4.data;
    return DPAP_OK;
}

int DPSC_Assemble::GetAssembleMatrizen(int& width, int& height, uint16_t*& p1, uint16_t*& p2, uint16_t*& p3) {
    width = plane1.columns;
    height = plane1.rows;
    p1 = plane1.data;
    p2 = plane2.data;
    p3 = plane4.data;
    return DPAP_OK;
}

int DPSC_Assemble::InitAssemble(int newMode) {
    CI2Matrix* ebenen[5] = {&plane1, &plane2, &plane3, &plane4, &plane5};
    // The five planes are tested before anything changes, so a refusal with -1 leaves mode and the
    // samples untouched. The same order keeps Nullen from calling memset on a null pointer.
    for (CI2Matrix* e : ebenen)
        if (OhneDaten(*e)) return kVerweigert;
    mode = newMode;
    for (CI2Matrix* e : ebenen) Nullen(*e);
    return DPAP_OK;
}

// ---- assembly ----

int DPSC_Assemble::AssembleStep(RGBScanPosition* pos, int width, int height, uint16_t* rawData) {
    return stufen::Lauf(piezo, [&] {
        stufen::Binde(raw, width, height, rawData);
        UpdateParameterToInterface();
        // Only plane1, plane2 and plane4 are passed, the same planes that the three-buffer setter
        // binds.
        return piezo->AssembleStep(kAssembly + stepMode, mode, pos, &raw, &plane1, &plane2, &plane4);
    });
}

int DPSC_Assemble::AssembleStep(RGBRotPosition* pos, int width, int height, uint16_t* rawData) {
    return stufen::Lauf(piezo, [&] {
        stufen::Binde(raw, width, height, rawData);
        UpdateParameterToInterface();
        return piezo->AssembleStep(kAssembly + stepMode, mode, pos, &raw, &plane1, &plane2, &plane4);
    });
}

int DPSC_Assemble::AssembleStep2(RGBScanPosition* pos, int width, int height, uint16_t* rawData) {
    return stufen::Lauf(piezo, [&] {
        stufen::Binde(raw, width, height, rawData);
        UpdateParameterToInterface();
        return piezo->AssembleStep2(kAssembly + stepMode, mode, pos, &raw, &plane1, &plane2, &plane3, &plane4);
    });
}

// Mirrors the position within the sx by sy grid before the step: with sx 3 and sy 2, the position
// x0 0, y0 1 becomes 2, 0. The caller's object is not changed, and a null position goes on to
// AssembleStep2 as it is.
int DPSC_Assemble::AssembleStep2i(RGBScanPosition* pos, int width, int height, uint16_t* rawData) {
    if (!pos) return AssembleStep2(pos, width, height, rawData);
    RGBScanPosition gespiegelt(pos->sx - pos->x0 - 1, pos->sy - pos->y0 - 1, pos->sx, pos->sy);
    return AssembleStep2(&gespiegelt, width, height, rawData);
}

int DPSC_Assemble::AssembleStep3(RGBScanPosition* pos, int width, int height, uint16_t* rawData) {
    return stufen::Lauf(piezo, [&] {
        // Kept for the later balance, statistics and output calls, which take no position of their
        // own. It is stored before the step runs, so it stays even when the step fails; a null
        // position leaves the previous one, at first 0, 0, 2, 2.
        if (pos) scanPosition = *pos;
        stufen::Binde(raw, width, height, rawData);
        UpdateParameterToInterface();
        return piezo->AssembleStep3(kAssembly + stepMode, mode, pos, &raw, &plane1, &plane2, &plane3, &plane4,
                                    maxGrey, &plane5);
    });
}

int DPSC_Assemble::EvaluateScanStatistik(int phases, double* m1, double* m2, double* m3, double* m4) {
    return stufen::Lauf(piezo, [&] {
        CBereich_Offset ganz;
        // The ends are the last indices, not counts: 640 columns give 0 to 639.
        ganz.Init(0, 0, plane1.columns - 1, plane1.rows - 1);
        UpdateParameterToInterface();
        // Twice lowLevel goes in here, 100 with the default 50, while ScanBalance passes lowLevel
        // itself.
        return piezo->EvaluateScanStatistik(kAssembly + stepMode, &scanPosition, &ganz, &plane1, &plane2, &plane3,
                                            &plane4, 2 * lowLevel, maxGrey, phases, m1, m2, m3, m4);
    });
}

int DPSC_Assemble::ScanBalance() {
    return stufen::Lauf(piezo, [&] {
        UpdateParameterToInterface();
        return piezo->ScanBalance(kAssembly + stepMode, &scanPosition, lowLevel, maxGrey, &plane1, &plane2, &plane3,
                                  &plane4);
    });
}

// ---- output ----

int DPSC_Assemble::ScanOutput(CBereich* region) {
    return stufen::Lauf(piezo, [&] {
        UpdateParameterToInterface();
        // Mirroring has a statement of its own so that it is finished before the output call takes
        // the same planes. It uses 15002 without a mode offset. The output runs whatever this step
        // answers, and the two results are added, so the sum is the output's own result when
        // mirroring gives 0.
        const int gespiegelt =
            piezo->MirrorScanBorders(kAssembly, mode, &scanPosition, &plane1, &plane2, &plane3, &plane4);
        return gespiegelt +
               piezo->ScanOutput(kAssembly + outputMode, region, maxGrey, &plane1, &plane2, &plane3, &plane4);
    });
}

int DPSC_Assemble::ScanOutput(CBereich* region, int width, int height, uint16_t* r, uint16_t* g, uint16_t* b) {
    return stufen::Lauf(piezo, [&] {
        // These matrices are local, so the stage keeps no link to the three output buffers after
        // the call; width and height describe those buffers, not the planes.
        CI2Matrix rot, gruen, blau;
        stufen::Binde(rot, width, height, r);
        stufen::Binde(gruen, width, height, g);
        stufen::Binde(blau, width, height, b);
        UpdateParameterToInterface();
        const int gespiegelt =
            piezo->MirrorScanBorders(kAssembly, mode, &scanPosition, &plane1, &plane2, &plane3, &plane4);
        return gespiegelt + piezo->ScanOutput(kAssembly + outputMode, region, maxGrey, &plane1, &plane2, &plane3,
                                              &plane4, &rot, &gruen, &blau);
    });
}

int DPSC_Assemble::ScanOutputWithFilter(CBereich* region) {
    return stufen::Lauf(piezo, [&] {
        UpdateParameterToInterface();
        const int gespiegelt =
            piezo->MirrorScanBorders(kAssembly, mode, &scanPosition, &plane1, &plane2, &plane3, &plane4);
        // filterOutputMode selects the algorithm here, independently of the outputMode that plain
        // output uses.
        return gespiegelt + piezo->ScanOutputWithFilter(kAssembly + filterOutputMode, region, maxGrey, &plane1,
                                                        &plane2, &plane3, &plane4);
    });
}

int DPSC_Assemble::ScanOutputWithFilter(CBereich* region, int width, int height, uint16_t* r, uint16_t* g,
                                        uint16_t* b) {
    return stufen::Lauf(piezo, [&] {
        CI2Matrix rot, gruen, blau;
        stufen::Binde(rot, width, height, r);
        stufen::Binde(gruen, width, height, g);
        stufen::Binde(blau, width, height, b);
        UpdateParameterToInterface();
        const int gespiegelt =
            piezo->MirrorScanBorders(kAssembly, mode, &scanPosition, &plane1, &plane2, &plane3, &plane4);
        return gespiegelt + piezo->ScanOutputWithFilter(kAssembly + filterOutputMode, region, maxGrey, &plane1,
                                                        &plane2, &plane3, &plane4, &rot, &gruen, &blau);
    });
}
