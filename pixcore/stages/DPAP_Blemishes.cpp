/*
 * Corrects defective pixels in one frame or three planes, using either the stage's own defect map
 * or blinkers searched for on the spot. The usual path is to bind, push the parameters and call
 * the facade. Blinkers take two ways: BlinkerSchleife searches and corrects in rounds with a
 * temporary list, while the scan and 4-shot searches use blinkerBuffer, which SetBlinkerBuffer
 * binds beforehand, InitBlinkerBuffer clears and BlinkerBufferCorrect4Shot later turns into map
 * entries. Hot pixels need SetHotSpotMBuffer, then HotSpotMark, then HotSpotCorrect, since the
 * mask links the two steps.
 */
#include "pixcore/DPAP_Blemishes.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include "defects/BlemishOperationen.h"
#include "stages/StufenRahmen.h"

#include <climits>
#include <cstddef>
#include <cstring>

namespace {

enum {
    kKorrektur = 509,
    kKorrekturRGB = 804,
    kKorrektur4Shot = 805,
    kBlinkerSuche = 259,
    kBlinkerSuche4Shot = 252,
    kHotSpotKorrektur = 522,
    kListenGroesse = 10000
};

// Points the matrix at caller memory; owns is false so that the matrix does not free it. An
// earlier data pointer is dropped without release, so m must be a matrix that only borrows. The
// cast is allowed because int32_t and uint32_t may alias each other.
void BindeMaske(CI4Matrix& m, int width, int height, uint32_t* data) {
    m.owns = false;
    m.rows = height;
    m.columns = width;
    m.data = reinterpret_cast<int32_t*>(data);
}

// The raised threshold of the last round, held in int range whatever the
// members hold.
int Erhoeht(int faktor, int schwelle) {
    // Multiplying in long long avoids int overflow: 5 * 256 gives 1280 unchanged, while 100000 *
    // 100000 gives 10000000000 and is cut to INT_MAX.
    const long long p = static_cast<long long>(faktor) * schwelle;
    return p > INT_MAX ? INT_MAX : (p < INT_MIN ? INT_MIN : static_cast<int>(p));
}

}  // namespace

// blinkerSearchPrm[0] is the search threshold, blinkerLimit the number of finds at which a search
// counts as finished, and blinkerRounds the number of rounds before the last resort. A new member
// also has to go into the copy constructor and the assignment, which are written out by hand.
DPAP_Blemishes::DPAP_Blemishes(PavetInterpolationsInterface* given)
    : DPAP_Interface(given),
      defects(kListenGroesse),
      blinkerSearchPrm{256, 500, 1, 1, 5, 5},
      blinkerLimit(10),
      blinkerRounds(5),
      blinkerTotal(0),
      thresholdFactor(5),
      hotSpotAlgorithmId(283),
      blinkerExtractId(0),
      blinkerExtractA(0),
      blinkerExtractB(0),
      blinkerSearchPrm2{20, 4, 2},
      correctionPrm{0, 0} {}

DPAP_Blemishes::~DPAP_Blemishes() = default;

DPAP_Blemishes::DPAP_Blemishes(const DPAP_Blemishes& o)
    : DPAP_Interface(o),
      defects(o.defects),
      image(o.image),
      plane1(o.plane1),
      plane2(o.plane2),
      plane3(o.plane3),
      blinkerBuffer(o.blinkerBuffer),
      blinkerLimit(o.blinkerLimit),
      blinkerRounds(o.blinkerRounds),
      blinkerTotal(o.blinkerTotal),
      thresholdFactor(o.thresholdFactor),
      hotSpotAlgorithmId(o.hotSpotAlgorithmId),
      blinkerExtractId(o.blinkerExtractId),
      blinkerExtractA(o.blinkerExtractA),
      blinkerExtractB(o.blinkerExtractB) {
    // The mask is bound again instead of copied, so both stages point at the same caller buffer.
    // The arrays follow by memcpy, as an array member cannot be initialised from another array in
    // the list above.
    BindeMaske(hotSpotMask, o.hotSpotMask.columns, o.hotSpotMask.rows,
               reinterpret_cast<uint32_t*>(o.hotSpotMask.data));
    std::memcpy(blinkerSearchPrm, o.blinkerSearchPrm, sizeof blinkerSearchPrm);
    std::memcpy(blinkerSearchPrm2, o.blinkerSearchPrm2, sizeof blinkerSearchPrm2);
    std::memcpy(correctionPrm, o.correctionPrm, sizeof correctionPrm);
}

