// The facade's blinker operations: the searches for blinking pixels on raw
// frames and four-shot scans, the search-and-replace of raw frames, the
// map from a mark image, and the hot-pixel marking and correction with a
// bit mask.
//
// None of their algorithm classes (the blinker searches, the four-shot
// search, BlinkerSucheUndKorrektur000, ExtractBlinkerPixel, the hot-pixel
// objects) is in this library yet: each operation checks its arguments,
// then answers PVI_UNBEKANNTER_ALGORITHMUS and changes nothing.
#include "facade/PavetInterpolationsInterface1.h"

#include "facade/PviPruefen.h"

namespace {

constexpr int kNichtGebaut = PVI_UNBEKANNTER_ALGORITHMUS;

CBereich Ganz(const CI2Matrix* image) {
    CBereich r;
    r.Init(0, 0, image->columns - 1, image->rows - 1);
    return r;
}

}  // namespace

using P = PavetInterpolationsInterface1;

int P::ScanBlinkerSuche(int, CBereich* region, CI2Matrix* image, CI2Matrix* markImage) {
    if (!pvi::GleicheBilder({image, markImage}) || !pvi::BereichIn(region, image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::ScanBlinkerSuche(int id, CI2Matrix* image, CI2Matrix* markImage) {
    if (!pvi::Bild(image)) return PVI_FEHLER_GROESSE;
    // The id goes on as it is: only BlinkerSuche replaces a negative one.
    CBereich ganz = Ganz(image);
    return ScanBlinkerSuche(id, &ganz, image, markImage);
}

int P::BlinkerSuche(int, CBereich* region, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image) || !map || !pvi::BereichIn(region, image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlinkerSuche(int id, CI2Matrix* image, CBlemishPixel2* map) {
    if (!pvi::Bild(image)) return PVI_FEHLER_GROESSE;
    if (id < 0) id = parameter.Satz(ID_PROCESSING_PRM)->ints[6];
    CBereich ganz = Ganz(image);
    return BlinkerSuche(id, &ganz, image, map);
}

int P::BlinkerSucheUndKorrektur(int, CI2Matrix* in, CI2Matrix* out) {
    if (!pvi::GleicheBilder({in, out}) || !pvi::In16Bit(in)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlinkerSucheUndKorrektur(int, CI2Matrix* image) {
    if (!pvi::Bild(image) || !pvi::In16Bit(image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::ExtractBlinkerPixel(int, CI2Matrix* markImage, CBlemishPixel2* map, int, int) {
    if (!pvi::Bild(markImage) || !map) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlinkerSuche4Shot(int, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                         CI2Matrix* markImage) {
    if (!pvi::GleicheBilder({red, green, blue, markImage}) || !pvi::BereichIn(region, red))
        return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CI2Matrix* markImage) {
    if (!pvi::Bild(red)) return PVI_FEHLER_GROESSE;
    CBereich ganz = Ganz(red);
    return BlinkerSuche4Shot(id, &ganz, red, green, blue, markImage);
}

int P::BlinkerSuche4Shot(int, CBereich* region, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue,
                         CBlemishPixel2* map) {
    if (!pvi::GleicheBilder({red, green, blue}) || !map || !pvi::BereichIn(region, red)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::BlinkerSuche4Shot(int id, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, CBlemishPixel2* map) {
    if (!pvi::Bild(red)) return PVI_FEHLER_GROESSE;
    CBereich ganz = Ganz(red);
    return BlinkerSuche4Shot(id, &ganz, red, green, blue, map);
}

int P::RauschBlinkerMarkieren(int, CI2Matrix* image, CI2Matrix* reference, CI4Matrix* mask) {
    if (!pvi::GleicheBilder({image, reference}) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::RauschBlinkerMarkieren(int, CI2Matrix* image, CI4Matrix* mask) {
    if (!pvi::Bild(image) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}

int P::RauschBlinkerKorrigieren(int, CI2Matrix* image, CI4Matrix* mask) {
    if (!pvi::Bild(image) || !pvi::MaskeZu(mask, image)) return PVI_FEHLER_GROESSE;
    return kNichtGebaut;
}
