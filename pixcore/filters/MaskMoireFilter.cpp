/*
 * Smooths colour while keeping green: red and blue become shares of R + G + B, box filters average
 * the shares over a window, and both colours are rebuilt from the averaged shares and the pixel's
 * own green. A Korrektur overload checks its planes, stores them in members and hands Lauf the
 * set-up, the steps (Maskiert or Komplett) and the release. The steps pass data on through
 * members, above all work1 to work4, whose contents change meaning during a run, so their order is
 * fixed.
 */
#include "filters/MaskMoireFilter.h"

#include "filters/KastenFilter.h"
#include "filters/FilterRahmen.h"

#include "core/BildFunktionen.h"
#include "core/Numerik.h"
#include "pixcore/Ablauf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using I64 = int64_t;

// Red and blue shares of R + G + B on the scale colMax; 0 for black. In 64
// bits: colMax x R passes 2^31 for 16-bit samples.
inline void Anteile(I64 R, I64 G, I64 B, I64 colMax, uint16_t& r, uint16_t& b) {
    // With R = 100, G = 200, B = 100 the sum is 400 and both shares become 100 * 32767 / 400 =
    // 8191, rounded down. A share never exceeds colMax, so colMax has to fit uint16_t for the
    // casts to hold.
    const I64 s = R + G + B;
    r = static_cast<uint16_t>(s > 0 ? R * colMax / s : 0);
    b = static_cast<uint16_t>(s > 0 ? B * colMax / s : 0);
}

// Red and blue from their shares and green, each held within 0 .. top.
inline void Rueckbau(I64 r, I64 b, I64 G, I64 colMax, I64 top, I64& R, I64& B) {
    // Inverse of Anteile. k is green's share, so G * colMax / k restores the sum and each colour
    // is its share of that sum. With r = b = 8191 and G = 200: k = 16385, s = 399 and R = 8191 *
    // 399 / 32767 = 99. The roundings down can thus cost a grey level or so.
    I64 k;
    if (r + b < colMax) {
        k = colMax - (r + b);
    } else {
        // Red and blue take up the whole scale, as in a window without green. Both are scaled back
        // so that together they do not exceed colMax, and k = 1 avoids a division by zero.
        const I64 q = r + b;  // at least colMax, so above 0
        r = r * colMax / q;
        b = b * colMax / q;
        k = 1;
    }
    // A tiny k would blow the sum up: G = 5 with k = 1 gives 163835. The second term caps it, here
    // at 5 + 65534 = 65539.
    const I64 s = std::min(G * colMax / k, G + 2 * colMax);
    // Green 0 gives the sum 0, whatever the shares are, so red and blue become 0 as well.
    if (s <= 0) {
        R = B = 0;
        return;
    }
    // top must fit the type the caller casts to, or the cast would wrap round.
    R = std::clamp<I64>(r * s / colMax, 0, top);
    B = std::clamp<I64>(b * s / colMax, 0, top);
}

template <class M>
bool GleichGross(const M* a, const M* b) {
    // The pointers are tested before the sizes are read, so a missing matrix counts as not
    // matching.
    return a && b && a->rows == b->rows && a->columns == b->columns;
}

// Comparing each plane with `a` is enough for all to match, and a null `a` fails at the first
// comparison.
bool SechsGleich(CI1Matrix* a, CI1Matrix* b, CI1Matrix* c, CI1Matrix* d, CI1Matrix* e, CI1Matrix* f) {
    for (CI1Matrix* m : {b, c, d, e, f})
        if (!GleichGross(a, m)) return false;
    return true;
}

// An interleaved image of `rows` rows whose stride holds `pixels` pixels.
bool RgbPasst(const CI1Matrix* m, int rows, int pixels) {
    // The stride may exceed the pixels' bytes: 100 pixels need 300, and a stride of 304 fits. The
    // product is taken in 64 bits because a large pixel count times 3 would overflow int.
    return m && m->rows == rows && static_cast<I64>(pixels) * 3 <= m->columns;
}

// A matrix object without samples counts as no mask, which sends the masked overloads to the
// complete form.
bool HatDaten(const CI1Matrix* m) { return m && m->data; }
bool HatDaten(const CI2Matrix* m) { return m && m->data; }

}  // namespace

