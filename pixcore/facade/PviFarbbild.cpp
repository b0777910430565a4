// The colour-image steps after demosaicing and sharpening: lens distortion
// correction, tone mapping, the colour-noise filter for low values and the
// RGB dynamic adaptation.
#include <algorithm>

#include "core/BildFunktionen.h"
#include "core/FarbDifferenzDaempfung.h"
#include "facade/PavetInterpolationsInterface1.h"
#include "facade/PviSchritte.h"

using P = PavetInterpolationsInterface1;

namespace {

// Three planes of one size, each with samples.
bool DreiGleich(const CI2Matrix* a, const CI2Matrix* b, const CI2Matrix* c) {
    // The order matters: each plane passes Ebene before sizes are compared, so GleichGross does
    // not see a plane that failed.
    return pvi::Ebene(a) && pvi::Ebene(b) && pvi::Ebene(c) && pvi::GleichGross(a, b) && pvi::GleichGross(a, c);
}

// The in-place frame of the distortion and tone-mapping operations: the
// caller's planes copied into the work planes, `lauf` writes them back.
template <class Lauf>
int AmOrtFarbbild(P& f, int id, std::initializer_list<CI2Matrix*> ebenen, Lauf&& lauf) {
    // The list must hold at least one plane. The first one's size stands for all of them, which
    // the callers have checked before.
    const int rows = (*ebenen.begin())->rows, columns = (*ebenen.begin())->columns;
    f.schrittTabelle->Reset();
    pvi::Label(*f.schrittTabelle, 0, "Start : %d %d %d %d", rows, columns, 0, 0);
    // The flag is set before lauf runs so that the distortion correction called from it knows it
    // is nested and leaves the tables alone.
    f.operationLaeuft = true;
    bool kopiert = false;
    int result;
    try {
        // The work planes must exist before anything is copied. If they cannot be had, lauf is not
        // called and the caller's planes stay unchanged. Columns go before rows in this call.
        if (f.CreateArbeitsmatrizen(columns, rows) != 0) {
            result = PVI_FEHLER_SPEICHER;
        } else {
            int i = 0;
            // The list order fixes the work plane: red, green and blue land in arbeit 0, 1 and 2,
            // where the callers' lambdas look for them. A single plane uses arbeit 0 only.
            for (CI2Matrix* e : ebenen) BVA_CopyMatrix(&f.arbeitsBereich, e, &f.arbeit[i++]);
            pvi::Label(*f.schrittTabelle, 1, "CopyMatrix : %d %d %d %d", rows, columns, 0, 0);
            // This remembers that entry 1 is taken by the copy. The closing label then goes to
            // entry 2, and to entry 1 if the run failed before this point, so the table has no
            // gap.
            kopiert = true;
            result = lauf();
        }
    } catch (int code) {
        // A thrown int is itself a result code and becomes the return value. Both handlers
        // complete the monitoring, then fall through to the closing label and the reset of the
        // flag.
        f.monitor.CompleteMonitoring();
        result = code;
    } catch (const std::bad_alloc&) {
        f.monitor.CompleteMonitoring();
        result = PVI_FEHLER_SPEICHER;
    }
    // The closing label of these operations is the noise filters' one.
    pvi::Label(*f.schrittTabelle, kopiert ? 2 : 1, "RauschFilter %d : %d %d %d %d", id, rows, columns, 0, 0);
    f.operationLaeuft = false;
    return result;
}

// The first two values are differences, not counts: rows 10 to 19 are logged as 9, with 10 as the
// third value. The region is read without a test, so PruefeBereich has to come first.
void RegionLabel(P& f, const CBereich* region, int id, const char* text) {
    pvi::Label(*f.schrittTabelle, id, text, region->lastRow - region->firstRow,
               region->lastColumn - region->firstColumn, region->firstRow, region->firstColumn);
}

}  // namespace

// ---------------------------------------------------------------------------
// Lens distortion

int P::Verzeichnungskorrektur(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    if (!DreiGleich(red, green, blue)) return PVI_FEHLER_GROESSE;
    // A negative id is replaced before the frame is entered, so that the closing label shows the
    // id that was really used.
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[8];
    return AmOrtFarbbild(*this, id, {red, green, blue},
                         [&] { return Verzeichnungskorrektur(id, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue); });
}

