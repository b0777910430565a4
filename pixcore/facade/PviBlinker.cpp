// The facade's blinker operations: the searches for blinking pixels on raw
// frames and four-shot scans, the search-and-replace of raw frames, the
// map from a mark image, and the hot-pixel marking and correction with a
// bit mask.
#include "facade/PavetInterpolationsInterface1.h"

#include "defects/Blemish4ShotBlinkerSuche000.h"
#include "defects/BlemishOffsetKorrektur.h"
#include "defects/BlinkerFilter.h"
#include "facade/PviPruefen.h"
#include "facade/PviRahmen.h"

namespace {

// The bounds are inclusive: an image of 640 columns and 480 rows gives columns 0 to 639 and rows 0
// to 479. The image is read without a test, so each caller checks it with pvi::Bild first.
CBereich Ganz(const CI2Matrix* image) {
    CBereich r;
    r.Init(0, 0, image->columns - 1, image->rows - 1);
    return r;
}

}  // namespace

using P = PavetInterpolationsInterface1;

// The id does not select a search here: blinkerB001 runs for every value, and the id only goes to
// GetZeitTabelle to pick the table that AddZeitTabelle receives.
int P::ScanBlinkerSuche(int id, CBereich* region, CI2Matrix* image, CI2Matrix* markImage) {
    // The search marks in region coordinates: the mark image has the
    // region's size (the image's for the whole image).
    if (!pvi::Bild(image) || !pvi::Bild(markImage) || !pvi::BereichIn(region, image) ||
        markImage->rows != region->Rows() || markImage->columns != region->Columns())
        return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        const int rows = region->Rows(), columns = region->Columns();
        // Both tables are reset before entry 0 so that the entries of an earlier run do not mix
        // with this one. Entry 1 has to follow the search and come before AddZeitTabelle.
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        blinkerB001.Suchen(region, image, markImage);
        Eintrag(1, "BlinkerSuche : %d %d %d %d", rows, columns, 0, 0);
        AddZeitTabelle(GetZeitTabelle(id));
        return static_cast<int>(PVI_OK);
    });
}

int P::ScanBlinkerSuche(int id, CI2Matrix* image, CI2Matrix* markImage) {
    // The image is checked here because Ganz reads its size. The mark image is left to the region
    // form, which for the full region demands exactly the image's rows and columns.
    if (!pvi::Bild(image)) return PVI_FEHLER_GROESSE;
    // The id goes on as it is: only BlinkerSuche replaces a negative one.
    CBereich ganz = Ganz(image);
    return ScanBlinkerSuche(id, &ganz, image, markImage);
}

int P::BlinkerSuche(int id, CBereich* region, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map || !pvi::BereichIn(region, image)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        const int rows = region->Rows(), columns = region->Columns();
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        // The search objects are members of the facade and chosen by id alone. An id without a
        // case, such as 255 or a negative one, runs blinkerB001, the same object that
        // ScanBlinkerSuche uses.
        switch (id) {
            case 252: blinker001.Suchen(region, image, map); break;
            case 253: blinker002.Suchen(region, image, map); break;
            case 254: blinker003.Suchen(region, image, map); break;
            case 256: blinker005.Suchen(region, image, map); break;
            case 257: blinkerA001.Suchen(region, image, map); break;
            case 258: blinkerA002.Suchen(region, image, map); break;
            default: blinkerB001.Suchen(region, image, map); break;
        }
        Eintrag(1, "BlinkerSuche : %d %d %d %d", rows, columns, 0, 0);
        AddZeitTabelle(GetZeitTabelle(id));
        return static_cast<int>(PVI_OK);
    });
}

int P::BlinkerSuche(int id, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image)) return PVI_FEHLER_GROESSE;
    // The default is looked up before the region form is called, because that form would send a
    // negative id to its default branch. With int 6 set to 253, an id of -1 runs blinker002 and
    // its times go to the table for 253.
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[6];
    CBereich ganz = Ganz(image);
    return BlinkerSuche(id, &ganz, image, map);
}

