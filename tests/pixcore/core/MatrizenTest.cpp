#include "pixcore/PixCoreTypes.h"

#include "base/Alloc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace {

// ---- Regions ----

template <class R>
void ExpectInitOrder() {
    R r;
    EXPECT_EQ(r.Init(10, 20, 30, 40), 1);
    EXPECT_EQ(r.firstRow, 20);
    EXPECT_EQ(r.firstColumn, 10);
    EXPECT_EQ(r.lastRow, 40);
    EXPECT_EQ(r.lastColumn, 30);
}

TEST(Region, InitTakesColumnBeforeRow) {
    ExpectInitOrder<CBereich>();
    ExpectInitOrder<CGBereich>();
    ExpectInitOrder<CBereich1>();
    ExpectInitOrder<CBereich_Offset>();
}

TEST(Region, WholeMatrixAndPhaseOfACopiedSubRegion) {
    CBereich whole;
    whole.Init(0, 0, 639, 479);
    EXPECT_EQ(whole.Rows(), 480);
    EXPECT_EQ(whole.Columns(), 640);

    // Red at even rows and odd columns: phase 1. A sub-region starting at
    // column 5 copied into its own matrix has red at its even columns.
    CBereich_Offset sub;
    EXPECT_EQ(sub.flag, 0);
    EXPECT_EQ(sub.redPhase, 0);
    sub.Init(5, 2, 20, 10);
    sub.redPhase = 1;
    EXPECT_EQ(sub.PhaseAtOrigin(), 0);
    sub.Init(5, 3, 20, 10);  // odd first row flips the row bit
    EXPECT_EQ(sub.PhaseAtOrigin(), 2);

    // Serves where only the bounds are read, and copies keep flag and phase.
    const CBereich* bounds = &sub;
    EXPECT_EQ(bounds->firstColumn, 5);
    CBereich target;
    target.Set(&sub);
    EXPECT_EQ(target.lastColumn, 20);
    CBereich_Offset copy = sub;
    EXPECT_EQ(copy.redPhase, 1);
}

// ---- Plain matrices: ownership ----

template <class M, class T>
void ExpectAdoptedBufferNeverFreed() {
    // A stack buffer: freeing it would be reported by the address sanitizer.
    T lent[6] = {1, 2, 3, 4, 5, 6};
    M m;
    EXPECT_EQ(m.Init(2, 3, lent), 0);
    EXPECT_EQ(m.data, lent);
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.columns, 0);

    m.Init(2, 3, lent);
    EXPECT_EQ(m.Create(4, 4), 0);  // leaves the lent buffer alone
    EXPECT_NE(m.data, lent);
    m.data[15] = 9;
    EXPECT_EQ(m.Clear(), 1);  // frees its own buffer (leak checker watches)
    EXPECT_EQ(lent[5], 6);

    {
        pfbase::AllocationFailureScope fail(1);
        m.Init(2, 3, lent);
        EXPECT_EQ(m.Create(4, 4), 1);
        EXPECT_EQ(m.data, nullptr);
    }
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(lent[0], 1);
}

TEST(PlainMatrix, AdoptedBufferIsNeverFreed) {
    ExpectAdoptedBufferNeverFreed<CI1Matrix, uint8_t>();
    ExpectAdoptedBufferNeverFreed<CI2Matrix, uint16_t>();
}

TEST(PlainMatrix, EmptyCreateAndClear) {
    CI2Matrix m;
    EXPECT_EQ(m.Clear(), 1);  // empty stays empty
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.Create(0, 640), 0);
    EXPECT_EQ(m.rows, 0);
    EXPECT_EQ(m.columns, 640);
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(m.columns, 0);
}

