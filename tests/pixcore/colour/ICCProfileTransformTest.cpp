/*
 * Exercises a colour transform object that is given ICC profiles one after another, started with
 * Begin and then run on single colours or, in place, on three 16-bit planes. Little CMS makes the
 * test profiles in memory, and the helpers turn them into bytes and append them to a chain in
 * which neighbouring colour spaces have to fit. The order is add, Begin, transform: a successful
 * add or RemoveProfiles calls for a new Begin, while a refused add leaves the running transform
 * usable. Expected values come from chains that change nothing, from known Lab points or from the
 * unclamped single-colour result.
 */
#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Alloc.h"
#include "pixcore/ICCProfileFarbtransformationsInterface.h"
#include "pixcore/Matrizen.h"

namespace {

using Ifc = std::unique_ptr<ICCProfileFarbtransformationsInterface>;
using Bytes = std::vector<unsigned char>;

Ifc Neu() { return Ifc(CreateICCProfileFarbtransformationsInterface(0)); }

// Turns a profile handle into bytes and closes the handle, so the caller must not use h
// afterwards. Little CMS is asked twice: with a null buffer it only reports the size in n, then it
// fills a buffer of exactly that size.
Bytes Speichern(cmsHPROFILE h) {
    cmsUInt32Number n = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(h, nullptr, &n));
    Bytes b(n);
    EXPECT_TRUE(cmsSaveProfileToMem(h, b.data(), &n));
    cmsCloseProfile(h);
    return b;
}

Bytes SRGB() { return Speichern(cmsCreate_sRGBProfile()); }
// A null white point makes Little CMS use D50, the white of the profile connection space, so sRGB
// white arrives here with a* and b* at 0.
Bytes Lab() { return Speichern(cmsCreateLab4Profile(nullptr)); }

// Linear RGB on the given primaries and a D65 white.
Bytes LinearRGB(const cmsCIExyYTRIPLE& primaries) {
    cmsCIExyY weiss;
    cmsWhitePointFromTemp(&weiss, 6504);
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* kurven[3] = {linear, linear, linear};
    cmsHPROFILE h = cmsCreateRGBProfile(&weiss, &primaries, kurven);
    // The profile keeps its own copy of the curve, so it can be freed before saving; it is freed
    // once although kurven names it three times.
    cmsFreeToneCurve(linear);
    return Speichern(h);
}

