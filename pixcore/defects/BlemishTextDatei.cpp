// The defect-map text file: TAB-separated decimal fields, one record per
// line, sections fenced by "Log " lines. The three map classes write and read
// their own flavours; the CBlemishPixel2 reader finds its counts by label and
// so also reads the older flavours.
#include "pixcore/BlemishPixel.h"
#include "defects/BlemishAnzahlen.h"
#include "defects/BlemishUebernahme.h"

#include "base/Path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// The values are ordered by content: the reader tests flavour >= kWithClusters for what both
// richer flavours share.
enum Flavour { kPlain = 0, kWithClusters = 1, kWithDoubleColumns = 2 };

std::string FilePath(const std::string& directory, const std::string& fileName) {
    return pfbase::ResolvePath(directory + "\\" + fileName);
}

// The text is passed as an argument, not as the format, so a percent sign in it is written as it
// is.
void PutLine(std::FILE* f, const std::string& text) { std::fprintf(f, "%s \n", text.c_str()); }

// A format may use fewer than four numbers, since printf ignores surplus arguments.
std::string Format(const char* fmt, int a, int b = 0, int c = 0, int d = 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}

// m, m1 and m2 are views of the same map; a null m1 or m2 leaves out the fields and sections of
// that class. Returns 0, or -1 when the file cannot be opened or written completely.
int SaveText(const CBlemishPixel& m, const CBlemishPixel1* m1, const CBlemishPixel2* m2, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return -1;

    // The counts are taken once, so the announced numbers and the number of records written below
    // agree.
    const BlemishAnzahlen n = GehalteneAnzahlen(m, m1, m2);
    const int nP = n.punkte, nS = n.spalten, nZ = n.zeilen, nK = n.cluster, nD = n.doppelSpalten;

    PutLine(f, "Log ");
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[64] = "";
    asctime_r(&utc, stamp);
    // asctime_r ends its text with a newline, so this line bypasses PutLine. It has to begin with
    // Log: the reader then skips it and does not take the colons of the time for those of the
    // count line.
    std::fprintf(f, "%s", (std::string("Log ") + "\t Erzeugungszeit (GM) : " + stamp).c_str());
    PutLine(f, "Log ");

    // The order of the fields is part of the format. The readers of the two simpler flavours go by
    // the position of the colons, and the label reader searches strictly forward.
    std::string counts = "Anzahl ";
    counts += Format("\t Punktdefekte : %d", nP);
    counts += Format("\t Spaltendefekte : %d", nS);
    counts += Format("\t Zeilendefekte : %d", nZ);
    if (m1) counts += Format("\t Clusterdefekte : %d", nK);
    if (m2) counts += Format("\t DoppelSpaltendefekte : %d", nD);
    counts += Format("\t Zeilenanzahl : %d", m.rows);
    counts += Format("\t Spaltenanzahl : %d", m.columns);
    if (m2) counts += Format("\t Korrelationslaenge : %d", m2->correlationLength);
    PutLine(f, counts);
    PutLine(f, "Log ");

    for (int i = 0; i < nP; ++i) {
        const PunktDefekt& p = m.points->data[static_cast<size_t>(i)];
        // The column comes before the row here, while AddPunktDefekt takes the row first; the
        // reader swaps them back.
        PutLine(f, Format("PD \t %d \t %d", p.column, p.row));
    }
    PutLine(f, "Log ");
    for (int i = 0; i < nS; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[static_cast<size_t>(i)];
        PutLine(f, Format("SD \t %d \t %d \t %d ", s.column, s.firstRow, s.lastRow));
    }
    PutLine(f, "Log ");
    for (int i = 0; i < nZ; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[static_cast<size_t>(i)];
        PutLine(f, Format("ZD \t %d \t %d \t %d ", z.row, z.firstColumn, z.lastColumn));
    }
    PutLine(f, "Log ");

    if (m1) {
        for (int k = 0; k < nK; ++k) {
            const ClusterDefekt& c = m1->clusters->data[static_cast<size_t>(k)];
            PutLine(f, Format("CDB \t %d \t %d \t %d \t %d ", c.column, c.row, c.width, c.height));
            if (c.mask && c.Area() > 0) {
                for (int i = 0; i < c.height; ++i) {
                    const uint8_t* r = c.mask + static_cast<size_t>(i) * c.width;
                    int j = 0;
                    while (j < c.width) {
                        if (!r[j]) {
                            ++j;
                            continue;
                        }
                        // Each stretch of set mask bytes becomes one CDZ line with absolute image
                        // coordinates and an inclusive end. For a cluster at row 5, column 10, the
                        // mask row 0 1 1 0 1 gives the runs 11 to 12 and 14 to 14, both in row 5.
                        int j1 = j;
                        while (j + 1 < c.width && r[j + 1]) ++j;
                        PutLine(f, Format("CDZ \t %d \t %d \t %d  ", c.row + i, c.column + j1, c.column + j));
                        ++j;
                    }
                }
            }
            // Every cluster closes with its own separator and the section adds another, so the
            // reader must be ready to skip several in a row.
            PutLine(f, "Log ");
        }
        PutLine(f, "Log ");
    }
    if (m2) {
        for (int i = 0; i < nD; ++i) {
            const DoppelSpaltenDefekt& d = m2->doubleColumns->data[static_cast<size_t>(i)];
            PutLine(f, Format("DS \t %d \t %d \t %d ", d.column, d.firstRow, d.lastRow));
        }
        PutLine(f, "Log ");
    }

    bool failed = std::ferror(f) != 0;
    // fclose writes out what is still buffered and can fail where the earlier writes seemed to
    // succeed, on a full disk for instance, so its result counts too.
    if (std::fclose(f) != 0) failed = true;
    return failed ? -1 : 0;
}