TEST(PlainMatrix, CreateReplacesItsOwnBufferAndCopiesShareIt) {
    CI2Matrix m;
    ASSERT_EQ(m.Create(2, 2), 0);
    ASSERT_EQ(m.Create(3, 3), 0);  // the first buffer is released, not leaked
    m.data[8] = 3;
    CI2Matrix view = m;  // member-wise: same buffer
    EXPECT_EQ(view.data, m.data);
    EXPECT_EQ(view.Clear(), 1);  // a copy never frees the shared buffer
    EXPECT_EQ(m.data[8], 3);
    CI2Matrix assigned;
    assigned = m;
    assigned.Clear();
    EXPECT_EQ(m.Clear(), 1);  // freed exactly once, by its owner

    // Relocation inside a container moves: the owner stays the one element.
    std::vector<CI2Matrix> planes(1);
    ASSERT_EQ(planes[0].Create(2, 2), 0);
    planes.resize(8);
    EXPECT_EQ(planes[0].Clear(), 1);  // frees it; the leak checker sees if nobody did

    C3I2Matrizen three;
    ASSERT_EQ(three.Create(1, 1), 0);
    C3I2Matrizen copy(three);
    copy.Clear();
    three.plane3[0] = 1;
    EXPECT_EQ(three.Clear(), 1);
}

TEST(PlainMatrix, AllocationFailureGivesOne) {
    CI1Matrix a;
    CI2Matrix b;
    CI4Matrix c;
    pfbase::AllocationFailureScope fail(1, true);
    EXPECT_EQ(a.Create(3, 3), 1);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(b.Create(3, 3), 1);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(c.Create(3, 3), 1);
    EXPECT_FALSE(c.owns);
    EXPECT_EQ(c.data, nullptr);
}

TEST(ThreePlanes, PartialFailureKeepsNothing) {
    for (int failing = 1; failing <= 3; ++failing) {
        C3I2Matrizen m;
        {
            pfbase::AllocationFailureScope fail(failing);
            EXPECT_EQ(m.Create(4, 5), 1) << "allocation " << failing;
        }
        // Whatever did succeed was released (the leak checker would see it).
        EXPECT_EQ(m.plane1, nullptr);
        EXPECT_EQ(m.plane2, nullptr);
        EXPECT_EQ(m.plane3, nullptr);
        EXPECT_EQ(m.Clear(), 1);
    }
}

TEST(ThreePlanes, AdoptedPlanesAreNeverFreed) {
    uint16_t a[4] = {1, 1, 1, 1}, b[4] = {2, 2, 2, 2}, c[4] = {3, 3, 3, 3};
    C3I2Matrizen m;
    EXPECT_EQ(m.Init(2, 2, a, b, c), 0);
    EXPECT_EQ(m.Create(2, 2), 0);
    EXPECT_NE(m.plane1, a);
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(m.rows, 0);
    m.Init(2, 2, a, b, c);
    EXPECT_EQ(m.Clear(), 1);
    EXPECT_EQ(c[3], 3);
}

TEST(OwningMatrix, FreesOnlyOwnedDataAndResets) {
    int32_t lent[4] = {7, 7, 7, 7};
    {
        CI4Matrix view;  // caller's mask, owns stays false
        view.rows = 2;
        view.columns = 2;
        view.data = lent;
        EXPECT_EQ(view.Reset(), 1);
        EXPECT_EQ(view.Create(3, 3), 0);  // must not free the lent mask
        EXPECT_TRUE(view.owns);
    }
    EXPECT_EQ(lent[0], 0);  // Reset reached it, nothing freed it

    CF4Matrix f;
    EXPECT_EQ(f.Create(2, 3), 1);
    EXPECT_TRUE(f.owns);
    f.data[5] = 2.5f;
    EXPECT_EQ(f.Reset(), 1);
    EXPECT_EQ(f.data[5], 0.0f);

    CD4Matrix d;
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_THROW(d.Create(2, 2), std::bad_alloc);
    }
    EXPECT_FALSE(d.owns);
    EXPECT_EQ(d.Reset(), 1);
    EXPECT_EQ(d.Create(1, 2), 1);
}

// ---- TImage ----

TEST(TImage, Double2ShortClampsAndRounds) {
    const struct {
        double in;
        uint16_t out;
    } cases[] = {{-3.0, 0}, {254.5, 255}, {300.0, 255}, {2.5, 3}, {2.49, 2}, {0.0, 0}, {255.0, 255}};
    const unsigned n = sizeof(cases) / sizeof(cases[0]);
    TImage img(n, 1, n, 1);
    img.SetImageParams(n, 1, n, 1, true);
    ASSERT_TRUE(img.HasDouble());
    for (unsigned i = 0; i < n; ++i) img.GetDoubleDataPtr()[i] = cases[i].in;
    img.Double2Short(255);
    for (unsigned i = 0; i < n; ++i) EXPECT_EQ(img.GetDataPtr()[i], cases[i].out) << cases[i].in;

    img.GetDataPtr()[0] = 1234;
    img.Short2Double();
    EXPECT_EQ(img.GetDoubleDataPtr()[0], 1234.0);
}

