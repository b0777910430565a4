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
    if (!pvi::Bild(raw) || !pvi::GleicheBilder({plane1, plane2, plane3})) return PVI_FEHLER_GROESSE;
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
    if (!pvi::Bild(raw) || !pvi::GleicheBilder({plane1, plane2, plane3})) return PVI_FEHLER_GROESSE;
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
    if (!pvi::Bild(in) || !pvi::Bild(out)) return PVI_FEHLER_GROESSE;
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
    binning.CreateBinning(in, out, binning.GetFactor());
    return PVI_OK;
}

int P::BinningThinning(int, CI2Matrix* in, CI2Matrix* out) {
    if (!pvi::Bild(in) || !pvi::Bild(out)) return PVI_FEHLER_GROESSE;
    binning.Thinning(in, out, binning.GetFactor(), 1);
    return PVI_OK;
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
