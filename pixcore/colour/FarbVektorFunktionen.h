#pragma once
// Functions on triplet vectors used by the colour calibration: dropping
// patches, finding proportional colours, numerical Lab derivatives.
class CIE_XYZ;
class CIE_XYZVektor;
class DVektor;
class FarbTripelVektor;
class IVektor;

// out := the elements of in outside first .. end - 1, in order; 1.
int RGBBereichsAusblendung(FarbTripelVektor* in, FarbTripelVektor* out, int first, int end);
// out := the elements of in whose mask entry is 0 (as far as the mask
// reaches); 1.
int RGBBereichsAusblendung(FarbTripelVektor* in, FarbTripelVektor* out, IVektor* mask);

// Marks too dark elements -1 and every element proportional (within 2 %) to
// an earlier unmarked one with that one's 1-based index; returns the number
// of unmarked elements.
int RGBVektorKorrelation(FarbTripelVektor* v, double minimum, IVektor* marks);

// out[i] := Lab component of element i with one tristimulus value raised by
// 1 minus the same with it lowered by 1 (not halved); 1.
int CreateCIE_LabAbleitung_LY(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out);
int CreateCIE_LabAbleitung_aX(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out);
int CreateCIE_LabAbleitung_aY(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out);
int CreateCIE_LabAbleitung_bY(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out);
int CreateCIE_LabAbleitung_bZ(CIE_XYZVektor* v, CIE_XYZ* white, DVektor* out);