// The image pointers stay null until a Korrektur accepts its planes. maxGrey starts at 16383, the
// upper limit of rebuilt 16-bit values.
MaskMoireFilter000::MaskMoireFilter000()
    : FilterRahmen(kEigen), maxGrey(0x3fff), colMax(0x7fff), L(10), savedL(10), markierSwl(20), mask1(nullptr), mask2(nullptr), in1(nullptr), in2(nullptr), in3(nullptr),
      out1(nullptr), out2(nullptr), out3(nullptr), bIn1(nullptr), bIn2(nullptr), bIn3(nullptr), bOut1(nullptr),
      bOut2(nullptr), bOut3(nullptr), rgbIn(nullptr), rgbOut(nullptr), pixelsPerRow(0), rows(0), columns(0) {}

MaskMoireFilter000::~MaskMoireFilter000() = default;

void MaskMoireFilter000::Masse(int& a, int& b) const {
    a = rows;
    b = columns;
}

// ---------------------------------------------------------------- run frame

template <class Init, class Steps, class Release>
int MaskMoireFilter000::Lauf(bool passt, const char* start, Init init, Steps steps, Release release) {
    // Planes that do not fit would be skipped by some steps and written by
    // others: refuse before anything is written.
    if (!passt) return 8;
    Neubeginn(true);
    UpdateZeitTabelle(start);
    // Set-up runs inside the guarded call too, so the 2 thrown for a work plane that cannot be had
    // comes back as rc like any other int that ends a run.
    const int rc = filterrahmen::Fehlercode([&] {
        init();
        // A count step is a row of the image, known once set up.
        Zaehlschritt(columns);
        steps();
    });
    // Also reached after a failed set-up; L is restored and the planes are cleared whichever step
    // ended the run.
    release();
    return rc;
}

void MaskMoireFilter000::Setup(int r, int c, int planes) {
    rows = r;
    columns = c;
    // Saved before any reduction and before a plane can fail, since Freigabe restores L from here
    // in either case.
    savedL = L;
    // The window may span at most the image side less 2. With 20 columns and L = 10, 21 exceeds
    // 18, so L becomes 8 and the window 17. The row test then works on the L already reduced, so
    // the smaller side decides.
    if (2 * L + 1 > columns - 2) L = (columns - 3) / 2;
    if (2 * L + 1 > rows - 2) L = (rows - 3) / 2;
    // L = 126 gives a window of 253 x 253 = 64009 pixels, which still fits a 16-bit count.
    if (2 * L + 1 > 254) L = 126;
    CI2Matrix* w[] = {&work1, &work2, &work3, &work4};
    for (int i = 0; i < planes; ++i)
        if (w[i]->Create(rows, columns) != 0) throw 2;
}

void MaskMoireFilter000::Freigabe() {
    for (CI2Matrix* w : {&work1, &work2, &work3, &work4}) w->Clear();
    L = savedL;
}

int MaskMoireFilter000::ParameterInitUndCheck() {
    // Three planes are enough here because the output planes serve as further work space: they
    // hold shares, and in a masked run the counts.
    Setup(in1->rows, in1->columns, 3);
    return 0;
}
int MaskMoireFilter000::ParameterExit() {
    Freigabe();
    return 1;
}
int MaskMoireFilter000::BParameterInitUndCheck() {
    // A fourth plane is needed because 8-bit outputs cannot hold shares or counts.
    Setup(bIn1->rows, bIn1->columns, 4);
    return 0;
}
int MaskMoireFilter000::BParameterExit() {
    Freigabe();
    return 1;
}
int MaskMoireFilter000::RGBParameterInitUndCheck() {
    // The width is the pixel count, not the byte stride, so the work planes have one entry per
    // pixel without padding.
    Setup(rgbIn->rows, pixelsPerRow, 4);
    return 0;
}
int MaskMoireFilter000::RGBParameterExit() { return BParameterExit(); }

void MaskMoireFilter000::Zeilen(int count) {
    // Multiplied in 64 bits, as rows times columns may pass the int range.
    Fortschritt(pixcore::ToInt(static_cast<I64>(count) * columns));
}

void MaskMoireFilter000::Bilder(const char* text, int images) {
    // With images = 0 only the entry is written; that suits steps that count their own progress.
    UpdateZeitTabelle(text);
    for (int i = 0; i < images; ++i) Zeilen(rows);
}

