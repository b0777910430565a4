/*
 * Runs CEngineDefectList on a processing facade and a defect list: searches in images, edits by
 * operation number, text files and parameter blocks. Lists pass between the service and a test as
 * word buffers with a descriptor. The descriptor's length is in bytes while ReadFromBuffer and
 * WriteToBuffer count words, hence the many factors of 2. The edit tests change the fixture's own
 * list through Edit, while the searches and files write to buffers that a test reads into a
 * separate list. Coverage reduces a list to its defective pixels, so that lists can be compared
 * however their defects are filed.
 */
#include "services/DefectLists.h"

#include <pixcore/BlemishPixel.h>
#include <pixcore/PavetInterpolationsInterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace devcore;

namespace {

// A flat 64 x 48 frame with a few bright pixels.
struct Frame {
    // Owns the pixels that image.data points to, so a Frame has to outlive every use of its image.
    std::vector<uint16_t> samples;
    DvcImage image{};
    Frame(int w, int h, std::initializer_list<std::pair<int, int>> hot, int exposure = 10) {
        samples.assign(std::size_t(w * h), 1000);
        // The pairs are row first, then column: {10, 10} in a frame 64 wide is sample 650. The
        // value 16000 still fits the 14 bits declared below.
        for (auto [r, c] : hot) samples[std::size_t(r * w + c)] = 16000;
        image.data = samples.data();
        image.format = DVC_FORMAT_SINGLE_PLANE;
        image.width = w;
        image.height = h;
        image.bitDepth = 14;
        image.exposureTicks = exposure;
    }
};

// The pixels a map marks as defective.
std::set<std::pair<int, int>> Coverage(const CBlemishPixel2& m) {
    // A set of (row, column) pairs, so a pixel covered by two defects counts once. Double columns
    // are not included.
    std::set<std::pair<int, int>> s;
    for (int i = 0; i < m.points->count; ++i) s.insert({(*m.points)[i].row, (*m.points)[i].column});
    // Runs include both ends: column 5 from row 1 to row 9 marks nine pixels.
    for (int i = 0; i < m.columnDefects->count; ++i)
        for (int r = (*m.columnDefects)[i].firstRow; r <= (*m.columnDefects)[i].lastRow; ++r)
            s.insert({r, (*m.columnDefects)[i].column});
    for (int i = 0; i < m.rowDefects->count; ++i)
        for (int c = (*m.rowDefects)[i].firstColumn; c <= (*m.rowDefects)[i].lastColumn; ++c)
            s.insert({(*m.rowDefects)[i].row, c});
    for (int i = 0; i < m.clusters->count; ++i) {
        // The mask covers the cluster's box row by row at the cluster's own width, and only its
        // nonzero bytes are defective pixels.
        const ClusterDefekt& c = (*m.clusters)[i];
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.mask[y * c.width + x]) s.insert({c.row + y, c.column + x});
    }
    return s;
}

// A word buffer with its descriptor.
struct ListBuffer {
    std::vector<uint16_t> words;
    DefectListDescriptor d{};
    // The vector has at least one word even for a size of 0, so the descriptor gets a usable
    // pointer. It points into this object's vector, so the buffer must stay alive while the
    // descriptor is used.
    explicit ListBuffer(int bytes) : words(std::size_t(std::max(bytes / 2, 1))) {
        d.lengthBytes = bytes;
        d.words = words.data();
    }
};

class DefectListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0x3FFF is 16383, the largest 14-bit sample, which matches the bit depth of Frame.
        facade.reset(CreatePavetInterpolationsInterface(0x3FFF));
        ASSERT_TRUE(facade);
        list = std::make_unique<CBlemishPixel2>(10000);
        // The context only borrows both objects. The fixture owns them and keeps them alive for
        // every service built on it.
        ctx.facade = facade.get();
        ctx.list = list.get();
    }

    // A list of the given size with some defects of every kind but clusters.
    void FillList(CBlemishPixel2& m, int columns, int rows) {
        m.columns = columns;
        m.rows = rows;
        // The row comes first: point 0 is at row 2, column 1, and point 3 at row 11, column 7.
        for (int i = 0; i < 10; ++i) m.points->AddPunktDefekt(2 + 3 * i, 1 + 2 * i);
        m.columnDefects->AddSpaltenDefekt(5, 1, 9);
        m.columnDefects->AddSpaltenDefekt(40, 0, 3);
        m.rowDefects->AddZeilenDefekt(7, 2, 12);
        m.doubleColumns->AddSpaltenDefekt(30, 4, 8);
        // The list carries its own counts beside those of the vectors. Adding to a vector directly
        // does not update them, so they are brought into step here.
        m.pointCount = m.points->count;
        m.columnDefectCount = m.columnDefects->count;
        m.rowDefectCount = m.rowDefects->count;
        m.doubleColumnCount = m.doubleColumns->count;
    }

    // Search settings with the cluster search on and the facade's own thresholds.
    DvcBlemishParams SearchParams(int selector) {
        int ni = 0, nd = 0;
        facade->GetParameterLen(1, ni, nd);
        // At least 4 ints and 12 doubles, so that the fixed indices below stay in range even if
        // the facade reports a shorter block.
        std::vector<int> ints(static_cast<std::size_t>(std::max(ni, 4)));
        std::vector<double> d(static_cast<std::size_t>(std::max(nd, 12)));
        facade->GetParameter(1, ints.data(), d.data());
        DvcBlemishParams p{};
        p.searchSelector = selector;
        p.blockInt1 = ints[1];
        p.blockInt2 = 0;
        p.blockInt3 = 1;
        // Double 6 is not carried over; BlemishSucheNLP passes its own value for it.
        p.blockDouble0 = d[0], p.blockDouble1 = d[1], p.blockDouble2 = d[2], p.blockDouble3 = d[3];
        p.blockDouble4 = d[4], p.blockDouble5 = d[5], p.blockDouble7 = d[7], p.blockDouble8 = d[8];
        p.blockDouble9 = d[9], p.blockDouble10 = d[10];
        return p;
    }

    // `a` and `b` go in and come back through the record; depending on the operation they are a
    // kind, an index, a capacity or a result. The service object is built anew for each call, so
    // whatever lasts from one edit to the next is in the context's list.
    int32_t Edit(int op, int32_t& a, int32_t& b, void* data) {
        DefectListEditRecord r{};
        r.operation = int16_t(op);
        r.a = a;
        r.b = b;
        r.data = data;
        const int32_t result = CEngineDefectList(ctx).EditBlemishList(r);
        a = r.a;
        b = r.b;
        return result;
    }

    std::unique_ptr<PavetInterpolationsInterface> facade;
    std::unique_ptr<CBlemishPixel2> list;
    DefectEngineContext ctx;
};

} // namespace

TEST_F(DefectListTest, SearchIntoTooSmallListReportsTheNeededSize) {
    Frame f(64, 48, {{10, 10}, {20, 33}, {40, 50}});
    CEngineDefectList svc(ctx);
    const DvcBlemishParams p = SearchParams(1);   // kind 11
    ListBuffer small(10);
    // When the buffer is too small, the descriptor's length is replaced by the size needed. A
    // second call with exactly that size must succeed.
    EXPECT_EQ(svc.BlemishSuche(&f.image, p, nullptr, &small.d, 10), DVC_DEFECT_LIST_TOO_SMALL);
    const int needed = small.d.lengthBytes;
    ASSERT_GT(needed, 10);
    ListBuffer fits(needed);
    ASSERT_EQ(svc.BlemishSuche(&f.image, p, nullptr, &fits.d, needed), DVC_SUCCESS);
    EXPECT_EQ(fits.d.lengthBytes, needed);
    CBlemishPixel2 found(10000);
    ASSERT_EQ(found.ReadFromBuffer(needed / 2, fits.words.data()), 0);
    EXPECT_EQ(found.rows, 48);
    EXPECT_EQ(found.columns, 64);
    // The sum is checked, so it does not matter whether a bright pixel is filed as a point or as a
    // cluster.
    EXPECT_EQ(found.pointCount + found.clusterCount, 3);
}