const cmsCIExyYTRIPLE kSRGBPrimaries = {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
// Primaries well inside sRGB's gamut, so saturated sRGB colours leave 0..1.
const cmsCIExyYTRIPLE kEngePrimaries = {{0.45, 0.33, 1}, {0.31, 0.42, 1}, {0.24, 0.22, 1}};

int Add(ICCProfileFarbtransformationsInterface& f, const Bytes& b, int intent = 1, int lut = 0) {
    return f.AddProfileMem(b.data(), static_cast<int>(b.size()), intent, 0, lut, 0);
}

// The outputs start at -7, outside anything the tests expect, so a refused call shows in the
// values even when the caller passes no res and the status is dropped.
std::array<double, 3> Farbe(ICCProfileFarbtransformationsInterface& f, double R, double G, double B,
                            int* res = nullptr) {
    std::array<double, 3> o = {-7, -7, -7};
    const int r = f.Transformation(R, G, B, &o[0], &o[1], &o[2]);
    if (res) *res = r;
    return o;
}

// A started chain from sRGB to sRGB, which changes no colour; null when
// it cannot be built.
Ifc SRGBZuSRGB() {
    Ifc f = Neu();
    const Bytes s = SRGB();
    // The same bytes serve as both ends: the first add runs RGB to the connection space, the
    // second runs back. The order of the || terms matters, as Begin must follow both adds.
    if (Add(*f, s) != kICCOk || Add(*f, s) != kICCOk || f->Begin() != kICCOk) return nullptr;
    return f;
}

struct Ebenen3 {
    Ebenen3(int rows, int cols) {
        for (CI2Matrix& p : e) p.Create(rows, cols);
    }
    ~Ebenen3() {
        for (CI2Matrix& p : e) p.Clear();
    }
    std::array<CI2Matrix, 3> e;
    int Lauf(ICCProfileFarbtransformationsInterface& f, int max) { return f.Transformation(&e[0], &e[1], &e[2], max); }
    // Copies the planes one behind the other; sample i of plane c lands at c * rows * columns + i.
    std::vector<uint16_t> Werte() const {
        std::vector<uint16_t> v;
        for (const CI2Matrix& p : e) v.insert(v.end(), p.data, p.data + p.rows * p.columns);
        return v;
    }
};

TEST(ICCProfileTransform, VersionAndEmptyObject) {
    Ifc f = Neu();
    ASSERT_TRUE(f);
    int a = 0, b = 0, c = 0;
    EXPECT_EQ(f->GetVersion(&a, &b, &c), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(f->GetLastError(), 0);
    EXPECT_EQ(f->RemoveProfiles(), 0);
    EXPECT_EQ(f->Begin(), kICCTransformFehler);  // no profile
}

TEST(ICCProfileTransform, SRGBToSRGBKeepsPlanesWithinOneGreyLevel) {
    Ifc f = SRGBZuSRGB();
    ASSERT_TRUE(f);
    const int max = 16383;
    Ebenen3 p(7, 13);
    // The factors spread the samples over the range and the modulo keeps them within 0..max: in
    // plane 0, sample 16 is 15632, while sample 17 would be 16609 and wraps to 225.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 7 * 13; ++i) p.e[c].data[i] = static_cast<uint16_t>((i * 977 + c * 5003) % (max + 1));
    const std::vector<uint16_t> vorher = p.Werte();
    ASSERT_EQ(p.Lauf(*f, max), 0);
    const std::vector<uint16_t> nachher = p.Werte();
    for (size_t i = 0; i < vorher.size(); ++i) EXPECT_NEAR(nachher[i], vorher[i], 1) << i;
}

TEST(ICCProfileTransform, SRGBWhiteReachesLabInTheZeroToOneEncoding) {
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    int r = -9;
    std::array<double, 3> o = Farbe(*f, 1, 1, 1, &r);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(o[0], 1.0, 1e-3);  // L 100
    // Neutral a* and b* are 0, which the encoding (v + 128) / 255 puts at 0.50196; L* is divided
    // by 100.
    EXPECT_NEAR(o[1], 128.0 / 255.0, 1e-3);
    EXPECT_NEAR(o[2], 128.0 / 255.0, 1e-3);
    o = Farbe(*f, 0, 0, 0);
    EXPECT_NEAR(o[0], 0.0, 1e-3);

    // And back: Lab to sRGB takes the same encoding in.
    Ifc g = Neu();
    ASSERT_EQ(Add(*g, Lab()), kICCOk);
    ASSERT_EQ(Add(*g, SRGB()), kICCOk);
    ASSERT_EQ(g->Begin(), kICCOk);
    o = Farbe(*g, 1.0, 128.0 / 255.0, 128.0 / 255.0);
    for (double v : o) EXPECT_NEAR(v, 1.0, 2e-3);
}

// Every 14-bit value through a chain that changes nothing comes back as it
// was; the single precision of the chain may move a rare value by one.
TEST(ICCProfileTransform, IdentityChainGivesEveryFourteenBitValueBack) {
    Ifc f = SRGBZuSRGB();
    ASSERT_TRUE(f);
    const int max = 16383;
    // 128 x 128 samples are 16384, exactly one for each value from 0 to max.
    Ebenen3 p(128, 128);
    // Each plane holds every value once, the three planes in different orders.
    for (int i = 0; i <= max; ++i) {
        p.e[0].data[i] = static_cast<uint16_t>(i);
        p.e[1].data[i] = static_cast<uint16_t>(max - i);
        // 5003 is odd and so shares no factor with 16384 = 2^14, which makes the multiplication
        // modulo 16384 a permutation: no value is missing or repeated.
        p.e[2].data[i] = static_cast<uint16_t>((i * 5003) % (max + 1));
    }
    const std::vector<uint16_t> vorher = p.Werte();
    ASSERT_EQ(p.Lauf(*f, max), 0);
    const std::vector<uint16_t> nachher = p.Werte();
    int daneben = 0;
    for (size_t i = 0; i < vorher.size(); ++i) {
        const int d = std::abs(int(nachher[i]) - int(vorher[i]));
        ASSERT_LE(d, 1) << "value " << vorher[i];
        // After the ASSERT d is 0 or 1, so the sum counts the samples that moved; 8 of the 49152
        // may.
        daneben += d;
    }
    EXPECT_LE(daneben, 8) << "of " << vorher.size();
}

TEST(ICCProfileTransform, PlaneAllocationFailureAnswersTheAllocationStatus) {
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    Ebenen3 p(3, 5);
    for (CI2Matrix& e : p.e)
        for (int i = 0; i < 15; ++i) e.data[i] = static_cast<uint16_t>(1000 + 37 * i);
    const std::vector<uint16_t> vorher = p.Werte();
    {
        // The scope object lives only inside these braces: the same call has to fail within them,
        // leave the planes alone, and succeed once the object is destroyed.
        pfbase::AllocationFailureScope scheitern(1);
        EXPECT_EQ(p.Lauf(*f, 16383), kICCSpeicher);
    }
    EXPECT_EQ(p.Werte(), vorher);
    EXPECT_EQ(p.Lauf(*f, 16383), 0);
    // Shows that this chain does alter these samples, so the unchanged planes after the failure
    // mean something.
    EXPECT_NE(p.Werte(), vorher);
}

TEST(ICCProfileTransform, PlanesAreScaledRoundedAndClamped) {
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);
    ASSERT_EQ(Add(*f, LinearRGB(kEngePrimaries)), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    const int max = 16383;
    // Pure red, green and blue, white and black: 0 and max enter as exactly
    // 0.0 and 1.0 in both forms of the transform.
    const std::vector<std::array<int, 3>> farben = {{max, 0, 0}, {0, max, 0}, {0, 0, max}, {max, max, max}, {0, 0, 0}};
    Ebenen3 p(1, static_cast<int>(farben.size()));
    for (size_t i = 0; i < farben.size(); ++i)
        for (int c = 0; c < 3; ++c) p.e[c].data[i] = static_cast<uint16_t>(farben[i][c]);
    ASSERT_EQ(p.Lauf(*f, max), 0);
    bool ueber = false, unter = false;
    for (size_t i = 0; i < farben.size(); ++i) {
        const std::array<double, 3> o = Farbe(*f, farben[i][0] / double(max), farben[i][1] / double(max),
                                              farben[i][2] / double(max));
        for (int c = 0; c < 3; ++c) {
            ueber |= o[c] > 1.0;
            unter |= o[c] < 0.0;
            const double x = o[c] * max;
            // Limits first, then rounds half up: 0.25 gives x = 4095.75 and so 4096, 1.2 gives
            // 19659.6 and is held at 16383, and a negative value becomes 0 before the cast can see
            // it.
            const int erwartet = x <= 0 ? 0 : x >= max ? max : static_cast<int>(x + 0.5);
            EXPECT_EQ(p.e[c].data[i], erwartet) << "colour " << i << " channel " << c << " value " << o[c];
        }
    }
    EXPECT_TRUE(ueber);  // the chain really leaves the range on both sides
    EXPECT_TRUE(unter);
}

TEST(ICCProfileTransform, FailedAddsLeaveTheChainAsItWas) {
    const Bytes s = SRGB();
    Bytes kurz(s.begin(), s.begin() + 100);  // shorter than a header
    Bytes muell(600, 0x5A);
    Bytes kaputteTags = s;  // a header that reads, with a tag table beyond the data
    // Bytes 128 to 131 follow the 128-byte header and hold the tag count, which becomes
    // 0x7F7F7F7F, far more entries than the data can contain.
    for (size_t i = 128; i < 132; ++i) kaputteTags[i] = 0x7F;
    Bytes unbekannteKlasse = s;
    // Offset 12 starts the four-letter device class, so only that field of an otherwise intact
    // profile changes.
    unbekannteKlasse[12] = 'x';

    Ifc f = Neu();
    ASSERT_EQ(Add(*f, s), kICCOk);
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    const std::array<double, 3> vorher = Farbe(*f, 0.2, 0.5, 0.7);

    struct Fall {
        const char* name;
        int status;
    };
    const std::string fehlt = testing::TempDir() + "/kein-profil-hier.icc";
    std::remove(fehlt.c_str());
    const Fall faelle[] = {
        {"short", Add(*f, kurz)},
        {"garbage", Add(*f, muell)},
        {"broken tag table", Add(*f, kaputteTags)},
        {"unknown class", Add(*f, unbekannteKlasse)},
        {"null data", f->AddProfileMem(nullptr, 10, 1, 0, 0, 0)},
        {"zero length", f->AddProfileMem(s.data(), 0, 1, 0, 0, 0)},
        {"negative length", f->AddProfileMem(s.data(), -5, 1, 0, 0, 0)},
        {"missing file", f->AddProfile(fehlt.c_str(), 1, 0, 0, 0)},
        {"null path", f->AddProfile(nullptr, 1, 0, 0, 0)},
        {"LUT type", Add(*f, s, 1, 1)},
    };
    for (const Fall& fall : faelle) EXPECT_NE(fall.status, kICCOk) << fall.name;
    // The indices refer to the rows above: 0 short, 4 null data, 7 missing file, 9 LUT type. A row
    // inserted before them shifts these checks.
    EXPECT_EQ(faelle[0].status, kICCUngueltig);
    EXPECT_EQ(faelle[4].status, kICCNichtLesbar);
    EXPECT_EQ(faelle[7].status, kICCNichtLesbar);
    EXPECT_EQ(faelle[9].status, kICCOptionNichtUnterstuetzt);

    // The transform built before the failures still runs unchanged.
    EXPECT_EQ(Farbe(*f, 0.2, 0.5, 0.7), vorher);
}

TEST(ICCProfileTransform, SpacesMustLink) {
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);  // RGB to the PCS
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);  // the PCS to RGB
    ASSERT_EQ(f->Begin(), kICCOk);
    const std::array<double, 3> vorher = Farbe(*f, 0.3, 0.6, 0.1);
    EXPECT_EQ(Add(*f, Lab()), kICCKeineVerbindung);  // Lab in, but the chain stands at RGB
    // The earlier transform survives a refused add.
    EXPECT_EQ(Farbe(*f, 0.3, 0.6, 0.1), vorher);
    // An RGB profile continues it (RGB to the PCS again).
    EXPECT_EQ(Add(*f, SRGB()), kICCOk);
    EXPECT_EQ(f->Begin(), kICCOk);
}

