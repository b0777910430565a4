/*
 * Holds the defect map's record lists and merges, sorts, clears and copies them, with points,
 * column runs and row runs in the base class, clusters added in the second and double columns in
 * the third. Each list lives behind a shared owner, is reached through a raw pointer, and has its
 * count repeated in a member of the map. The merges and sorts load the records into a keyed work
 * list, operate there, copy the result back and store the returned count. That keeps list and
 * member in step, so code that changes a list directly has to update the member too. Reset and
 * Sort of a derived class do their own list, then call the base.
 */
#include "pixcore/BlemishPixel.h"

#include "core/Numerik.h"
#include "defects/BlemishUebernahme.h"

#include <climits>

namespace {

// The map's own list becomes the union of itself and v, sorted by position;
// L puts runs of different lines apart. v is not changed.
template <class Keyed, class Plain>
int UnionOfRuns(Plain* own, Plain* v, int L) {
    Keyed mine(1), add(1);
    mine.Create(own, L);
    add.Create(v, L);
    mine.Sum(&add, L);
    // Copy writes the merged runs over the map's list and returns their number, which the callers
    // store as the map's count.
    return mine.Copy(own);
}

} // namespace

// ---------------------------------------------------------------- CBlemishPixel

CBlemishPixel::CBlemishPixel(int hint)
    : rows(0), columns(0), pointCount(0), columnDefectCount(0), rowDefectCount(0), sizeHint(hint),
      points(nullptr), columnDefects(nullptr), rowDefects(nullptr), builtInMonitor(0),
      monitor(&builtInMonitor), countDivisor(10000),
      pointsOwner_(std::make_shared<PunktDefektVektor>(1000)),
      columnDefectsOwner_(std::make_shared<SpaltenDefektVektor>(100)),
      rowDefectsOwner_(std::make_shared<ZeilenDefektVektor>(100)) {
    // The raw pointers are views into the shared owners; whatever replaces an owner has to set its
    // pointer again.
    points = pointsOwner_.get();
    columnDefects = columnDefectsOwner_.get();
    rowDefects = rowDefectsOwner_.get();
}

CBlemishPixel::~CBlemishPixel() = default;

// A copy shares the record lists with its source: records added through one object appear in the
// other's lists, while the count members belong to each object and are not updated across.
// UebernimmKarte copies the contents instead. A monitor pointer aimed at the source's built-in
// monitor is turned to the copy's own, as it would otherwise dangle once the source is gone; an
// external monitor is shared.
CBlemishPixel::CBlemishPixel(const CBlemishPixel& o)
    : rows(o.rows), columns(o.columns), pointCount(o.pointCount), columnDefectCount(o.columnDefectCount),
      rowDefectCount(o.rowDefectCount), sizeHint(o.sizeHint), points(o.points), columnDefects(o.columnDefects),
      rowDefects(o.rowDefects), fileName(o.fileName), directory(o.directory), builtInMonitor(o.builtInMonitor),
      monitor(o.monitor == &o.builtInMonitor ? &builtInMonitor : o.monitor), countDivisor(o.countDivisor),
      pointsOwner_(o.pointsOwner_), columnDefectsOwner_(o.columnDefectsOwner_),
      rowDefectsOwner_(o.rowDefectsOwner_) {}

CBlemishPixel& CBlemishPixel::operator=(const CBlemishPixel& o) {
    if (this == &o) return *this;
    rows = o.rows;
    columns = o.columns;
    pointCount = o.pointCount;
    columnDefectCount = o.columnDefectCount;
    rowDefectCount = o.rowDefectCount;
    sizeHint = o.sizeHint;
    // These pointers and the owners assigned further down must come from the same source; taking
    // only one of the two would leave views into lists this object does not keep alive.
    points = o.points;
    columnDefects = o.columnDefects;
    rowDefects = o.rowDefects;
    fileName = o.fileName;
    directory = o.directory;
    builtInMonitor = o.builtInMonitor;
    // Same redirection as in the copy constructor: a built-in monitor is not pointed to across
    // objects.
    monitor = o.monitor == &o.builtInMonitor ? &builtInMonitor : o.monitor;
    countDivisor = o.countDivisor;
    pointsOwner_ = o.pointsOwner_;
    columnDefectsOwner_ = o.columnDefectsOwner_;
    rowDefectsOwner_ = o.rowDefectsOwner_;
    return *this;
}

