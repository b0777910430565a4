#pragma once
// The data source's module state: every entry into this module's code from
// outside (the source manager's DS_Entry, the threads it starts, the camera
// API's callbacks) switches the calling thread to this module for the call,
// so strings, dialogs and message boxes come from its own resources (or the
// satellite bound for them). Windows the module made keep that module for
// their procedures and timers by themselves (the window layer's rule).
#include "classlib/App.h"

// Any object of the module these files are linked into: the data source, or
// a test program standing in for it.
const void* SourceModuleAnchor();

class SourceModuleState : public classlib::ModuleStateScope {
public:
    SourceModuleState() : classlib::ModuleStateScope(SourceModuleAnchor()) {}
};
