// Storing the parameter blocks in a caller's parameter list needs the list
// type of the image core, which does not exist in this tree yet. Until it
// does, these operations refuse every call and change nothing.
#include "colour/PavetFarbtransformationsInterface.h"

int PavetFarbtransformationsInterface1::SetParameterInPrmListe(int, int, ProzessPrmListe*) {
    return kFtFehlerNichtVerfuegbar;
}

int PavetFarbtransformationsInterface1::SetAlleParameterInPrmListe(ProzessPrmListe*, int) {
    return kFtFehlerNichtVerfuegbar;
}

int PavetFarbtransformationsInterface1::GetParameterAusPrmListe(int, int, ProzessPrmListe*) {
    return kFtFehlerNichtVerfuegbar;
}

int PavetFarbtransformationsInterface1::GetAlleParameterAusPrmListe(ProzessPrmListe*, int) {
    return kFtFehlerNichtVerfuegbar;
}

int PavetFarbtransformationsInterface1::DelParameterInPrmListe(int, int, ProzessPrmListe*) {
    return kFtFehlerNichtVerfuegbar;
}

int PavetFarbtransformationsInterface1::GetParameterIdsAusPrmListe(int, int, int* count, int*, ProzessPrmListe*) {
    if (count) *count = 0;
    return kFtFehlerNichtVerfuegbar;
}
