#pragma once
// The facade's parameter-block store: one record per block, its length and
// name as the facade reports them, and the values the facade states itself
// (the defaults it reads from its algorithm objects are filled in by the
// facade). Aliases of a block (2 for 1, 503 for 501, 2001 for 1999, ...)
// share its record.

// A record has room for the largest block; a block uses the first
// nInts ints and nDoubles doubles.
struct PviBlockSatz {
    enum { kInts = 40, kDoubles = 20 };
    int ints[kInts];
    double doubles[kDoubles];
    int nInts;
    int nDoubles;
    // Read by the operations of the demosaicing, general, RGB-dynamics and
    // distortion blocks: a value set since they last took it.
    bool gesetzt;
};

class PviParameterSpeicher {
public:
    PviParameterSpeicher();

    // The record of an id's block, null for ids without one.
    PviBlockSatz* Satz(int id);
    const PviBlockSatz* Satz(int id) const;
    // Copies the block's values in or out. False, and nothing moved, for an
    // id without a record or a null array the block has values for.
    bool Speichern(int id, const int* ints, const double* doubles);
    bool Lesen(int id, int* ints, double* doubles) const;

    // What GetParameterLen and GetParameterName answer: the counts and name
    // of a named block, 40, 20 and "ID_UNBEKANNT_PRM" for every other id.
    static void Laenge(int id, int& ints, int& doubles);
    static const char* Name(int id);

private:
    enum { kBloecke = 19 };
    static int Index(int id);
    PviBlockSatz saetze[kBloecke];
};