int P::BlinkerSucheUndKorrektur(int, CI2Matrix* in, CI2Matrix* out) {
    // Columns and rows are narrowed to 16 bits in the call below, so In16Bit has to pass first: a
    // width of 65537 would otherwise arrive as 1.
    if (!pvi::GleicheBilder({in, out}) || !pvi::In16Bit(in)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        const int rows = in->rows, columns = in->columns;
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        const PviBlockSatz* b = parameter.Satz(ID_BLEMISH_SUCHE_BLK_PRM);
        // Columns go before rows, and the block values go in pairs: int 17 with double 2, then int
        // 16 with double 1. The ints are narrowed too, so they must lie within 0 to 65535 to
        // arrive unchanged.
        blinkerErsatz.SucheUndKorrektur(static_cast<uint16_t>(columns), static_cast<uint16_t>(rows), in->data,
                                        out->data, static_cast<uint16_t>(b->ints[17]),
                                        static_cast<float>(b->doubles[2]), static_cast<uint16_t>(b->ints[16]),
                                        static_cast<float>(b->doubles[1]));
        Eintrag(1, "BlinkerSucheUndKorrektur : %d %d %d %d", rows, columns, 0, 0);
        return static_cast<int>(PVI_OK);
    });
}

// The in-place form is not the two-image form with the same buffer twice: it calls another
// routine, which takes int 15 and double 0. Changing the values of the two-image form has no
// effect here.
int P::BlinkerSucheUndKorrektur(int, CI2Matrix* image) {
    if (!pvi::Bild(image) || !pvi::In16Bit(image)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        const int rows = image->rows, columns = image->columns;
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        const PviBlockSatz* b = parameter.Satz(ID_BLEMISH_SUCHE_BLK_PRM);
        blinkerErsatz.MusterSucheUndKorrektur(static_cast<uint16_t>(columns), static_cast<uint16_t>(rows), image->data,
                                              b->ints[15], static_cast<float>(b->doubles[0]));
        Eintrag(1, "BlinkerSucheUndKorrektur : %d %d %d %d", rows, columns, 0, 0);
        return static_cast<int>(PVI_OK);
    });
}

int P::ExtractBlinkerPixel(int threshold, CI2Matrix* markImage, CBlemishPixel2* map, int columnOffset,
                           int rowOffset) {
    if (!pvi::Bild(markImage) || !map) return PVI_FEHLER_GROESSE;
    // The leading :: in the call reaches the free function of the same name; without it the lookup
    // would find this member and the call would recurse. No table is reset and no entry written,
    // so the entries of the search before it stay.
    return pvi::Geschuetzt([&] {
        ::ExtractBlinkerPixel(threshold, markImage, map, columnOffset, rowOffset);
        return static_cast<int>(PVI_OK);
    });
}

int P::BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                         CI2Matrix* markImage) {
    // The search marks in region layout: the mark image has the region's
    // size.
    if (!pvi::GleicheBilder({red, green, blue}) || !pvi::BereichIn(region, red) || !pvi::Bild(markImage) ||
        markImage->rows != region->Rows() || markImage->columns != region->Columns())
        return PVI_FEHLER_GROESSE;
    // The region must have passed its check by now, since the shared run reads its size at once.
    // The lambda decides the output: Markieren fills a mark image, while the map form passes
    // Suchen. The run is a template, so its definition has to stay visible in this translation
    // unit.
    return BlinkerSuche4ShotLauf(id, region, [&](Blemish4ShotBlinkerSuche000& suche) {
        suche.Markieren(region, red, green, blue, markImage);
    });
}

int P::BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* markImage) {
    // Only red is tested, because only its size is needed for the full region; the region form
    // compares it with the other planes.
    if (!pvi::Bild(red)) return PVI_FEHLER_GROESSE;
    CBereich ganz = Ganz(red);
    return BlinkerSuche4Shot(id, &ganz, red, green, blue, markImage);
}

int P::BlinkerSuche4Shot(int id, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                         CBlemishPixel2* map) {
    if (!pvi::GleicheBilder({red, green, blue}) || !map || !pvi::BereichIn(region, red)) return PVI_FEHLER_GROESSE;
    return BlinkerSuche4ShotLauf(id, region, [&](Blemish4ShotBlinkerSuche000& suche) {
        suche.Suchen(region, red, green, blue, map);
    });
}

