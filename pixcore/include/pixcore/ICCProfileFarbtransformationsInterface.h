#pragma once
// Colour transforms through a chain of ICC profiles, for 16-bit colour
// planes (scaled into 0..1 by the caller's maximum) and for single colours.
// LittleCMS 2 does the colour management.
//
// Chain: profiles are added in order; the first is used from its device
// space to its PCS, each later one in the direction that continues from the
// space the chain has reached (from the PCS to its device space when the
// chain stands at a PCS, from its device space to its PCS otherwise; device
// links and abstract profiles map their input space to their output space).
// Lab and XYZ connect to each other. Begin builds the transform; any add
// after it needs a new Begin.
//
// Values at the chain's ends are in 0..1:
// - RGB and other device spaces as LittleCMS's floating-point values;
// - Lab as the ICC encoding L/100, (a + 128)/255, (b + 128)/255;
// - XYZ as the ICC encoding X / (1 + 32767/32768) (so 1.0 stands for the
//   largest 16-bit PCS value), and likewise Y and Z.
//
// Options:
// - intent 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute
//   colorimetric; any other value takes the intent in the profile's header;
// - the interpolation choice and the flag that prefers the D2Bx tags are
//   accepted and have no effect (LittleCMS picks its own interpolation and
//   tags), so results through LUT-based profiles need not match another
//   colour-management engine in the last digits;
// - LUT type 0 (colour transform) is the only one supported; any other
//   answers kICCOptionNichtUnterstuetzt.
//
// A failed add leaves the chain as it was. One object serves one thread at
// a time.
#include <cstdint>

class CI2Matrix;

// Statuses of the add operations and Begin.
enum ICCProfilStatus : int {
    kICCOk = 0,
    kICCNichtLesbar = 1,            // no data, or the file cannot be read
    kICCUngueltig = 2,              // not a profile LittleCMS can use
    kICCKeineVerbindung = 3,        // its input space does not continue the chain
    kICCNichtDreikanalig = 4,       // Begin: a chain end has not three channels
    kICCTransformFehler = 5,        // Begin: no profile, or no transform can be built
    kICCSpeicher = 6,               // allocation failed
    kICCOptionNichtUnterstuetzt = 7 // a LUT type other than 0
};

// Answer of the transforms when they cannot run (no successful Begin since
// the last change of the chain, planes missing or of different sizes, a
// maximum of 0 or less); nothing is written then.
constexpr int kICCTransformAbgelehnt = -1;

class ICCProfileFarbtransformationsInterface {
public:
    virtual ~ICCProfileFarbtransformationsInterface();
    virtual int GetVersion(int* major, int* minor, int* patch) = 0;
    virtual int GetLastError() = 0;
    virtual int RemoveProfiles() = 0;
    virtual int AddProfileMem(const unsigned char* profile, int length, int intent, int interpolation,
                              int lutType, int useD2Bx) = 0;
    virtual int AddProfile(const char* path, int intent, int interpolation, int lutType, int useD2Bx) = 0;
    virtual int Begin() = 0;
    // In place: each value / max through the chain, times max, rounded to
    // the nearest level and clamped to [0, max]; kICCSpeicher when the row
    // buffer cannot be allocated (planes untouched).
    virtual int Transformation(CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue, int max) = 0;
    // One colour through the chain in single precision, not scaled.
    virtual int Transformation(double R, double G, double B, double* o1, double* o2, double* o3) = 0;
};

// A new interface, or null when it cannot be allocated. The argument is
// not used.
ICCProfileFarbtransformationsInterface* CreateICCProfileFarbtransformationsInterface(int ignored);