int P::Verzeichnungskorrektur(int id, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn, CI2Matrix* redOut,
                              CI2Matrix* greenOut, CI2Matrix* blueOut) {
    // The corrections take the first plane's size for all three.
    if (!DreiGleich(redIn, greenIn, blueIn) || !DreiGleich(redOut, greenOut, blueOut)) return PVI_FEHLER_GROESSE;
    // This is true for a direct call and false when the in-place form is already running. Only a
    // direct call resets the tables and writes a start label.
    const bool aussen = !operationLaeuft;
    // These are the last column and the last row, in that order: a plane of 640 by 480 is logged
    // as 639 479 0 0.
    const int werte[4] = {redIn->columns - 1, redIn->rows - 1, 0, 0};
    if (aussen) {
        schrittTabelle->Reset();
        gesamtTabelle->Reset();
        pvi::Label(*schrittTabelle, 0, "Start : %d %d %d %d", werte[0], werte[1], werte[2], werte[3]);
        operationLaeuft = true;
    }
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[8];
    const int result = pvi::Geschuetzt([&] {
        PviBlockSatz* b = parameter.Satz(ID_VERZEICHNUNG_PRM);
        // The camera model and its tables are set up only when the block is marked as set;
        // otherwise the tables of an earlier call are used again. The model must be set before the
        // tables are built from it. Its second group of values starts at double 9, so that
        // position in the block is fixed.
        if (b->gesetzt) {
            verzeichnung.SetKameraModell(b->doubles, b->ints[0], b->doubles + 9, b->ints[1], b->ints[2]);
            b->gesetzt = false;
            const int t = verzeichnung.ErzeugeKorrekturTabellen();
            if (t != 0) return t;
        }
        C3I2Matrizen ein, aus;
        ein.Init(redIn->rows, redIn->columns, redIn->data, greenIn->data, blueIn->data);
        aus.Init(redOut->rows, redOut->columns, redOut->data, greenOut->data, blueOut->data);
        // Only 19002 takes the nearest neighbour; every other id interpolates.
        return id == 19002 ? verzeichnung.KorrekturNaechsterNachbar(&ein, &aus)
                           : verzeichnung.KorrekturInterpoliert(&ein, &aus);
    });
    pvi::Label(*schrittTabelle, aussen ? 1 : 0, "Ende : %d %d %d %d", werte[0], werte[1], werte[2], werte[3]);
    // A nested call clears the flag as well. That does no harm to the in-place frame, which has
    // only its closing label left and clears the flag again.
    operationLaeuft = false;
    return result;
}

// ---------------------------------------------------------------------------
// Tone mapping

namespace {

// One run serves grey and colour images: the length of the lists, one or three and the same for
// both, decides which mapping functions are called. The planes and the region must have been
// checked by the caller.
int ToneMappingLauf(P& f, int id, CBereich_Offset* region, std::initializer_list<CI2Matrix*> ein,
                    std::initializer_list<CI2Matrix*> aus) {
    const CI2Matrix* erstesEin = *ein.begin();
    const CI2Matrix* erstesAus = *aus.begin();
    const bool drei = ein.size() == 3;
    f.schrittTabelle->Reset();
    f.gesamtTabelle->Reset();
    RegionLabel(f, region, 0, "Start : %d %d %d %d");
    f.operationLaeuft = true;
    const int result = pvi::Geschuetzt([&] {
        // The mapper is created on first use and kept for later calls. Its parameters and size are
        // set again on every run, so changes to the block take effect without looking at a flag.
        if (!f.toneMapping) {
            f.toneMapping.reset(CreateToneMapping());
            if (!f.toneMapping) return static_cast<int>(PVI_FEHLER_SPEICHER);
        }
        const PviBlockSatz* hdri = f.parameter.Satz(ID_HDRI_PRM);
        f.toneMapping->SetParameter(hdri->doubles[0], hdri->doubles[1], hdri->ints[0]);
        f.toneMapping->Init(erstesAus->columns, erstesAus->rows, drei ? 5 : 1, region->redPhase);
        // A negative id with block 18001's int 10 never set stays 0: the
        // global mapping, as for every id but 20003.
        if (id < 0) id = f.parameter.Satz(ID_PROCESSING_PRM)->ints[10];
        const bool lokal = id == 20003;
        std::vector<const uint16_t*> quelle;
        bool arbeit = false;
        // With equal sizes the whole input is mapped straight from its own buffers. Otherwise the
        // region is cut out into work planes, so that source and output agree: an input of 1000 by
        // 800 with an output of 200 by 100 needs a region of 200 by 100. The in-place forms take
        // the direct path, which keeps the work planes holding their input from being created
        // anew.
        if (pvi::GleichGross(erstesEin, erstesAus)) {
            for (CI2Matrix* e : ein) quelle.push_back(e->data);
        } else {
            const int r = drei ? f.CreateArbeitsmatrizenBereich(region) : f.CreateArbeitsmatrixBereich(region);
            if (r != 0) return r;
            arbeit = true;
            int i = 0;
            for (CI2Matrix* e : ein) {
                BVA_CopyMatrix(region, e, &f.arbeit[i]);
                quelle.push_back(f.arbeit[i++].data);
            }
        }
        std::vector<uint16_t*> ziel;
        for (CI2Matrix* a : aus) ziel.push_back(a->data);
        int r;
        if (drei)
            r = lokal ? f.toneMapping->MapLocalRGB(quelle[0], quelle[1], quelle[2], ziel[0], ziel[1], ziel[2])
                      : f.toneMapping->MapGlobalRGB(quelle[0], quelle[1], quelle[2], ziel[0], ziel[1], ziel[2]);
        else
            r = lokal ? f.toneMapping->MapLocal(quelle[0], ziel[0]) : f.toneMapping->MapGlobal(quelle[0], ziel[0]);
        // The work planes are released only if this run created them. In the in-place forms they
        // come from AmOrtFarbbild and are left as they are.
        if (arbeit) f.ClearArbeitsmatrizen();
        return r;
    });
    RegionLabel(f, region, 1, "Ende : %d %d %d %d");
    f.operationLaeuft = false;
    return result;
}

// The output must be the input's size (mapped directly) or the region's.
bool AusgabePasst(const CBereich* region, const CI2Matrix* in, const CI2Matrix* out) {
    // When input and output have the same size, the region's size does not matter. The region is
    // read without a null test, so it must have passed PruefeBereich.
    return pvi::GleichGross(in, out) || (out->rows == region->Rows() && out->columns == region->Columns());
}

}  // namespace

