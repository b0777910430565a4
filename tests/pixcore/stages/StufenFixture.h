#pragma once
// Facades for the stage tests: a real facade that records every block the
// stages write, so a test can compare what a push wrote with what the
// facade held before.
#include "facade/PavetInterpolationsInterface1.h"
#include "pixcore/PavetInterpolationsInterface.h"

#include <cstdint>
#include <map>
#include <vector>

namespace stufentest {

struct Block {
    std::vector<int> ints;
    std::vector<double> doubles;
};

// Reads block `id` through a stage-sized buffer.
template <class I>
Block Lies(I* schnittstelle, int id) {
    std::vector<int> ints(64, 0);
    std::vector<double> doubles(32, 0.0);
    schnittstelle->GetParameter(id, ints.data(), doubles.data());
    return {ints, doubles};
}

// The facade as the camera core makes it, with a log of SetParameter calls
// (the block as long as the facade reports it).
class AufzeichnendeFacade : public PavetInterpolationsInterface1 {
public:
    AufzeichnendeFacade() { VerteileMaxGrauwert(0x3fff); }

    int SetParameter(int id, int* ints, double* doubles) override {
        Block b;
        int nInts = 0, nDoubles = 0;
        GetParameterLen(id, nInts, nDoubles);
        if (ints) b.ints.assign(ints, ints + nInts);
        if (doubles) b.doubles.assign(doubles, doubles + nDoubles);
        geschrieben[id].push_back(b);
        reihenfolge.push_back(id);
        return PavetInterpolationsInterface1::SetParameter(id, ints, doubles);
    }

    std::map<int, std::vector<Block>> geschrieben;
    std::vector<int> reihenfolge;  // ids in the order they were written
};

}  // namespace stufentest