DPAP_Blemishes& DPAP_Blemishes::operator=(const DPAP_Blemishes& o) {
    if (this == &o) return *this;
    DPAP_Interface::operator=(o);
    defects = o.defects;
    image = o.image;
    plane1 = o.plane1;
    plane2 = o.plane2;
    plane3 = o.plane3;
    // As in the copy constructor, the mask buffer is shared afterwards, not duplicated.
    BindeMaske(hotSpotMask, o.hotSpotMask.columns, o.hotSpotMask.rows,
               reinterpret_cast<uint32_t*>(o.hotSpotMask.data));
    blinkerBuffer = o.blinkerBuffer;
    std::memcpy(blinkerSearchPrm, o.blinkerSearchPrm, sizeof blinkerSearchPrm);
    blinkerLimit = o.blinkerLimit;
    blinkerRounds = o.blinkerRounds;
    blinkerTotal = o.blinkerTotal;
    thresholdFactor = o.thresholdFactor;
    hotSpotAlgorithmId = o.hotSpotAlgorithmId;
    blinkerExtractId = o.blinkerExtractId;
    blinkerExtractA = o.blinkerExtractA;
    blinkerExtractB = o.blinkerExtractB;
    std::memcpy(blinkerSearchPrm2, o.blinkerSearchPrm2, sizeof blinkerSearchPrm2);
    std::memcpy(correctionPrm, o.correctionPrm, sizeof correctionPrm);
    return *this;
}

// ---- parameters ----

int DPAP_Blemishes::UpdateParameterToInterface() {
    return stufen::Lauf(facade, [&] {
        // Block 1999 is read, not written: this stage follows the facade's
        // maximum grey value.
        LeseAllgemein();
        stufen::AendereBlock(facade, ID_BLEMISH_SUCHE_BLK_PRM, [&](int* ints, double*) {
            // The six search values fill ints[9] to ints[14], the three further ones ints[18] to
            // ints[20]; the other slots are not touched here. ints[9] is therefore the threshold
            // that BlinkerSchleife raises.
            std::memcpy(ints + 9, blinkerSearchPrm, sizeof blinkerSearchPrm);
            std::memcpy(ints + 18, blinkerSearchPrm2, sizeof blinkerSearchPrm2);
        });
        stufen::AendereBlock(facade, ID_BLEMISH_KORREKTUR_PRM,
                             [&](int* ints, double*) { std::memcpy(ints, correctionPrm, sizeof correctionPrm); });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

int DPAP_Blemishes::UpdateParameterFromInterface() {
    return stufen::Lauf(facade, [&] {
        LeseAllgemein();
        // A pull after a last-resort round also takes over the raised threshold: with the initial
        // values blinkerSearchPrm[0] becomes 1280 instead of 256, and the next push writes that
        // back.
        stufen::LeseBlock(facade, ID_BLEMISH_SUCHE_BLK_PRM, [&](const int* ints, const double*) {
            std::memcpy(blinkerSearchPrm, ints + 9, sizeof blinkerSearchPrm);
            std::memcpy(blinkerSearchPrm2, ints + 18, sizeof blinkerSearchPrm2);
        });
        stufen::LeseBlock(facade, ID_BLEMISH_KORREKTUR_PRM, [&](const int* ints, const double*) {
            std::memcpy(correctionPrm, ints, sizeof correctionPrm);
        });
        return static_cast<int>(DPAP_ERFOLG);
    });
}

// ---- the defect map ----

int DPAP_Blemishes::ReadFromBuffer(int words, uint16_t* buffer) {
    // Works on the map alone, so it runs under Geschuetzt and needs no facade.
    return pvi::Geschuetzt([&] { return defects.ReadFromBuffer(words, buffer); });
}

int DPAP_Blemishes::WriteToBuffer(int words, uint16_t* buffer) {
    return pvi::Geschuetzt([&] { return defects.WriteToBuffer(words, buffer); });
}

// ---- binding only ----

int DPAP_Blemishes::ParameterConversion(int width, int height, uint16_t* data) {
    stufen::Binde(image, width, height, data);
    return DPAP_ERFOLG;
}

int DPAP_Blemishes::ParameterConversion(int width, int height, uint16_t* data, uint16_t* data1) {
    stufen::Binde(image, width, height, data);
    stufen::Binde(plane1, width, height, data1);
    return DPAP_ERFOLG;
}

int DPAP_Blemishes::ParameterConversion(int width, int height, uint16_t* d1, uint16_t* d2, uint16_t* d3) {
    stufen::Binde(plane1, width, height, d1);
    stufen::Binde(plane2, width, height, d2);
    stufen::Binde(plane3, width, height, d3);
    return DPAP_ERFOLG;
}

// ---- corrections with the stage's map ----

int DPAP_Blemishes::BlemishCorrect(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        return facade->BlemishKorrektur(kKorrektur, &image, &defects);
    });
}

int DPAP_Blemishes::BlemishCorrectColumn(int width, int height, int columnFactor, int rowFactor, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        return facade->SpaltenKorrektur(kKorrektur, columnFactor, rowFactor, &image, &defects);
    });
}

