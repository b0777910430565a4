/*
 * Builds reduced Bayer frames by copying or averaging a few rows out of every group. Run has SetUp
 * derive the start position and counts, asks Groesse for the output size and calls Bilde only once
 * that fits, so Groesse must agree with what the loops in Bilde write. Output rows come from
 * source rows of alternating parity, and averaged rows lie an even distance apart, which keeps the
 * result a Bayer mosaic.
 */
#include "facade/HFCreate.h"

#include "pixcore/PavetInterpolationsInterface.h"

#include <algorithm>

HFCreateRahmen::~HFCreateRahmen() = default;

int HFCreateRahmen::Run(CBereich_Offset* region, CI2Matrix* rawIn, CI2Matrix* output, int redPhase) {
    if (!region || !rawIn || !output || !rawIn->data || !output->data || rawIn->rows <= 0 || rawIn->columns <= 0)
        return PVI_FEHLER_GROESSE;
    bereich = *region;
    raw = rawIn;
    out = output;
    SetUp(redPhase);
    long long rows = 0, columns = 0;
    Groesse(rows, columns);
    // The caller's plane must hold what the pattern produces.
    if (rows > 0 && columns > 0 && (rows > out->rows || columns > out->columns)) return PVI_FEHLER_GROESSE;
    // A region too small for the pattern still returns PVI_OK, with nothing written.
    if (rows > 0 && columns > 0) Bilde();
    return PVI_OK;
}

int HFCreateRahmen::SetUp(int redPhase) {
    CBereich_Offset& b = bereich;
    b.firstRow = std::max(b.firstRow, 0);
    b.firstColumn = std::max(b.firstColumn, 0);
    if (b.lastRow >= raw->rows) b.lastRow = raw->rows - 1;
    if (b.lastColumn >= raw->columns) b.lastColumn = raw->columns - 1;
    const int zeile = (redPhase >> 1) & 1, spalte = redPhase & 1;
    r = b.firstRow - b.firstRow % 2 + zeile;
    c = b.firstColumn - b.firstColumn % 2 + spalte;
    // Counts rows from the aligned start r to the last row, then rounds down to even. For rows 3
    // to 10, zeile 0 gives r = 2, nn = 9 and n = 8; zeile 1 gives r = 3 and nn = 8.
    const long long nn = static_cast<long long>(b.lastRow) - b.firstRow + b.firstRow % 2 + (1 - zeile);
    const long long kk = static_cast<long long>(b.lastColumn) - b.firstColumn + b.firstColumn % 2 + (1 - spalte);
    n = nn > 0 ? static_cast<int>(nn & ~1LL) : 0;
    k = kk > 0 ? static_cast<int>(kk & ~1LL) : 0;
    Anpassen();
    return 0;
}

void HFCreateRahmen::Mittel(int o, int a, int b) const {
    const uint16_t* za = Zeile(a) + c;
    const uint16_t* zb = Zeile(b) + c;
    uint16_t* z = Ausgabe(o);
    for (int j = 0; j < k; ++j) z[j] = static_cast<uint16_t>((za[j] + zb[j]) >> 1);
}

void HFCreateRahmen::Kopie(int o, int a) const { std::copy(Zeile(a) + c, Zeile(a) + c + k, Ausgabe(o)); }

long long HFCreateRahmen::ViertelPixel() const {
    // j = c + 4i runs while j < c + k - 4.
    return k > 4 ? 2LL * ((k - 4 + 3) / 4) : 0;
}

void HFCreateRahmen::Viertel(int o, int a, int b) const {
    const uint16_t* za = Zeile(a) + c;
    const uint16_t* zb = Zeile(b) + c;
    uint16_t* z = Ausgabe(o);
    // The bound keeps j + 3 inside k: for k = 12, j is 0 and 4, giving four pixels.
    for (int i = 0; 4 * i < k - 4; ++i) {
        const int j = 4 * i;
        z[2 * i] = static_cast<uint16_t>((za[j] + za[j + 2] + zb[j] + zb[j + 2]) >> 2);
        z[2 * i + 1] = static_cast<uint16_t>((za[j + 1] + za[j + 3] + zb[j + 1] + zb[j + 3]) >> 2);
    }
}

// ---------------------------------------------------------------------------

void HFCreate000::Anpassen() { n -= 11; }
// Only complete groups count: n = 30 becomes 15, one group, while 32 becomes 17, two groups.
void HFCreate001::Anpassen() { n -= 15; }

void HFCreate000::Groesse(long long& rows, long long& columns) const {
    rows = n > 0 ? 2LL * ((n + Gruppe() - 1) / Gruppe()) : 0;
    columns = k;
}

void HFCreate000::Bilde() {
    int o = 0;
    for (int g = 0; g < n; g += Gruppe()) {
        Mittel(o++, g, g + Abstand());
        Mittel(o++, g + Zweite(), g + Zweite() + Abstand());
    }
}

void HFCreate002::Groesse(long long& rows, long long& columns) const {
    rows = n > 0 ? 2LL * ((n + Gruppe() - 1) / Gruppe()) : 0;
    columns = k;
}

void HFCreate002::Bilde() {
    int o = 0;
    for (int g = 0; g < n; g += Gruppe()) {
        Kopie(o++, g);
        Kopie(o++, g + Zweite());
    }
}

// A trailing half group still counts, as R3 is the last row read: n = 12 gives groups at 0 and 8.
void HFCreate005::Anpassen() { n -= n % 4; }
void HFCreate008::Anpassen() { n -= n % 10; }

void HFCreate006::Anpassen() {
    // Caps the counts by the output's size, so a small output gets a cropped picture instead of
    // PVI_FEHLER_GROESSE.
    n = static_cast<int>(std::min<long long>(n, 5LL * out->rows));
    k = static_cast<int>(std::min<long long>(k, 2LL * out->columns));
}

void HFCreate006::Groesse(long long& rows, long long& columns) const {
    rows = n - 10 > 0 ? (n - 10 + 4) / 5 : 0;
    columns = ViertelPixel();
}

void HFCreate006::Bilde() {
    int o = 0;
    for (int g = 0; g < n - 10; g += 5) Viertel(o++, g, g + 2);
}

void HFCreate007::Anpassen() {
    n = static_cast<int>(std::min<long long>(n, 10LL * out->rows));
    k = static_cast<int>(std::min<long long>(k, 2LL * out->columns));
}

void HFCreate007::Groesse(long long& rows, long long& columns) const {
    rows = n - 22 > 0 ? 2LL * ((n - 22 + 19) / 20) : 0;
    columns = ViertelPixel();
}

void HFCreate007::Bilde() {
    int o = 0;
    // For n = 44, g is 2 and 22, matching the (22 + 19) / 20 = 2 row pairs of Groesse.
    for (int g = 2; g < n - 20; g += 20) {
        Viertel(o++, g, g + 6);
        Viertel(o++, g + 11, g + 15);
    }
}
