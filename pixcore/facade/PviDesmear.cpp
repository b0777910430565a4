// Desmearing and destitching of raw frames through the facade, in place.
//
// The smear model comes from block 13001: double 0 to 2 are a, b and c, int
// 0 the number of sensor lines per output row n (the camera core writes its
// smear mode there, and binning its factor: all three are that number).
// Each id takes the variant it names; a negative id is not replaced by a
// default and takes its operation's fallback variant.
//
// Results: 0; the smear filter's refusal (-2, image unchanged) for a, b, c
// or n that make one of its divisors zero; 2 when a buffer cannot be had; 8
// for a missing or empty image. Destitch ids 16003 and 16004 run
// the seam mixing with block 16001 (band width, statistics width, mode bits;
// noise factor).
#include "facade/PavetInterpolationsInterface1.h"

#include "core/Desmear.h"
#include "core/DualOutputKorrektur.h"
#include "facade/PviSchritte.h"
#include "filters/RGGBBitmapDestitch.h"

namespace {

using P = PavetInterpolationsInterface1;

const char kEnde[] = "Ende : %d %d %d %d";

struct Schmiermodell {
    double a, b, c;
    int zeilen;
    int max;
};

Schmiermodell Modell(P& f) {
    const PviBlockSatz* s = f.parameter.Satz(PVI_ID_DESMEAR);
    return {s->doubles[0], s->doubles[1], s->doubles[2], s->ints[0], f.MaxGrauwert()};
}

}  // namespace

int P::DesmearPur(int id, CI2Matrix* image) {
    if (!pvi::Ebene(image)) return PVI_FEHLER_GROESSE;
    const Schmiermodell m = Modell(*this);
    return pvi::EinfacherLauf(*this, *image, kEnde, [&] {
        switch (id) {
            case 13002: return DesmearPurRekursiv(image, m.a, m.b, m.max);
            case 13004: return DesmearPurDifferenzMitSaettigung(image, m.a, m.b, m.max);
            case 13005: return DesmearPurSpaltenMittel(image, m.a, m.b, m.max);
            default: return DesmearPurDifferenz(image, m.a, m.b, m.max);  // 13003 and every other id
        }
    });
}

int P::Desmear(int id, CI2Matrix* image) {
    if (!pvi::Ebene(image)) return PVI_FEHLER_GROESSE;
    const Schmiermodell m = Modell(*this);
    return pvi::EinfacherLauf(*this, *image, kEnde, [&] {
        if (id == 13003) return DesmearSpaltenMittel(image, m.a, m.b, m.c, m.zeilen, m.max);
        return DesmearRekursiv(image, m.a, m.b, m.c, m.zeilen, m.max);  // 13002 and every other id
    });
}

int P::DesmearPurKodak(int, CI2Matrix* image) {
    if (!pvi::Ebene(image)) return PVI_FEHLER_GROESSE;
    const Schmiermodell m = Modell(*this);
    return pvi::EinfacherLauf(*this, *image, kEnde,
                              [&] { return DesmearPurSpaltenMittel(image, m.a, m.b, m.max); });
}

int P::DesmearKodak(int, CI2Matrix* image) {
    if (!pvi::Ebene(image)) return PVI_FEHLER_GROESSE;
    const Schmiermodell m = Modell(*this);
    return pvi::EinfacherLauf(*this, *image, kEnde,
                              [&] { return DesmearSpaltenMittel(image, m.a, m.b, m.c, m.zeilen, m.max); });
}

int P::Destitch(int id, CI2Matrix* image) {
    if (!pvi::Ebene(image)) return PVI_FEHLER_GROESSE;
    return pvi::EinfacherLauf(*this, *image, kEnde, [&] {
        if (id == 16003 || id == 16004) {
            PviBlockSatz* s = parameter.Satz(PVI_ID_AUSGANGSNAHT);
            CDualOutputCorrectionRR00 rr00;
            CDualOutputCorrectionRR01 rr01;
            CDualOutputCorrectionRR00& naht = id == 16003 ? rr00 : rr01;
            naht.SetParameter(s->ints, s->doubles);
            naht.Korrektur(image);
            return static_cast<int>(PVI_OK);
        }
        TRGGBBitmapDestitchHV destitch(image->data, image->columns, image->rows);
        // Every other id keeps the destitcher's own seam mode.
        if (id == 16002) destitch.mode = parameter.Satz(PVI_ID_AUSGANGSNAHT)->ints[2];
        destitch.Destitch();
        return static_cast<int>(PVI_OK);
    });
}
