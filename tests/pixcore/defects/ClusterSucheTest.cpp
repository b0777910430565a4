/*
 * Runs the cluster searches and the merging of defect maps on frames with known defects. A search
 * marks pixels that leave the level of their surroundings, then sorts the marks into points, row
 * and column defects, double columns and clusters. Erzeugen does the sorting alone on a ready mark
 * image, and a merge goes through such an image as well. Read copies a map into plain vectors and
 * checks that its counts match its lists, which makes it useful after aborted runs too. Failures
 * are provoked by a callback that stops at once and by a scope in which an allocation fails.
 */
#include "defects/BlemishClusterSuche1.h"
#include "defects/BlemishClusterSuche3.h"
#include "defects/BlemishClusterSuche4.h"
#include "defects/BlemishClusterSuche5.h"
#include "pixcore/BlemishPixel.h"

#include "base/Alloc.h"
#include "pixcore/Ablauf.h"
#include "pixcore/Matrizen.h"

#include "pixcore/TestEbenen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A frame of one grey value in which boxes of another can be drawn.
struct Frame : pixtest::Ebene {
    using Ebene::Ebene;
    void Box(int r0, int c0, int r1, int c1, uint16_t v) {
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) at(r, c) = v;
    }
};

using T3 = std::tuple<int, int, int>;

// A map as plain values. Triples hold the fixed coordinate first, then the first and last position
// along the defect, both included: a column defect is (column, first row, last row), a row defect
// (row, first column, last column). Clusters are (row, column, height, width). Vectors compare in
// order, so a test also fixes the order in which defects are entered.
struct Found {
    std::vector<std::pair<int, int>> points;
    std::vector<T3> columns, rows, doubles;
    std::vector<std::tuple<int, int, int, int>> clusters;
};

// A map holds each count twice, in its own field and in the list; code that adds a defect must
// update both, and a mismatch shows here. Double columns are reached through CBlemishPixel2, so a
// caller passes the same map a second time to have them read; otherwise doubles stays empty.
Found Read(const CBlemishPixel1& m, const CBlemishPixel2* m2 = nullptr) {
    Found f;
    EXPECT_EQ(m.pointCount, m.points->count);
    EXPECT_EQ(m.columnDefectCount, m.columnDefects->count);
    EXPECT_EQ(m.rowDefectCount, m.rowDefects->count);
    EXPECT_EQ(m.clusterCount, m.clusters->count);
    for (int i = 0; i < m.points->count; ++i) f.points.emplace_back(m.points->data[i].row, m.points->data[i].column);
    for (int i = 0; i < m.columnDefects->count; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        f.columns.emplace_back(s.column, s.firstRow, s.lastRow);
    }
    for (int i = 0; i < m.rowDefects->count; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[i];
        f.rows.emplace_back(z.row, z.firstColumn, z.lastColumn);
    }
    for (int i = 0; i < m.clusters->count; ++i) {
        const ClusterDefekt& c = m.clusters->data[i];
        f.clusters.emplace_back(c.row, c.column, c.height, c.width);
    }
    if (m2) {
        EXPECT_EQ(m2->doubleColumnCount, m2->doubleColumns->count);
        for (int i = 0; i < m2->doubleColumns->count; ++i) {
            const DoppelSpaltenDefekt& d = m2->doubleColumns->data[i];
            f.doubles.emplace_back(d.column, d.firstRow, d.lastRow);
        }
    }
    return f;
}

// A flat frame with one defect of every kind, each far enough from the
// others that no search joins two of them. No defect lies in the initial
// windows at the row ends (20 pixels for the trend search, whose window
// fit takes a lone defect into its line), and the row defect is shorter
// than a window: a window lying wholly on a defect would take it for the
// background.
//
// The trend search lets outliers in a row of one Bayer phase pull its level
// along (and leaves a trail of marks once they end), so its frame has no
// defect wider than one pixel of each phase: a row defect of two pixels and
// a zigzag cluster.
Frame Planted(bool trendSearch = false) {
    Frame f(60, 100, 1000);
    const uint16_t h = 1500;
    f.at(5, 40) = h;            // point
    f.Box(5, 60, 25, 60, h);    // column defect
    f.Box(20, 20, 35, 21, h);   // double column
    if (trendSearch) {
        f.Box(45, 41, 45, 42, h);  // cluster
        f.Box(46, 42, 46, 43, h);
        f.Box(47, 41, 47, 42, h);
    } else {
        f.Box(45, 40, 47, 42, h);  // cluster
    }
    f.Box(55, 55, 55, trendSearch ? 56 : 60, h);  // row defect
    return f;
}