TEST_F(DefectListTest, SearchMergesAnExistingListOfTheSameSizeOnly) {
    Frame f(64, 48, {{10, 10}});
    CEngineDefectList svc(ctx);
    const DvcBlemishParams p = SearchParams(1);
    CBlemishPixel2 old(10000);
    old.columns = 64;
    old.rows = 48;
    old.points->AddPunktDefekt(30, 30);
    old.pointCount = 1;
    ListBuffer oldBuffer(4000);
    // WriteToBuffer takes its room in words, 2000 for the 4000 bytes, and returns the words
    // written.
    oldBuffer.d.lengthBytes = old.WriteToBuffer(2000, oldBuffer.words.data()) * 2;
    ListBuffer out(4000);
    ASSERT_EQ(svc.BlemishSuche(&f.image, p, &oldBuffer.d, &out.d, 4000), DVC_SUCCESS);
    CBlemishPixel2 merged(10000);
    ASSERT_EQ(merged.ReadFromBuffer(out.d.lengthBytes / 2, out.words.data()), 0);
    // One pixel from the old list and one found in the image.
    EXPECT_EQ(merged.pointCount + merged.clusterCount, 2);

    // A list of another size, an unreadable list and a bad image.
    old.columns = 65;
    // The same defect in a list that is one column wider than the image: it must be refused rather
    // than merged.
    oldBuffer.d.lengthBytes = old.WriteToBuffer(2000, oldBuffer.words.data()) * 2;
    EXPECT_EQ(svc.BlemishSuche(&f.image, p, &oldBuffer.d, &out.d, 4000), DVC_BAD_ARGUMENT);
    // Words that cannot be read as a list get a different answer from a readable list of the wrong
    // size.
    std::fill(oldBuffer.words.begin(), oldBuffer.words.end(), 0xFFFF);
    EXPECT_EQ(svc.BlemishSuche(&f.image, p, &oldBuffer.d, &out.d, 4000), DVC_DEFECT_LIST_EMPTY);
    DvcImage planes = f.image;
    planes.format = DVC_FORMAT_PLANES;
    EXPECT_EQ(svc.BlemishSuche(&planes, p, nullptr, &out.d, 4000), DVC_BAD_ARGUMENT);
    EXPECT_EQ(svc.BlemishSucheEx(251, nullptr, 1, nullptr, &out.d, 4000), DVC_BAD_ARGUMENT);
}

TEST_F(DefectListTest, PointSearchAndSeriesSearchRunThroughTheFacade) {
    Frame f(64, 48, {{10, 10}, {20, 33}, {40, 50}});
    // Three flat frames that differ only in their exposure, 10, 20 and 30 ticks.
    Frame a(32, 16, {}, 10), b(32, 16, {}, 20), c(32, 16, {}, 30);
    const DvcImage* three[] = {&a.image, &b.image, &c.image};
    CEngineDefectList svc(ctx);
    ListBuffer out(4000);
    const DvcBlemishParams p = SearchParams(0);   // kind 5
    ASSERT_EQ(svc.BlemishSuche(&f.image, p, nullptr, &out.d, 4000), DVC_SUCCESS);
    CBlemishPixel2 found(10000);
    ASSERT_EQ(found.ReadFromBuffer(out.d.lengthBytes / 2, out.words.data()), 0);
    EXPECT_EQ(found.pointCount + found.clusterCount, 3);
    // A series in which every pixel answers alike holds no defect.
    ASSERT_EQ(svc.BlemishSucheNLP(three, 3, 0.5, nullptr, &out.d, 4000), DVC_SUCCESS);
    CBlemishPixel2 series(10000);
    ASSERT_EQ(series.ReadFromBuffer(out.d.lengthBytes / 2, out.words.data()), 0);
    EXPECT_EQ(series.pointCount + series.clusterCount, 0);
    // Two images, or equal exposure times, are refused before the search.
    EXPECT_EQ(svc.BlemishSucheNLP(three, 2, 0.5, nullptr, &out.d, 4000), DVC_BAD_ARGUMENT);
    // The array holds pointers to the images, so this change is seen through `three`: the first
    // and last exposure are now both 10.
    c.image.exposureTicks = 10;
    EXPECT_EQ(svc.BlemishSucheEx(202, three, 3, nullptr, &out.d, 4000), DVC_BAD_ARGUMENT);
    // The value lands in double 6 of block 1, the capacity in int 0.
    int ni = 0, nd = 0;
    facade->GetParameterLen(1, ni, nd);
    std::vector<int> ints(static_cast<std::size_t>(ni));
    std::vector<double> doubles(static_cast<std::size_t>(nd));
    facade->GetParameter(1, ints.data(), doubles.data());
    // 4000 bytes are 2000 words, the unit in which the capacity is stored.
    EXPECT_EQ(ints[0], 2000);
    EXPECT_EQ(doubles[6], 0.5);
}