// Rebuilt values are cast to uint8_t; a limit above 255, such as the initial 16383, would let them
// wrap.
int MaskMoireFilter000::Top8() const { return std::clamp(maxGrey, 0, 255); }

// ---------------------------------------------------------------- the forms

int MaskMoireFilter000::Korrektur(CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d, CI2Matrix* e,
                                  CI2Matrix* f) {
    const bool passt = filterrahmen::GleicheEbenen(a, b, c, d, e, f) && filterrahmen::AusgabenGetrennt({a, b, c}, {d, e, f});
    // Members are set only for accepted planes; a refused call leaves those of the run before
    // untouched.
    if (passt) {
        in1 = a, in2 = b, in3 = c, out1 = d, out2 = e, out3 = f;
        mask1 = nullptr, mask2 = nullptr;
    }
    return Lauf(passt, "Start Mask", [this] { ParameterInitUndCheck(); }, [this] { Komplett(0); },
                [this] { ParameterExit(); });
}

int MaskMoireFilter000::Korrektur(CI2Matrix* mask, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d,
                                  CI2Matrix* e, CI2Matrix* f) {
    if (!HatDaten(mask)) return Korrektur(a, b, c, d, e, f);
    const bool passt = filterrahmen::GleicheEbenen(a, b, c, d, e, f) && GleichGross(a, mask) &&
                       filterrahmen::AusgabenGetrennt({a, b, c, mask}, {d, e, f});
    if (passt) {
        in1 = a, in2 = b, in3 = c, out1 = d, out2 = e, out3 = f;
        mask1 = nullptr, mask2 = mask;
    }
    return Lauf(passt, "Start Sigma", [this] { ParameterInitUndCheck(); }, [this] { Maskiert(0); },
                [this] { ParameterExit(); });
}

int MaskMoireFilter000::Korrektur(CI1Matrix* mask, CI2Matrix* a, CI2Matrix* b, CI2Matrix* c, CI2Matrix* d,
                                  CI2Matrix* e, CI2Matrix* f) {
    if (!HatDaten(mask)) return Korrektur(a, b, c, d, e, f);
    // The order of the tests matters: a->rows is read only after GleicheEbenen has accepted the
    // planes. The 8-bit mask is not among the separated planes; this form reads it once, into
    // work3, before any output is written.
    const bool passt = filterrahmen::GleicheEbenen(a, b, c, d, e, f) && a->rows == mask->rows &&
                       a->columns == mask->columns && filterrahmen::AusgabenGetrennt({a, b, c}, {d, e, f});
    if (passt) {
        in1 = a, in2 = b, in3 = c, out1 = d, out2 = e, out3 = f;
        mask1 = mask, mask2 = nullptr;
    }
    return Lauf(passt, "Start Sigma", [this] { ParameterInitUndCheck(); }, [this] { Maskiert(0); },
                [this] { ParameterExit(); });
}

int MaskMoireFilter000::Korrektur(CI1Matrix* a, CI1Matrix* b, CI1Matrix* c, CI1Matrix* d, CI1Matrix* e,
                                  CI1Matrix* f) {
    // Unlike the 16-bit forms, shares and counts are kept in work planes here, so the outputs stay
    // unwritten until the copy step.
    const bool passt = SechsGleich(a, b, c, d, e, f);
    if (passt) {
        bIn1 = a, bIn2 = b, bIn3 = c, bOut1 = d, bOut2 = e, bOut3 = f;
        mask1 = nullptr;
    }
    return Lauf(passt, "Start Mask", [this] { BParameterInitUndCheck(); }, [this] { Komplett(1); },
                [this] { BParameterExit(); });
}

int MaskMoireFilter000::Korrektur(CI1Matrix* mask, CI1Matrix* a, CI1Matrix* b, CI1Matrix* c, CI1Matrix* d,
                                  CI1Matrix* e, CI1Matrix* f) {
    if (!HatDaten(mask)) return Korrektur(a, b, c, d, e, f);
    const bool passt = SechsGleich(a, b, c, d, e, f) && GleichGross(a, mask);
    if (passt) {
        bIn1 = a, bIn2 = b, bIn3 = c, bOut1 = d, bOut2 = e, bOut3 = f;
        mask1 = mask;
    }
    return Lauf(passt, "Start Sigma", [this] { BParameterInitUndCheck(); }, [this] { Maskiert(1); },
                [this] { BParameterExit(); });
}