// The flag must match the one given to Planted. The zigzag covers rows 45 to 47 and columns 41 to
// 43, so its bounding box is again 3 x 3 but starts at column 41.
void ExpectPlanted(const Found& f, bool trendSearch = false) {
    EXPECT_EQ(f.points, (std::vector<std::pair<int, int>>{{5, 40}}));
    EXPECT_EQ(f.columns, (std::vector<T3>{T3(60, 5, 25)}));
    EXPECT_EQ(f.doubles, (std::vector<T3>{T3(20, 20, 35)}));
    EXPECT_EQ(f.rows, (std::vector<T3>{T3(55, 55, trendSearch ? 56 : 60)}));
    EXPECT_EQ(f.clusters, (std::vector<std::tuple<int, int, int, int>>{{45, trendSearch ? 41 : 40, 3, 3}}));
}

// A nonzero return from the progress callback asks for an abort.
int StopAtOnce(int, int) { return 1; }

// The int a call throws, or 0.
int Thrown(const std::function<void()>& call) {
    try {
        call();
    } catch (int e) {
        return e;
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------- BlemishClusterSuche1

TEST(ClusterSuche1, FindsPlantedDefects) {
    // The default limit lies between 8 and 12 % of the background: 1120 on 1000 is marked, 1080 is
    // not. Two marks in one row, five columns apart, are entered not as points but as two row
    // defects of length one, (15, 18, 18) and (15, 23, 23).
    struct Case {
        const char* what;
        std::function<void(Frame&)> plant;
        std::vector<std::pair<int, int>> points;
        std::vector<T3> columns, rows;
        size_t clusters;
    } cases[] = {
        {"flat", [](Frame&) {}, {}, {}, {}, 0},
        {"hot pixel", [](Frame& f) { f.at(15, 20) = 2000; }, {{15, 20}}, {}, {}, 0},
        {"12 % above", [](Frame& f) { f.at(15, 20) = 1120; }, {{15, 20}}, {}, {}, 0},
        {"8 % above", [](Frame& f) { f.at(15, 20) = 1080; }, {}, {}, {}, 0},
        {"two in a row", [](Frame& f) { f.at(15, 18) = f.at(15, 23) = 2000; }, {}, {}, {T3(15, 18, 18), T3(15, 23, 23)}, 0},
        {"streak", [](Frame& f) { f.Box(5, 20, 24, 20, 2000); }, {}, {T3(20, 5, 24)}, {}, 0},
        {"outlier in the first window", [](Frame& f) { f.at(15, 5) = 2000; }, {{15, 5}}, {}, {}, 0},
        {"block", [](Frame& f) { f.Box(10, 10, 12, 12, 2000); }, {}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        Frame f(30, 40, 1000);
        c.plant(f);
        CBlemishPixel1 map;
        map.pointCount = map.points->AddPunktDefekt(0, 0);  // kept: the search appends
        BlemishClusterSuche1 search;
        EXPECT_EQ(search.Suchen(&f.m, &map), 1) << c.what;
        Found got = Read(map);
        std::vector<std::pair<int, int>> points{{0, 0}};
        points.insert(points.end(), c.points.begin(), c.points.end());
        EXPECT_EQ(got.points, points) << c.what;
        EXPECT_EQ(got.columns, c.columns) << c.what;
        EXPECT_EQ(got.rows, c.rows) << c.what;
        EXPECT_EQ(got.clusters.size(), c.clusters) << c.what;
        EXPECT_EQ(map.rows, 30);
    }
}

TEST(ClusterSuche1, ParametersInPercent) {
    BlemishClusterSuche1 search;
    double values[6] = {0, 0, 20, 30, 15, 45};
    search.SetParameter(nullptr, values);
    double back[6] = {};
    search.GetParameter(nullptr, back);
    EXPECT_DOUBLE_EQ(back[2], 20);
    EXPECT_DOUBLE_EQ(back[5], 45);
    // With 20 % a pixel 12 % above is no longer marked.
    Frame f(30, 40, 1000);
    f.at(15, 20) = 1120;
    CBlemishPixel1 map;
    search.Suchen(&f.m, &map);
    EXPECT_EQ(map.pointCount, 0);
}

TEST(ClusterSuche1, TinyImagesAndMissingBuffer) {
    for (auto size : {std::make_pair(4, 4), std::make_pair(8, 12), std::make_pair(1, 1)}) {
        Frame f(size.first, size.second, 1000);
        CBlemishPixel1 map;
        EXPECT_EQ(BlemishClusterSuche1().Suchen(&f.m, &map), 1);
        EXPECT_EQ(map.pointCount, 0);
    }
    Frame f(30, 40, 1000);
    CBlemishPixel1 map;
    map.pointCount = map.points->AddPunktDefekt(1, 1);
    // Opened after the frame and the map are built, so their own allocations do not fail. Suche1
    // reports the missing buffer as return value 2; Suche4 throws 2 instead.
    pfbase::AllocationFailureScope fail(1);
    EXPECT_EQ(BlemishClusterSuche1().Suchen(&f.m, &map), 2);
    EXPECT_EQ(map.pointCount, 1);
}

// ---------------------------------------------------------------- BlemishClusterSuche3

TEST(ClusterSuche3, FindsEveryKind) {
    Frame f = Planted();
    AblaufUeberwachung monitor(0);
    BlemishClusterSuche3 search(&monitor);
    CBlemishPixel2 map;
    map.pointCount = map.points->AddPunktDefekt(1, 1);  // the search starts from an empty map
    EXPECT_EQ(search.Suchen(&f.m, &map), 1);
    ExpectPlanted(Read(map, &map));
    EXPECT_EQ(search.GetMaxSendCount(1000, 1500), 300);
    EXPECT_EQ(search.GetMaxSendCount(99, 100), 0);
}

// Marks of 1 and 9 serve alike. A line one column wide gives a column defect; two columns side by
// side give one double column and no column defects.
TEST(ClusterSuche3, RebuildsAMapFromMarks) {
    struct Case {
        const char* what;
        std::function<void(Frame&)> mark;
        size_t points, columns, doubles;
    } cases[] = {
        {"pixel", [](Frame& f) { f.at(4, 4) = 1; }, 1, 0, 0},
        {"vertical line", [](Frame& f) { f.Box(2, 7, 6, 7, 9); }, 0, 1, 0},
        {"strip", [](Frame& f) { f.Box(2, 7, 6, 8, 1); }, 0, 0, 1},
    };
    for (const Case& c : cases) {
        Frame f(20, 20, 0);
        c.mark(f);
        BlemishClusterSuche3 search(nullptr);
        CBlemishPixel2 map;
        EXPECT_EQ(search.Erzeugen(&f.m, &map), 1);
        Found got = Read(map, &map);
        EXPECT_EQ(got.points.size(), c.points) << c.what;
        EXPECT_EQ(got.columns.size(), c.columns) << c.what;
        EXPECT_EQ(got.doubles.size(), c.doubles) << c.what;
    }
}

TEST(ClusterSuche3, RowWithoutQuietWindowThrowsSix) {
    Frame f(12, 40, 1000);
    // Outliers at columns 0, 5, 6, 11, 12 and so on leave at most four normal pixels side by side,
    // so a longer window in this row is bound to contain one.
    for (int c = 5; c < 40; c += 6) f.at(6, c) = 5000;
    for (int c = 0; c < 40; c += 6) f.at(6, c) = 5000;
    AblaufUeberwachung monitor(0);
    BlemishClusterSuche3 search(&monitor);
    CBlemishPixel2 map;
    EXPECT_EQ(Thrown([&] { search.Suchen(&f.m, &map); }), 6);
    Read(map, &map);  // counts agree with the lists
}

TEST(ClusterSuche3, AbortThroughTheMonitor) {
    Frame f(120, 100, 1000);
    f.at(10, 50) = 3000;
    // The number given to the monitor is what an aborted run throws: 77 here, 55 in the merge
    // test.
    AblaufUeberwachung monitor(77);
    monitor.interval = 1;
    monitor.SetCountMsg(reinterpret_cast<void*>(&StopAtOnce));
    for (int kind = 3; kind <= 5; ++kind) {
        std::unique_ptr<BlemishClusterSuche3> search;
        if (kind == 3) search = std::make_unique<BlemishClusterSuche3>(&monitor);
        if (kind == 4) search = std::make_unique<BlemishClusterSuche4>(&monitor);
        if (kind == 5) search = std::make_unique<BlemishClusterSuche5>(&monitor);
        CBlemishPixel2 map;
        // One monitor serves the three searches in turn, so its counter starts afresh for each.
        monitor.ResetCounter();
        EXPECT_EQ(Thrown([&] { search->Suchen(&f.m, &map); }), 77) << kind;
        Read(map, &map);
    }
}

TEST(ClusterSuche3, MissingMarkBufferThrowsTwo) {
    Frame f = Planted();
    BlemishClusterSuche4 search(nullptr);
    CBlemishPixel2 map;
    pfbase::AllocationFailureScope fail(1);
    EXPECT_EQ(Thrown([&] { search.Suchen(&f.m, &map); }), 2);
    Read(map, &map);
}

TEST(ClusterSuche3, RatioHistogram) {
    Frame f(10, 40, 500);
    f.at(5, 20) = 1500;
    // Prefilled with -1, so a bin left unwritten would also spoil the total of 300 below.
    std::vector<int> values(2000, -1), counts(2000, -1);
    BlemishClusterSuche3 search(nullptr);
    EXPECT_EQ(search.SwlHistgramm(&f.m, 2000, values.data(), counts.data()), 1);
    EXPECT_EQ(values[1234], 1234);
    // Bins are thousandths of the background level: 500 / 500 falls into bin 1000, while 1500 /
    // 500 would be 3000, beyond the 2000 bins, and is counted in the last one.
    EXPECT_EQ(counts[1999], 1);
    EXPECT_EQ(counts[1000], 10 * 30 - 1);  // the first window of each row is not counted
    long total = 0;
    for (int c : counts) total += c;
    EXPECT_EQ(total, 10 * 30);
    EXPECT_EQ(search.SwlHistgramm(&f.m, 0, values.data(), counts.data()), 1);
}

TEST(ClusterSuche3, OddWidthsStayInsideTheRow) {
    for (int kind = 3; kind <= 5; ++kind) {
        // With 61 columns the last pixel of a row has no partner of the other Bayer phase. Code
        // that steps through a row in pairs must not read on into the next row; in the last row
        // that would be past the image.
        Frame f(25, 61, 1000);
        f.at(10, 60) = 1500;  // in the last column
        f.at(24, 60) = 1500;  // the very last pixel
        std::unique_ptr<BlemishClusterSuche3> search;
        if (kind == 3) search = std::make_unique<BlemishClusterSuche3>(nullptr);
        if (kind == 4) search = std::make_unique<BlemishClusterSuche4>(nullptr);
        if (kind == 5) search = std::make_unique<BlemishClusterSuche5>(nullptr);
        CBlemishPixel2 map;
        EXPECT_EQ(search->Suchen(&f.m, &map), 1);
        Found got = Read(map, &map);
        // The trend search's backward window fits its line through the last
        // pixel, so it may mark more; every search finds the two.
        for (auto p : {std::make_pair(10, 60), std::make_pair(24, 60)})
            EXPECT_NE(std::find(got.points.begin(), got.points.end(), p), got.points.end()) << kind;
        if (kind != 5) {
            EXPECT_EQ(got.points.size(), 2u) << kind;
        }
        std::vector<int> v(3000), n(3000);
        search->SwlHistgramm(&f.m, 3000, v.data(), n.data());
    }
}

// ---------------------------------------------------------------- BlemishClusterSuche4

TEST(ClusterSuche4, RebuildClassifiesByDirection) {
    struct Case {
        const char* what;
        std::function<void(Frame&)> mark;
        Found expected;
    };
    // The expected lists follow the fields of Found: points, columns, rows, double columns,
    // clusters. One missing row (5) is bridged, so the line runs from 0 to 9; two missing rows (5
    // and 6) split it into 0 to 4 and 7 to 9. Two marks five columns apart stay separate, as row
    // defects of length one.
    std::vector<Case> cases = {
        {"pixel", [](Frame& f) { f.at(4, 4) = 1; }, {{{4, 4}}, {}, {}, {}, {}}},
        {"vertical", [](Frame& f) { f.Box(3, 9, 12, 9, 1); }, {{}, {T3(9, 3, 12)}, {}, {}, {}}},
        {"horizontal", [](Frame& f) { f.Box(9, 3, 9, 12, 1); }, {{}, {}, {T3(9, 3, 12)}, {}, {}}},
        {"strip", [](Frame& f) { f.Box(3, 9, 12, 10, 1); }, {{}, {}, {}, {T3(9, 3, 12)}, {}}},
        {"one gap", [](Frame& f) { f.Box(0, 9, 4, 9, 1); f.Box(6, 9, 9, 9, 1); }, {{}, {T3(9, 0, 9)}, {}, {}, {}}},
        {"two gaps", [](Frame& f) { f.Box(0, 9, 4, 9, 1); f.Box(7, 9, 9, 9, 1); },
         {{}, {T3(9, 0, 4), T3(9, 7, 9)}, {}, {}, {}}},
        {"last column", [](Frame& f) { f.Box(5, 29, 15, 29, 1); }, {{}, {T3(29, 5, 15)}, {}, {}, {}}},
        {"five apart", [](Frame& f) { f.at(10, 10) = f.at(10, 15) = 1; },
         {{}, {}, {T3(10, 10, 10), T3(10, 15, 15)}, {}, {}}},
        {"block", [](Frame& f) { f.Box(10, 10, 12, 12, 1); }, {{}, {}, {}, {}, {{10, 10, 3, 3}}}},
    };
    for (const Case& c : cases) {
        Frame f(30, 30, 0);
        c.mark(f);
        BlemishClusterSuche4 search(nullptr);
        CBlemishPixel2 map;
        EXPECT_EQ(search.Erzeugen(&f.m, &map), 1);
        Found got = Read(map, &map);
        EXPECT_EQ(got.points, c.expected.points) << c.what;
        EXPECT_EQ(got.columns, c.expected.columns) << c.what;
        EXPECT_EQ(got.rows, c.expected.rows) << c.what;
        EXPECT_EQ(got.doubles, c.expected.doubles) << c.what;
        EXPECT_EQ(got.clusters, c.expected.clusters) << c.what;
    }
}

TEST(ClusterSuche4, SearchCountAndTimeTable) {
    Frame f = Planted();
    AblaufUeberwachung monitor(0);
    BlemishClusterSuche4 search(&monitor);
    EXPECT_EQ(search.GetMaxSendCount(1000, 1500), 1050);
    CBlemishPixel2 map;
    EXPECT_EQ(search.Suchen(&f.m, &map), 1);
    ExpectPlanted(Read(map, &map));
    const CTimeTable* t = search.GetTimeTable();
    ASSERT_EQ(t->count, 8);
    const char* labels[] = {"ParameterInitUndCheck", "BlemishMarkierung", "BlemishMarkierungRtgAll",
                            "Punkt-Zeilen-Sort", "Spalten-Sort", "BlemishMarkierungRtgHalb",
                            "Doppelspalten-Sort", "Cluster-Sort"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(t->ids[i], i);
        // rfind from position 0 tests for a prefix, so whatever follows the label, 60 rows and 100
        // columns is left open.
        EXPECT_EQ(std::string(t->texts[i]).rfind(std::string(labels[i]) + " : 60 100 ", 0), 0u) << t->texts[i];
    }
    // Copies share the time table; both can go.
    auto copy = std::make_unique<BlemishClusterSuche4>(search);
    EXPECT_EQ(copy->GetTimeTable(), t);
    copy.reset();
    EXPECT_EQ(t->count, 8);
}

TEST(ClusterSuche4, CorrelationLengthFromTheMapIsClamped) {
    // Lengths far outside the 20 x 20 frame are accepted: the search limits the value for its own
    // use and leaves the map's field as the caller set it.
    for (int length : {-1000000, -1, 0, 1, 3, 300, 1 << 30}) {
        Frame f(20, 20, 0);
        f.Box(2, 5, 8, 5, 1);
        f.at(15, 15) = 1;
        BlemishClusterSuche4 search(nullptr);
        CBlemishPixel2 map;
        map.correlationLength = length;
        EXPECT_EQ(search.Erzeugen(&f.m, &map), 1) << length;
        EXPECT_EQ(map.correlationLength, length);
        Read(map, &map);
    }
}

// ---------------------------------------------------------------- BlemishClusterSuche5

namespace {

// Gives a test one row of pixels to step through the smoothing directly.
class Suche5Probe : public BlemishClusterSuche5 {
public:
    // Stands in for the set-up a search does before it steps through a row. image points at this
    // object's own frame, so a copied probe would still refer to the original. The mark buffer is
    // allocated before SelectRow, and both the pass range and the limits span the whole row.
    explicit Suche5Probe(std::vector<uint16_t> row) : BlemishClusterSuche5(nullptr), pixels(std::move(row)) {
        frame.Init(1, static_cast<int>(pixels.size()), pixels.data());
        image = &frame;
        rows = 1;
        columns = frame.columns;
        AllocateMarks(1, columns);
        SelectRow(0);
        passFirst = lowLimit = 0;
        passEnd = highLimit = columns;
        cursor = 0;
        // Smallest thresholds, worked out for a level of 100: with a factor of 10 % this is 10. On
        // a level of 40 the proportional value would be 4, and the 10 is used instead.
        fixedMarkAbove = 100 * factorMarkAbove;
        fixedUpdateAbove = 100 * factorUpdateAbove;
        fixedMarkBelow = 100 * factorMarkBelow;
        fixedUpdateBelow = 100 * factorUpdateBelow;
    }
    // Sets both phases by hand, A for the even and B for the odd columns. The thresholds are
    // derived from the means, so they must be updated along with them or the next step would
    // compare against the old level.
    void Level(double a, double b) {
        meanA = a;
        meanB = b;
        trendA = trendB = 0;
        UpdateSchwellen0(a);
        UpdateSchwellen1(b);
    }
    int Marked(int c) const { return markBuffer[c]; }
    std::vector<uint16_t> pixels;
    CI2Matrix frame;
};

} // namespace

TEST(ClusterSuche5, SmoothingStep) {
    BlemishClusterSuche5 s(nullptr);
    double level = 100, trend = 0;
    // New level: 0.8 x (100 + 0) + 0.2 x 110 = 102. New trend: 0.8 x 0 + 0.2 x (102 - 100) = 0.4.
    // Both are written back into the caller's variables.
    s.UpdateZustand(110, level, trend, 0.8);
    EXPECT_DOUBLE_EQ(level, 102);
    EXPECT_NEAR(trend, 0.4, 1e-12);
}

TEST(ClusterSuche5, OutlierWeightsAndMarks) {
    // The even columns are outliers 50 % above the level, the odd ones are normal. One call
    // handles one pixel of each phase, so five calls cover the row.
    Suche5Probe p({1500, 1000, 1500, 1000, 1500, 1000, 1500, 1000, 1500, 1000});
    p.Level(1000, 1000);
    p.BlemishMarkierung();
    EXPECT_EQ(p.Marked(0), 1);
    EXPECT_EQ(p.Marked(1), 0);
    // 1500 is above the update threshold of 40 %, so it enters with 0.16 instead of the normal
    // 0.2: 1000 + 0.16 x 500 = 1080, and the trend is 0.16 x 80 = 12.8.
    EXPECT_NEAR(p.meanA, 1080, 1e-9);
    EXPECT_NEAR(p.trendA, 12.8, 1e-9);
    for (int i = 0; i < 4; ++i) p.BlemishMarkierung();
    EXPECT_EQ(p.Marked(2), 1);
    EXPECT_EQ(p.Marked(4), 1);
    EXPECT_EQ(p.Marked(6), 1);  // taken with weight 1: the counter reached 3
    // The full-weight step has moved the level up to the outliers, so 1500 now passes as normal. A
    // lasting jump in brightness is thus followed after a few pixels instead of being marked along
    // the whole row.
    EXPECT_EQ(p.Marked(8), 0);

    Suche5Probe low({40, 40});
    low.Level(40, 40);
    low.BlemishMarkierung();
    EXPECT_DOUBLE_EQ(low.markAboveA, 10);
}

// A single pixel between the mark and the update threshold (default
// factors: 10 % and 40 %) is marked and moves the level as a normal pixel
// would, not more: the flat pixels after it stay unmarked.
TEST(ClusterSuche5, SingleOutlierInsideTheUpdateBandMarksOnlyItself) {
    std::vector<uint16_t> zeile(60, 1000);
    zeile[0] = 1250;
    Suche5Probe p(zeile);
    p.Level(1000, 1000);
    p.BlemishMarkierung();
    EXPECT_EQ(p.Marked(0), 1);
    // 1250 is 25 % above the level, over the mark threshold but under the update threshold. It
    // enters with the normal 0.2, which lifts the level to 1050 and the trend to 10.
    EXPECT_NEAR(p.meanA, 0.8 * 1000 + 0.2 * 1250, 1e-9);
    EXPECT_NEAR(p.trendA, 0.2 * 50, 1e-9);
    for (int i = 1; i < 30; ++i) p.BlemishMarkierung();
    for (int c = 1; c < 60; ++c) EXPECT_EQ(p.Marked(c), 0) << c;
}

TEST(ClusterSuche5, RisingRowsGiveNoMarks) {
    // c / 2 is an integer division, so both pixels of a pair are equal and each phase climbs by 2
    // per step, from 1000 to 1078. The trend has to follow this slope.
    Frame f(20, 80, 0);
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 80; ++c) f.at(r, c) = static_cast<uint16_t>(1000 + 2 * (c / 2));
    BlemishClusterSuche5 search(nullptr);
    CBlemishPixel2 map;
    EXPECT_EQ(search.Suchen(&f.m, &map), 1);
    Found got = Read(map, &map);
    EXPECT_TRUE(got.points.empty() && got.columns.empty() && got.rows.empty() && got.clusters.empty());
}

TEST(ClusterSuche5, FindsEveryKind) {
    // The flag selects the frame without wide row defects; the expectation below must be given the
    // same one.
    Frame f = Planted(true);
    AblaufUeberwachung monitor(0);
    BlemishClusterSuche5 search(&monitor);
    search.SetClusterKrlLen();
    CBlemishPixel2 map;
    EXPECT_EQ(search.Suchen(&f.m, &map), 1);
    ExpectPlanted(Read(map, &map), true);
}

// ---------------------------------------------------------------- merging maps

TEST(MapMerge, UnionReclassifiedThroughTheMarkImage) {
    CBlemishPixel2 a, b;
    // The merge needs rows and columns to lay out the mark image, and both maps must agree on
    // them.
    for (CBlemishPixel2* m : {&a, &b}) m->rows = 40, m->columns = 50;
    a.pointCount = a.points->AddPunktDefekt(5, 5);
    a.columnDefectCount = a.columnDefects->AddSpaltenDefekt(20, 2, 10);
    // Overlaps the first map's column defect in rows 8 to 10; as marks the two form one line from
    // 2 to 15.
    b.columnDefectCount = b.columnDefects->AddSpaltenDefekt(20, 8, 15);
    b.rowDefectCount = b.rowDefects->AddZeilenDefekt(30, 10, 20);
    b.doubleColumnCount = b.doubleColumns->AddSpaltenDefekt(40, 3, 12);
    // Counts of the second map, compared afterwards to show that the merge changes the first one
    // alone.
    const std::vector<int> otherBefore{b.pointCount, b.columnDefectCount, b.rowDefectCount, b.doubleColumnCount};
    EXPECT_EQ(a.AddCBlemishPixel2(&b), 1);
    Found got = Read(a, &a);
    EXPECT_EQ(got.points, (std::vector<std::pair<int, int>>{{5, 5}}));
    EXPECT_EQ(got.columns, (std::vector<T3>{T3(20, 2, 15)}));
    EXPECT_EQ(got.rows, (std::vector<T3>{T3(30, 10, 20)}));
    EXPECT_EQ(got.doubles, (std::vector<T3>{T3(40, 3, 12)}));
    EXPECT_EQ((std::vector<int>{b.pointCount, b.columnDefectCount, b.rowDefectCount, b.doubleColumnCount}),
              otherBefore);
    // Merging with itself only rebuilds.
    EXPECT_EQ(a.AddCBlemishPixel2(&a), 1);
    EXPECT_EQ(Read(a, &a).columns, (std::vector<T3>{T3(20, 2, 15)}));
}

TEST(MapMerge, ColumnCorrelationJoinsGaps) {
    CBlemishPixel2 a, b;
    for (CBlemishPixel2* m : {&a, &b}) m->rows = 40, m->columns = 50;
    // Rows 5 to 8 are missing between the two parts. Suche4's rebuild above splits a line at two
    // missing rows; the merge with column correlation bridges these four and gives 0 to 15.
    a.columnDefectCount = a.columnDefects->AddSpaltenDefekt(7, 0, 4);
    b.columnDefectCount = b.columnDefects->AddSpaltenDefekt(7, 9, 15);
    CBlemishPixel2 plain(a);
    EXPECT_EQ(a.AddCBlemishPixel2mitSpaKrl(&b), 1);
    EXPECT_EQ(Read(a, &a).columns, (std::vector<T3>{T3(7, 0, 15)}));
}

TEST(MapMerge, FailuresLeaveBothMapsAsTheyWere) {
    CBlemishPixel2 a, b;
    // Both sizes come to 20000 pixels, so comparing the products would not tell them apart; rows
    // and columns have to match one by one.
    a.rows = 100;
    a.columns = 200;
    b.rows = 200;
    b.columns = 100;
    EXPECT_EQ(a.AddCBlemishPixel2(&b), -1);

    CBlemishPixel2 m, o;
    for (CBlemishPixel2* x : {&m, &o}) x->rows = 120, x->columns = 100;
    m.pointCount = m.points->AddPunktDefekt(3, 3);
    o.pointCount = o.points->AddPunktDefekt(50, 50);
    {
        pfbase::AllocationFailureScope fail(1);
        EXPECT_EQ(Thrown([&] { m.AddCBlemishPixel2(&o); }), 2);
    }
    EXPECT_EQ(m.pointCount, 1);

    AblaufUeberwachung monitor(55);
    monitor.interval = 1;
    monitor.SetCountMsg(reinterpret_cast<void*>(&StopAtOnce));
    m.SetAblaufUeberwachung(&monitor);
    EXPECT_EQ(Thrown([&] { m.AddCBlemishPixel2(&o); }), 55);
    // Detached while the monitor still exists: it is declared after m and is therefore destroyed
    // first.
    m.ResetAblaufUeberwachung();
    Found got = Read(m, &m);
    EXPECT_EQ(got.points, (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(o.pointCount, 1);
}

TEST(MapMerge, CorrelationLengthOutsideItsRange) {
    for (int length : {-50, 0, 100000}) {
        CBlemishPixel2 a, b;
        for (CBlemishPixel2* m : {&a, &b}) m->rows = 30, m->columns = 30;
        a.correlationLength = length;
        a.pointCount = a.points->AddPunktDefekt(0, 0);
        b.pointCount = b.points->AddPunktDefekt(29, 29);
        EXPECT_EQ(a.AddCBlemishPixel2mitSpaKrl(&b), 1) << length;
        // The points sit in opposite corners and must remain two defects even with a length of
        // 100000. The sum leaves open which list each of them lands in.
        EXPECT_EQ(a.pointCount + a.rowDefectCount + a.columnDefectCount + a.clusterCount, 2) << length;
    }
}
