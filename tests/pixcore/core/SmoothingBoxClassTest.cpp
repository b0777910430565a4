// The streaming 2L x 2L box mean.
#include "core/AKastenFilter.h"

#include "pixcore/TestEbenen.h"
#include "base/Alloc.h"
#include "pixcore/Ablauf.h"

#include <gtest/gtest.h>

#include <vector>

using pixtest::Ebene;

namespace {

using V = std::vector<uint16_t>;

int RunBox(int L, Ebene& in, Ebene& out) {
    AKastenFilter000 f;
    try {
        return f.KastenMittelung(L, &in.m, &out.m);
    } catch (int code) {
        return 100 + code;  // keeps a thrown code apart from a result
    }
}

TEST(SmoothingBoxClass, TwoByTwoWindowLiesHalfAPixelDownAndRight) {
    // x = 4 r + c: the mean of x, x+1, x+4, x+5 truncates to x + 2; the
    // last column and row repeat themselves across the edge, so there the
    // mean is x + 2 (2x + 2(x+4)) and x (2x + 2(x+1), truncated).
    V ramp(16);
    for (int i = 0; i < 16; ++i) ramp[i] = static_cast<uint16_t>(i);
    Ebene in(4, 4, ramp), out(4, 4);
    ASSERT_EQ(RunBox(1, in, out), 1);
    EXPECT_EQ(out.values(), (V{2, 3, 4, 5,
                               6, 7, 8, 9,
                               10, 11, 12, 13,
                               12, 13, 14, 15}));
}

TEST(SmoothingBoxClass, ImpulseSpreadsOverTheWindowAndMirrorsAtTheEdge) {
    Ebene in(8, 8), out(8, 8);
    in.at(3, 3) = 64;
    ASSERT_EQ(RunBox(2, in, out), 1);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const bool inside = r >= 1 && r <= 4 && c >= 1 && c <= 4;
            EXPECT_EQ(out.at(r, c), inside ? 4 : 0) << r << "," << c;
        }
    // In the corner the half-pixel mirror counts the sample twice per axis.
    Ebene corner(8, 8), cornerOut(8, 8);
    corner.at(0, 0) = 64;
    ASSERT_EQ(RunBox(2, corner, cornerOut), 1);
    EXPECT_EQ(cornerOut.row(0), (V{16, 8, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cornerOut.row(1), (V{8, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cornerOut.row(2), V(8, 0));
    // At the far corner the windows of the last two pixels reach one sample
    // past the edge (x(8) = x(7)), the window of pixel 5 ends on it.
    Ebene far(8, 8), farOut(8, 8);
    far.at(7, 7) = 64;
    ASSERT_EQ(RunBox(2, far, farOut), 1);
    EXPECT_EQ(farOut.row(7), (V{0, 0, 0, 0, 0, 8, 16, 16}));
    EXPECT_EQ(farOut.row(6), (V{0, 0, 0, 0, 0, 8, 16, 16}));
    EXPECT_EQ(farOut.row(5), (V{0, 0, 0, 0, 0, 4, 8, 8}));
    EXPECT_EQ(farOut.row(4), V(8, 0));
}

TEST(SmoothingBoxClass, ConstantPlaneComesBackForEveryLength) {
    Ebene in(14, 11, 4321), out(14, 11);
    for (int L = 1; L <= 4; ++L) {
        ASSERT_EQ(RunBox(L, in, out), 1);
        EXPECT_EQ(out.values(), in.values()) << L;
    }
}

TEST(SmoothingBoxClass, LargeWindowsDoNotOverflowTheSums) {
    // (2L)^2 saturated samples pass 2^31 from L = 91.
    Ebene in(200, 200, 65535), out(200, 200);
    ASSERT_EQ(RunBox(95, in, out), 1);
    EXPECT_EQ(out.values(), in.values());
}

TEST(SmoothingBoxClass, ArgumentErrorsAreThrownBeforeAnythingIsAllocatedOrWritten) {
    struct Case {
        const char* name;
        int rows, columns, outRows, outColumns, L, thrown;
    } cases[] = {
        {"6 columns take L 2", 6, 6, 6, 6, 2, 0},
        {"6 columns refuse L 3", 8, 6, 8, 6, 3, 7},
        {"rows refuse L 3", 6, 8, 6, 8, 3, 7},
        {"L 0", 8, 8, 8, 8, 0, 7},
        {"rows differ", 8, 8, 7, 8, 1, 8},
        {"columns differ", 8, 8, 8, 9, 1, 8},
    };
    for (const Case& c : cases) {
        Ebene in(c.rows, c.columns, 9), out(c.outRows, c.outColumns, 3);
        const V before = out.values();
        // An allocation would fail and throw 2: the checks must come first.
        pfbase::AllocationFailureScope fail(1, true);
        const int got = RunBox(c.L, in, out);
        if (c.thrown == 0) {
            EXPECT_EQ(got, 102) << c.name;
        } else {
            EXPECT_EQ(got, 100 + c.thrown) << c.name;
        }
        EXPECT_EQ(out.values(), before) << c.name;
    }
}

TEST(SmoothingBoxClass, EitherFailingBufferThrowsTwo) {
    for (int which = 1; which <= 2; ++which) {
        Ebene in(8, 8, 9), out(8, 8, 3);
        pfbase::AllocationFailureScope fail(which);
        EXPECT_EQ(RunBox(1, in, out), 102) << which;
        EXPECT_EQ(out.values(), V(64, 3));
    }
}

int g_abortAt;
int AbortAt(int count, int) { return count >= g_abortAt ? 1 : 0; }

TEST(SmoothingBoxClass, MonitorSeesEveryOutputRowButTheFirstAndCanAbort) {
    Ebene in(10, 12, 1), out(10, 12);
    AblaufUeberwachung monitor(5);
    monitor.maxCount = 1000;
    monitor.SetSendCountIntervall(1);
    AKastenFilter000 f;
    EXPECT_EQ(f.monitor, nullptr);
    ASSERT_EQ(f.KastenMittelung(2, &in.m, &out.m), 1);  // without a monitor
    f.monitor = &monitor;
    ASSERT_EQ(f.KastenMittelung(2, &in.m, &out.m), 1);
    EXPECT_EQ(monitor.count, 9 * 12);

    monitor.ResetCounter();
    monitor.interval = 1;
    monitor.SetCountMsg(reinterpret_cast<void*>(&AbortAt));
    g_abortAt = 36;  // after the fourth output row
    int thrown = 0;
    try {
        f.KastenMittelung(2, &in.m, &out.m);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, 5);
    EXPECT_EQ(monitor.count, 36);
    EXPECT_EQ(f.ring, nullptr);  // freed on the way out
    // The object runs again after an abort.
    monitor.SetCountMsg(nullptr);
    EXPECT_EQ(f.KastenMittelung(1, &in.m, &out.m), 1);
}

} // namespace
