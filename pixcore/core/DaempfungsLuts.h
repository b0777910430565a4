#pragma once
// Tables the processing facade owns and lends to its sharpening and noise
// filters. A filter calls Aktualisiere with the values it needs (which
// rebuilds only when they differ from those the tables were built for) and
// then reads the fields directly. Not thread-safe: the facade serves one
// thread at a time, and a rebuild replaces the table pointers.
#include <cstdint>

// Damping curve that shrinks small values: entries 0..length.
class DaempfungsLut000 {
public:
    DaempfungsLut000();
    virtual ~DaempfungsLut000();
    DaempfungsLut000(const DaempfungsLut000&) = delete;
    DaempfungsLut000& operator=(const DaempfungsLut000&) = delete;

    // Berechne(L) when L differs from the stored length. Returns 0.
    virtual int Aktualisiere(int length);
    // New table for L: the identity for L <= 16; otherwise a Bezier segment
    // from 0 to L/32 over entries 0..L/8 and one from L/32 to L over
    // L/8..L, held at or below the identity. Returns 0.
    virtual int Berechne(int length);

    int length;      // L; 0 after construction
    uint16_t* table; // L + 1 entries, owned; null after construction
};

// Square-root gain tables: the rising one 2^g1 at the knee x0 and growing
// with sqrt(i); the falling one 2^g2 below x0 and 2^g2 sqrt(x0 / i) above.
class WurzelLuts000 {
public:
    WurzelLuts000();
    virtual ~WurzelLuts000();
    WurzelLuts000(const WurzelLuts000&) = delete;
    WurzelLuts000& operator=(const WurzelLuts000&) = delete;

    // Berechne when any of the four values differs from the stored ones.
    virtual int Aktualisiere(int x0, int g1, int g2, int maximum);
    // Stores the four values and builds both tables of maximum + 1 entries.
    virtual int Berechne(int x0, int g1, int g2, int maximum);

    int x0;            // knee level; 0 after construction
    int g1;            // gain exponent of the rising table
    int g2;            // gain exponent of the falling table
    uint16_t* rising;  // owned, maximum + 1 entries
    uint16_t* falling; // owned, maximum + 1 entries
    int maximum;       // 0x3fff after construction
};
