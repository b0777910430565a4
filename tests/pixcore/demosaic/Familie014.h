#pragma once
// The members that rest on algorithm 014, behind one face for tables of
// cases: how to make each, and whether its run mirrors the border.
#include "DemosaicFixture.h"
#include "demosaic/BMFarbinterpolation036bis040.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace demotest {

struct Glied {
    std::string name;
    bool spiegelt;  // fills the border by mirroring
    std::function<std::unique_ptr<Lauf>()> make;
};

template <class T>
Glied GliedVon(const char* name, bool spiegelt) {
    return {name, spiegelt, [] { return std::unique_ptr<Lauf>(new LaufT<T>); }};
}

inline std::vector<Glied> Familie014() {
    return {
        GliedVon<BMFarbinterpolation014>("014", true), GliedVon<BMFarbinterpolation026>("026", true),
        GliedVon<BMFarbinterpolation030>("030", true), GliedVon<BMFarbinterpolation031>("031", true),
        GliedVon<BMFarbinterpolation033>("033", true), GliedVon<BMFarbinterpolation034>("034", false),
        GliedVon<BMFarbinterpolation035>("035", false), GliedVon<BMFarbinterpolation036>("036", false),
        GliedVon<BMFarbinterpolation037>("037", false), GliedVon<BMFarbinterpolation040>("040", false),
    };
}

// Width of the band around the last pass's area that a run of an
// unmirrored member leaves without final values: the sum of its borders.
inline int Unfertig(BMArbeitsbereich& a) {
    int sum = 0;
    for (int i = 0; i < a.passCount; ++i) sum += a.border[i];
    return sum;
}

}  // namespace demotest