TEST(ICCProfileTransform, FileProfilesLoad) {
    const std::string pfad = testing::TempDir() + "/srgb-test.icc";
    {
        // The block ends the stream's life, which flushes and closes the file before AddProfile
        // opens it.
        const Bytes s = SRGB();
        std::ofstream out(pfad, std::ios::binary);
        out.write(reinterpret_cast<const char*>(s.data()), static_cast<std::streamsize>(s.size()));
    }
    Ifc f = Neu();
    EXPECT_EQ(f->AddProfile(pfad.c_str(), 0, 0, 0, 1), kICCOk);
    EXPECT_EQ(f->AddProfile(pfad.c_str(), 99, 0, 0, 1), kICCOk);  // unknown intent: the header's
    EXPECT_EQ(f->Begin(), kICCOk);
    const std::array<double, 3> o = Farbe(*f, 0.25, 0.5, 0.75);
    EXPECT_NEAR(o[0], 0.25, 1e-3);
    EXPECT_NEAR(o[1], 0.5, 1e-3);
    EXPECT_NEAR(o[2], 0.75, 1e-3);
    std::remove(pfad.c_str());
}

TEST(ICCProfileTransform, TransformsAreRefusedUntilBegin) {
    Ifc f = Neu();
    Ebenen3 p(3, 4);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 12; ++i) p.e[c].data[i] = static_cast<uint16_t>(1000 * c + 37 * i);
    const std::vector<uint16_t> vorher = p.Werte();
    double o[3] = {-7, -7, -7};

    // No profile.
    EXPECT_EQ(p.Lauf(*f, 16383), kICCTransformAbgelehnt);
    EXPECT_EQ(f->Transformation(0.5, 0.5, 0.5, &o[0], &o[1], &o[2]), kICCTransformAbgelehnt);
    // Profiles, no Begin.
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    EXPECT_EQ(p.Lauf(*f, 16383), kICCTransformAbgelehnt);
    EXPECT_EQ(f->Transformation(0.5, 0.5, 0.5, &o[0], &o[1], &o[2]), kICCTransformAbgelehnt);
    ASSERT_EQ(f->Begin(), kICCOk);
    // Bad arguments after a good Begin.
    EXPECT_EQ(p.Lauf(*f, 0), kICCTransformAbgelehnt);
    EXPECT_EQ(p.Lauf(*f, -1), kICCTransformAbgelehnt);
    CI2Matrix anders;
    anders.Create(3, 5);
    // The middle plane is 3 x 5 against 3 x 4 for its neighbours: the same rows, but another
    // column count.
    EXPECT_EQ(f->Transformation(&p.e[0], &anders, &p.e[2], 16383), kICCTransformAbgelehnt);
    anders.Clear();
    EXPECT_EQ(f->Transformation(&p.e[0], nullptr, &p.e[2], 16383), kICCTransformAbgelehnt);
    EXPECT_EQ(f->Transformation(0.5, 0.5, 0.5, nullptr, &o[1], &o[2]), kICCTransformAbgelehnt);
    EXPECT_EQ(p.Werte(), vorher);
    EXPECT_EQ(o[0], -7);
    // An add after Begin needs a new Begin.
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    EXPECT_EQ(p.Lauf(*f, 16383), kICCTransformAbgelehnt);
    EXPECT_EQ(p.Werte(), vorher);
    EXPECT_EQ(f->Begin(), kICCOk);
    EXPECT_EQ(p.Lauf(*f, 16383), 0);
}

