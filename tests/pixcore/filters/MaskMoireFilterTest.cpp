// Mask moire filter: 16-bit planes, 8-bit planes and interleaved RGB, with
// and without a mask.
#include "filters/MaskMoireFilter.h"

#include "Abbruch.h"
#include "pixcore/Ablauf.h"
#include "pixcore/PavetAntiMoireInterface.h"
#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using pixtest::Ebene;
using pixtest::SechsEbenen;
using pixtest::Zufall;

namespace {

using V = std::vector<uint16_t>;
using B = std::vector<uint8_t>;

// An 8-bit matrix over its own bytes (the columns may be a stride).
struct Bytes {
    Bytes(int rows, int columns, uint8_t fill = 0) : px(static_cast<size_t>(rows) * columns, fill) {
        m.Init(rows, columns, px.data());
    }
    Bytes(const Bytes& o) : px(o.px) { m.Init(o.m.rows, o.m.columns, px.data()); }
    uint8_t& at(int r, int c) { return px[static_cast<size_t>(r) * m.columns + c]; }
    B px;
    CI1Matrix m;
};

// A textured colour image with false colour, values below `limit`.
struct Bild : SechsEbenen {
    Bild(int rows, int columns, int limit = 4000) : SechsEbenen(rows, columns) {
        const V r = Zufall(rows * columns, limit, 11u), b = Zufall(rows * columns, limit, 12u);
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < columns; ++j) {
                const int k = i * columns + j;
                gIn.pixels[k] = static_cast<uint16_t>((j % 3 ? limit / 2 : limit / 4) + i);
                rIn.pixels[k] = r[k];
                bIn.pixels[k] = b[k];
            }
    }
    int Lauf(MaskMoireFilter000& f) { return f.Korrektur(&rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m); }
    int Lauf(MaskMoireFilter000& f, CI1Matrix* mask) {
        return f.Korrektur(mask, &rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m);
    }
    int Lauf(MaskMoireFilter000& f, CI2Matrix* mask) {
        return f.Korrektur(mask, &rIn.m, &gIn.m, &bIn.m, &rOut.m, &gOut.m, &bOut.m);
    }
    bool AusGleichEin() const {
        return rOut.pixels == rIn.pixels && gOut.pixels == gIn.pixels && bOut.pixels == bIn.pixels;
    }
};

// The same image as three 8-bit planes and as interleaved RGB.
struct AchtBit {
    explicit AchtBit(const Bild& b)
        : r(b.rIn.rows(), b.rIn.columns()), g(r), bl(r), rOut(r), gOut(r), bOut(r) {
        for (size_t k = 0; k < r.px.size(); ++k) {
            r.px[k] = static_cast<uint8_t>(b.rIn.pixels[k]);
            g.px[k] = static_cast<uint8_t>(b.gIn.pixels[k]);
            bl.px[k] = static_cast<uint8_t>(b.bIn.pixels[k]);
        }
    }
    int Lauf(MaskMoireFilter000& f, CI1Matrix* mask = nullptr) {
        if (mask) return f.Korrektur(mask, &r.m, &g.m, &bl.m, &rOut.m, &gOut.m, &bOut.m);
        return f.Korrektur(&r.m, &g.m, &bl.m, &rOut.m, &gOut.m, &bOut.m);
    }
    Bytes r, g, bl, rOut, gOut, bOut;
};

Bytes Interleaved(const AchtBit& a, int stride) {
    const int rows = a.r.m.rows, cols = a.r.m.columns;
    Bytes rgb(rows, stride, 0xAB);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const size_t k = static_cast<size_t>(i) * cols + j;
            rgb.at(i, 3 * j) = a.r.px[k];
            rgb.at(i, 3 * j + 1) = a.g.px[k];
            rgb.at(i, 3 * j + 2) = a.bl.px[k];
        }
    return rgb;
}

MaskMoireFilter000 Filter(int L, int swl) {
    MaskMoireFilter000 f;
    int ints[2] = {L, swl};
    f.SetParameter(ints, nullptr);
    return f;
}

std::string Eintrag(const MaskMoireFilter000& f, int i) { return f.timeTable->texts[i]; }

