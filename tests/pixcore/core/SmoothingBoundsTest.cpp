// Every window filter on every small plane size and window: each run either
// filters inside the plane or is refused without writing. The planes own
// exactly sized buffers, so a stray read or write fails under ASan.
#include "core/AKastenFilter.h"
#include "core/GaussFilter.h"
#include "core/GlaettungsFilter.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using pixtest::Ebene;

namespace {

using Filter = std::function<int(int, CI2Matrix*, CI2Matrix*)>;

// Brings the box class to the convention of the free functions, where 0 means filtered. A thrown
// code 7 becomes -107, so it counts as a refusal and stays apart from the -99 for an unexpected
// result.
int Box2L(int L, CI2Matrix* in, CI2Matrix* out) {
    AKastenFilter000 f;
    try {
        return f.KastenMittelung(L, in, out) == 1 ? 0 : -99;
    } catch (int code) {
        return -100 - code;
    }
}

TEST(SmoothingBounds, NoFilterReachesOutsideItsPlanes) {
    // Runs without a monitor. One object serves all runs and the lambda holds it by reference, so
    // it has to be declared before the list.
    SchnelleFilterBMmitAbbruch bm(nullptr);
    const std::vector<std::pair<std::string, Filter>> filters = {
        {"SchnelleGaussMittelung", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleGaussMittelung(a, i, o); }},
        {"SchnelleGaussMittelungBM", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleGaussMittelungBM(a, i, o); }},
        {"SchnelleGaussMittelungBMSpalte", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleGaussMittelungBMSpalte(a, i, o); }},
        {"SchnelleKastenMittelung", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleKastenMittelung(a, i, o); }},
        {"SchnelleKastenMittelungBM", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleKastenMittelungBM(a, i, o); }},
        {"SchnelleKastenMittelungBMSpalte", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleKastenMittelungBMSpalte(a, i, o); }},
        {"SchnelleErosion", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleErosion(a, 2, 9, i, o); }},
        {"SchnelleDilatation", [](int a, CI2Matrix* i, CI2Matrix* o) { return SchnelleDilatation(a, 1, 9, i, o); }},
        {"OhneMinMax", [&bm](int a, CI2Matrix* i, CI2Matrix* o) { return bm.SchnelleKastenMittelungOhneMinMaxBMSpalte(a, i, o); }},
        {"AKastenFilter000", Box2L},
        {"GaussFilter000", [](int a, CI2Matrix* i, CI2Matrix* o) { GaussFilter000 f; int rc = f.GaussMittelung(a, i, o); return rc == 1 ? 0 : rc; }},
        {"ZeilenMittelung", [](int a, CI2Matrix* i, CI2Matrix* o) { GaussZeilenFilter000 f; int rc = f.ZeilenMittelung(a, i, o); return rc == 1 ? 0 : rc; }},
        {"SpaltenMittelung", [](int a, CI2Matrix* i, CI2Matrix* o) { GaussZeilenFilter000 f; int rc = f.SpaltenMittelung(a, i, o); return rc == 1 ? 0 : rc; }},
    };
    // Row counts go one by one up to 9, then 13, 17 and 21. The last one matters: the column box
    // means accept a radius only up to rows / 4 - 4, which first reaches 1 at 20 rows.
    for (const auto& [name, run] : filters)
        for (int rows = 0; rows <= 21; rows += (rows < 9 ? 1 : 4))
            for (int columns = 0; columns <= 9; ++columns)
                for (int arg = 0; arg <= 6; ++arg) {
                    // Fresh planes for each run, so a refused run is compared with the fill value
                    // 7 and not with an earlier filter's result.
                    Ebene in(rows, columns), out(rows, columns, 7);
                    // Gives neighbouring samples different values between 0 and 100, for example
                    // 0, 37, 74, 10.
                    for (int i = 0; i < rows * columns; ++i) in.pixels[i] = static_cast<uint16_t>(i * 37 % 101);
                    const std::vector<uint16_t> before = out.values();
                    const int rc = run(arg, &in.m, &out.m);
                    // The values of an accepted run are not compared here; such a run only has to
                    // stay inside its buffers.
                    if (rc != 0) {
                        EXPECT_EQ(out.values(), before) << name << " " << rows << "x" << columns << " " << arg;
                    }
                }
}

} // namespace