int MaskMoireFilter000::Korrektur(int ppr, CI1Matrix* in, CI1Matrix* out) {
    // A pixel count beyond a stride would read or write into the next row
    // and past the last one.
    const bool passt = in && ppr >= 1 && RgbPasst(in, in->rows, ppr) && RgbPasst(out, in->rows, ppr);
    if (passt) {
        pixelsPerRow = ppr, rgbIn = in, rgbOut = out;
        mask1 = nullptr;
    }
    return Lauf(passt, "Start Mask", [this] { RGBParameterInitUndCheck(); }, [this] { Komplett(2); },
                [this] { RGBParameterExit(); });
}

int MaskMoireFilter000::Korrektur(int ppr, CI1Matrix* mask, CI1Matrix* in, CI1Matrix* out) {
    if (!HatDaten(mask)) return Korrektur(ppr, in, out);
    // The mask may be wider than the pixel count; ConvertMrk and the rebuild step through it by
    // its own columns.
    const bool passt = in && ppr >= 1 && RgbPasst(in, in->rows, ppr) && RgbPasst(out, in->rows, ppr) &&
                       mask->rows == in->rows && mask->columns >= ppr;
    if (passt) {
        pixelsPerRow = ppr, rgbIn = in, rgbOut = out;
        mask1 = mask;
    }
    return Lauf(passt, "Start Sigma", [this] { RGBParameterInitUndCheck(); }, [this] { Maskiert(2); },
                [this] { RGBParameterExit(); });
}

// ---------------------------------------------------------------- the runs

void MaskMoireFilter000::Maskiert(int form) {
    using filterrahmen::Text;
    if (form == 2) {
        ConvertMrk();
        Bilder("Convert", 1);
    } else if (mask2) {
        SchnelleBildCopy(mask2, &work3);
        Bilder("SchnelleBildCopy ", 1);
    } else {
        Convert(mask1, &work3);
        Bilder("Convert", 1);
    }
    // Turns work3 into marks of 0 and 1, so that window sums of it are counts of marked pixels.
    // With markierSwl = 20 a mask value of 20 stays unmarked and 21 is marked.
    Digitalisierung(markierSwl + 1, 0, 1, &work3);
    Bilder(Text("Digitalisierung MarkierSwl = %d ", markierSwl).c_str(), 1);
    // The 16-bit form borrows out2 for the counts; it is free until green is copied into it after
    // both means are done.
    CI2Matrix* counts = form == 0 ? out2 : &work4;
    Zaehlen(&work3, counts);
    Bilder(Text("Normierungsfaktoren FilterLen = %d ", L).c_str(), 0);
    CI2Matrix* rot = form == 0 ? out1 : &work2;
    CI2Matrix* blau = form == 0 ? out3 : &work3;
    // Shares must follow the counting: in the 8-bit and RGB forms the blue shares overwrite the
    // marks in work3.
    if (form == 0) Farb_TonReduziert();
    if (form == 1) BFarb_TonReduziert();
    if (form == 2) RGBFarb_TonReduziert();
    // The RGB step counts its own rows, so nothing is added for it here.
    Bilder(Text("Farb_TonReduziert  ColMax = %d ", colMax).c_str(), form == 2 ? 0 : 1);
    // Red has to be averaged before blue. In the 8-bit and RGB forms work2 holds the red shares,
    // and the blue mean below is written over them.
    Mittel(rot, &work1, counts);
    Bilder(Text("KastenFilterKrt Rot FilterLen = %d ", L).c_str(), 0);
    Mittel(blau, &work2, counts);
    Bilder(Text("KastenFilterKrt Blau FilterLen = %d ", L).c_str(), 0);
    if (form == 0) {
        // All three planes are copied, since out1 to out3 still hold shares and counts and
        // unmarked pixels must end with their input values. The copy comes after both means, which
        // read those planes, and before the rebuild, which takes green from out2.
        for (auto [von, nach] : {std::pair{in1, out1}, std::pair{in2, out2}, std::pair{in3, out3}}) {
            SchnelleBildCopy(von, nach);
            Bilder("Korrektur SchnelleBildCopy", 1);
        }
        Farb_TonReduziertInvers();
    } else if (form == 1) {
        for (auto [von, nach] : {std::pair{bIn1, bOut1}, std::pair{bIn2, bOut2}, std::pair{bIn3, bOut3}}) {
            SchnelleBildCopy(von, nach);
            Bilder("Korrektur SchnelleBildCopy", 1);
        }
        BFarb_TonReduziertInvers();
    } else {
        CopyRGBinRGBout();
        Bilder("Korrektur CopyRGBinRGBout", 0);
        RGBFarb_TonReduziertInvers();
    }
    Bilder(Text("Farb_TonReduziertInver  ColMax = %d ", colMax).c_str(), 1);
}

