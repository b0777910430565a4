#pragma once
// The frame every processing stage shares. A stage turns a plain call with
// widths, heights and 16-bit buffer pointers into the id-driven calling style
// of the interface below it: it keeps its parameters in public members
// (callers may set them directly between construction and a run), binds the
// caller's buffers to matrix headers, writes its parameters into the
// interface's numbered blocks by read-modify-write and runs one operation.
//
// Three families:
//   DPAP_Interface   over the processing facade (PavetInterpolationsInterface)
//   DPSC_Interface   over the piezo-scan interface, on a facade
//   DPAMA_Interface  over the anti-moire interface
//
// Ownership. A stage made without an interface creates its own and owns it;
// one made on a given interface uses it and never releases it. A copy (copy
// constructor or assignment) takes the source's parameters, its headers (so
// it points at the same caller buffers) and its interface pointers; owned
// interfaces are then shared, and the last stage that holds one releases it.
// A DPSC stage always owns its piezo-scan interface; that interface keeps the
// facade it runs on alive for as long as it lives.
//
// Buffers stay the caller's: a stage never allocates, copies or frees pixel
// data, and the caller keeps every buffer alive until the run returns.
//
// Results. Update operations answer 1 (DPAP_ERFOLG), or -1 when the stage has
// no interface (its factory failed). A run answers the interface operation's
// result unchanged (0 for success), or -1 when the stage has no interface.
// A thrown int never leaves an operation: it becomes the result, and an
// exhausted allocation gives 2.
//
// No locks: a stage and the interface it drives serve one thread at a time.
#include <cstdint>
#include <memory>

class CTimeTable;
class PavetAntiMoireInterface;
class PavetInterpolationsInterface;
class PavetPiezoScanKalibrierungsInterface;

// Result codes of the stage frame (run operations pass the interface's own
// codes through besides these).
enum DPAP_Ergebnis {
    DPAP_OK = 0,
    DPAP_ERFOLG = 1,                 // update operations, version and error queries
    DPAP_OHNE_SCHNITTSTELLE = -1,    // the stage has no interface to work on
    DPAP_ZU_WENIG_INTS = -1,         // vector operations: fewer than the stage's ints (or no array)
    DPAP_ZU_WENIG_DOUBLES = -2       // vector operations: a negative double count
};

// Base of every stage over the processing facade.
class DPAP_Interface {
public:
    // With no facade the stage creates one (maximum grey 0x3fff) and owns it.
    // Nothing is pushed into the facade here.
    explicit DPAP_Interface(PavetInterpolationsInterface* facade = nullptr);
    virtual ~DPAP_Interface();
    DPAP_Interface(const DPAP_Interface& other);
    DPAP_Interface& operator=(const DPAP_Interface& other);

    // 2, 20, 20; answers 1.
    virtual int GetVersion(int& major, int& minor, int& build);
    // Always 1: stages keep no error state; runs report through their results.
    virtual int GetLastError();
    // Plain count callback int(int count, int max) and its interval (facade
    // ids 1002, 1003); answers 0.
    virtual int SetProgressFunction(void* callback, int interval);
    // Callback with context int(int count, int max, uintptr_t context), its
    // interval and the context (ids 1004, 1003, 1005); answers 0.
    virtual int SetProgressFunction_mC(void* callback, int interval, uintptr_t context);
    // Block 1999 into maxGrey, generalValue, then the stage's own blocks.
    virtual int UpdateParameterFromInterface();
    // The stage's own blocks, then block 1999 (maxGrey, generalValue in ints
    // 0 and 1), each read-modify-write: entries the stage does not hold keep
    // the facade's values.
    virtual int UpdateParameterToInterface();
    // The counts are the capacities of the caller's arrays. Fewer ints than
    // the stage holds (or no int array): -1; a negative double count: -2;
    // neither changes a member or an array. Answers 0.
    virtual int UpdateParameterFromVektoren(int nInts, int nDoubles, int* ints, double* doubles);
    // The same checks; writes the members into the arrays; answers 1.
    virtual int UpdateParameterToVektoren(int nInts, int nDoubles, int* ints, double* doubles);
    // The facade's lengths of block 1999; 0, or -1 without facade.
    virtual int GetParameterLenFromInterface(int& nInts, int& nDoubles);
    // Nothing in the base; answers 0.
    virtual int GetTimeTable(CTimeTable* table);

    int maxGrey;        // int 0 of block 1999
    int generalValue;   // int 1 of block 1999
    PavetInterpolationsInterface* facade;  // null when the factory failed
    bool ownsFacade;    // the stage (or a stage it was copied from) created the facade

protected:
    // Block 1999 (maxGrey, generalValue) from and to the facade, for the
    // stages' own pushes and pulls; the stage must have a facade.
    void LeseAllgemein();
    void SchreibeAllgemein();

private:
    // Holds the created facade; copies share it, the last one deletes it.
    std::shared_ptr<PavetInterpolationsInterface> facadeOwner_;
};

// Base of the sensor-shift stages: a facade (given or own) and a piezo-scan
// interface of its own on it. Progress set-up and block pushes go to the
// piezo-scan interface.
class DPSC_Interface {
public:
    explicit DPSC_Interface(PavetInterpolationsInterface* facade = nullptr);
    virtual ~DPSC_Interface();
    DPSC_Interface(const DPSC_Interface& other);
    DPSC_Interface& operator=(const DPSC_Interface& other);

    // 1, 14, 3; answers 1.
    virtual int GetVersion(int& major, int& minor, int& build);
    virtual int GetLastError();  // 1
    virtual int SetProgressFunction(void* callback, int interval);
    virtual int SetProgressFunction_mC(void* callback, int interval, uintptr_t context);
    // Block 1999 int 0 only (maxGrey); 1, or -1 without piezo-scan interface.
    virtual int UpdateParameterFromInterface();
    virtual int UpdateParameterToInterface();

    int maxGrey;
    PavetInterpolationsInterface* facade;
    bool ownsFacade;
    PavetPiezoScanKalibrierungsInterface* piezo;  // null when it could not be made

private:
    // Declared in this order so an assignment drops the piezo-scan interface
    // last; its owner keeps the facade alive anyway (see the constructor).
    std::shared_ptr<PavetInterpolationsInterface> facadeOwner_;
    std::shared_ptr<PavetPiezoScanKalibrierungsInterface> piezoOwner_;
};

// Base of the anti-moire stages. Progress set-up and block pushes go to the
// anti-moire interface.
class DPAMA_Interface {
public:
    // With no interface the stage creates one (maximum grey 0x3fff) and owns it.
    explicit DPAMA_Interface(PavetAntiMoireInterface* antiMoire = nullptr);
    virtual ~DPAMA_Interface();
    DPAMA_Interface(const DPAMA_Interface& other);
    DPAMA_Interface& operator=(const DPAMA_Interface& other);

    // 1, 1, 5; answers 1.
    virtual int GetVersion(int& major, int& minor, int& build);
    virtual int GetLastError();  // 1
    virtual int SetProgressFunction(void* callback, int interval);
    virtual int SetProgressFunction_mC(void* callback, int interval, uintptr_t context);
    // Block 1999 int 0 only (maxGrey); 1, or -1 without interface.
    virtual int UpdateParameterFromInterface();
    virtual int UpdateParameterToInterface();

    int maxGrey;
    PavetAntiMoireInterface* antiMoire;
    bool ownsAntiMoire;

private:
    std::shared_ptr<PavetAntiMoireInterface> antiMoireOwner_;
};
