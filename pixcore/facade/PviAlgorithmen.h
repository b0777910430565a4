#pragma once
// The facade's demosaicing ids by series. A series number is the id less
// the series' base: 0xx 2001, D 2101, G 2201.
namespace pvi {

constexpr int kBasis0xx = 2001;
constexpr int kBasisD = 2101;
constexpr int kBasisG = 2201;

// Ids of the series' objects, as the facade's table of id and class lists
// them (facade/PviAuswahl.cpp).
bool Ist0xx(int id);
bool IstD(int id);
bool IstG(int id);

// 2019 to 2021 run temporary line-buffer objects, yet their border width and
// count are asked of the 0xx series (numbers it does not have).
inline bool IstMit0xxRand(int id) { return Ist0xx(id) || (id >= 2019 && id <= 2021); }
inline bool IstZeilenpuffer(int id) { return id >= 2019 && id <= 2021; }

}  // namespace pvi
