#pragma once
// The facade's demosaicing ids by series. A series number is the id less
// the series' base: 0xx 2001, D 2101, G 2201.
namespace pvi {

constexpr int kBasis0xx = 2001;
constexpr int kBasisD = 2101;
constexpr int kBasisG = 2201;

// Ids of the 0xx series' objects.
inline bool Ist0xx(int id) {
    return id == 2015 || id == 2018 || id == 2027 || id == 2032 || (id >= 2034 && id <= 2038) ||
           (id >= 2041 && id <= 2044);
}
// 2019 to 2021 run temporary line-buffer objects, yet their border width and
// count are asked of the 0xx series (numbers it does not have).
inline bool IstMit0xxRand(int id) { return Ist0xx(id) || (id >= 2019 && id <= 2021); }
inline bool IstZeilenpuffer(int id) { return id >= 2019 && id <= 2021; }
inline bool IstD(int id) {
    return id == 2105 || id == 2109 || id == 2113 || id == 2114 || (id >= 2116 && id <= 2120) ||
           (id >= 2131 && id <= 2133);
}
inline bool IstG(int id) { return id == 2202 || id == 2203; }

}  // namespace pvi
