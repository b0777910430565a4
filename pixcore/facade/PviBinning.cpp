// The binned read-out: colour planes or a Bayer mosaic reconstructed from a
// binned frame, binning and thinning, and the defect columns the
// reconstructions step around.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/BildFunktionen.h"
#include "core/Numerik.h"
#include "defects/BlemishOperationen.h"
#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"
#include "filters/KastenFilter.h"

using P = PavetInterpolationsInterface1;

namespace {

// The red-phase word: bit 0 column parity, bit 1 row parity of red.
bool Phase(int phase) { return phase >= 0 && phase <= 3; }

// Whether the binned frame covers what a reconstruction writes into planes
// of rows x columns, at the nominal cell step (a defect table steps further
// and is checked by the binning object itself). Variants as the binning
// object numbers them: 1 and 3 cells of 2 x 2 output pixels, 2 and 4 one
// pixel per cell of n columns, 7 one pixel per column, 5 and 6 a mosaic.
bool Deckt(int variante, const CI2Matrix* in, const CI2Matrix* plane, int factor) {
    const long long H = plane->rows, W = plane->columns, n = factor < 1 ? 1 : factor;
    long long zeilen = 0, spalten = 0;  // input rows and columns read
    switch (variante) {
        case 1:
        case 3:
            if (H < 2 || W < 2) return false;
            zeilen = H / 2 * 2;
            spalten = (W / 2 - 1) * 2 * n + 2;
            break;
        case 2:
        case 4:
            if (H < 2) return false;
            zeilen = H;
            spalten = (W - 1) * n + 2;
            break;
        case 7:
            if (H < 2 || W < 2) return false;
            zeilen = H;
            spalten = W;
            break;
        default:  // 5 and 6
            if (H < 2) return false;
            zeilen = H;
            spalten = ((W + 1) / 2 - 1) * 2 * n + (W % 2 ? 1 : 2);
            break;
    }
    return zeilen <= in->rows && spalten <= in->columns;
}

}  // namespace

CI2Matrix* P::BinningEingang(CI2Matrix* raw) {
    if (!binningEin) {
        binningVorfilter.Clear();
        return raw;
    }
    CI2Matrix& v = binningVorfilter;
    if (v.rows != raw->rows || v.columns != raw->columns || !v.data) {
        v.Clear();
        if (v.Create(raw->rows, raw->columns) != 0) return nullptr;
    }
    const PviBlockSatz* b = parameter.Satz(ID_BINNING_INTERPOLATION_PRM);
    KastenFilterBM000 kasten;
    kasten.KastenMittelung(b->ints[2], raw, &v);
    if (b->ints[3] > 0) BildTiefpass(b->ints[3], b->ints[4], raw, &v);
    return &v;
}

int P::BinningInterpolation(int id, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1, CI2Matrix* plane2,
                            CI2Matrix* plane3) {
    if (!Phase(bayerPhase) || !pvi::Bild(raw) || !pvi::GleicheBilder({plane1, plane2, plane3}))
        return PVI_FEHLER_GROESSE;
    const int variante = id == 5003 ? (binningDefekte ? 3 : 1) : (binningDefekte ? 4 : 2);
    if (!Deckt(variante, raw, plane1, binning.GetFactor())) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        CI2Matrix* in = BinningEingang(raw);
        if (!in) return static_cast<int>(PVI_FEHLER_SPEICHER);
        binning.maxWert = MaxGrauwert();
        if (id == 5003) {
            if (binningDefekte)
                binning.ReconstructionCI3(in, plane3, plane2, plane1, bayerPhase);
            else
                binning.ReconstructionCI1(in, plane3, plane2, plane1, bayerPhase);
        } else if (binningDefekte) {
            binning.ReconstructionCI4(in, plane3, plane2, plane1, bayerPhase);
        } else {
            binning.ReconstructionCI2(in, plane3, plane2, plane1, bayerPhase);
        }
        return static_cast<int>(PVI_OK);
    });
}

int P::BinningInterpolationOhneUnterabtastung(int, int bayerPhase, CI2Matrix* raw, CI2Matrix* plane1,
                                              CI2Matrix* plane2, CI2Matrix* plane3) {
    if (!Phase(bayerPhase) || !pvi::Bild(raw) || !pvi::GleicheBilder({plane1, plane2, plane3}) ||
        !Deckt(7, raw, plane1, binning.GetFactor()))
        return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        const PviBlockSatz* b = parameter.Satz(ID_BINNING_INTERPOLATION_PRM);
        if (binningDefekte && binningKarte.columnDefects) {
            const int zeile = korrektur2.rowOffset, spalte = korrektur2.columnOffset;
            if (b->ints[5] == 1) korrektur2.columnOffset = pixcore::ToInt(static_cast<int64_t>(spalte) + b->ints[0] - 1);
            korrektur2.BinningKorrektur(raw, binningKarte.columnDefects, b->ints[0]);
            korrektur2.rowOffset = zeile;
            korrektur2.columnOffset = spalte;
        }
        CI2Matrix* in = BinningEingang(raw);
        if (!in) return static_cast<int>(PVI_FEHLER_SPEICHER);
        binning.maxWert = MaxGrauwert();
        binning.ReconstructionCI7(in, plane3, plane2, plane1, bayerPhase);
        return static_cast<int>(PVI_OK);
    });
}

int P::BinningRekonstruktion(int, int bayerPhase, CI2Matrix* in, CI2Matrix* out) {
    if (!Phase(bayerPhase) || !pvi::Bild(in) || !pvi::Bild(out) ||
        !Deckt(binningDefekte ? 6 : 5, in, out, binning.GetFactor()))
        return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        binning.maxWert = MaxGrauwert();
        if (binningDefekte)
            binning.ReconstructionCI6(in, out, bayerPhase);
        else
            binning.ReconstructionCI5(in, out, bayerPhase);
        return static_cast<int>(PVI_OK);
    });
}

int P::CreateBinning(int, CI2Matrix* in, CI2Matrix* out) {
    if (!pvi::Bild(in) || !pvi::Bild(out)) return PVI_FEHLER_GROESSE;
    // The object's refusal (1: factor or sizes) goes to the caller.
    return pvi::Geschuetzt([&] { return binning.CreateBinning(in, out, binning.GetFactor()); });
}

int P::BinningThinning(int, CI2Matrix* in, CI2Matrix* out) {
    if (!pvi::Bild(in) || !pvi::Bild(out)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] { return binning.Thinning(in, out, binning.GetFactor(), 1); });
}

int P::SetBinningBlemishPixel(CBlemishPixel2* map) {
    if (!map) {
        binningDefekte = false;
        return PVI_OK;
    }
    return pvi::Geschuetzt([&] {
        SetSpaBlemish2(map, &binningKarte);
        binning.SetRowDefect(binningKarte.columnDefects);
        binningDefekte = true;
        return static_cast<int>(PVI_OK);
    });
}
