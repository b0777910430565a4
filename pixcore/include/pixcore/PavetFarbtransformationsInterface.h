#pragma once
// Calibrated colour correction of three 16-bit planes (red, green, blue, in
// place) and of single colours. A correction is a model index, which picks a
// term expansion, and a 3 x n coefficient matrix over its n terms. The main
// (PCS) correction has one matrix; the RG, BG and RB pair corrections hold
// two and choose per pixel by comparing two channels.
//
// A correction has an effective matrix, which the transforms use, and a given
// matrix: the Set...PCSMatrix operations store the given matrix and make the
// effective one monitor x given; the SetFarbTransformation... operations set
// the effective matrix directly. Every correction starts with model 1 (the
// plain R, G, B expansion) and the identity, so each transform works from
// construction on.
//
// Results: 0 done. kFtFehlerArgument for null or mismatching arguments (a
// matrix that is not 3 x the model's term count, planes of different sizes),
// state and planes unchanged; kFtFehlerTabelle when the table routine refuses
// the maximum (planes unchanged); kFtFehlerSpeicher when a parameter record
// cannot be allocated. One object serves one thread at a time.
#include <memory>

#include "pixcore/Ablauf.h"
#include "pixcore/DMatrix.h"

class CI2Matrix;
class ProzessPrmListe;
class RGBErweiterung001;

constexpr int kFtFehlerArgument = -2;
constexpr int kFtFehlerTabelle = -1;
constexpr int kFtFehlerSpeicher = 2;

class PavetFarbtransformationsInterface {
public:
    virtual ~PavetFarbtransformationsInterface();
    virtual int GetVersion(int* major, int* minor, int* patch) = 0;
    virtual int GetLastError() = 0;
    // Blocks 1000 (monitor), 2000 (PCS), 3000/4000/5000 (RG/BG/RB pairs):
    // ints columns, rows, model[, blend]; doubles the matrix (matrices)
    // row-major. Other ids are ignored.
    virtual int SetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameter(int id, int* ints, double* doubles) = 0;
    virtual int GetParameterLen(int id, int& ints, int& doubles) = 0;
    virtual int GetParameterName(int id, char* name) = 0;
    // Blocks in a caller's list under the key {1, id, set}. Loading a set
    // that is not in the list changes nothing; a record shorter than its
    // ints announce is refused.
    virtual int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) = 0;
    virtual int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) = 0;
    virtual int GetParameterIdsAusPrmListe(int id, int max, int* count, int* sets, ProzessPrmListe* list) = 0;
    virtual int SetFarbTransformation(int model, DMatrix* effective) = 0;
    // blend 1 averages the pair's shared column (RG 2, BG 0, RB 1).
    virtual int SetFarbTransformationRG(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    virtual int SetFarbTransformationBG(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    virtual int SetFarbTransformationRB(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    virtual int GetFarbTransformation(DMatrix* out) = 0;
    virtual int GetFarbTransformationRG(DMatrix* out1, DMatrix* out2) = 0;
    virtual int GetFarbTransformationBG(DMatrix* out1, DMatrix* out2) = 0;
    virtual int GetFarbTransformationRB(DMatrix* out1, DMatrix* out2) = 0;
    // Takes effect the next time a PCS matrix is set.
    virtual int SetMonitorMatrix(int ignored, DMatrix* m) = 0;
    virtual int SetPCSMatrix(int model, DMatrix* m) = 0;
    virtual int SetPCSMatrixRG(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    virtual int SetPCSMatrixBG(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    virtual int SetPCSMatrixRB(int model, DMatrix* m1, DMatrix* m2, int blend) = 0;
    // The model written by these is always the PCS model.
    virtual int GetMonitorMatrix(int* model, DMatrix* out) = 0;
    virtual int GetPCSMatrix(int* model, DMatrix* out) = 0;
    virtual int GetPCSMatrixRG(int* model, DMatrix* out1, DMatrix* out2) = 0;
    virtual int GetPCSMatrixBG(int* model, DMatrix* out1, DMatrix* out2) = 0;
    virtual int GetPCSMatrixRB(int* model, DMatrix* out1, DMatrix* out2) = 0;
    // Linear PCS models only: the matrix with its columns scaled so that the
    // white becomes neutral; type 1 table, 2 double, 3 float, else integer.
    virtual int TransformationMitWeiss(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, double* white,
                                       int type) = 0;
    // Linear PCS models: type 0 integer, 1 table, 2 double, 3 float; any other
    // model or type goes pixel by pixel through the expansion.
    virtual int Transformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int type) = 0;
    virtual int Transformation(double R, double G, double B, double* o1, double* o2, double* o3,
                               int ignored) = 0;
    virtual int TransformationRG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) = 0;
    virtual int TransformationRG(double R, double G, double B, double* o1, double* o2, double* o3,
                                 int ignored) = 0;
    virtual int TransformationBG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) = 0;
    virtual int TransformationBG(double R, double G, double B, double* o1, double* o2, double* o3,
                                 int ignored) = 0;
    virtual int TransformationRB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) = 0;
    virtual int TransformationRB(double R, double G, double B, double* o1, double* o2, double* o3,
                                 int ignored) = 0;
    // Linear PCS models only: the inverse of the effective matrix; types as
    // TransformationMitWeiss.
    virtual int InversTransformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int type) = 0;
    // The step times of the last plane transform.
    virtual CTimeTable* GetTimeTable() = 0;
};