int DPAP_Blemishes::BlemishCorrectColumn2(int width, int height, int columnFactor, int rowFactor,
                                          uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        // The facade gets a list built from the stage's map for this call alone; building it each
        // time lets changes to defects take effect at once.
        CBlemishPixel2 spalten(kListenGroesse);
        SetSpaBlemish2(&defects, &spalten);
        return facade->SpaltenKorrektur2(kKorrektur, columnFactor, rowFactor, &image, &spalten);
    });
}

int DPAP_Blemishes::BlemishCorrect(int width, int height, uint16_t* red, uint16_t* green, uint16_t* blue) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, red, green, blue);
        UpdateParameterToInterface();
        return facade->BlemishKorrekturRGB(kKorrekturRGB, &plane1, &plane2, &plane3, &defects);
    });
}

int DPAP_Blemishes::BlemishCorrect4Shot(int width, int height, int n, uint16_t* d1, uint16_t* d2, uint16_t* d3) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, d1, d2, d3);
        UpdateParameterToInterface();
        return facade->BlemishKorrektur4Shot(kKorrektur4Shot, n, &plane1, &plane2, &plane3, &defects);
    });
}

// ---- blinkers ----

template <class Suche>
int DPAP_Blemishes::BlinkerSchleife(Suche&& suche, bool zaehlen) {
    // At least one round runs, even with blinkerRounds 0. With the initial limit 10 and finds of
    // 40, 18 and 7, the third round ends the loop and blinkerTotal is 65; five rounds all above 10
    // lead to one more pass with threshold 5 * 256 = 1280.
    CBlemishPixel2 liste(kListenGroesse);
    int runden = 0;
    int result = 0;
    // The region search passes false and so leaves the total of the last whole-frame search
    // standing.
    if (zaehlen) blinkerTotal = 0;
    for (;;) {
        // Emptied so that pointCount and the correction cover this round's finds only.
        liste.Reset();
        suche(liste);
        // The correction comes before the limit test, so the few finds of a final round are
        // corrected too.
        result = facade->BlemishKorrektur(kKorrektur, &image, &liste);
        ++runden;
        const int gefunden = liste.pointCount;
        if (zaehlen) blinkerTotal += gefunden;
        if (gefunden <= blinkerLimit) return result;
        if (runden >= blinkerRounds) break;
        // The frame is corrected in place: the next round sees what is left.
    }
    // Last resort with the raised threshold, which stays in the facade until
    // the next push; its finds are not counted.
    stufen::AendereBlock(facade, ID_BLEMISH_SUCHE_BLK_PRM,
                         [&](int* ints, double*) { ints[9] = Erhoeht(thresholdFactor, blinkerSearchPrm[0]); });
    liste.Reset();
    // The same search call as in the loop; the raised threshold reaches it through the facade's
    // block.
    suche(liste);
    return facade->BlemishKorrektur(kKorrektur, &image, &liste);
}

int DPAP_Blemishes::BlinkerSearchAndCorrect(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        return BlinkerSchleife([&](CBlemishPixel2& liste) { facade->BlinkerSuche(kBlinkerSuche, &image, &liste); },
                               true);
    });
}

