#pragma once
// Published colorimetric tables the light-source functions stand on (their
// sources are named where the values stand).

struct RobertsonZeile {
    double mired;  // 1e6 / T
    double u, v;   // CIE 1960 UCS point of the Planck locus
    double t;      // slope of the isotemperature line
};

constexpr int kRobertsonZeilen = 31;
extern const RobertsonZeile kRobertson[kRobertsonZeilen];

// S0, S1, S2 at 300, 305, ..., 830 nm.
constexpr int kTageslichtZeilen = 107;
extern const double kTageslichtKomponenten[kTageslichtZeilen][3];