TEST_F(DefectListTest, EditOperations) {
    FillList(*list, 64, 48);
    struct Case {
        int op, a, b;
        int wantA, wantB;
    };
    const int points = 10;
    int32_t a = 0, b = 0;
    // Operation 3 reports the whole list: its size in words in `a` and its number of defects in
    // `b`, here 10 + 2 + 1 + 1 = 14.
    Edit(3, a, b, nullptr);
    const int wholeWords = a;
    EXPECT_EQ(b, points + 2 + 1 + 1);
    // A point takes two words, and a column or row run takes three, so two column defects need 6.
    // Where `b` stays -1 only the size was reported. The unknown operation 99 leaves both values
    // as they were.
    const Case cases[] = {
        {4, 0, -1, 2 * points, points},
        {5, 0, -1, 2 * points, -1},          // a = 0 only reports the size
        {6, 0, -1, 6, 2},
        {8, 0, -1, 3, 1},
        {10, 0, -1, 3, 1},
        {7, 2, -1, 6, -1},                   // too small: sizes only
        {12, 0, -1, 0, 0},
        {21, 0, 0, 64, 48},
        {99, 5, 6, 5, 6},
    };
    for (const Case& c : cases) {
        a = c.a;
        b = c.b;
        EXPECT_EQ(Edit(c.op, a, b, nullptr), 0) << c.op;
        EXPECT_EQ(a, c.wantA) << c.op;
        EXPECT_EQ(b, c.wantB) << c.op;
    }
    uint16_t data[64] = {};
    // For the copying operations `a` is the room in words going in; `b` comes back as the number
    // of defects copied.
    a = 2 * points;
    Edit(5, a, b, data);
    EXPECT_EQ(b, points);
    EXPECT_EQ(data[0], 1);   // column first
    EXPECT_EQ(data[1], 2);
    a = 3;
    Edit(9, a, b, data);
    // A row run is written as first column, last column, row. The column runs below are written as
    // column, first row, last row.
    EXPECT_EQ((std::vector<uint16_t>(data, data + 3)), (std::vector<uint16_t>{2, 12, 7}));
    a = 6;
    Edit(7, a, b, data);
    EXPECT_EQ((std::vector<uint16_t>(data, data + 6)), (std::vector<uint16_t>{5, 1, 9, 40, 0, 3}));

    // Write the whole list (2), read it back after emptying (0, 1).
    ListBuffer whole(2 * wholeWords);
    // Exactly the size reported by operation 3, so the list must fit without a word to spare.
    a = wholeWords;
    Edit(2, a, b, &whole.d);
    EXPECT_EQ(whole.d.lengthBytes, 2 * wholeWords);
    a = 0;
    Edit(0, a, b, nullptr);
    Edit(4, a, b, nullptr);
    EXPECT_EQ(b, 0);
    Edit(1, a, b, &whole.d);
    Edit(4, a, b, nullptr);
    EXPECT_EQ(b, points);

    // Delete point 3 (15), then the kinds in mask 2 | 16 (16).
    std::vector<PunktDefekt> before(&(*list->points)[0], &(*list->points)[0] + points);
    a = kDefectPoints;
    b = 3;
    Edit(15, a, b, nullptr);
    EXPECT_EQ(list->pointCount, points - 1);
    // The last point, index 9, moves into the gap. Deleting therefore changes the order, and
    // indices taken earlier no longer hold.
    EXPECT_EQ((*list->points)[3], before[9]);
    a = 7;   // index beyond the vector: nothing
    b = 40;
    a = kDefectPoints;
    // Nine points are left, so index 40 hits nothing and the count stays.
    Edit(15, a, b, nullptr);
    EXPECT_EQ(list->pointCount, points - 1);
    // Unlike operation 15, which takes one kind, this takes a mask of kinds. Bits 2 and 16 cover
    // the columns and double columns; the row defect survives.
    a = 2 | 16;
    Edit(16, a, b, nullptr);
    EXPECT_EQ(list->columnDefectCount, 0);
    EXPECT_EQ(list->doubleColumnCount, 0);
    EXPECT_EQ(list->rowDefectCount, 1);

    // Correlation length: set (19), read (20).
    int32_t length = 12;
    Edit(19, a, b, &length);
    length = 0;
    Edit(20, a, b, &length);
    EXPECT_EQ(length, 12);

    // Size: a list with defects only grows (18); an empty one takes both.
    a = 1000;
    b = 800;
    list->columns = 1200;
    list->rows = 600;
    Edit(18, a, b, nullptr);
    // Each side takes the larger value: 1200 stays against 1000, while 600 grows to 800. So no
    // defect can end up outside the size.
    EXPECT_EQ(list->columns, 1200);
    EXPECT_EQ(list->rows, 800);
    Edit(0, a, b, nullptr);
    a = 100;
    b = 50;
    Edit(18, a, b, nullptr);
    // Once emptied, the list accepts a smaller size as well.
    EXPECT_EQ(list->columns, 100);
    EXPECT_EQ(list->rows, 50);
}