int DPAP_Blemishes::BlinkerSearchAndCorrect(int width, int height, uint16_t* data, CBereich* region) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        return BlinkerSchleife(
            [&](CBlemishPixel2& liste) { facade->BlinkerSuche(kBlinkerSuche, region, &image, &liste); }, false);
    });
}

int DPAP_Blemishes::ScanBlinkerSearch(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        // The search is given blinkerBuffer, not the map, and no correction follows here.
        return facade->ScanBlinkerSuche(kBlinkerSuche, &image, &blinkerBuffer);
    });
}

int DPAP_Blemishes::ScanBlinkerSearch(int width, int height, uint16_t* data, CBereich* region) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        UpdateParameterToInterface();
        return facade->ScanBlinkerSuche(kBlinkerSuche, region, &image, &blinkerBuffer);
    });
}

int DPAP_Blemishes::BlinkerSearch4Shot(int width, int height, uint16_t* d1, uint16_t* d2, uint16_t* d3) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, d1, d2, d3);
        UpdateParameterToInterface();
        return facade->BlinkerSuche4Shot(kBlinkerSuche4Shot, &plane1, &plane2, &plane3, &blinkerBuffer);
    });
}

int DPAP_Blemishes::SetBlinkerBuffer(int width, int height, uint16_t* data) {
    stufen::Binde(blinkerBuffer, width, height, data);
    return DPAP_OK;
}

int DPAP_Blemishes::InitBlinkerBuffer() {
    // A buffer without rows or columns has nothing to clear and counts as success; this test comes
    // first so that an empty buffer with null data is not reported as an error.
    if (blinkerBuffer.rows <= 0 || blinkerBuffer.columns <= 0) return DPAP_OK;
    if (!blinkerBuffer.data) return PVI_FEHLER_GROESSE;
    // Converting to size_t before multiplying keeps large buffers out of int overflow; 3000 rows
    // by 4000 columns clear 24000000 bytes.
    std::memset(blinkerBuffer.data, 0,
                static_cast<size_t>(blinkerBuffer.rows) * static_cast<size_t>(blinkerBuffer.columns) *
                    sizeof(uint16_t));
    return DPAP_OK;
}

int DPAP_Blemishes::BlinkerBufferCorrect4Shot(int width, int height, int n, uint16_t* d1, uint16_t* d2,
                                              uint16_t* d3) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, d1, d2, d3);
        UpdateParameterToInterface();
        // The extraction works on the stage's own map, not on a temporary list, so what it enters
        // stays for later corrections and for WriteToBuffer. It must precede the correction, which
        // reads that map.
        facade->ExtractBlinkerPixel(blinkerExtractId, &blinkerBuffer, &defects, blinkerExtractA, blinkerExtractB);
        return facade->BlemishKorrektur4Shot(kKorrektur4Shot, n, &plane1, &plane2, &plane3, &defects);
    });
}

// ---- hot pixels ----

int DPAP_Blemishes::SetHotSpotMBuffer(int width, int height, uint32_t* data) {
    BindeMaske(hotSpotMask, width, height, data);
    return DPAP_ERFOLG;
}

int DPAP_Blemishes::HotSpotMark(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        // The qualified call picks the base class's push; the search and correction blocks of this
        // stage are not written for marking.
        DPAP_Interface::UpdateParameterToInterface();
        return facade->RauschBlinkerMarkieren(hotSpotAlgorithmId, &image, &hotSpotMask);
    });
}

int DPAP_Blemishes::HotSpotMark(int width, int height, uint16_t* data, uint16_t* data2) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data, data2);
        DPAP_Interface::UpdateParameterToInterface();
        return facade->RauschBlinkerMarkieren(hotSpotAlgorithmId, &image, &plane1, &hotSpotMask);
    });
}

int DPAP_Blemishes::HotSpotCorrect(int width, int height, uint16_t* data) {
    return stufen::Lauf(facade, [&] {
        ParameterConversion(width, height, data);
        // Nothing is pushed here: the correction runs with the parameters the facade holds and is
        // guided by hotSpotMask, so the mask must still be bound and filled by HotSpotMark.
        return facade->RauschBlinkerKorrigieren(kHotSpotKorrektur, &image, &hotSpotMask);
    });
}
