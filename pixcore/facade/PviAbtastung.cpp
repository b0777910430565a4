// Half-size colour planes from a Bayer mosaic, smoothing of three planes and
// preview subsampling through the facade. The caller's outputs are written;
// the inputs stay as they were.
//
// Every form checks its planes before anything is written: outputs that
// cannot hold the half-size, smoothed or preview image, and a Bayer phase
// outside 0 to 3, are refused with PVI_FEHLER_GROESSE.
#include "facade/PavetInterpolationsInterface1.h"

#include "core/BildFunktionen.h"
#include "core/GrauwertArithmetik.h"
#include "core/GruenBild.h"
#include "facade/PviSchritte.h"
#include "filters/FilterRahmen.h"

namespace {

using P = PavetInterpolationsInterface1;

const char kEnde[] = "Ende : %d %d %d %d";

// Six planes of one size: the smoothing then refuses a length for all three
// pairs or for none.
bool AlleGleich(CI2Matrix* const (&in)[3], CI2Matrix* const (&out)[3]) {
    for (int i = 0; i < 3; ++i)
        if (!pvi::Ebene(in[i]) || !pvi::Ebene(out[i]) || !pvi::GleichGross(in[0], in[i]) ||
            !pvi::GleichGross(in[0], out[i]))
            return false;
    return true;
}

}  // namespace

int P::RGBAbtastung(int id, int phase, CI2Matrix* bayer, CI2Matrix* plane1, CI2Matrix* plane2, CI2Matrix* plane3) {
    // One plane of the output image each: all of one size, holding one
    // sample per 2 x 2 cell of the mosaic.
    if (!pvi::Ebene(bayer) || !pvi::Ebene(plane1) || !pvi::Ebene(plane2) || !pvi::Ebene(plane3) ||
        !pvi::GleichGross(plane1, plane2) || !pvi::GleichGross(plane1, plane3) || plane1->rows < bayer->rows / 2 ||
        plane1->columns < bayer->columns / 2 || phase < 0 || phase > 3)
        return PVI_FEHLER_GROESSE;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[9];
    // The colour sites of a cell: red p, the green in red's row p ^ 1, the
    // green in blue's row p ^ 2, blue p ^ 3.
    auto nimm = [&](CI2Matrix* plane, int site) { ExtractFarbeAusBayermatrix(site, bayer, plane); };
    return pvi::EinfacherLauf(*this, *bayer, "RGBAbtastung : %d %d %d %d", [&] {
        switch (id) {
            case 17003:
                nimm(plane1, phase);
                nimm(plane2, phase ^ 2);
                nimm(plane3, phase ^ 3);
                break;
            case 17004:
            case 17005:
                // plane2 the mean of the two greens; then 17004 takes red
                // and blue, 17005 keeps the two greens in plane1 and plane3.
                nimm(plane1, phase ^ 1);
                nimm(plane2, phase ^ 2);
                BildSummeShift(1, plane1, plane2);
                if (id == 17004) {
                    nimm(plane1, phase);
                    nimm(plane3, phase ^ 3);
                } else {
                    nimm(plane3, phase ^ 2);
                }
                break;
            case 17006: {
                if (CreateArbeitsmatrix(bayer->columns, bayer->rows) != 0) return static_cast<int>(PVI_FEHLER_SPEICHER);
                // The greens of red's rows lie in the other column parity.
                SchachbrettFilter(bayer, &arbeit[1], (phase % 2 + 1) % 2);
                C3I2Matrizen drei;
                drei.Init(plane1->rows, plane1->columns, plane1->data, plane2->data, plane3->data);
                RGBAbtastungAusBayermatrix(phase, bayer, &arbeit[1], &drei);
                break;
            }
            default:
                // 17002 and every other id.
                nimm(plane1, phase);
                nimm(plane2, phase ^ 1);
                nimm(plane3, phase ^ 3);
                break;
        }
        return static_cast<int>(PVI_OK);
    });
}

int P::RGBAbtastung(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                    CI2Matrix* greenOut, CI2Matrix* blueOut) {
    CI2Matrix* const in[3] = {redIn, greenIn, blueIn};
    CI2Matrix* const out[3] = {redOut, greenOut, blueOut};
    if (!AlleGleich(in, out)) return PVI_FEHLER_GROESSE;
    const int laenge = parameter.Satz(PVI_ID_VORSCHAU)->ints[1];
    return pvi::EinfacherLauf(*this, *redIn, kEnde, [&] {
        if (laenge < 1) {
            // Nothing to smooth with: the planes are copied, and the caller
            // learns that no smoothing ran.
            for (int i = 0; i < 3; ++i) SchnelleBildCopy(in[i], out[i]);
            return static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
        }
        // 17012 the Gauss mean, 17011 and every other id the box mean; a
        // length the planes cannot take is refused before anything is written.
        for (int i = 0; i < 3; ++i) filterrahmen::Mittel(id == 17012 ? 1 : 0, laenge, in[i], out[i]);
        return static_cast<int>(PVI_OK);
    });
}

int P::PreviewAbtastung(int, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                        CI2Matrix* greenOut, CI2Matrix* blueOut) {
    CI2Matrix* const in[3] = {redIn, greenIn, blueIn};
    CI2Matrix* const out[3] = {redOut, greenOut, blueOut};
    const int schritt = parameter.Satz(PVI_ID_VORSCHAU)->ints[0];
    for (int i = 0; i < 3; ++i) {
        if (!pvi::Ebene(in[i]) || !pvi::Ebene(out[i])) return PVI_FEHLER_GROESSE;
        // A copy needs the input's size; a subsampled plane every step-th
        // pixel of every step-th row from the first one.
        if (schritt == 1 && !pvi::GleichGross(in[i], out[i])) return PVI_FEHLER_GROESSE;
        const long long s = schritt;
        if (s >= 2 && (out[i]->rows < (in[i]->rows + s - 1) / s || out[i]->columns < (in[i]->columns + s - 1) / s))
            return PVI_FEHLER_GROESSE;
    }
    return pvi::EinfacherLauf(*this, *redIn, kEnde, [&] {
        // A step below 2 is no subsampling: 1 copies the planes, below 1
        // writes nothing; both tell the caller so.
        if (schritt < 1) return static_cast<int>(PVI_UNBEKANNTER_ALGORITHMUS);
        for (int i = 0; i < 3; ++i) {
            if (schritt == 1)
                SchnelleBildCopy(in[i], out[i]);
            else
                BildUnterAbtastung(schritt, 0, 0, in[i], out[i]);
        }
        return static_cast<int>(schritt == 1 ? PVI_UNBEKANNTER_ALGORITHMUS : PVI_OK);
    });
}