TEST_F(DefectListTest, DeletionByIndicesInAnyOrder) {
    // The same three points in mixed and falling order, and with a repeated index and two out of
    // range. All of them must delete points 3, 5 and 7 once and nothing else.
    for (const std::vector<int32_t>& order : {std::vector<int32_t>{3, 7, 5}, std::vector<int32_t>{7, 5, 3},
                                              std::vector<int32_t>{5, 3, 7, 7, 99, -1}}) {
        list->Reset();
        FillList(*list, 64, 48);
        // Copied before the edit, because deletion moves points within the vector.
        std::vector<PunktDefekt> before(&(*list->points)[0], &(*list->points)[0] + list->pointCount);
        DefectIndexLists lists{};
        // Counts and index arrays are stored by kind. The other kinds stay zero, so nothing is
        // deleted there.
        lists.counts[kDefectPoints] = int32_t(order.size());
        lists.indices[kDefectPoints] = order.data();
        int32_t a = 0, b = 0;
        EXPECT_EQ(Edit(17, a, b, &lists), 0);
        ASSERT_EQ(list->pointCount, 7);
        std::vector<PunktDefekt> after(&(*list->points)[0], &(*list->points)[0] + 7);
        for (int i = 0; i < 10; ++i) {
            const bool deleted = i == 3 || i == 5 || i == 7;
            // Looks for each point by value and not by position, since the remaining points may
            // have changed places.
            EXPECT_EQ(std::count(after.begin(), after.end(), before[std::size_t(i)]), deleted ? 0 : 1) << i;
        }
    }
}

TEST_F(DefectListTest, ClusterAddedWithItsOwnWidthAndCopiedOut) {
    list->columns = 64;
    list->rows = 48;
    // A 4 wide, 2 tall cluster at column 10, row 20; its mask rows follow
    // each other at the cluster's width.
    uint16_t in[4 + 4] = {10, 20, 4, 2};
    const uint8_t mask[8] = {1, 1, 1, 1, 0, 1, 1, 0};
    // The header is four words, column, row, width and height, and the mask follows as bytes: 4 x
    // 2 = 8 bytes fill the last four words.
    std::copy(mask, mask + 8, reinterpret_cast<uint8_t*>(in + 4));
    int32_t a = kDefectClusters, b = 0;
    EXPECT_EQ(Edit(14, a, b, in), 0);
    std::set<std::pair<int, int>> want;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            if (mask[y * 4 + x]) want.insert({20 + y, 10 + x});
    // The expected pixels are columns 10 to 13 in row 20 and columns 11 and 12 in row 21.
    // Comparing pixels leaves the list free to store the cluster in its own way.
    EXPECT_EQ(Coverage(*list), want);

    // Copy-out (12, 13): header then the mask at the cluster's width.
    a = 0;
    Edit(12, a, b, nullptr);
    ASSERT_GE(b, 1);
    const int need = a;
    // One word more than needed, filled with a marker that shows both an unwanted copy and a write
    // past the end.
    std::vector<uint16_t> out(std::size_t(need) + 1, 0xABCD);
    a = need - 1;   // too small: nothing copied
    Edit(13, a, b, out.data());
    EXPECT_EQ(out[0], 0xABCD);
    a = need;
    Edit(13, a, b, out.data());
    EXPECT_EQ(a, need);
    EXPECT_EQ(out[std::size_t(need)], 0xABCD);
    const ClusterDefekt& c = (*list->clusters)[0];
    EXPECT_EQ((std::vector<uint16_t>(out.begin(), out.begin() + 4)),
              (std::vector<uint16_t>{uint16_t(c.column), uint16_t(c.row), uint16_t(c.width), uint16_t(c.height)}));
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data() + 4);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + c.Area()), std::vector<uint8_t>(c.mask, c.mask + c.Area()));

    // A point and a row defect through operation 14; a kind that is none adds nothing.
    const uint16_t point[2] = {4, 5}, run[3] = {30, 37, 6};
    a = kDefectPoints;
    // The record takes a pointer to mutable data, hence the cast. The point {4, 5} is column 4,
    // row 5 and so becomes the pair (5, 4); the run {30, 37, 6} covers columns 30 to 37 of row 6.
    Edit(14, a, b, const_cast<uint16_t*>(point));
    a = kDefectRows;
    Edit(14, a, b, const_cast<uint16_t*>(run));
    want.insert({5, 4});
    for (int x = 30; x <= 37; ++x) want.insert({6, x});
    EXPECT_EQ(Coverage(*list), want);
    a = 9;
    EXPECT_EQ(Edit(14, a, b, const_cast<uint16_t*>(point)), 0);
    EXPECT_EQ(Coverage(*list), want);
}

