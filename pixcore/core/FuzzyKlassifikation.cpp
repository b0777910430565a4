/*
 * Turns signed measurements into weighted classes by way of membership levels. A CFuzzySet2 table,
 * once Init has filled it, supplies levels; CIPPxlKls looks each level up in tables that split it
 * between at most two neighbouring digits. InitKlassifizierung starts the class list,
 * AddKlassifizierung appends one digit per further level, and the three query methods then use the
 * finished codes as indices into the caller's tables.
 */
#include "core/FuzzyKlassifikation.h"

#include "core/Numerik.h"

#include "base/Alloc.h"

CFuzzySet2::CFuzzySet2(int n)
    : halfSize(n), innerHalf(0), outerHalf(0), level0(0), level1(0), level2(0),
      table(nullptr) {
    if (n > 0)
        table = static_cast<int32_t*>(pfbase::Malloc(2 * static_cast<size_t>(n) * sizeof(int32_t)));
}

CFuzzySet2::CFuzzySet2(int n, int a, int b) : CFuzzySet2(n) { Init(a, b, 0, 128, 256); }

CFuzzySet2::~CFuzzySet2() { pfbase::Free(table); }

int CFuzzySet2::Init(int a, int b, int L0, int L1, int L2) {
    if (table == nullptr) return 1;
    innerHalf = a;
    outerHalf = b;
    level0 = L0;
    level1 = L1;
    level2 = L2;
    const int n = halfSize;
    // Evaluated per index rather than by writing the five ranges one after
    // another, so half-widths beyond the table cannot write outside it. A
    // ramp index range is empty unless b > a, so b - a is never 0 there.
    for (int k = 0; k < 2 * n; ++k) {
        int v;
        if (k < n - b) {
            v = L0;
        } else if (k < n - a) {
            // With n = 32, a = 10, b = 20 and levels 0, 128, 256, the value -15 sits at k = 17 and
            // gets 0 + 5 * 128 / 10 = 64.
            v = L0 + ((k - (n - b)) * (L1 - L0)) / (b - a);
        } else if (k < n + a) {
            v = L1;
        } else if (k < n + b) {
            v = L1 + ((k - (n + a)) * (L2 - L1)) / (b - a);
        } else {
            v = L2;
        }
        table[k] = v;
    }
    return 1;
}

RtgTabZeile::RtgTabZeile() : first(0), second(0), third(0), fourth(0) {}
RtgTabZeile::~RtgTabZeile() = default;

int RtgTabZeile::Set(int a, int b, int c, int d) {
    first = a;
    second = b;
    third = c;
    fourth = d;
    return 1;
}

CIPPxlKls::CIPPxlKls() : count(0), codes(), weights(), classValueA(128), classValueB(256) {
    SetKlassenWerte(128, 256);
}

CIPPxlKls::~CIPPxlKls() = default;

int CIPPxlKls::SetKlassenWerte(int a, int b) {
    classValueA = a;
    classValueB = b;
    for (int v = 0; v < kLevels; ++v) {
        // The two weights of a split level sum to a below a and to b - a above it. With 128 and
        // 256 both are 128, the fixed-point 1: level 32 gives digit 0 at 96 and digit 1 at 32.
        int alt = 1, d1 = 2, w1 = a, d2 = -1, w2 = 0;  // at b, and above it
        if (v == 0) {
            d1 = 0;
        } else if (v < a) {
            alt = 2; d1 = 0; w1 = a - v; d2 = 1; w2 = v;
        } else if (v == a) {
            d1 = 1; w1 = b - a;
        } else if (v < b) {
            alt = 2; d1 = 1; w1 = b - v; d2 = 2; w2 = v - a;
        }
        alternatives[v] = alt;
        digit1[v] = d1;
        weight1[v] = w1;
        digit2[v] = d2;
        weight2[v] = w2;
    }
    return 1;
}

int CIPPxlKls::Clear() {
    count = 0;
    return 1;
}

int CIPPxlKls::InitKlassifizierung(int level) {
    const int v = pixcore::Clamp(level, 0, kLevels - 1);
    count = alternatives[v];
    codes[0] = digit1[v];
    weights[0] = weight1[v];
    if (count == 2) {
        codes[1] = digit2[v];
        weights[1] = weight2[v];
    }
    return 1;
}

int CIPPxlKls::AddKlassifizierung(int level) {
    const int v = pixcore::Clamp(level, 0, kLevels - 1);
    const int c = count;
    // The second alternatives are written first, because the loop below overwrites the codes and
    // weights they derive from. Level 32 followed by 160 gives codes 1, 5, 2, 6 with weights 72,
    // 24, 24, 8. An empty list stays empty.
    if (alternatives[v] == 2) {
        for (int i = 0; i < c; ++i) {
            if (i + c >= kMaxKlassen) break;
            codes[i + c] = 4 * codes[i] + digit2[v];
            weights[i + c] = (weights[i] * weight2[v]) >> 7;
        }
        count = c * 2 < kMaxKlassen ? c * 2 : kMaxKlassen;
    }
    for (int i = 0; i < c; ++i) {
        codes[i] = 4 * codes[i] + digit1[v];
        weights[i] = (weights[i] * weight1[v]) >> 7;
    }
    return 1;
}

int CIPPxlKls::GetKlsOrdnung(const RtgTabZeile* rows) const {
    // The sum keeps the weights' factor of 128. The table must reach the largest code, 170 after
    // four levels.
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += rows[codes[i]].second * weights[i];
    return sum;
}

int CIPPxlKls::InterpolationsGuete(const int* values) const {
    int sum = 0;
    for (int i = 0; i < count; ++i) sum += values[codes[i]] * weights[i];
    return sum;
}

bool CIPPxlKls::KrlNotwendig(const RtgTabZeile* rows) const {
    int sum = 0;
    // A class whose weight was shifted down to 0 still counts here.
    for (int i = 0; i < count; ++i) sum += rows[codes[i]].fourth;
    return sum > 0;
}