TEST(MaskMoire, MaskAtOrBelowTheThresholdLeavesTheImage) {
    Bild b(12, 14);
    auto f = Filter(2, 20);
    Bytes mask(12, 14, 20);
    ASSERT_EQ(b.Lauf(f, &mask.m), 0);
    EXPECT_TRUE(b.AusGleichEin());
    EXPECT_EQ(Eintrag(f, 0), "Start Sigma : 0 0 0 0 ");
    // One value above it marks that pixel only.
    mask.at(5, 6) = 21;
    ASSERT_EQ(b.Lauf(f, &mask.m), 0);
    EXPECT_EQ(b.gOut.pixels, b.gIn.pixels);
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 14; ++j) {
            if (i == 5 && j == 6) continue;
            EXPECT_EQ(b.rOut.at(i, j), b.rIn.at(i, j)) << i << "," << j;
        }
    // A 16-bit mask alike.
    Ebene mask16(12, 14, 20);
    ASSERT_EQ(b.Lauf(f, &mask16.m), 0);
    EXPECT_TRUE(b.AusGleichEin());
}

TEST(MaskMoire, IsolatedMarkedPixelKeepsItsOwnShares) {
    Bild b(12, 14);
    auto f = Filter(3, 20);
    Bytes mask(12, 14, 0);
    mask.at(6, 7) = 255;
    ASSERT_EQ(b.Lauf(f, &mask.m), 0);
    // Its window mean is its own share: the round trip through shares only
    // truncates.
    EXPECT_NEAR(b.rOut.at(6, 7), b.rIn.at(6, 7), 1);
    EXPECT_NEAR(b.bOut.at(6, 7), b.bIn.at(6, 7), 1);
    // A black pixel gets shares 0 and stays black.
    b.rIn.at(6, 7) = b.gIn.at(6, 7) = b.bIn.at(6, 7) = 0;
    ASSERT_EQ(b.Lauf(f, &mask.m), 0);
    EXPECT_EQ(b.rOut.at(6, 7), 0);
    EXPECT_EQ(b.bOut.at(6, 7), 0);
}

TEST(MaskMoire, MarkedAreaSmoothsChromaticity) {
    // Marked everywhere, the masked means equal the box means of the
    // complete run.
    Bild a(16, 18), c(16, 18);
    auto f = Filter(2, 20), g = Filter(2, 20);
    Bytes mask(16, 18, 200);
    ASSERT_EQ(a.Lauf(f, &mask.m), 0);
    ASSERT_EQ(c.Lauf(g), 0);
    EXPECT_EQ(a.rOut.pixels, c.rOut.pixels);
    EXPECT_EQ(a.bOut.pixels, c.bOut.pixels);
    EXPECT_EQ(a.gOut.pixels, a.gIn.pixels);
    EXPECT_NE(a.rOut.pixels, a.rIn.pixels);
}

TEST(MaskMoire, MaskWithoutDataRunsTheCompleteForm) {
    Bild a(12, 14), c(12, 14);
    auto f = Filter(2, 20), g = Filter(2, 20);
    CI1Matrix leer;
    ASSERT_EQ(a.Lauf(f, &leer), 0);
    ASSERT_EQ(c.Lauf(g), 0);
    EXPECT_EQ(Eintrag(f, 0), "Start Mask : 0 0 0 0 ");
    EXPECT_EQ(a.rOut.pixels, c.rOut.pixels);
    EXPECT_EQ(a.bOut.pixels, c.bOut.pixels);
}

TEST(MaskMoire, LengthIsLimitedForTheRunAndRestoredAfterIt) {
    // 15 columns take at most L = 6.
    Bild b(20, 15);
    auto f = Filter(10, 20);
    ASSERT_EQ(b.Lauf(f), 0);
    EXPECT_EQ(Eintrag(f, 2), "KastenFilterKrt Rot FilterLen = 6  : 20 15 0 0 ");
    int back[2] = {};
    f.GetParameter(back, nullptr);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(f.L, 10);
}

