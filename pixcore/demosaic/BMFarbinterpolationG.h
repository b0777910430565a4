#pragma once
// The G series: whole-image demosaicing plane by plane. A complete green
// plane first (sharpened in G002), then the colour differences red - green
// and blue - green in the rows that carry the colour, then in the rows
// between, finally colour = green + difference. The differences live in the
// red and blue output planes as signed 16-bit values until the last stage.
#include <cstdint>

class AblaufUeberwachung;
class CBereich_Offset;
class CI2Matrix;
class CTimeTable;

class BMFarbinterpolationG000 {
public:
    BMFarbinterpolationG000();
    virtual ~BMFarbinterpolationG000();
    // A copy keeps its own time table (a shared one would be freed twice).
    BMFarbinterpolationG000(const BMFarbinterpolationG000& other);
    BMFarbinterpolationG000& operator=(const BMFarbinterpolationG000& other);

    // phase: bit 0 column parity, bit 1 row parity of the red samples.
    // 0; BM_FEHLER_GROESSE (nothing written) when a matrix is missing, the
    // four differ in size or the phase is not 0 to 3. An abort through the
    // monitor leaves by the monitor's thrown code.
    virtual int Interpolate(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) = 0;
    virtual int UpdateZeitTabelle(const char* text);
    virtual int SetAblaufUeberwachung(AblaufUeberwachung* monitor);
    virtual int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer);
    virtual int GetMaxRand();
    virtual int SetParameter(int* ints, double* doubles);
    virtual int GetParameter(int* ints, double* doubles);

    CTimeTable* ZeitTabelle() const { return zeitTabelle; }

    AblaufUeberwachung* ueberwachung;
    int rows;
    int columns;
    int minGrauwert;
    int maxGrey;
    int eintragNummer;

protected:
    // Column parity of the greens in row 0 for a red phase.
    static int GruenParitaet(int phase) { return 1 ^ (phase & 1) ^ ((phase >> 1) & 1); }
    // 0 when the run may go ahead, else BM_FEHLER_GROESSE.
    int Pruefe(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) const;
    // Checks, then starts the time table and the monitor; as Pruefe.
    int Beginne(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
    void Zaehle();

    CTimeTable* zeitTabelle;
};

class BMFarbinterpolationG001 : public BMFarbinterpolationG000 {
public:
    int Interpolate(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer) override;

    virtual int InterpolateGruen(int parity, CI2Matrix* bayer, CI2Matrix* green);
    virtual int FarbdifferenzInFarbzeile(int phase, CI2Matrix* bayer, CI2Matrix* green, CI2Matrix* out);
    virtual int FarbdifferenzInGruenzeile(int phase, CI2Matrix* out);
    virtual int FarbRekonstruktion(CI2Matrix* green, CI2Matrix* plane);

protected:
    // The stages after the green plane, shared by G001 and G002.
    void Farbstufen(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue);
};

class BMFarbinterpolationG002 : public BMFarbinterpolationG001 {
public:
    int Interpolate(int phase, CI2Matrix* bayer, CI2Matrix* red, CI2Matrix* green, CI2Matrix* blue) override;
    int GetMaxSendCount(CBereich_Offset* region, CI2Matrix* bayer) override;

    virtual int SchaerfungGruen(CI2Matrix* in, CI2Matrix* out);
};