void MaskMoireFilter000::Komplett(int form) {
    using filterrahmen::Text;
    if (form == 0) Farb_TonKomplett();
    if (form == 1) BFarb_TonKomplett();
    if (form == 2) RGBFarb_TonKomplett();
    Bilder(Text("Farb_TonKomplett  ColMax = %d ", colMax).c_str(), 2);
    // The means always land in work1 (red) and work2 (blue), where the rebuild steps look for
    // them; the shares therefore lie in other planes.
    Kasten(form == 0 ? out1 : &work3, &work1);
    Bilder(Text("KastenFilterKrt Rot FilterLen = %d ", L).c_str(), 1);
    Kasten(form == 0 ? out3 : &work4, &work2);
    Bilder(Text("KastenFilterKrt Blau FilterLen = %d ", L).c_str(), 1);
    if (form == 0) {
        // Only green needs copying: the rebuild writes red and blue of every pixel.
        SchnelleBildCopy(in2, out2);
        Bilder("Korrektur SchnelleBildCopy", 2);
        Farb_TonKomplettInvers();
    } else if (form == 1) {
        SchnelleBildCopy(bIn2, bOut2);
        Bilder("Korrektur SchnelleBildCopy", 2);
        BFarb_TonKomplettInvers();
    } else {
        CopyRGBinRGBout();
        Bilder("Korrektur CopyRGBinRGBout", 3);
        RGBFarb_TonKomplettInvers();
    }
    Bilder(Text("Farb_TonKomplettInvers  ColMax = %d ", colMax).c_str(), 2);
}

// Each box filter lives for one call and borrows the run's monitor, so its progress is counted
// with the rest of the run.
void MaskMoireFilter000::Zaehlen(CI2Matrix* marks, CI2Matrix* counts) {
    KastenFilter001 kasten;
    kasten.monitor = monitor;
    kasten.KastenMittelung(L, marks, counts);
}

// Divides by the number of marked pixels rather than the window area. Two marked pixels with
// shares 8000 and 10000 give a mean of 9000, even in a window of 441.
void MaskMoireFilter000::Mittel(CI2Matrix* shares, CI2Matrix* mean, CI2Matrix* counts) {
    KastenFilter003 kasten;
    kasten.monitor = monitor;
    kasten.KastenMittelung(L, shares, mean, counts);
}

void MaskMoireFilter000::Kasten(CI2Matrix* shares, CI2Matrix* mean) {
    KastenFilter000 kasten;
    kasten.monitor = monitor;
    kasten.KastenMittelung(L, shares, mean);
}

// ---------------------------------------------------------------- shares and rebuild

int MaskMoireFilter000::Farb_TonReduziert() {
    const I64 n = pixcore::PixelCount(columns, rows);
    for (I64 k = 0; k < n; ++k) {
        // Unmarked pixels get share 0 so that they add nothing to the window sums; the counts
        // leave them out as well.
        if (work3.data[k]) {
            Anteile(in1->data[k], in2->data[k], in3->data[k], colMax, out1->data[k], out3->data[k]);
        } else {
            out1->data[k] = 0;
            out3->data[k] = 0;
        }
    }
    return 1;
}

int MaskMoireFilter000::Farb_TonKomplett() {
    const I64 n = pixcore::PixelCount(columns, rows);
    for (I64 k = 0; k < n; ++k)
        Anteile(in1->data[k], in2->data[k], in3->data[k], colMax, out1->data[k], out3->data[k]);
    return 1;
}