TEST(MaskMoire, EightBitFormsClipAtTheTopInsteadOfWrapping) {
    // Values below 256 as 16-bit planes with a maximum grey of 16383 rebuild
    // some red and blue above 255; the 8-bit forms give 255 there.
    Bild b(16, 18, 256);
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 18; ++j) {
            const bool rot = (i + j) % 2;
            b.rIn.at(i, j) = rot ? 250 : 5;
            b.gIn.at(i, j) = rot ? 5 : 250;
            b.bIn.at(i, j) = rot ? 5 : 250;
        }
    auto f = Filter(1, 20);
    ASSERT_EQ(b.Lauf(f), 0);
    ASSERT_GT(*std::max_element(b.rOut.pixels.begin(), b.rOut.pixels.end()), 255);
    AchtBit a(b);
    auto g = Filter(1, 20);
    ASSERT_EQ(a.Lauf(g), 0);
    Bytes rgb = Interleaved(a, 3 * 18);
    auto h = Filter(1, 20);
    ASSERT_EQ(h.Korrektur(18, &rgb.m, &rgb.m), 0);  // in place
    for (size_t k = 0; k < a.r.px.size(); ++k) {
        EXPECT_EQ(a.rOut.px[k], std::min<int>(b.rOut.pixels[k], 255)) << k;
        EXPECT_EQ(a.bOut.px[k], std::min<int>(b.bOut.pixels[k], 255)) << k;
        EXPECT_EQ(rgb.px[3 * k], a.rOut.px[k]) << k;
        EXPECT_EQ(rgb.px[3 * k + 1], a.g.px[k]) << k;
        EXPECT_EQ(rgb.px[3 * k + 2], a.bOut.px[k]) << k;
    }
    // A maximum grey below 255 holds them there.
    g.maxGrey = 200;
    ASSERT_EQ(a.Lauf(g), 0);
    EXPECT_EQ(*std::max_element(a.rOut.px.begin(), a.rOut.px.end()), 200);
}

TEST(MaskMoire, RgbFormInPlaceAndWithDifferentStrides) {
    Bild b(12, 14, 256);
    AchtBit a(b);
    Bytes mask(12, 16, 0);  // its own stride
    for (int i = 3; i < 9; ++i)
        for (int j = 2; j < 10; ++j) mask.at(i, j) = 99;
    Bytes maskPlanes(12, 14, 0);
    for (int i = 3; i < 9; ++i)
        for (int j = 2; j < 10; ++j) maskPlanes.at(i, j) = 99;
    auto p = Filter(2, 20);
    ASSERT_EQ(a.Lauf(p, &maskPlanes.m), 0);

    // In place: no copy, the same result as the planes.
    Bytes selbst = Interleaved(a, 3 * 14);
    auto f = Filter(2, 20);
    ASSERT_EQ(f.Korrektur(14, &mask.m, &selbst.m, &selbst.m), 0);
    // Different strides: each row copies the smaller one; the output's
    // bytes beyond it stay.
    Bytes ein = Interleaved(a, 3 * 14 + 2), aus(12, 3 * 14 + 5, 0x5A);
    auto g = Filter(2, 20);
    ASSERT_EQ(g.Korrektur(14, &mask.m, &ein.m, &aus.m), 0);
    for (int i = 0; i < 12; ++i) {
        for (int j = 0; j < 14; ++j) {
            const size_t k = static_cast<size_t>(i) * 14 + j;
            for (Bytes* o : {&selbst, &aus}) {
                EXPECT_EQ(o->at(i, 3 * j), a.rOut.px[k]) << i << "," << j;
                EXPECT_EQ(o->at(i, 3 * j + 1), a.gOut.px[k]);
                EXPECT_EQ(o->at(i, 3 * j + 2), a.bOut.px[k]);
            }
        }
        EXPECT_EQ(aus.at(i, 42), 0xAB);  // the input's padding, copied
        EXPECT_EQ(aus.at(i, 44), 0x5A);
    }
}

TEST(MaskMoire, RefusedSizesWriteNothing) {
    Bild b(12, 14);
    auto f = Filter(2, 20);
    Bytes klein(12, 13, 99);
    EXPECT_EQ(b.Lauf(f, &klein.m), 8);
    Ebene schmal(12, 13);
    EXPECT_EQ(f.Korrektur(&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &schmal.m, &b.bOut.m), 8);
    EXPECT_EQ(b.rOut.pixels, V(12 * 14, 0));
    // RGB: pixels per row beyond a stride, or a mask row too short.
    AchtBit a(b);
    Bytes rgb = Interleaved(a, 3 * 14), aus(12, 3 * 13, 0);
    EXPECT_EQ(f.Korrektur(15, &rgb.m, &rgb.m), 8);
    EXPECT_EQ(f.Korrektur(14, &rgb.m, &aus.m), 8);
    EXPECT_EQ(f.Korrektur(0, &rgb.m, &rgb.m), 8);
    EXPECT_EQ(f.Korrektur(14, &klein.m, &rgb.m, &rgb.m), 8);
    EXPECT_EQ(aus.px, B(aus.px.size(), 0));
    EXPECT_EQ(rgb.px, Interleaved(a, 3 * 14).px);
    EXPECT_EQ(f.timeTable->count, 0);
}