int P::ToneMapping(int id, CBereich_Offset* region, CI2Matrix* redIn, CI2Matrix* greenIn, CI2Matrix* blueIn,
                   CI2Matrix* redOut, CI2Matrix* greenOut, CI2Matrix* blueOut) {
    if (!DreiGleich(redIn, greenIn, blueIn) || !DreiGleich(redOut, greenOut, blueOut)) return PVI_FEHLER_GROESSE;
    // This check has to stand before AusgabePasst and before the run, because both read the
    // region. Its own error code is handed back unchanged.
    const int geprueft = PruefeBereich(region, redIn, {redIn, greenIn, blueIn});
    if (geprueft != PVI_OK) return geprueft;
    if (!AusgabePasst(region, redIn, redOut)) return PVI_FEHLER_GROESSE;
    return ToneMappingLauf(*this, id, region, {redIn, greenIn, blueIn}, {redOut, greenOut, blueOut});
}

int P::ToneMapping(int id, CBereich_Offset* region, CI2Matrix* in, CI2Matrix* out) {
    if (!pvi::Ebene(in) || !pvi::Ebene(out)) return PVI_FEHLER_GROESSE;
    const int geprueft = PruefeBereich(region, in, {in});
    if (geprueft != PVI_OK) return geprueft;
    if (!AusgabePasst(region, in, out)) return PVI_FEHLER_GROESSE;
    return ToneMappingLauf(*this, id, region, {in}, {out});
}

int P::ToneMapping(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    if (!DreiGleich(red, green, blue)) return PVI_FEHLER_GROESSE;
    // The work planes are the input and the caller's planes the output. A negative id is passed on
    // as it is and replaced only inside ToneMappingLauf, so the closing label shows the id as
    // given.
    return AmOrtFarbbild(*this, id, {red, green, blue},
                         [&] { return ToneMapping(id, &arbeitsBereich, &arbeit[0], &arbeit[1], &arbeit[2], red, green, blue); });
}

int P::ToneMapping(int id, CI2Matrix* plane) {
    if (!pvi::Ebene(plane)) return PVI_FEHLER_GROESSE;
    return AmOrtFarbbild(*this, id, {plane}, [&] { return ToneMapping(id, &arbeitsBereich, &arbeit[0], plane); });
}

// ---------------------------------------------------------------------------
// Colour noise for low values

