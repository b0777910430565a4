#pragma once
// Colour triplets and growable vectors of them. The camera core builds its
// chart data with these classes across the library boundary, so their names,
// constructors, destructors and the Add/Get operations are part of the
// library's exported interface.

// Three doubles whose meaning the derived kind names.
class FarbTripel {
public:
    FarbTripel(double p1 = 0, double p2 = 0, double p3 = 0) : p1(p1), p2(p2), p3(p3) {}
    FarbTripel(const FarbTripel&) = default;
    FarbTripel& operator=(const FarbTripel&) = default;
    virtual ~FarbTripel();

    double p1;
    double p2;
    double p3;
};

// X, Y, Z.
class CIE_XYZ : public FarbTripel {
public:
    CIE_XYZ(double X = 0, double Y = 0, double Z = 0) : FarbTripel(X, Y, Z) {}
    ~CIE_XYZ() override;
};

// x, Y, y, built from X, Y, Z.
class CIE_xYy : public FarbTripel {
public:
    CIE_xYy(double X = 0, double Y = 0, double Z = 0);
    ~CIE_xYy() override;
};

// x, I, y with the intensity I = X + Y + Z, built from X, Y, Z.
class CIE_xIy : public FarbTripel {
public:
    CIE_xIy(double X = 0, double Y = 0, double Z = 0);
    ~CIE_xIy() override;
};

// CIE 1976 L*, a*, b*.
class CIE_Lab : public FarbTripel {
public:
    CIE_Lab(double L = 0, double a = 0, double b = 0) : FarbTripel(L, a, b) {}
    ~CIE_Lab() override;

    // Sets L, a, b from tristimulus values relative to the white; 1.
    virtual int XYZInit(double X, double Y, double Z, CIE_XYZ* white);
    // Inverse of XYZInit without the linear segment near black; 0.
    virtual int ConvertToXYZ(double& X, double& Y, double& Z, CIE_XYZ* white);
    virtual double Wurzel3(double t);   // cube root for t > 0
    virtual double Wurzel3a(double t);  // CIE companding f(t)
    virtual double Abstand(CIE_Lab* other);  // Delta E*ab
};

// Raw sensor R, G, B.
class Sensor_RGB : public FarbTripel {
public:
    Sensor_RGB(double R = 0, double G = 0, double B = 0) : FarbTripel(R, G, B) {}
    ~Sensor_RGB() override;
};

double CIELab_Abstand(CIE_Lab* p, CIE_Lab* q);

// Growable vector of triplets. The elements are objects of the vector's kind
// (Lab elements of a Lab vector, and so on), so that a pointer handed out by
// GetElement is a real object of the type it is typed as.
class FarbTripelVektor {
public:
    explicit FarbTripelVektor(int capacity = 1);
    FarbTripelVektor(const FarbTripelVektor& other);
    FarbTripelVektor& operator=(const FarbTripelVektor& other);
    virtual ~FarbTripelVektor();

    // Resizes the storage to n slots, keeping the values of kept slots; n.
    int Create(int n);
    // Appends the three values unchanged; the new count.
    int AddFarbTripel(double p1, double p2, double p3);
    // Element i; element 0 for an index outside 0 .. count - 1.
    FarbTripel* GetElement(int i);
    FarbTripel& operator[](int i);

    int capacity;
    int count;

    struct Art;  // how the elements of one kind are made, found and copied

protected:
    FarbTripelVektor(int capacity, const Art* art);
    FarbTripel* Slot(int i) const;

private:
    void Allocate(int slots);

    const Art* art;
    // Never empty: a vector without capacity still holds one zero triplet, so
    // that the "element 0" answer to a bad index is always a real object.
    void* storage;
    int slots;
};

class CIE_XYZVektor : public FarbTripelVektor {
public:
    explicit CIE_XYZVektor(int capacity = 1);
    ~CIE_XYZVektor() override;
    int AddXYZ(double X, double Y, double Z) { return AddFarbTripel(X, Y, Z); }
    // Appends the tristimulus values of a chromaticity (x, Y, y).
    int AddxYy(double x, double Y, double y);
    CIE_XYZ* GetElement(int i);
};

class CIE_xYyVektor : public FarbTripelVektor {
public:
    explicit CIE_xYyVektor(int capacity = 1);
    ~CIE_xYyVektor() override;
    int AddXYZ(double X, double Y, double Z);  // converted as CIE_xYy does
    CIE_xYy* GetElement(int i);
};

class CIE_xIyVektor : public FarbTripelVektor {
public:
    explicit CIE_xIyVektor(int capacity = 1);
    ~CIE_xIyVektor() override;
    int AddXYZ(double X, double Y, double Z);  // converted as CIE_xIy does
    CIE_xIy* GetElement(int i);
};

class CIE_LabVektor : public FarbTripelVektor {
public:
    explicit CIE_LabVektor(int capacity = 1);
    ~CIE_LabVektor() override;
    int AddLab(double L, double a, double b) { return AddFarbTripel(L, a, b); }
    CIE_Lab* GetElement(int i);
};

class Sensor_RGBVektor : public FarbTripelVektor {
public:
    explicit Sensor_RGBVektor(int capacity = 1);
    ~Sensor_RGBVektor() override;
    int AddRGB(double R, double G, double B) { return AddFarbTripel(R, G, B); }
    Sensor_RGB* GetElement(int i);
};

// Vector conversions; each re-sizes the output to the input count and
// appends in input order; 1.
int ConvertCIEXYZToCIExYy(CIE_XYZVektor* in, CIE_xYyVektor* out);
int ConvertCIExYyToCIEXYZ(CIE_xYyVektor* in, CIE_XYZVektor* out);
int ConvertCIEXYZToCIExIy(CIE_XYZVektor* in, CIE_xIyVektor* out);
int ConvertCIExIyToCIEXYZ(CIE_xIyVektor* in, CIE_XYZVektor* out);
