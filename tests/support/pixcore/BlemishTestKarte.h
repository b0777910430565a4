/*
 * Gives tests a temporary folder with readers for the files written there, and helpers that fill a
 * defect map and turn it into plain comparable values. The map holds a count per defect kind
 * beside the count inside each list. The filler sets the first from what the add calls return, and
 * the flattener puts out the first but walks the lists by the second, so a disagreement between
 * them shows in a comparison.
 */
#pragma once
// Small maps shared by the defect and facade tests.
#include "pixcore/BlemishPixel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace blemishtest {

// A fresh folder under /tmp for the files of one test, removed afterwards.
class DateiOrdner : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/blemishtestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // TearDown runs even when SetUp failed; dir is then still empty and there is nothing to
        // remove.
        if (dir.empty()) return;
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::vector<std::string> Lines(const std::string& name) const {
        // A file that cannot be opened gives no lines, just as an empty one does.
        std::ifstream in(dir + "/" + name);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    // The whole file, byte for byte.
    std::string Bytes(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir;
};

// A 40 x 50 map holding every defect kind; one cluster has holes, one spans
// two mask words.
inline void FillEveryKind(CBlemishPixel2& m) {
    m.rows = 40;
    m.columns = 50;
    m.correlationLength = 6;
    m.pointCount = m.points->AddPunktDefekt(3, 4);
    m.pointCount = m.points->AddPunktDefekt(30, 1);
    m.columnDefectCount = m.columnDefects->AddSpaltenDefekt(7, 2, 20);
    m.rowDefectCount = m.rowDefects->AddZeilenDefekt(12, 30, 45);
    m.doubleColumnCount = m.doubleColumns->AddSpaltenDefekt(40, 5, 9);
    // Row by row, 3 x 5: seven of 15 cells are set and the middle row is empty.
    const uint8_t holes[] = {1, 1, 0, 0, 1, /**/ 0, 0, 0, 0, 0, /**/ 1, 0, 1, 1, 1};
    m.clusterCount = m.clusters->AddClusterDefekt(10, 20, 3, 5, holes, 5);
    m.clusterCount = m.clusters->AddClusterDefekt(25, 30, 1, 17);
}

// List order counts: equal defects added in another order flatten differently.
inline std::vector<int> Flatten(const CBlemishPixel2& m) {
    std::vector<int> v{m.rows,           m.columns,        m.correlationLength, m.pointCount,
                       m.columnDefectCount, m.rowDefectCount, m.clusterCount,      m.doubleColumnCount};
    for (int i = 0; i < m.points->count; ++i) v.insert(v.end(), {m.points->data[i].row, m.points->data[i].column});
    for (int i = 0; i < m.columnDefects->count; ++i) {
        const SpaltenDefekt& s = m.columnDefects->data[i];
        v.insert(v.end(), {s.column, s.firstRow, s.lastRow});
    }
    for (int i = 0; i < m.rowDefects->count; ++i) {
        const ZeilenDefekt& z = m.rowDefects->data[i];
        v.insert(v.end(), {z.row, z.firstColumn, z.lastColumn});
    }
    for (int i = 0; i < m.doubleColumns->count; ++i) {
        const DoppelSpaltenDefekt& d = m.doubleColumns->data[i];
        v.insert(v.end(), {d.column, d.firstRow, d.lastRow});
    }
    for (int i = 0; i < m.clusters->count; ++i) {
        const ClusterDefekt& c = m.clusters->data[i];
        v.insert(v.end(), {c.row, c.column, c.height, c.width});
        // Height and width come before the mask, so its length is known: the 3 x 5 cluster gives 4
        // + 15 = 19 values.
        for (int k = 0; k < c.Area(); ++k) v.push_back(c.mask[k] ? 1 : 0);
    }
    return v;
}

// The map's point defects as a set of (row, column).
using Punkte = std::set<std::pair<int, int>>;
// The set drops order and duplicates, so it can be smaller than pointCount.
inline Punkte PunkteVon(const CBlemishPixel2& m) {
    Punkte p;
    for (int i = 0; i < m.pointCount; ++i) p.insert({(*m.points)[i].row, (*m.points)[i].column});
    return p;
}

} // namespace blemishtest