// Zeroes the counts in the members and in the lists, and leaves rows, columns, file name and
// monitor as they are. Because copies share lists, their lists are emptied as well.
int CBlemishPixel::Reset() {
    pointCount = columnDefectCount = rowDefectCount = 0;
    points->count = 0;
    columnDefects->count = 0;
    rowDefects->count = 0;
    return 1;
}

// Both lists are keyed with this map's columns, so columns has to be set before points are merged.
int CBlemishPixel::AddPunktDefektVektor(PunktDefektVektor* v) {
    PunktDefektVektormS own(1), add(1);
    own.Create(points, columns);
    add.Create(v, columns);
    own.Sum(&add);
    pointCount = own.Copy(points);
    return pointCount;
}

// Column runs extend along rows, so the image height is the line length that keeps runs of
// neighbouring columns apart.
int CBlemishPixel::AddSpaltenDefektVektor(SpaltenDefektVektor* v) {
    columnDefectCount = UnionOfRuns<SpaltenDefektVektormS>(columnDefects, v, rows);
    return columnDefectCount;
}

// Row runs extend along columns, hence the image width as line length here.
int CBlemishPixel::AddZeilenDefektVektor(ZeilenDefektVektor* v) {
    rowDefectCount = UnionOfRuns<ZeilenDefektVektormS>(rowDefects, v, columns);
    return rowDefectCount;
}

// The other map's records are keyed with this map's rows and columns; its own dimensions are not
// looked at, so both maps should describe the same image size.
int CBlemishPixel::AddCBlemishPixel(CBlemishPixel* other) {
    AddPunktDefektVektor(other->points);
    AddSpaltenDefektVektor(other->columnDefects);
    AddZeilenDefektVektor(other->rowDefects);
    return 1;
}

// Uses the same line lengths as the merges: columns for points and row runs, rows for column runs.
int CBlemishPixel::Sort() {
    PunktDefektVektormS p(1);
    p.Create(points, columns);
    p.Sort();
    pointCount = p.Copy(points);
    SpaltenDefektVektormS s(1);
    s.Create(columnDefects, rows);
    s.Sort();
    columnDefectCount = s.Copy(columnDefects);
    ZeilenDefektVektormS z(1);
    z.Create(rowDefects, columns);
    z.Sort();
    rowDefectCount = z.Copy(rowDefects);
    return 1;
}

// The monitor is borrowed: it has to outlive its use here or be replaced through
// ResetAblaufUeberwachung first.
int CBlemishPixel::SetAblaufUeberwachung(AblaufUeberwachung* m) {
    monitor = m;
    return 1;
}

int CBlemishPixel::ResetAblaufUeberwachung() {
    monitor = &builtInMonitor;
    return 1;
}

// One count per countDivisor pixels, rounded down: 3000 x 2000 with the default 10000 gives 600.
// The product is formed in 64 bits, since 50000 x 50000 would already overflow an int, and a
// divisor of zero or less is taken as 1 to avoid dividing by zero.
int CBlemishPixel::GetMaxSendCount_Add(int a, int b) {
    int divisor = countDivisor > 0 ? countDivisor : 1;
    long long n = static_cast<long long>(a) * b / divisor;
    return pixcore::ToInt(n);
}

// ---------------------------------------------------------------- CBlemishPixel1

CBlemishPixel1::CBlemishPixel1(int hint)
    : CBlemishPixel(hint), clusterCount(0), clusters(nullptr),
      clustersOwner_(std::make_shared<ClusterDefektVektor>(100)) {
    clusters = clustersOwner_.get();
}