// ---------------------------------------------------------------- reading

class LineReader {
public:
    explicit LineReader(std::FILE* f) : f_(f) {}
    // Lines are read in pieces of at most 8191 characters, as the format's
    // own readers do.
    bool Next() {
        // The remainder of a longer line turns up as the next line.
        char buf[8192];
        have = std::fgets(buf, sizeof buf, f_) != nullptr;
        // At the end of the file the line is emptied and have is false, so Contains fails and the
        // section loops of ReadText stop by themselves.
        line = have ? buf : "";
        return have;
    }
    // The tag may stand anywhere in the line, not just at its start.
    bool Contains(const char* tag) const { return have && line.find(tag) != std::string::npos; }
    void SkipSeparators() {
        while (Contains("Log")) Next();
    }
    std::string line;
    bool have = false;

private:
    std::FILE* f_;
};

// The integers of a record line, each after the next TAB.
void ReadFields(const std::string& text, int* values, int n) {
    // GetNextInteger consumes the text it is given, so it works on a copy. From a PD record with
    // 12 and 7 the first call cuts up to the first TAB and reads 12, the second cuts up to the
    // next and reads 7. A field that is not a number leaves its value alone, which is why the
    // callers set the values to 0 first.
    std::string line = text;
    int length = static_cast<int>(line.size());
    for (int i = 0; i < n; ++i) GetNextInteger(line, length, "\t", values[i]);
}

// Leaves value untouched when no number follows, so the default already in the slot survives.
bool ReadAfter(const std::string& text, size_t pos, int& value) {
    int v;
    if (pos > text.size()) return false;
    if (std::sscanf(text.c_str() + pos, "%d ", &v) != 1) return false;
    value = v;
    return true;
}

// What the count line promises. These numbers are only compared with the records found; they
// neither size a list nor limit the reading.
struct Announced {
    int points = 0, columnDefects = 0, rowDefects = 0, clusters = 0, doubleColumns = 0;
};

// Count line by position: the integer after the n-th colon fills slot n.
void ReadCountsByPosition(const std::string& text, int* const* slots, int n) {
    size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        size_t colon = text.find(':', pos);
        // If colons run out, the remaining slots keep what they held, which for rows and columns
        // is the geometry of the target map.
        if (colon == std::string::npos) return;
        ReadAfter(text, colon + 1, *slots[i]);
        pos = colon + 1;
    }
}

// Count line by label, each label sought behind the previous one found.
// False when a geometry label is missing.
bool ReadCountsByLabel(const std::string& text, Announced& a, CBlemishPixel2& map) {
    struct Item {
        const char* label;
        int* slot;
        bool required;
    } items[] = {{"Punktdefekte :", &a.points, false},
                 {"Spaltendefekte :", &a.columnDefects, false},
                 {"Zeilendefekte :", &a.rowDefects, false},
                 {"Clusterdefekte :", &a.clusters, false},
                 {"DoppelSpaltendefekte :", &a.doubleColumns, false},
                 {"Zeilenanzahl :", &map.rows, true},
                 {"Spaltenanzahl :", &map.columns, true},
                 {"Korrelationslaenge :", &map.correlationLength, false}};
    // Stands when the file has no label for the correlation length.
    map.correlationLength = 8;
    size_t pos = 0;
    bool ok = true;
    for (const Item& it : items) {
        // Searching from pos keeps the labels apart: the text of the label for column defects also
        // occurs inside the one for double columns, but the plain one comes first in the line. A
        // label that is not found leaves pos where it was, so the next search starts from the same
        // place.
        size_t at = text.find(it.label, pos);
        if (at == std::string::npos) {
            if (it.required) ok = false;
            continue;
        }
        pos = at + std::strlen(it.label);
        ReadAfter(text, pos, *it.slot);
    }
    return ok;
}

