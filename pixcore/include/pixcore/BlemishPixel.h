#pragma once
// Defect maps: the geometry of one sensor image and its defect lists. The
// fields are public; the camera core edits single defects through the
// vectors and stores the vector's new count in the matching count field.
// Invariant: every count field equals the count of its vector.
//
// Copies share the defect vectors with their source (an edit through one is
// seen through the other); the vectors are released when the last map
// holding them goes. A copy whose source used its built-in monitor uses its
// own built-in monitor, so it never points into a map that may be gone.
#include "pixcore/Ablauf.h"
#include "pixcore/BlemishDefekte.h"

#include <cstdint>
#include <memory>
#include <string>

class CBlemishPixel {
public:
    explicit CBlemishPixel(int sizeHint = 10000);
    virtual ~CBlemishPixel();
    CBlemishPixel(const CBlemishPixel& other);
    CBlemishPixel& operator=(const CBlemishPixel& other);

    virtual int AddPunktDefektVektor(PunktDefektVektor* v);
    virtual int AddSpaltenDefektVektor(SpaltenDefektVektor* v);
    virtual int AddZeilenDefektVektor(ZeilenDefektVektor* v);
    virtual int AddCBlemishPixel(CBlemishPixel* other);
    virtual int Sort();
    // Text file at directory + "\" + fileName. Save: 0, or -1 when the file
    // cannot be written. Load: 0, -1 (cannot open), -2 (no readable count
    // line or a corrupt value), -3 (counts differed from the records read).
    virtual int Save(std::string fileName, std::string directory);
    virtual int Load(std::string fileName, std::string directory);
    // Word buffer: Read 0 or -1 (map unchanged); Write the words written or
    // minus the words needed.
    virtual int ReadFromBuffer(int words, uint16_t* buffer);
    virtual int WriteToBuffer(int words, uint16_t* buffer);
    virtual int Reset();
    virtual int SetAblaufUeberwachung(AblaufUeberwachung* m);
    virtual int ResetAblaufUeberwachung();
    virtual int GetMaxSendCount_Add(int a, int b);

    int rows;
    int columns;
    int pointCount;
    int columnDefectCount;
    int rowDefectCount;
    int sizeHint;
    PunktDefektVektor* points;
    SpaltenDefektVektor* columnDefects;
    ZeilenDefektVektor* rowDefects;
    std::string fileName;
    std::string directory;
    AblaufUeberwachung builtInMonitor;
    AblaufUeberwachung* monitor;
    int countDivisor;

private:
    std::shared_ptr<PunktDefektVektor> pointsOwner_;
    std::shared_ptr<SpaltenDefektVektor> columnDefectsOwner_;
    std::shared_ptr<ZeilenDefektVektor> rowDefectsOwner_;
};

class CBlemishPixel1 : public CBlemishPixel {
public:
    explicit CBlemishPixel1(int sizeHint = 10000);
    ~CBlemishPixel1() override;
    CBlemishPixel1(const CBlemishPixel1&) = default;
    CBlemishPixel1& operator=(const CBlemishPixel1&) = default;

    int Sort() override;
    int Save(std::string fileName, std::string directory) override;
    int Load(std::string fileName, std::string directory) override;
    int ReadFromBuffer(int words, uint16_t* buffer) override;
    int WriteToBuffer(int words, uint16_t* buffer) override;
    int Reset() override;
    virtual int AddClusterDefektVektor(ClusterDefektVektor* v);
    virtual int AddCBlemishPixel1(CBlemishPixel1* other);

    int clusterCount;
    ClusterDefektVektor* clusters;

private:
    std::shared_ptr<ClusterDefektVektor> clustersOwner_;
};

class CBlemishPixel2 : public CBlemishPixel1 {
public:
    explicit CBlemishPixel2(int sizeHint = 10000);
    ~CBlemishPixel2() override;
    CBlemishPixel2(const CBlemishPixel2&) = default;
    CBlemishPixel2& operator=(const CBlemishPixel2&) = default;

    int Sort() override;
    int Save(std::string fileName, std::string directory) override;
    int Load(std::string fileName, std::string directory) override;
    int ReadFromBuffer(int words, uint16_t* buffer) override;
    int WriteToBuffer(int words, uint16_t* buffer) override;
    int Reset() override;
    int GetMaxSendCount_Add(int a, int b) override;
    virtual int AddDoppelSpaltenDefektVektor(DoppelSpaltenDefektVektor* v);
    // Merge through a mark image: 1, or -1 when the geometries differ.
    // Throws the int 2 when the mark image cannot be allocated and passes on
    // the int the rebuilding search throws (the monitor's abort code); this
    // map is then left as it was.
    virtual int AddCBlemishPixel2(CBlemishPixel2* other);
    virtual int AddCBlemishPixel2mitSpaKrl(CBlemishPixel2* other);

    int correlationLength;
    int doubleColumnCount;
    DoppelSpaltenDefektVektor* doubleColumns;

private:
    int Merge(CBlemishPixel2* other, bool correlateColumns);
    std::shared_ptr<DoppelSpaltenDefektVektor> doubleColumnsOwner_;
};

// Bounds applied to everything read from a file or buffer. The word buffer
// carries 16-bit geometry and one byte of correlation length, so nothing
// larger can come from a map this system wrote. The cluster area bounds one
// cluster's mask, and in a text file the masks of all clusters together.
enum {
    kBlemishMaxDimension = 65535,
    kBlemishMaxKorrelationslaenge = 255,
    kBlemishMaxClusterArea = 1 << 24
};

// The readers' field scanner: the integer after the first separator.
int GetNextInteger(std::string& line, int& length, std::string separator, int& value);
