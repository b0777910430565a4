/*
 * Puts an interface of plain integers, parameter blocks and raw pixel pointers in front of the
 * spline estimator that it owns. Blocks written by a caller stay in this object until Init hands
 * them over; after that, images go in through AddBild and Tabelle turns what was gathered into an
 * integer table. Apart from the GetAktSplineDefLen pair, the calls return 0 even when the
 * estimator refuses, so a refusal does not show in the return code.
 */
#include "pixcore/DualOutputCalibrationInterface.h"

#include "algorithms/DualOutputSplineSchaetzung.h"
#include "pixcore/Matrizen.h"

#include <algorithm>
#include <memory>

namespace {

class DualOutputCalibrationInterface1 : public DualOutputCalibrationInterface {
public:
    // Fills both blocks from the estimator's current settings, so that a caller can read a block,
    // change one entry and write it back before the first Init. The estimator must not be null.
    explicit DualOutputCalibrationInterface1(std::unique_ptr<DualOutputSplineSchaetzung001> s)
        : schaetzung(std::move(s)) {
        schaetzung->GetKalibrierTyp(block2000[0]);
        schaetzung->GetMessbereichTyp(block1000[2]);
        CBereich b;
        schaetzung->GetParameterMessung(&b, block1000[0], block1000[1]);
        // Slots 3 to 6 are first column, first row, last column, last row. Anwenden passes them on
        // in the same order, so both places must change together.
        block1000[3] = b.firstColumn;
        block1000[4] = b.firstRow;
        block1000[5] = b.lastColumn;
        block1000[6] = b.lastRow;
        // Slot 0 is the calibration type, 1 the channel selector, 2 the main step and 3 the piece
        // count. Steps start at 4, lengths at 20 and end modes at 36, 16 ints each: 4 + 3 * 16 =
        // 52.
        schaetzung->GetParameterSchaetzung(block2000[1], block2000[2], block2000[3], block2000 + 4, block2000 + 20,
                                          block2000 + 36);
    }

    int GetVersion(int& major, int& minor, int& build, int& revision) override {
        major = 1;
        minor = 1;
        build = 4;
        revision = 1;
        return 0;
    }
    int GetLastError() override { return 0; }

    // Needs 7 or 52 readable ints, depending on id. An unknown id or a null array is ignored with
    // result 0.
    int SetParameter(int id, int* ints, double*) override {
        if (ints == nullptr) return 0;
        if (id == IDDO_MESSUNG_PRM) {
            std::copy(ints, ints + 7, block1000);
            // The estimator keeps working with its old settings until one of the Init methods runs
            // Anwenden.
            ausstehend = true;
        } else if (id == IDDO_SCHAETZUNG_PRM) {
            std::copy(ints, ints + 52, block2000);
            ausstehend = true;
        }
        return 0;
    }
    // Answers from the blocks held here, so presets that the estimator loads during Init do not
    // show up.
    int GetParameter(int id, int* ints, double*) override {
        if (ints == nullptr) return 0;
        if (id == IDDO_MESSUNG_PRM) std::copy(block1000, block1000 + 7, ints);
        if (id == IDDO_SCHAETZUNG_PRM) std::copy(block2000, block2000 + 52, ints);
        return 0;
    }
    int GetParameterLen(int id, int& ints, int& doubles) override {
        if (id == IDDO_MESSUNG_PRM || id == IDDO_SCHAETZUNG_PRM) {
            ints = id == IDDO_MESSUNG_PRM ? 7 : 52;
            doubles = 0;
        }
        return 0;
    }
    int GetAktSplineDefLen(int* table) override {
        return table == nullptr ? 0 : schaetzung->GetAktSplineDefLen(table);
    }
    int GetAktSplineDefLen() override { return schaetzung->GetAktSplineDefLen(); }

    int Init(int width, int count, int* columns) override {
        // Has to come first: the estimator's Init picks its presets by the types that Anwenden
        // sets.
        Anwenden();
        schaetzung->Init(width, count, columns);
        return 0;
    }
    int Init() override {
        Anwenden();
        schaetzung->Init();
        return 0;
    }

    int AddBild(int phase, int width, int height, uint16_t* pixels) override {
        CI2Matrix m;
        if (Huelle(m, width, height, pixels)) schaetzung->AddBild(phase, &m);
        return 0;
    }

    int SchaetzeSplinePrm(int zeroLevel, int* table) override { return Tabelle(zeroLevel, table); }
    int SchaetzeSplinePrm2(int zeroLevel, int* table) override { return Tabelle(zeroLevel, table); }