// The signs are checked first and the sums formed in 64 bits, so extreme numbers from the file
// cannot wrap into the valid range. In a map of 100 rows a cluster at row 98 may have height 2 but
// not 3. Empty rectangles pass.
bool InsideMap(int row, int column, int height, int width, const CBlemishPixel& map) {
    return row >= 0 && column >= 0 && height >= 0 && width >= 0 &&
           static_cast<long long>(row) + height <= map.rows && static_cast<long long>(column) + width <= map.columns &&
           static_cast<long long>(width) * height <= kBlemishMaxClusterArea;
}

// Reads the file into `tmp` (which starts with the target's geometry and
// empty lists): 0, -2 or -3 as Load reports them.
int ReadText(std::FILE* f, int flavour, CBlemishPixel2& tmp) {
    // The sections are expected in the order in which SaveText writes them; a section without
    // records is passed over, since its loop finds no matching tag.
    LineReader in(f);
    in.Next();
    in.SkipSeparators();
    // A file that is empty or has nothing but separator lines has no count line.
    if (!in.have) return -2;

    Announced a;
    if (flavour == kWithDoubleColumns) {
        if (!ReadCountsByLabel(in.line, a, tmp)) return -2;
    } else if (flavour == kWithClusters) {
        // The slots follow the order of the fields in the count line, with the cluster count ahead
        // of the geometry.
        int* slots[] = {&a.points, &a.columnDefects, &a.rowDefects, &a.clusters, &tmp.rows, &tmp.columns};
        ReadCountsByPosition(in.line, slots, 6);
    } else {
        int* slots[] = {&a.points, &a.columnDefects, &a.rowDefects, &tmp.rows, &tmp.columns};
        ReadCountsByPosition(in.line, slots, 5);
    }
    // Geometry and correlation length size buffers later on: refuse what no
    // map of this system can have.
    if (tmp.rows < 0 || tmp.rows > kBlemishMaxDimension || tmp.columns < 0 || tmp.columns > kBlemishMaxDimension)
        return -2;
    if (tmp.correlationLength < 0 || tmp.correlationLength > kBlemishMaxDimension) return -2;
    in.Next();

    int v[4];
    in.SkipSeparators();
    while (in.Contains("PD")) {
        v[0] = v[1] = 0;
        ReadFields(in.line, v, 2);
        tmp.points->AddPunktDefekt(v[1], v[0]);
        in.Next();
    }
    in.SkipSeparators();
    while (in.Contains("SD")) {
        v[0] = v[1] = v[2] = 0;
        ReadFields(in.line, v, 3);
        tmp.columnDefects->AddSpaltenDefekt(v[0], v[1], v[2]);
        in.Next();
    }
    in.SkipSeparators();
    while (in.Contains("ZD")) {
        v[0] = v[1] = v[2] = 0;
        ReadFields(in.line, v, 3);
        tmp.rowDefects->AddZeilenDefekt(v[0], v[1], v[2]);
        in.Next();
    }
    if (flavour >= kWithClusters) {
        // The masks of all clusters together are held to what one cluster
        // may have, so a file of a few lines cannot ask for gigabytes.
        long long maskBytes = 0;
        in.SkipSeparators();
        while (in.Contains("CDB")) {
            v[0] = v[1] = v[2] = v[3] = 0;
            ReadFields(in.line, v, 4);
            int column = v[0], row = v[1], width = v[2], height = v[3];
            // Every cluster gets a mask of its full rectangle at once, so a
            // line of a few bytes can ask for megabytes: only rectangles
            // inside the map the file declares are taken.
            if (!InsideMap(row, column, height, width, tmp)) return -2;
            maskBytes += static_cast<long long>(width) * height;
            if (maskBytes > kBlemishMaxClusterArea) return -2;
            tmp.clusters->AddClusterDefekt(row, column, height, width, nullptr, 0);
            // The reference is taken after the add because it must denote the new element, and it
            // is not used beyond the next add, which may move the elements.
            ClusterDefekt& c = tmp.clusters->data[static_cast<size_t>(tmp.clusters->count - 1)];
            in.Next();
            while (in.Contains("CDZ")) {
                v[0] = v[1] = v[2] = 0;
                ReadFields(in.line, v, 3);
                // The row number comes unchecked from the file, so the difference is formed in 64
                // bits and its range is tested before the mask is written.
                long long i = static_cast<long long>(v[0]) - row;
                // Only the part of the run inside the rectangle is kept.
                long long x1 = std::max<long long>(v[1], column);
                // Both ends are inclusive. For a cluster at column 10 with width 4, a run from 8
                // to 12 is cut to 10 to 12 and sets the mask columns 0 to 2; with width 0 the
                // range is empty.
                long long x2 = std::min<long long>(v[2], static_cast<long long>(column) + width - 1);
                if (i >= 0 && i < height)
                    for (long long x = x1; x <= x2; ++x) c.mask[i * width + (x - column)] = 1;
                in.Next();
            }
            in.SkipSeparators();
        }
    }
    if (flavour == kWithDoubleColumns) {
        in.SkipSeparators();
        while (in.Contains("DS")) {
            v[0] = v[1] = v[2] = 0;
            ReadFields(in.line, v, 3);
            tmp.doubleColumns->AddSpaltenDefekt(v[0], v[1], v[2]);
            in.Next();
        }
    }

    // The map's counts come from the records actually read, not from the announced ones.
    tmp.pointCount = tmp.points->count;
    tmp.columnDefectCount = tmp.columnDefects->count;
    tmp.rowDefectCount = tmp.rowDefects->count;
    tmp.clusterCount = tmp.clusters->count;
    tmp.doubleColumnCount = tmp.doubleColumns->count;
    bool differs = a.points != tmp.pointCount || a.columnDefects != tmp.columnDefectCount ||
                   a.rowDefects != tmp.rowDefectCount;
    if (flavour >= kWithClusters && a.clusters != tmp.clusterCount) differs = true;
    if (flavour == kWithDoubleColumns && a.doubleColumns != tmp.doubleColumnCount) differs = true;
    // A mismatch, as in a file cut short, is reported, but what was read stays usable: LoadText
    // takes it over for -3 as well as for 0.
    return differs ? -3 : 0;
}