// Relies on work3 still holding the marks and on out2 holding green again instead of the counts.
int MaskMoireFilter000::Farb_TonReduziertInvers() {
    const I64 n = pixcore::PixelCount(columns, rows);
    const I64 top = std::clamp(maxGrey, 0, 0xffff);
    for (I64 k = 0; k < n; ++k) {
        // An unmarked pixel keeps the input value the copy step has put there.
        if (!work3.data[k]) continue;
        I64 R, B;
        Rueckbau(work1.data[k], work2.data[k], out2->data[k], colMax, top, R, B);
        out1->data[k] = static_cast<uint16_t>(R);
        out3->data[k] = static_cast<uint16_t>(B);
    }
    return 1;
}

int MaskMoireFilter000::Farb_TonKomplettInvers() {
    const I64 n = pixcore::PixelCount(columns, rows);
    const I64 top = std::clamp(maxGrey, 0, 0xffff);
    for (I64 k = 0; k < n; ++k) {
        I64 R, B;
        Rueckbau(work1.data[k], work2.data[k], out2->data[k], colMax, top, R, B);
        out1->data[k] = static_cast<uint16_t>(R);
        out3->data[k] = static_cast<uint16_t>(B);
    }
    return 1;
}

int MaskMoireFilter000::BFarb_TonReduziert() {
    const I64 n = pixcore::PixelCount(columns, rows);
    for (I64 k = 0; k < n; ++k) {
        // work3 holds the mark until the blue share replaces it.
        if (work3.data[k]) {
            Anteile(bIn1->data[k], bIn2->data[k], bIn3->data[k], colMax, work2.data[k], work3.data[k]);
        } else {
            work2.data[k] = 0;
            work3.data[k] = 0;
        }
    }
    return 1;
}

// work3 and work4 take the shares because the means go to work1 and work2.
int MaskMoireFilter000::BFarb_TonKomplett() {
    const I64 n = pixcore::PixelCount(columns, rows);
    for (I64 k = 0; k < n; ++k)
        Anteile(bIn1->data[k], bIn2->data[k], bIn3->data[k], colMax, work3.data[k], work4.data[k]);
    return 1;
}

int MaskMoireFilter000::BFarb_TonReduziertInvers() {
    const I64 n = pixcore::PixelCount(columns, rows);
    const I64 top = Top8();
    for (I64 k = 0; k < n; ++k) {
        // work3 holds blue shares by now, so the mask itself is read again, with the same rule:
        // only values above markierSwl are rebuilt.
        if (mask1->data[k] <= markierSwl) continue;
        I64 R, B;
        Rueckbau(work1.data[k], work2.data[k], bOut2->data[k], colMax, top, R, B);
        bOut1->data[k] = static_cast<uint8_t>(R);
        bOut3->data[k] = static_cast<uint8_t>(B);
    }
    return 1;
}

int MaskMoireFilter000::BFarb_TonKomplettInvers() {
    const I64 n = pixcore::PixelCount(columns, rows);
    const I64 top = Top8();
    for (I64 k = 0; k < n; ++k) {
        I64 R, B;
        Rueckbau(work1.data[k], work2.data[k], bOut2->data[k], colMax, top, R, B);
        bOut1->data[k] = static_cast<uint8_t>(R);
        bOut3->data[k] = static_cast<uint8_t>(B);
    }
    return 1;
}

int MaskMoireFilter000::ConvertMrk() {
    // Copied row by row because the strides differ: with a mask stride of 104 and 100 pixels per
    // row, row 1 goes from mask index 104 to work index 100. Mask columns beyond the pixel count
    // are ignored.
    for (int i = 0; i < rows; ++i) {
        const uint8_t* m = mask1->data + static_cast<std::ptrdiff_t>(i) * mask1->columns;
        uint16_t* w = work3.data + static_cast<std::ptrdiff_t>(i) * columns;
        for (int j = 0; j < columns; ++j) w[j] = m[j];
    }
    return 1;
}

int MaskMoireFilter000::CopyRGBinRGBout() {
    // A shared buffer already holds the image, and memcpy must not be given overlapping ranges.
    if (rgbIn->data == rgbOut->data) return 1;
    if (rgbIn->columns == rgbOut->columns) {
        // Equal strides allow one block copy, which takes the padding bytes along.
        const I64 n = static_cast<I64>(rows) * rgbIn->columns;
        std::memcpy(rgbOut->data, rgbIn->data, static_cast<std::size_t>(n));
        Fortschritt(pixcore::ToInt(n));
        return 1;
    }
    // The smaller stride still covers every pixel, as Korrektur has checked that both hold 3 bytes
    // for each pixel of a row.
    const int breite = std::min(rgbIn->columns, rgbOut->columns);
    for (int i = 0; i < rows; ++i) {
        std::memcpy(rgbOut->data + static_cast<std::ptrdiff_t>(i) * rgbOut->columns,
                    rgbIn->data + static_cast<std::ptrdiff_t>(i) * rgbIn->columns, static_cast<std::size_t>(breite));
        Fortschritt(breite);
    }
    return 1;
}