class PavetFarbtransformationsInterface1 : public PavetFarbtransformationsInterface {
public:
    PavetFarbtransformationsInterface1();
    ~PavetFarbtransformationsInterface1() override;
    PavetFarbtransformationsInterface1(const PavetFarbtransformationsInterface1&) = delete;
    PavetFarbtransformationsInterface1& operator=(const PavetFarbtransformationsInterface1&) = delete;

    int GetVersion(int* major, int* minor, int* patch) override;
    int GetLastError() override;
    int SetParameter(int id, int* ints, double* doubles) override;
    int GetParameter(int id, int* ints, double* doubles) override;
    int GetParameterLen(int id, int& ints, int& doubles) override;
    int GetParameterName(int id, char* name) override;
    int SetParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int SetAlleParameterInPrmListe(ProzessPrmListe* list, int set) override;
    int GetParameterAusPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetAlleParameterAusPrmListe(ProzessPrmListe* list, int set) override;
    int DelParameterInPrmListe(int id, int set, ProzessPrmListe* list) override;
    int GetParameterIdsAusPrmListe(int id, int max, int* count, int* sets, ProzessPrmListe* list) override;
    int SetFarbTransformation(int model, DMatrix* effective) override;
    int SetFarbTransformationRG(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int SetFarbTransformationBG(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int SetFarbTransformationRB(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int GetFarbTransformation(DMatrix* out) override;
    int GetFarbTransformationRG(DMatrix* out1, DMatrix* out2) override;
    int GetFarbTransformationBG(DMatrix* out1, DMatrix* out2) override;
    int GetFarbTransformationRB(DMatrix* out1, DMatrix* out2) override;
    int SetMonitorMatrix(int ignored, DMatrix* m) override;
    int SetPCSMatrix(int model, DMatrix* m) override;
    int SetPCSMatrixRG(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int SetPCSMatrixBG(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int SetPCSMatrixRB(int model, DMatrix* m1, DMatrix* m2, int blend) override;
    int GetMonitorMatrix(int* model, DMatrix* out) override;
    int GetPCSMatrix(int* model, DMatrix* out) override;
    int GetPCSMatrixRG(int* model, DMatrix* out1, DMatrix* out2) override;
    int GetPCSMatrixBG(int* model, DMatrix* out1, DMatrix* out2) override;
    int GetPCSMatrixRB(int* model, DMatrix* out1, DMatrix* out2) override;
    int TransformationMitWeiss(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, double* white,
                               int type) override;
    int Transformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int type) override;
    int Transformation(double R, double G, double B, double* o1, double* o2, double* o3, int ignored) override;
    int TransformationRG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) override;
    int TransformationRG(double R, double G, double B, double* o1, double* o2, double* o3, int ignored) override;
    int TransformationBG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) override;
    int TransformationBG(double R, double G, double B, double* o1, double* o2, double* o3, int ignored) override;
    int TransformationRB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int ignored) override;
    int TransformationRB(double R, double G, double B, double* o1, double* o2, double* o3, int ignored) override;
    int InversTransformation(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max, int type) override;
    CTimeTable* GetTimeTable() override;

    // Internal steps. The expansion slots are 0 PCS, 1 RG, 2 BG, 3 RB.
    // Replaces the slot's expansion by the model's; returns the PCS model.
    virtual int ErzeugeErweiterung(int model, int slot);
    virtual int SetModell(int model);
    virtual int SetModellRG(int model);
    virtual int SetModellBG(int model);
    virtual int SetModellRB(int model);
    // Copy into the effective matrices; kFtFehlerArgument (unchanged) for a
    // matrix that is not 3 x the current model's term count.
    virtual int SetKoeffizienten(DMatrix* m);
    virtual int SetKoeffizientenRG(DMatrix* m1, DMatrix* m2);
    virtual int SetKoeffizientenBG(DMatrix* m1, DMatrix* m2);
    virtual int SetKoeffizientenRB(DMatrix* m1, DMatrix* m2);
    // Sets column k of every group of three columns of both matrices to the
    // pair's mean and hands half of each one's deviation to the other two
    // columns, so every group's row sums stay; kFtFehlerArgument when the
    // matrices differ in size.
    virtual int AngleichenPaarMatrizen(int k, DMatrix* m1, DMatrix* m2);
    virtual int Transformation00(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    virtual int Transformation00(double R, double G, double B, double* o1, double* o2, double* o3);
    virtual int Transformation00RG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    virtual int Transformation00RG(double R, double G, double B, double* o1, double* o2, double* o3);
    virtual int Transformation00BG(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    virtual int Transformation00BG(double R, double G, double B, double* o1, double* o2, double* o3);
    virtual int Transformation00RB(CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    virtual int Transformation00RB(double R, double G, double B, double* o1, double* o2, double* o3);

    // A pair correction and its per-pixel choice.
    enum class PaarArt { RG, BG, RB };
    struct Paar {
        int modell = 1;
        DMatrix effektiv1, effektiv2;
        DMatrix zwischen1, zwischen2;  // the unblended copies last given
        DMatrix gegeben1, gegeben2;
        int angleichen = 0;
    };

private:
    struct Erweiterung {
        std::unique_ptr<RGBErweiterung001> objekt;
        int terme = 0;
        DVektor vektor;
    };

    Paar& PaarVon(PaarArt art);
    Erweiterung& ErweiterungVon(PaarArt art);
    int SetzePaarTransformation(PaarArt art, int model, DMatrix* m1, DMatrix* m2, int blend);
    int SetzePaarPCS(PaarArt art, int model, DMatrix* m1, DMatrix* m2, int blend);
    int PaarFarbe(PaarArt art, double R, double G, double B, double* o1, double* o2, double* o3);
    int PaarEbenen(PaarArt art, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    int PaarEbenenTransformation(PaarArt art, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);
    int GetPaar(PaarArt art, int* model, DMatrix* out1, DMatrix* out2, bool gegeben);
    // The 3 x 3 routine of a type (1 table, 2 double, 3 float, else integer)
    // on the planes with the given matrix.
    int Linear3x3(const double* m, int type, CI2Matrix* r, CI2Matrix* g, CI2Matrix* b, int max);

    CTimeTable zeitTabelle;
    int modellMonitor = 1;
    DMatrix monitor;
    int modellPCS = 1;
    DMatrix effektivPCS;
    DMatrix gegebenPCS;
    Paar rg, bg, rb;
    int angleichenZuletzt = 0;
    Erweiterung erweiterungen[4];
    double ergebnis[3] = {0, 0, 0};
};

// A new interface, or null when it cannot be allocated. The argument is not
// used.
PavetFarbtransformationsInterface* CreatePavetFarbtransformationsInterface(int ignored);
