#include "filters/SchaerfeFilter.h"

#include "filters/SchaerfeRahmen.h"

#include "pixcore/Ablauf.h"
#include "core/BildFunktionen.h"
#include "core/DaempfungsLuts.h"
#include "core/FarbDifferenzen.h"
#include "core/Numerik.h"

#include <cstddef>
#include <new>

using schaerferahmen::Text;

namespace {

using I64 = int64_t;

constexpr auto& Abs = pixcore::Abs<I64>;
// Shifts outside 0 .. 62 are undefined on 64 bits; no product here reaches
// 2^62, so 62 gives what any larger shift would.
inline int Schub(int s) { return s < 0 ? 0 : (s > 62 ? 62 : s); }
inline long long Zweihoch(int s) { return 1LL << Schub(s); }

} // namespace

// ---------------------------------------------------------------- SchaerfeFilter000

SchaerfeFilter000::SchaerfeFilter000()
    : redIn(nullptr), greenIn(nullptr), blueIn(nullptr), redOut(nullptr), greenOut(nullptr), blueOut(nullptr),
      region(), monitor(nullptr), entryCounter(0), timeTable(nullptr), maxGrey(0x3fff), filterLength(1),
      filterType(1), sharpNum(1), sharpShift(0), desatNum(1), desatShift(0) {}

SchaerfeFilter000::~SchaerfeFilter000() = default;

template <class Middle>
int SchaerfeFilter000::Lauf(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut, CI2Matrix* gOut,
                            CI2Matrix* bOut, Middle middle) {
    return schaerferahmen::SechsEbenenLauf(*this, rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        FarbDifferenzen(&region, rIn, gIn, bIn, maxGrey);
        UpdateZeitTabelleUndUeberwachung(Text("FarbDifferenzen = %d ", maxGrey).c_str());
        middle();
        const int pass = SchaerfungPlusEntsaettigung();
        if (pass != 0) throw pass;
        UpdateZeitTabelleUndUeberwachung(Text("SchaerfungPlusEntsaettigung S %d/%lld E %d/%lld ", sharpNum,
                                              Zweihoch(sharpShift), desatNum, Zweihoch(desatShift))
                                             .c_str());
        FarbSummenMitGrenze(&region, rOut, gOut, bOut, maxGrey);
        UpdateZeitTabelleUndUeberwachung(Text("FarbSummenMitGrenze GwMax= %d ", maxGrey).c_str());
    });
}

void SchaerfeFilter000::MeanLabel() {
    UpdateZeitTabelleUndUeberwachung(Text("KastenMittelung FilterLen = %d ", filterLength).c_str());
}

int SchaerfeFilter000::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        schaerferahmen::KastenMittel(filterLength, gIn, gOut);
        MeanLabel();
    });
}

template <class Detail>
void SchaerfeFilter000::Pass(Detail detail) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(redOut->rows) * redOut->columns;
    const I64 m = maxGrey;
    const int s = Schub(sharpShift), e = Schub(desatShift);
    const I64 S = sharpNum, E = desatNum;
    // Each colour difference moves towards m by h without crossing it. The
    // pivot is m itself, not the offset m + 1 that equal red and green give.
    auto toward = [m](I64 D, I64 h) {
        if (D > m) return D - h < m ? m : D - h;
        return D + h > m ? m : D + h;
    };
    for (std::ptrdiff_t k = 0; k < count; ++k) {
        const I64 G = greenIn->data[k];
        const I64 M = greenOut->data[k];
        const I64 d = detail(G - M, M);
        const I64 t = (S * d) >> s;  // arithmetic: rounds towards minus infinity
        const I64 h = Abs(E * d) >> e;
        const I64 g = G + t;
        greenOut->data[k] = static_cast<uint16_t>(g < 0 ? 0 : (g > m ? m : g));
        redOut->data[k] = static_cast<uint16_t>(toward(redIn->data[k], h));
        blueOut->data[k] = static_cast<uint16_t>(toward(blueIn->data[k], h));
    }
}

int SchaerfeFilter000::SchaerfungPlusEntsaettigung() {
    Pass([](I64 d, I64) { return d; });
    return 0;
}

int SchaerfeFilter000::ParameterInitUndCheck() {
    region.Init(0, 0, redIn->columns - 1, redIn->rows - 1);
    return 0;
}

int SchaerfeFilter000::ParameterExit() { return 0; }

int SchaerfeFilter000::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 4; }

int SchaerfeFilter000::InitZeitTabelleUndUeberwachung(const char* label) {
    if (timeTable) {
        entryCounter = 0;
        timeTable->Reset();
        schaerferahmen::Eintrag(timeTable, entryCounter, region, label);
    }
    if (monitor) monitor->SetSendCountIntervall(100);
    return 0;
}