CBlemishPixel1::~CBlemishPixel1() = default;

int CBlemishPixel1::Reset() {
    clusterCount = 0;
    clusters->Reset();
    return CBlemishPixel::Reset();
}

// The result is built in a temporary list, first the map's own clusters, then a working copy of
// each one in v, and replaces the map's list only when v has been gone through.
int CBlemishPixel1::AddClusterDefektVektor(ClusterDefektVektor* v) {
    ClusterDefektVektormS tmp(1);
    for (int i = 0; i < clusters->count; ++i) tmp.AddClusterDefektEnd(&clusters->data[static_cast<size_t>(i)]);
    for (int i = 0; i < v->count; ++i) {
        ClusterDefektmS c;
        c.Init(&v->data[static_cast<size_t>(i)]);
        tmp.AddClusterDefekt(&c);
    }
    clusterCount = tmp.Copy(clusters);
    return clusterCount;
}

// The base merge takes care of points, column runs and row runs; this class adds just the
// clusters.
int CBlemishPixel1::AddCBlemishPixel1(CBlemishPixel1* other) {
    AddClusterDefektVektor(other->clusters);
    AddCBlemishPixel(other);
    return 1;
}

int CBlemishPixel1::Sort() {
    ClusterDefektVektormS k(1);
    k.Create(clusters);
    k.Sort();
    clusterCount = k.Copy(clusters);
    return CBlemishPixel::Sort();
}

// ---------------------------------------------------------------- CBlemishPixel2

CBlemishPixel2::CBlemishPixel2(int hint)
    : CBlemishPixel1(hint), correlationLength(8), doubleColumnCount(0), doubleColumns(nullptr),
      doubleColumnsOwner_(std::make_shared<DoppelSpaltenDefektVektor>(100)) {
    doubleColumns = doubleColumnsOwner_.get();
}

CBlemishPixel2::~CBlemishPixel2() = default;

// correlationLength is a setting rather than a result and survives the reset.
int CBlemishPixel2::Reset() {
    doubleColumnCount = 0;
    doubleColumns->count = 0;
    return CBlemishPixel1::Reset();
}

// Double columns are runs along rows like single ones, so rows separates them too.
int CBlemishPixel2::AddDoppelSpaltenDefektVektor(DoppelSpaltenDefektVektor* v) {
    doubleColumnCount = UnionOfRuns<DoppelSpaltenDefektVektormS>(doubleColumns, v, rows);
    return doubleColumnCount;
}

int CBlemishPixel2::Sort() {
    DoppelSpaltenDefektVektormS d(1);
    d.Create(doubleColumns, rows);
    d.Sort();
    doubleColumnCount = d.Copy(doubleColumns);
    return CBlemishPixel1::Sort();
}

// t1 and t2 are the target itself seen as its derived type, or null when it is not one; the lists
// it cannot hold are then skipped. Assigning through the pointers copies list contents, so the
// target keeps its own list objects and does not end up sharing those of a temporary source. Name,
// directory, size hint and monitor stay the target's.
void UebernimmKarte(const CBlemishPixel2& from, CBlemishPixel* target, CBlemishPixel1* t1, CBlemishPixel2* t2) {
    target->rows = from.rows;
    target->columns = from.columns;
    *target->points = *from.points;
    *target->columnDefects = *from.columnDefects;
    *target->rowDefects = *from.rowDefects;
    target->pointCount = target->points->count;
    target->columnDefectCount = target->columnDefects->count;
    target->rowDefectCount = target->rowDefects->count;
    if (t1) {
        *t1->clusters = *from.clusters;
        t1->clusterCount = t1->clusters->count;
    }
    if (t2) {
        *t2->doubleColumns = *from.doubleColumns;
        t2->doubleColumnCount = t2->doubleColumns->count;
        t2->correlationLength = from.correlationLength;
    }
}