TEST_F(DefectListTest, TextFileRoundTripAndErrors) {
    // An array and not a pointer to a literal, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/defectsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    CBlemishPixel2 m(10000);
    FillList(m, 64, 48);
    ListBuffer buffer(4000);
    buffer.d.lengthBytes = m.WriteToBuffer(2000, buffer.words.data()) * 2;
    const int bytes = buffer.d.lengthBytes;
    CEngineDefectList svc(ctx);
    // The first argument chooses the direction: true writes the file from the buffer, false reads
    // it into the buffer.
    ASSERT_EQ(svc.BlemishTextfile(true, folder, "list.txt", &buffer.d, 4000), DVC_SUCCESS);

    ListBuffer tiny(10);
    EXPECT_EQ(svc.BlemishTextfile(false, folder, "list.txt", &tiny.d, 10), DVC_DEFECT_LIST_TOO_SMALL);
    // The size needed comes back as it does for a search, so a caller can allocate and try again.
    EXPECT_EQ(tiny.d.lengthBytes, bytes);
    ListBuffer back(4000);
    ASSERT_EQ(svc.BlemishTextfile(false, folder, "list.txt", &back.d, 4000), DVC_SUCCESS);
    EXPECT_EQ(back.d.lengthBytes, bytes);
    // Words 2 and 3 hold the time the buffer was written, which the read
    // back writes anew: a second may pass in between.
    auto withoutTime = [&](const std::vector<uint16_t>& words) {
        std::vector<uint16_t> v(words.begin(), words.begin() + bytes / 2);
        v[2] = v[3] = 0;
        return v;
    };
    ASSERT_GE(bytes / 2, 4);
    EXPECT_EQ(withoutTime(back.words), withoutTime(buffer.words));

    EXPECT_EQ(svc.BlemishTextfile(false, folder, "missing.txt", &back.d, 4000), DVC_DEFECT_FILE_FAILED);
    // A failed read leaves a length of 0, so an earlier list in the buffer is not mistaken for the
    // file's content.
    EXPECT_EQ(back.d.lengthBytes, 0);
    const std::string corrupt = std::string(folder) + "/bad.txt";
    FILE* f = std::fopen(corrupt.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a defect list\n", f);
    std::fclose(f);
    EXPECT_EQ(svc.BlemishTextfile(false, folder, "bad.txt", &back.d, 4000), DVC_DEFECT_FILE_FAILED);

    DefectListDescriptor empty{};
    EXPECT_EQ(svc.BlemishTextfile(true, folder, "x.txt", &empty, 0), DVC_DEFECT_LIST_EMPTY);
    std::fill(buffer.words.begin(), buffer.words.end(), 0xFFFF);
    EXPECT_EQ(svc.BlemishTextfile(true, folder, "x.txt", &buffer.d, 4000), DVC_BAD_ARGUMENT);
    // The buffer's length is 0 after the failed reads, so the empty list is reported although the
    // folder is missing too. The valid list below gets past that check and fails on the folder.
    EXPECT_EQ(svc.BlemishTextfile(true, std::string(folder) + "/no/such", "x.txt", &back.d, 4000),
              DVC_DEFECT_LIST_EMPTY);
    ListBuffer good(4000);
    good.d.lengthBytes = m.WriteToBuffer(2000, good.words.data()) * 2;
    EXPECT_EQ(svc.BlemishTextfile(true, std::string(folder) + "/no/such", "x.txt", &good.d, 4000),
              DVC_DEFECT_FILE_FAILED);
    // rmdir removes only an empty folder, so both files go first. None of the writes to x.txt
    // succeeded, so there is nothing to delete for it.
    std::remove((std::string(folder) + "/list.txt").c_str());
    std::remove(corrupt.c_str());
    rmdir(folder);
}

TEST_F(DefectListTest, BVParametersGoToTheBlockOfTheirClass) {
    CEngineDefectList svc(ctx);
    int32_t ni = 0, nd = 0;
    // Null arrays ask for the lengths only. Id 1500 belongs to block 501, so they must match the
    // lengths the facade gives for 501.
    ASSERT_EQ(svc.GetBVParameter(1500, nullptr, ni, nullptr, nd), 0);
    int fi = 0, fd = 0;
    facade->GetParameterLen(501, fi, fd);
    EXPECT_EQ(ni, fi);
    EXPECT_EQ(nd, fd);
    std::vector<int32_t> ints(std::size_t(std::max(ni, 1)));
    std::vector<double> doubles(std::size_t(std::max(nd, 1)));
    // SetBVParameterArray takes no counts, so the whole block is read first and written back with
    // just two ints changed.
    ASSERT_EQ(svc.GetBVParameter(1500, ints.data(), ni, doubles.data(), nd), 0);
    ints[0] = 7;
    ints[1] = 3;
    // Id 600 is another id of block 501, so the values must appear there.
    ASSERT_EQ(svc.SetBVParameterArray(600, ints.data(), doubles.data()), 0);
    std::vector<int> check(std::size_t(std::max(fi, 1)));
    std::vector<double> checkD(std::size_t(std::max(fd, 1)));
    facade->GetParameter(501, check.data(), checkD.data());
    EXPECT_EQ(check[0], 7);
    EXPECT_EQ(check[1], 3);
    // An empty context has no facade to ask, and the call must refuse instead of using a null
    // pointer.
    CEngineDefectList none(DefectEngineContext{});
    EXPECT_EQ(none.GetBVParameter(1, nullptr, ni, nullptr, nd), DVC_BAD_ARGUMENT);
}

namespace {
// Called by the monitor during a merge; its nonzero answer asks for the merge to stop.
int AbortAlways(int, int) { return 1; }
} // namespace

TEST_F(DefectListTest, MergeThatThrowsAnswers2AndKeepsTheList) {
    FillList(*list, 64, 48);
    AblaufUeberwachung monitor(5);
    monitor.SetCountMsg(reinterpret_cast<void*>(&AbortAlways));
    // An interval of 1 with a very high maximum count lets the callback be reached early, so that
    // even a small merge is broken off.
    monitor.SetSendCountIntervall(1);
    monitor.interval = 1;
    monitor.maxCount = 1 << 30;
    list->SetAblaufUeberwachung(&monitor);
    const auto before = Coverage(*list);
    const int length = list->correlationLength;
    int32_t a = 0, b = 0;
    int32_t newLength = length + 4;
    // A new correlation length makes the list merge again. When that is broken off, the old length
    // must be back, or the length and the stored clusters would no longer belong together.
    EXPECT_EQ(Edit(19, a, b, &newLength), DVC_BAD_ARGUMENT);
    EXPECT_EQ(list->correlationLength, length);
    const uint16_t point[2] = {50, 40};
    a = kDefectPoints;
    EXPECT_EQ(Edit(14, a, b, const_cast<uint16_t*>(point)), DVC_BAD_ARGUMENT);
    EXPECT_EQ(Coverage(*list), before);
    // The list's own count and the vector's must still agree after the failed add.
    EXPECT_EQ(list->pointCount, list->points->count);
    // The monitor is a local object while the list belongs to the fixture, so the list has to let
    // go of it before the test ends. The same add then succeeds, which shows that the monitor
    // alone caused the refusal.
    list->ResetAblaufUeberwachung();
    EXPECT_EQ(Edit(14, a, b, const_cast<uint16_t*>(point)), 0);
    EXPECT_EQ(Coverage(*list).count({40, 50}), 1u);
}