int SchaerfeFilter000::UpdateZeitTabelleUndUeberwachung(const char* label) {
    schaerferahmen::Eintrag(timeTable, entryCounter, region, label);
    if (monitor) monitor->UpdatePixelCounter(100);
    return 1;
}

int SchaerfeFilter000::UpdateZeitTabelle(const char* label) {
    schaerferahmen::Eintrag(timeTable, entryCounter, region, label);
    return 0;
}

int SchaerfeFilter000::SetAblaufUeberwachung(AblaufUeberwachung* m) {
    monitor = m;
    return 0;
}

int SchaerfeFilter000::SetZeitTabelle(CTimeTable* t) {
    timeTable = t;
    return 0;
}

int SchaerfeFilter000::SetAblaufUeberwachungUndZeitTabelle(AblaufUeberwachung* m, CTimeTable* t) {
    monitor = m;
    timeTable = t;
    return 0;
}

int SchaerfeFilter000::SetParameter(int* ints, double*) {
    filterLength = ints[0] < 1 ? 1 : ints[0];
    sharpNum = ints[1];
    sharpShift = ints[2] < 0 ? 0 : ints[2];
    desatNum = ints[3];
    desatShift = ints[4] < 0 ? 0 : ints[4];
    filterType = ints[7];
    return 1;
}

int SchaerfeFilter000::GetParameter(int* ints, double*) {
    ints[0] = filterLength;
    ints[1] = sharpNum;
    ints[2] = sharpShift;
    ints[3] = desatNum;
    ints[4] = desatShift;
    ints[7] = filterType;
    return 1;
}

int SchaerfeFilter000::SetParameterPVIA(int* ints, double*) {
    maxGrey = ints[0];
    return 1;
}

int SchaerfeFilter000::GetParameterPVIA(int* ints, double*) {
    ints[0] = maxGrey;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter001

int SchaerfeFilter001::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        schaerferahmen::GaussMittel(filterLength, gIn, gOut);
        MeanLabel();
    });
}

// ---------------------------------------------------------------- SchaerfeFilter002

SchaerfeFilter002::SchaerfeFilter002() : greenPreLength(1), greenPreType(1) {}

bool SchaerfeFilter002::Vorglaettung(int type, int length, CI2Matrix* in, CI2Matrix* out) {
    if (type == 0)
        schaerferahmen::KastenMittel(length, in, out);
    else if (type == 1)
        schaerferahmen::GaussMittel(length, in, out);
    else
        return false;
    return true;
}

int SchaerfeFilter002::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        const bool smoothed = greenPreLength > 0 && Vorglaettung(greenPreType, greenPreLength, gIn, gOut);
        MeanLabel();
        if (smoothed) SchnelleBildCopy(gOut, gIn);
        UpdateZeitTabelleUndUeberwachung("SchnelleBildCopy Gruen");
        schaerferahmen::Mittel(filterType, filterLength, gIn, gOut);
        MeanLabel();
    });
}

int SchaerfeFilter002::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) { return 6; }

int SchaerfeFilter002::SetParameter(int* ints, double* reals) {
    SchaerfeFilter000::SetParameter(ints, reals);
    greenPreLength = ints[5];
    greenPreType = ints[8];
    return 1;
}