// Reads the file at path into the target only when it could be read; a file
// that cannot be opened or is not a defect map leaves the map as it was.
int LoadText(CBlemishPixel* target, CBlemishPixel1* t1, CBlemishPixel2* t2, int flavour, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return -1;
    int result;
    try {
        // The temporary map has the richest type, so one reader serves the three flavours; lists
        // that a flavour does not read stay empty.
        CBlemishPixel2 tmp(target->sizeHint);
        tmp.rows = target->rows;
        tmp.columns = target->columns;
        if (t2) tmp.correlationLength = t2->correlationLength;
        result = ReadText(f, flavour, tmp);
        if (result == 0 || result == -3) {
            UebernimmKarte(tmp, target, t1, t2);
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory while reading is reported like an unreadable file, and the file is
        // still closed below.
        result = -2;
    }
    std::fclose(f);
    return result;
}

} // namespace

// Reads the number behind the next separator and shortens line and length to what follows that
// separator, so that repeated calls step through the fields. The return value is 1 in either case;
// value changes only when a number was found.
int GetNextInteger(std::string& line, int& length, std::string separator, int& value) {
    size_t at = line.find(separator);
    if (at == std::string::npos) {
        // Without a separator the line is parsed from its start and not shortened, so a further
        // call finds the same number again.
        int v;
        if (std::sscanf(line.c_str(), "%d ", &v) == 1) value = v;
        return 1;
    }
    size_t from = at + separator.size();
    // Only the first length characters count, and a negative length is treated as 0.
    size_t limit = length < 0 ? 0 : static_cast<size_t>(length);
    std::string rest = from < limit ? line.substr(from, limit - from) : std::string();
    int v;
    if (std::sscanf(rest.c_str(), "%d ", &v) == 1) value = v;
    // A line of 7 characters with its TAB at index 3 leaves 3 characters, and length goes from 7
    // to 3. The minimum keeps it from dropping below 0 when the separator lies beyond the limit.
    length -= static_cast<int>(std::min(from, limit));
    line = rest;
    return 1;
}

// Name and directory are stored before writing and stay set even when the save fails.
int CBlemishPixel::Save(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return SaveText(*this, nullptr, nullptr, FilePath(dir, name));
}

int CBlemishPixel1::Save(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return SaveText(*this, this, nullptr, FilePath(dir, name));
}

// The object passes itself in all three roles, which switches on the cluster and double-column
// sections.
int CBlemishPixel2::Save(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return SaveText(*this, this, this, FilePath(dir, name));
}

// The new name and directory are assigned before the file is opened, so they are set even if it
// cannot be.
int CBlemishPixel::Load(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return LoadText(this, nullptr, nullptr, kPlain, FilePath(dir, name));
}

int CBlemishPixel1::Load(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return LoadText(this, this, nullptr, kWithClusters, FilePath(dir, name));
}

// This flavour finds its counts by label, so missing defect labels are accepted, but a count line
// without the row or column label gives -2.
int CBlemishPixel2::Load(std::string name, std::string dir) {
    fileName = name;
    directory = dir;
    return LoadText(this, this, this, kWithDoubleColumns, FilePath(dir, name));
}