// A search object per call with the blinker block's values; the labels
// and tables as for the other blinker searches.
template <class F>
int P::BlinkerSuche4ShotLauf(int id, CBereich* region, F&& lauf) {
    return pvi::Geschuetzt([&] {
        const int rows = region->Rows(), columns = region->Columns();
        gesamtTabelle->Reset();
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", rows, columns, 0, 0);
        {
            // The inner block ends the search object's life before entry 1 is written, so its
            // destruction still belongs to the search step. SetParameter has to come before lauf,
            // as the object is new and holds no block values yet.
            Blemish4ShotBlinkerSuche000 suche;
            PviBlockSatz* b = parameter.Satz(ID_BLEMISH_SUCHE_BLK_PRM);
            suche.SetParameter(b->ints, b->doubles);
            lauf(suche);
        }
        Eintrag(1, "BlinkerSuche : %d %d %d %d", rows, columns, 0, 0);
        AddZeitTabelle(GetZeitTabelle(id));
        return static_cast<int>(PVI_OK);
    });
}

int P::BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel2* map) {
    // As in the mark-image form, red is tested for Ganz alone; the other planes and the map are
    // tested by the region form.
    if (!pvi::Bild(red)) return PVI_FEHLER_GROESSE;
    CBereich ganz = Ganz(red);
    return BlinkerSuche4Shot(id, &ganz, red, green, blue, map);
}

// The hot-pixel objects are built per call with the facade's maximum grey
// value as threshold; the bit mask's layout errors come back as the
// object's 7.
int P::RauschBlinkerMarkieren(int id, CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask) {
    if (!pvi::GleicheBilder({image, reference}) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        // Only the step table is reset in the hot-pixel operations. The total table keeps its
        // entries and nothing is added to a time table, unlike in the blinker searches.
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", image->rows, image->columns, 0, 0);
        const PviBlockSatz* allgemein = parameter.Satz(ID_PVI_ALLGEMEIN_PRM);
        BlemishOffsetKorrektur000 k000(0x3fff, 50);
        BlemishOffsetKorrektur001 k001(0x3fff, 50);
        // Both variants exist for the length of the call and the reference picks one: 283 takes
        // k001, every other id k000. Threshold and offset are then set through the reference, so
        // the block's values reach the chosen object whichever it is.
        BlemishOffsetKorrektur000& k = id == 283 ? k001 : k000;
        k.threshold = allgemein->ints[0];
        k.offset = allgemein->ints[1];
        k.MarkierenMitReferenz(image, reference, mask);
        Eintrag(1, "RauschBlinkerMarkieren : %d %d %d %d", image->rows, image->columns, 0, 0);
        return static_cast<int>(PVI_OK);
    });
}

int P::RauschBlinkerMarkieren(int, CI2Matrix* image, CI4Matrix* mask) {
    if (!pvi::Bild(image) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", image->rows, image->columns, 0, 0);
        BlemishOffsetKorrektur000 k(0x3fff, 50);
        // Without a reference image the id is ignored and the threshold comes from MaxGrauwert().
        // The offset stays as constructed, whereas the form with a reference also takes it from
        // the general block.
        k.threshold = MaxGrauwert();
        k.Markieren(image, mask);
        Eintrag(1, "RauschBlinkerMarkieren : %d %d %d %d", image->rows, image->columns, 0, 0);
        return static_cast<int>(PVI_OK);
    });
}

int P::RauschBlinkerKorrigieren(int, CI2Matrix* image, CI4Matrix* mask) {
    if (!pvi::Bild(image) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return pvi::Geschuetzt([&] {
        schrittTabelle->Reset();
        Eintrag(0, "Start : %d %d %d %d", image->rows, image->columns, 0, 0);
        BlemishOffsetKorrektur000 k(0x3fff, 50);
        // The threshold is set the same way as for marking without a reference, so both steps work
        // with one limit as long as the maximum grey value is not changed between them. No marking
        // call is made here: the mask goes in as the caller filled it.
        k.threshold = MaxGrauwert();
        k.Korrektur(image, mask);
        Eintrag(1, "RauschBlinkerKorrigieren : %d %d %d %d", image->rows, image->columns, 0, 0);
        return static_cast<int>(PVI_OK);
    });
}