int SchaerfeFilter002::GetParameter(int* ints, double* reals) {
    SchaerfeFilter000::GetParameter(ints, reals);
    ints[5] = greenPreLength;
    ints[8] = greenPreType;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter003

SchaerfeFilter003::SchaerfeFilter003() : diffPreLength(1), diffPreType(1) {}

int SchaerfeFilter003::Schaerfung(CI2Matrix* rIn, CI2Matrix* gIn, CI2Matrix* bIn, CI2Matrix* rOut,
                                  CI2Matrix* gOut, CI2Matrix* bOut) {
    return Lauf(rIn, gIn, bIn, rOut, gOut, bOut, [&] {
        bool green = false, red = false, blue = false;
        if (greenPreLength > 0) {
            green = Vorglaettung(greenPreType, greenPreLength, gIn, gOut);
            MeanLabel();
        }
        if (diffPreLength > 0) {
            red = Vorglaettung(diffPreType, diffPreLength, rIn, rOut);
            MeanLabel();
            blue = Vorglaettung(diffPreType, diffPreLength, bIn, bOut);
            MeanLabel();
        }
        if (red) SchnelleBildCopy(rOut, rIn);
        if (green) SchnelleBildCopy(gOut, gIn);
        if (blue) SchnelleBildCopy(bOut, bIn);
        if (red || green || blue) UpdateZeitTabelleUndUeberwachung("SchnelleBildCopy ");
        schaerferahmen::Mittel(filterType, filterLength, gIn, gOut);
        MeanLabel();
    });
}

int SchaerfeFilter003::GetMaxSendCount(CBereich_Offset*, CI2Matrix*) {
    const bool p = greenPreLength > 0, q = diffPreLength > 0;
    if (p && q) return 8;
    if (q) return 7;
    if (p) return 6;
    return 4;
}

int SchaerfeFilter003::SetParameter(int* ints, double* reals) {
    SchaerfeFilter002::SetParameter(ints, reals);
    diffPreLength = ints[6];
    diffPreType = ints[9];
    return 1;
}

int SchaerfeFilter003::GetParameter(int* ints, double* reals) {
    SchaerfeFilter002::GetParameter(ints, reals);
    ints[6] = diffPreLength;
    ints[9] = diffPreType;
    return 1;
}

// ---------------------------------------------------------------- SchaerfeFilter004

SchaerfeFilter004::SchaerfeFilter004() : dampLength((0x3fff + 1) >> 6), dampTable(nullptr), dampLut(nullptr) {}

int SchaerfeFilter004::SchaerfungPlusEntsaettigung() {
    if (!dampTable) return 7;
    const I64 L = dampLength;
    const uint16_t* table = dampTable;
    Pass([L, table](I64 d, I64) {
        const I64 a = Abs(d);
        if (a >= L) return d;
        return d < 0 ? -static_cast<I64>(table[a]) : static_cast<I64>(table[a]);
    });
    return 0;
}

int SchaerfeFilter004::SetParameter(int* ints, double* reals) {
    SchaerfeFilter003::SetParameter(ints, reals);
    dampLength = ints[10];
    UpdateDaempfungsLut();
    return 1;
}

int SchaerfeFilter004::GetParameter(int* ints, double* reals) {
    SchaerfeFilter003::GetParameter(ints, reals);
    ints[10] = dampLength;
    return 1;
}

int SchaerfeFilter004::SetDaempfungsLut(DaempfungsLut000* lut) {
    dampLut = lut;
    return UpdateDaempfungsLut() == 2 ? 2 : 0;
}

int SchaerfeFilter004::UpdateDaempfungsLut() {
    if (!dampLut) return 1;
    try {
        dampLut->Aktualisiere(dampLength);
    } catch (const std::bad_alloc&) {
        // The object kept its old table, built for another length.
        dampTable = nullptr;
        return 2;
    }
    dampTable = dampLut->table;
    return 0;
}

// ---------------------------------------------------------------- SchaerfeFilter005

SchaerfeFilter005::SchaerfeFilter005()
    : rootThreshold(256), shiftA(6), shiftB(6), tableA(nullptr), tableB(nullptr), rootLuts(nullptr) {}

int SchaerfeFilter005::GedaempftesDetail(int detail, int greenMean) {
    if (!tableA || !tableB || !dampTable || !rootLuts) return detail;
    // The tables hold maximum + 1 entries; a mean above it (input above the
    // grey range) reads the last one.
    int top = maxGrey < rootLuts->maximum ? maxGrey : rootLuts->maximum;
    if (top < 0) top = 0;
    const int M = greenMean < 0 ? 0 : (greenMean > top ? top : greenMean);
    const I64 k = (static_cast<I64>(detail) * tableB[M]) >> Schub(shiftB);
    const I64 a = Abs(k);
    if (a >= dampLength) return detail;
    const I64 r = (static_cast<I64>(dampTable[a]) * tableA[M]) >> Schub(shiftA);
    return static_cast<int>(k < 0 ? -r : r);
}

int SchaerfeFilter005::SchaerfungPlusEntsaettigung() {
    if (!dampTable || !tableA || !tableB) return 7;
    Pass([this](I64 d, I64 M) { return static_cast<I64>(GedaempftesDetail(static_cast<int>(d), static_cast<int>(M))); });
    return 0;
}

int SchaerfeFilter005::SetParameter(int* ints, double* reals) {
    SchaerfeFilter004::SetParameter(ints, reals);
    rootThreshold = ints[11];
    shiftA = ints[12];
    shiftB = ints[13];
    UpdateWurzelLuts();
    return 1;
}

int SchaerfeFilter005::GetParameter(int* ints, double* reals) {
    SchaerfeFilter004::GetParameter(ints, reals);
    ints[11] = rootThreshold;
    ints[12] = shiftA;
    ints[13] = shiftB;
    return 1;
}

int SchaerfeFilter005::SetWurzelLuts(WurzelLuts000* luts) {
    rootLuts = luts;
    return UpdateWurzelLuts() == 2 ? 2 : 0;
}

int SchaerfeFilter005::UpdateWurzelLuts() {
    if (!rootLuts) return 1;
    try {
        rootLuts->Aktualisiere(rootThreshold, shiftA, shiftB, maxGrey);
    } catch (const std::bad_alloc&) {
        tableA = tableB = nullptr;
        return 2;
    }
    tableA = rootLuts->rising;
    tableB = rootLuts->falling;
    return 0;
}