namespace {

// Calls f(row, column, index in the work planes, input pixel, output pixel)
// for every pixel of an interleaved image.
template <class F>
void RgbPixel(const MaskMoireFilter000& m, F f) {
    // p and q restart at each row from their own strides, which skips any padding, while the work
    // index runs on without gaps.
    for (int i = 0; i < m.rows; ++i) {
        const uint8_t* p = m.rgbIn->data + static_cast<std::ptrdiff_t>(i) * m.rgbIn->columns;
        uint8_t* q = m.rgbOut->data + static_cast<std::ptrdiff_t>(i) * m.rgbOut->columns;
        for (int j = 0; j < m.columns; ++j, p += 3, q += 3)
            f(i, j, static_cast<std::ptrdiff_t>(i) * m.columns + j, p, q);
    }
}

}  // namespace

int MaskMoireFilter000::RGBFarb_TonReduziert() {
    RgbPixel(*this, [this](int, int j, std::ptrdiff_t k, const uint8_t* p, uint8_t*) {
        // The mark is read before Anteile replaces it with the blue share in the same entry.
        if (work3.data[k]) {
            Anteile(p[0], p[1], p[2], colMax, work2.data[k], work3.data[k]);
        } else {
            work2.data[k] = 0;
            work3.data[k] = 0;
        }
        // Counts a row once its last pixel is done.
        if (j == columns - 1) Zeilen(1);
    });
    return 1;
}

int MaskMoireFilter000::RGBFarb_TonKomplett() {
    RgbPixel(*this, [this](int, int, std::ptrdiff_t k, const uint8_t* p, uint8_t*) {
        Anteile(p[0], p[1], p[2], colMax, work3.data[k], work4.data[k]);
    });
    return 1;
}

int MaskMoireFilter000::RGBFarb_TonReduziertInvers() {
    const I64 top = Top8();
    RgbPixel(*this, [&](int i, int j, std::ptrdiff_t k, const uint8_t*, uint8_t* q) {
        // The mask is indexed by its own stride, not by k, which is valid for the work planes
        // only.
        if (mask1->data[static_cast<std::ptrdiff_t>(i) * mask1->columns + j] <= markierSwl) return;
        I64 R, B;
        // Green is read from the output pixel, so the copy step must have run before.
        Rueckbau(work1.data[k], work2.data[k], q[1], colMax, top, R, B);
        q[0] = static_cast<uint8_t>(R);
        q[2] = static_cast<uint8_t>(B);
    });
    return 1;
}

int MaskMoireFilter000::RGBFarb_TonKomplettInvers() {
    const I64 top = Top8();
    RgbPixel(*this, [&](int, int, std::ptrdiff_t k, const uint8_t*, uint8_t* q) {
        I64 R, B;
        Rueckbau(work1.data[k], work2.data[k], q[1], colMax, top, R, B);
        q[0] = static_cast<uint8_t>(R);
        q[2] = static_cast<uint8_t>(B);
    });
    return 1;
}

// ---------------------------------------------------------------- settings

int MaskMoireFilter000::GetMaxSendCount(CBereich_Offset*, CI1Matrix* m) { return m ? 10 * m->rows : 0; }
int MaskMoireFilter000::GetMaxSendCount(CBereich_Offset*, CI2Matrix* m) { return m ? 10 * m->rows : 0; }

int MaskMoireFilter000::SetParameter(int* ints, double*) {
    // Both entries are read, so the array needs at least two ints; without an array the settings
    // stay as they are. The doubles are not used.
    if (!ints) return 1;
    L = std::max(ints[0], 1);
    markierSwl = std::max(ints[1], 1);
    return 1;
}

int MaskMoireFilter000::GetParameter(int* ints, double*) {
    if (!ints) return 1;
    // During a run this gives the reduced L, not the caller's.
    ints[0] = L;
    ints[1] = markierSwl;
    return 1;
}
