#pragma once
// Fuzzy classification of a pixel from a few signed measurements (the RGB
// moire filter feeds second differences of green in four directions).
// CFuzzySet2 maps a signed value to a membership level 0..256; CIPPxlKls
// turns a sequence of levels into a short list of classes, each a string of
// base-4 digits (0 low, 1 middle, 2 high) with a weight in 7-bit fixed point
// (128 = 1); RtgTabZeile is one row of a table indexed by class code.
#include <cstdint>

class CFuzzySet2 {
public:
    // Table of 2n entries covering the values -n..n-1 at index value + n;
    // contents undefined until Init. The table stays null when n < 1 or the
    // allocation fails.
    explicit CFuzzySet2(int n);
    // The same, then Init(a, b, 0, 128, 256).
    CFuzzySet2(int n, int a, int b);
    virtual ~CFuzzySet2();
    CFuzzySet2(const CFuzzySet2&) = delete;
    CFuzzySet2& operator=(const CFuzzySet2&) = delete;

    // L0 below -b, a ramp to L1 from -b to -a, L1 from -a to a - 1, a ramp
    // to L2 from a to b, L2 from b on. Returns 1 (also when there is no
    // table, changing nothing).
    int Init(int a, int b, int L0, int L1, int L2);

    int halfSize;    // n
    int innerHalf;   // a
    int outerHalf;   // b
    int level0;      // L0, far negative
    int level1;      // L1, around zero
    int level2;      // L2, far positive
    int32_t* table;  // 2n entries, owned
};

class RtgTabZeile {
public:
    RtgTabZeile();
    virtual ~RtgTabZeile();
    int Set(int first, int second, int third, int fourth);  // 1

    int first;
    int second;  // order weight read by CIPPxlKls::GetKlsOrdnung
    int third;
    int fourth;  // read by CIPPxlKls::KrlNotwendig
};

class CIPPxlKls {
public:
    enum { kMaxKlassen = 20, kLevels = 257 };

    CIPPxlKls();  // SetKlassenWerte(128, 256)
    virtual ~CIPPxlKls();

    // Level tables for the class centres 0, a and b. Returns 1.
    int SetKlassenWerte(int a, int b);
    int Clear();  // class count 0; 1
    // Starts the class list from one level (0..256). Returns 1.
    int InitKlassifizierung(int level);
    // Refines every class by one more level. Classes beyond the 20 slots
    // are dropped. Returns 1.
    int AddKlassifizierung(int level);
    // Sum over the classes of rows[code].second * weight.
    int GetKlsOrdnung(const RtgTabZeile* rows) const;
    // Sum over the classes of values[code] * weight.
    int InterpolationsGuete(const int* values) const;
    // True when the unweighted sum of rows[code].fourth is above 0.
    bool KrlNotwendig(const RtgTabZeile* rows) const;

    int count;
    int codes[kMaxKlassen];
    int weights[kMaxKlassen];
    int classValueA;  // 128 after construction
    int classValueB;  // 256
    int alternatives[kLevels];
    int digit1[kLevels];
    int digit2[kLevels];
    int weight1[kLevels];
    int weight2[kLevels];
};