TEST(MaskMoire, FailuresEndTheRunAndRestoreTheLength) {
    Bild b(12, 14);
    auto f = Filter(3, 20);
    AblaufUeberwachung mon(5);
    BeimErstenSchrittAbbrechen(mon);
    f.SetAblaufUeberwachung(&mon);
    Bytes mask(12, 14, 99);
    EXPECT_EQ(b.Lauf(f, &mask.m), 5);
    EXPECT_EQ(f.L, 3);
    EXPECT_EQ(f.work1.data, nullptr);
    // Too small for any window: the box filter's 7.
    Bild klein(4, 14);
    auto g = Filter(3, 20);
    EXPECT_EQ(klein.Lauf(g), 7);
    EXPECT_EQ(g.L, 3);
    EXPECT_EQ(g.GetMaxSendCount(nullptr, &klein.rIn.m), 40);
    EXPECT_EQ(g.GetMaxSendCount(nullptr, static_cast<CI2Matrix*>(nullptr)), 0);
}

} // namespace

namespace {

// The 16-bit forms use their outputs as work planes (shares, counts) before
// they have read all inputs: an output that is an input, or that another
// output shares, is refused with 8 through the interface before anything
// is written. The same planes with separate outputs run.
TEST(MaskMoire, SixteenBitOutputsThatAreInputsAreRefused) {
    std::unique_ptr<PavetAntiMoireInterface> a(CreatePavetAntiMoireInterface(0x3fff));
    int ints[2] = {2, 20};
    a->SetParameter(10001, ints, nullptr);
    Bytes maske8(12, 14, 200);
    Ebene maske16(12, 14, 200);
    struct Fall {
        const char* was;
        int rOut, gOut, bOut;  // 0..2 the input of that index, 3..5 separate outputs
    } faelle[] = {
        {"all outputs the inputs", 0, 1, 2}, {"green out the green in", 3, 1, 5},
        {"red out the green in", 1, 4, 5},   {"two outputs one plane", 3, 3, 5},
        {"blue out the red in", 3, 4, 0},
    };
    for (int form = 0; form < 3; ++form)
        for (const Fall& c : faelle) {
            SCOPED_TRACE(::testing::Message() << "form " << form << ": " << c.was);
            Bild b(12, 14);
            const V r = b.rIn.values(), g = b.gIn.values(), bl = b.bIn.values();
            CI2Matrix* ebenen[6] = {&b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m};
            CI2Matrix *ro = ebenen[c.rOut], *go = ebenen[c.gOut], *bo = ebenen[c.bOut];
            int rc = -1;
            if (form == 0) rc = a->MaskMoire(10002, &maske8.m, &b.rIn.m, &b.gIn.m, &b.bIn.m, ro, go, bo);
            if (form == 1) {
                Bytes leer(0, 0);
                leer.m.data = nullptr;
                rc = a->MaskMoire(10002, &leer.m, &b.rIn.m, &b.gIn.m, &b.bIn.m, ro, go, bo);
            }
            if (form == 2) {
                MaskMoireFilter000 f = Filter(2, 20);
                rc = f.Korrektur(&maske16.m, &b.rIn.m, &b.gIn.m, &b.bIn.m, ro, go, bo);
            }
            EXPECT_EQ(rc, 8);
            EXPECT_EQ(b.rIn.values(), r);
            EXPECT_EQ(b.gIn.values(), g);
            EXPECT_EQ(b.bIn.values(), bl);
            EXPECT_EQ(b.rOut.values(), V(r.size(), 0));
            EXPECT_EQ(b.gOut.values(), V(r.size(), 0));
        }
    Bild b(12, 14);
    EXPECT_EQ(a->MaskMoire(10002, &maske8.m, &b.rIn.m, &b.gIn.m, &b.bIn.m, &b.rOut.m, &b.gOut.m, &b.bOut.m), 0);
}

}  // namespace