int P::FarbRauschTiefenwertFilter(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    if (!DreiGleich(red, green, blue)) return PVI_FEHLER_GROESSE;
    const int geprueft = PruefeBereich(region, red, {red, green, blue});
    if (geprueft != PVI_OK) return geprueft;
    schrittTabelle->Reset();
    RegionLabel(*this, region, 0, "Start : %d %d %d %d");
    operationLaeuft = true;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[5];
    const double* d = parameter.Satz(PVI_ID_FARBRAUSCHEN)->doubles;
    const int gw = MaxGrauwert();
    // The value is cut to a whole number twice, first double 2 and then the product. With 5.7 and
    // 1.5 this gives 5 times 1.5, which is 7.5 and so 7; without the inner cast it would be 8.
    // Only 12008 and 12009 use the length.
    const int laenge = static_cast<int>(static_cast<int>(d[2]) * d[8]);
    const int result = pvi::Geschuetzt([&] {
        using Acht = int (*)(CBereich*, int, double, double, double, double, double, double, double, double,
                             CI2Matrix*, CI2Matrix*, CI2Matrix*);
        // The preset covers 12004 and every other id without a case of its own.
        Acht acht = FarbDifferenzDaempfung002;
        switch (id) {
            case 12002: acht = FarbDifferenzDaempfung000; break;
            case 12003: acht = FarbDifferenzDaempfung001; break;
            case 12005: acht = FarbDifferenzDaempfung003; break;
            case 12006: acht = FarbDifferenzDaempfung004; break;
            case 12007: acht = FarbDifferenzDaempfung005; break;
            // These two variants do not fit the function pointer: they take the length in place of
            // the maximum grey value and leave out doubles 0 and 1. They are therefore called
            // directly and return from the lambda.
            case 12008:
                return FarbDifferenzDaempfung006(region, laenge, d[2], d[3], d[4], d[7], d[5], d[6], red, green, blue);
            case 12009:
                return FarbDifferenzDaempfung007(region, laenge, d[2], d[3], d[4], d[7], d[5], d[6], red, green, blue);
            default: break;
        }
        // Double 7 goes before 5 and 6. All of these parameters are doubles, so a changed order
        // would compile without a warning and give other results.
        return acht(region, gw, d[0], d[1], d[2], d[3], d[4], d[7], d[5], d[6], red, green, blue);
    });
    RegionLabel(*this, region, 1, "Ende : %d %d %d %d");
    operationLaeuft = false;
    return result;
}

// ---------------------------------------------------------------------------
// RGB dynamics

namespace {

template <class Lauf>
int RGBDynamik(P& f, int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, Lauf&& lauf) {
    if (!DreiGleich(red, green, blue)) return PVI_FEHLER_GROESSE;
    f.schrittTabelle->Reset();
    pvi::Label(*f.schrittTabelle, 0, "Start : %d %d %d %d", red->rows, red->columns, 0, 0);
    f.operationLaeuft = true;
    if (id < 0) id = f.parameter.Satz(ID_PROCESSING_PRM)->ints[4];
    // The id is reduced to the two kinds that exist: 14003 stays, everything else becomes 14002.
    // Comparing kinds rather than ids avoids a rebuild when two ids share an object type.
    const int art = id == 14003 ? 14003 : 14002;
    const int result = pvi::Geschuetzt([&] {
        PviBlockSatz* block = f.parameter.Satz(PVI_ID_RGB_DYNAMIK);
        PviBlockSatz* allgemein = f.parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
        // The object lives in the facade between calls and is rebuilt only when the kind changes.
        // The old one is released first, and the test for an empty pointer makes the next call try
        // again if creating the new one threw.
        if (f.rgbDynamikArt != art || !f.rgbDynamik) {
            f.rgbDynamik.reset();
            if (art == 14003)
                f.rgbDynamik = pvi::Neu<RGBDynamikanpassung001>();
            else
                f.rgbDynamik = pvi::Neu<RGBDynamikanpassung000>();
            f.rgbDynamikArt = art;
            // A new object knows none of the block's values, so the block is marked as set to
            // force the transfer below even if nobody changed it.
            block->gesetzt = true;
        }
        int gw[2] = {f.MaxGrauwert(), 0};
        if (block->gesetzt) {
            f.rgbDynamik->SetParameter(nullptr, block->doubles);
            if (id == 14002) f.rgbDynamik->SetGwMax(gw, nullptr);
            block->gesetzt = false;
        }
        // The general block has its own flag, so a changed maximum grey value reaches the object
        // even when the dynamics block is untouched. Clearing it keeps the next call from passing
        // the value again.
        if (allgemein->gesetzt) {
            f.rgbDynamik->SetGwMax(gw, nullptr);
            allgemein->gesetzt = false;
        }
        // The object is handed over through its base type, so the same lambda works for both
        // kinds.
        return lauf(*f.rgbDynamik);
    });
    pvi::Label(*f.schrittTabelle, 1, "Ende : %d %d %d %d", red->rows, red->columns, 0, 0);
    f.operationLaeuft = false;
    return result;
}

}  // namespace

// The level goes in by value and leads to Anpassung. The overload with a pointer calls
// AnpassungMitPegel instead.
int P::RGBDynamikanpassung(int id, int level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    return RGBDynamik(*this, id, red, green, blue,
                      [&](RGBDynamikanpassung000& d) { return d.Anpassung(level, red, green, blue); });
}

int P::RGBDynamikanpassung(int id, int* level, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) {
    // The pointer is tested here because the shared run checks only the planes.
    if (!level) return PVI_FEHLER_GROESSE;
    return RGBDynamik(*this, id, red, green, blue,
                      [&](RGBDynamikanpassung000& d) { return d.AnpassungMitPegel(level, red, green, blue); });
}