TEST(ICCProfileTransform, ChainEndsMustHaveThreeChannels) {
    // A CMYK device link has four channels at both ends. The add itself is accepted; the channel
    // count is judged only in Begin, once the chain is complete.
    cmsHPROFILE tinte = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
    ASSERT_NE(tinte, nullptr);
    const Bytes t = Speichern(tinte);
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, t), kICCOk);
    EXPECT_EQ(f->Begin(), kICCNichtDreikanalig);
    double o[3];
    EXPECT_EQ(f->Transformation(0.1, 0.2, 0.3, &o[0], &o[1], &o[2]), kICCTransformAbgelehnt);
}

TEST(ICCProfileTransform, RemoveProfilesStartsANewChain) {
    Ifc f = Neu();
    ASSERT_EQ(Add(*f, SRGB()), kICCOk);
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    EXPECT_EQ(f->RemoveProfiles(), 0);
    double o[3];
    EXPECT_EQ(f->Transformation(1, 1, 1, &o[0], &o[1], &o[2]), kICCTransformAbgelehnt);
    // The new chain starts from Lab, which the old one could not take next.
    ASSERT_EQ(Add(*f, Lab()), kICCOk);
    ASSERT_EQ(Add(*f, LinearRGB(kSRGBPrimaries)), kICCOk);
    ASSERT_EQ(f->Begin(), kICCOk);
    // White is 1.0 in each channel whatever the tone curve, so the linear profile needs no other
    // expected values than sRGB.
    const std::array<double, 3> w = Farbe(*f, 1.0, 128.0 / 255.0, 128.0 / 255.0);
    for (double v : w) EXPECT_NEAR(v, 1.0, 2e-3);
}

}  // namespace