TEST(TImage, SetImageParamsKeepsOnlyACompleteImage) {
    TImage img;
    EXPECT_EQ(img.GetWidth(), 1u);
    EXPECT_EQ(img.GetPlanes(), 1);
    img.SetImageParams(4, 3, 5, 2, true);
    EXPECT_EQ(img.GetCount(), 30u);
    img.GetDataPtr()[7] = 42;
    uint16_t* before = img.GetDataPtr();
    img.SetImageParams(4, 3, 5, 2, false);  // both buffers, same geometry: nothing happens
    EXPECT_EQ(img.GetDataPtr(), before);
    EXPECT_EQ(img.GetDataPtr()[7], 42);

    img.FreeDoubleImage();
    img.SetImageParams(4, 3, 5, 2, true);  // no twin: rebuilt, data lost
    EXPECT_EQ(img.GetDataPtr()[7], 0);

    // Line p of plane q starts (height x q + p) lines in.
    EXPECT_EQ(img.GetLinePtr(1, 2) - img.GetDataPtr(), (3 * 1 + 2) * 5);
    EXPECT_EQ(img.GetDoublePlanePtr(1) - img.GetDoubleDataPtr(), 15);
}

TEST(TImage, CopyFromNeedsEqualCounts) {
    TImage a(2, 2, 2, 1), b(3, 2, 3, 1);
    a.SetImageParams(2, 2, 2, 1, true);
    b.SetImageParams(3, 2, 3, 1, true);
    for (int which = 0; which <= 2; ++which) {
        b.GetDataPtr()[0] = 9;
        b.GetDoubleDataPtr()[0] = 9.0;
        a.CopyFrom(&b, static_cast<TImgPicBufSel>(which));
        EXPECT_EQ(a.GetDataPtr()[0], 0);
    }
    TImage c(2, 2, 2, 1);
    c.SetImageParams(2, 2, 2, 1, true);
    c.GetDataPtr()[3] = 5;
    c.GetDoubleDataPtr()[3] = 6.0;
    a.GetDoubleDataPtr()[3] = 0.0;
    a.CopyFrom(&c, TImgShort);
    EXPECT_EQ(a.GetDataPtr()[3], 5);
    EXPECT_EQ(a.GetDoubleDataPtr()[3], 0.0);
    a.CopyFrom(&c, TImgDouble);
    EXPECT_EQ(a.GetDoubleDataPtr()[3], 6.0);
    a.CopyFrom(static_cast<const uint16_t*>(nullptr));  // nothing for a null source
    EXPECT_EQ(a.GetDataPtr()[3], 5);

    TImage copied(&c, true), zeroed(&c, false);
    EXPECT_EQ(copied.GetDataPtr()[3], 5);
    EXPECT_EQ(zeroed.GetDataPtr()[3], 0);
    EXPECT_FALSE(copied.HasDouble());
}

TEST(TImage, WrappedBufferIsNeverFreedAndTwinNeverLeaks) {
    uint16_t external[4] = {1, 2, 3, 4};
    {
        TImage img(2, 2, 2, 1);
        img.SetImageParams(2, 2, 2, 1, true);  // owned twin made before wrapping
        img.SetData(external);
        EXPECT_EQ(img.GetDataPtr(), external);
        img.Short2Double();
        EXPECT_EQ(img.GetDoubleDataPtr()[3], 4.0);
        img.CreateDoubleData();  // replaced while wrapping: the old one is released
        img.FreeImage();         // wrapping: the lent buffer stays
        EXPECT_EQ(img.GetDataPtr(), external);
    }  // neither the stack buffer is freed nor the twin leaked
    EXPECT_EQ(external[0], 1);

    TImage img(2, 2, 2, 1);
    img.SetData(external);
    img.CreateData();  // owning again, zeroed
    EXPECT_NE(img.GetDataPtr(), external);
    EXPECT_EQ(img.GetDataPtr()[0], 0);
}

} // namespace
