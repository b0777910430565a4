#pragma once
// The data source module's application object: one per load of the
// library, made when the library loads and gone when it unloads. It owns
// the one device source behind DS_Entry and the language manager.
#include "source/KovixTwain.h"
#include "source/LanguageManager.h"

#include "classlib/App.h"

class CKovixApp : public CWinApp {
public:
    CKovixApp() : CWinApp(nullptr) { m_Source.SetLanguageManager(&m_Language); }

    // The module's start-up, once, on the thread that loads it, before any
    // triplet arrives.
    bool InitInstance();

    CKovixTwain m_Source;
    CLanguageManager m_Language;
};

// The device source of this load of the library.
CKovixTwain& GetKovixTwain();

// Any object of this module, for the calls that must know the module
// (module state, resources).
const void* ModuleAnchor();