    int SetDiffVektoren(int n, int* b, int* d0, int* d1, int* d2, int* d3) override {
        schaetzung->SetDiffVektoren(n, b, d0, d1, d2, d3);
        return 0;
    }
    int GetDiffVektoren(int& n, int* b, int* d0, int* d1, int* d2, int* d3) override {
        schaetzung->GetDiffVektoren(n, b, d0, d1, d2, d3);
        return 0;
    }
    int SetAnzVektoren(int n, int* c0, int* c1, int* c2, int* c3) override {
        schaetzung->SetAnzVektoren(n, c0, c1, c2, c3);
        return 0;
    }
    int GetAnzVektoren(int& n, int* c0, int* c1, int* c2, int* c3) override {
        schaetzung->GetAnzVektoren(n, c0, c1, c2, c3);
        return 0;
    }
    int SetDiffBild(int index, int width, int height, uint16_t* pixels) override {
        CI2Matrix m;
        if (Huelle(m, width, height, pixels)) schaetzung->SetDiffBild(index, &m);
        return 0;
    }
    int GetDiffBild(int index, int width, int height, uint16_t* pixels) override {
        CI2Matrix m;
        if (Huelle(m, width, height, pixels)) schaetzung->GetDiffBild(index, &m);
        return 0;
    }
    int BerechneErweiterungsVektorenLen(int z, int piece, int& length) override {
        schaetzung->BerechneErweiterungsVektorenLen(z, piece, length);
        return 0;
    }
    int BerechneErweiterungsVektorenLen2(int z, int piece, int& length) override {
        schaetzung->BerechneErweiterungsVektorenLen2(z, piece, length);
        return 0;
    }
    int BerechneErweiterungsVektoren(int z, int piece, int capacity, int* w, int* v) override {
        schaetzung->BerechneErweiterungsVektoren(z, piece, capacity, w, v);
        return 0;
    }
    int BerechneErweiterungsVektoren2(int z, int piece, int capacity, int* w, int* v) override {
        schaetzung->BerechneErweiterungsVektoren2(z, piece, capacity, w, v);
        return 0;
    }

private:
    // A wrap of the caller's pixels that never frees them.
    static bool Huelle(CI2Matrix& m, int width, int height, uint16_t* pixels) {
        if (pixels == nullptr || width < 1 || height < 1) return false;
        // Rows come before columns here, the reverse of this method's own parameter order.
        m.Init(height, width, pixels);
        m.ownsData = false;
        return true;
    }

    // Hands over both blocks even if only one was set; the other still holds the values read in
    // the constructor.
    void Anwenden() {
        if (!ausstehend) return;
        schaetzung->SetKalibrierTyp(block2000[0]);
        schaetzung->SetMessbereichTyp(block1000[2]);
        CBereich b;
        b.Init(block1000[3], block1000[4], block1000[5], block1000[6]);
        schaetzung->SetParameterMessung(&b, block1000[0], block1000[1]);
        schaetzung->SetParameterSchaetzung(block2000[1], block2000[2], block2000[3], block2000 + 4, block2000 + 20,
                                          block2000 + 36);
    }

    int Tabelle(int zeroLevel, int* table) {
        if (table == nullptr) return 0;
        int kopf[4] = {0, 0, 0, 0};
        double werte[DualOutputSplineSchaetzung001::kWerte] = {};
        // The zeros in kopf matter, because SchaetzeSplinePrm fills only entries 1 to 3. When it
        // refuses, the caller's table is not touched.
        if (schaetzung->SchaetzeSplinePrm(zeroLevel, kopf, werte) == 0)
            schaetzung->ConvertSchaetzWerteInFirmwareFormat(kopf, werte, table);
        return 0;
    }

    std::unique_ptr<DualOutputSplineSchaetzung001> schaetzung;
    int block1000[7] = {};
    int block2000[52] = {};
    bool ausstehend = false;
};

}  // namespace

DualOutputCalibrationInterface* CreateDualOutputCalibrationInterface(VektorMatrixAlgorithmenInterface* profiles,
                                                                     int maxGrey, int capacity) {
    try {
        std::unique_ptr<DualOutputSplineSchaetzung001> s(
            new DualOutputSplineSchaetzung001(profiles, maxGrey, capacity));
        return new DualOutputCalibrationInterface1(std::move(s));
    } catch (...) {
        // No exception reaches the caller, who gets null instead. If the second allocation fails,
        // the unique_ptr still releases the estimator.
        return nullptr;
    }
}
