// The road to 8-bit output pinned value for value: the three grey-value
// shifts over their whole shift range and the conversions between 16 and
// 8 bits, on the demo's scene and on noisy 16-bit planes, on every kernel
// copy the processor can take.
#include "core/BildFunktionen.h"
#include "core/GrauwertArithmetik.h"

#include "pixcore/Golden.h"
#include "pixcore/Matrizen.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace {

// Odd sizes, so no loop ends on a whole vector.
const int kZeilen = 37;
const int kSpalten = 45;
const std::size_t kAnzahl = static_cast<std::size_t>(kZeilen) * kSpalten;

std::vector<std::vector<uint16_t>> Eingaben() {
    const TestSzene szene(kZeilen, kSpalten);
    return {szene.green, pixtest::Rauschen(kAnzahl, 0xffff, 3)};
}

class AchtBitGolden : public ::testing::TestWithParam<pixcore::Vektorpfad> {
protected:
    pixtest::PfadWahl wahl{GetParam()};
};

// One hash over the results of every shift 0 .. 32 (0 and 32 are refused)
// of each input; the left shift with limit also over several limits.
TEST_P(AchtBitGolden, ShiftsKeepTheirOutput) {
    pixtest::Fnv64 rechts, links, begrenzt;
    for (const auto& eingabe : Eingaben())
        for (int s = 0; s <= 32; ++s) {
            std::vector<uint16_t> v = eingabe;
            CI2Matrix m;
            m.Init(kZeilen, kSpalten, v.data());
            rechts.Wort(static_cast<uint32_t>(GrauwertShiftRechts(s, &m)));
            rechts.Ebene(v);
            v = eingabe;
            links.Wort(static_cast<uint32_t>(GrauwertShiftLinks(s, &m)));
            links.Ebene(v);
            for (int max : {-5, 0, 255, 4095, 16383, 65535, 100000, 0x7fffffff}) {
                v = eingabe;
                begrenzt.Wort(static_cast<uint32_t>(GrauwertShiftLinksBegrenzt(s, max, &m)));
                begrenzt.Ebene(v);
            }
        }
    char zeile[120];
    std::snprintf(zeile, sizeof zeile, "rechts 0x%016" PRIx64 " links 0x%016" PRIx64 " begrenzt 0x%016" PRIx64,
                  rechts.h, links.h, begrenzt.h);
    SCOPED_TRACE(zeile);
    EXPECT_EQ(rechts.h, 0x80f19e0bd57407b3ull);
    EXPECT_EQ(links.h, 0xd3c7e65d971835eeull);
    EXPECT_EQ(begrenzt.h, 0xdc843246194737adull);
}

// 16 to 8 bits straight and after the usual shift of 14-bit data by 6;
// 8 back to 16 bits.
TEST_P(AchtBitGolden, ConversionsKeepTheirOutput) {
    pixtest::Fnv64 schmal, breit;
    for (const auto& eingabe : Eingaben())
        for (int s : {0, 6}) {
            std::vector<uint16_t> v = eingabe;
            CI2Matrix m;
            m.Init(kZeilen, kSpalten, v.data());
            if (s > 0) GrauwertShiftRechts(s, &m);
            std::vector<uint8_t> acht(kAnzahl, 0xA5);
            CI1Matrix a;
            a.Init(kZeilen, kSpalten, acht.data());
            schmal.Wort(static_cast<uint32_t>(Convert(&m, &a)));
            schmal.Ebene(acht);
            std::vector<uint16_t> zurueck(kAnzahl, 0xBEEF);
            CI2Matrix z;
            z.Init(kZeilen, kSpalten, zurueck.data());
            breit.Wort(static_cast<uint32_t>(Convert(&a, &z)));
            breit.Ebene(zurueck);
        }
    char zeile[80];
    std::snprintf(zeile, sizeof zeile, "schmal 0x%016" PRIx64 " breit 0x%016" PRIx64, schmal.h, breit.h);
    SCOPED_TRACE(zeile);
    EXPECT_EQ(schmal.h, 0x244d62b217e82a49ull);
    EXPECT_EQ(breit.h, 0xbf33593915f1fff3ull);
}

// The 8-bit plane may view the 16-bit plane's own buffer: each value is
// read before any store reaches it, so every one arrives narrowed.
TEST_P(AchtBitGolden, NarrowingIntoTheSameBufferKeepsEveryValue) {
    const std::vector<uint16_t> eingabe = pixtest::Rauschen(kAnzahl, 400, 17);
    std::vector<uint16_t> puffer = eingabe;
    CI2Matrix m;
    m.Init(kZeilen, kSpalten, puffer.data());
    CI1Matrix a;
    a.Init(kZeilen, kSpalten, reinterpret_cast<uint8_t*>(puffer.data()));
    ASSERT_EQ(Convert(&m, &a), 0);
    for (std::size_t i = 0; i < kAnzahl; ++i)
        ASSERT_EQ(a.data[i], eingabe[i] > 255 ? 255 : eingabe[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Pfade, AchtBitGolden, ::testing::ValuesIn(pixtest::Vektorpfade()),
                         pixtest::PfadParameterName);

}  // namespace
