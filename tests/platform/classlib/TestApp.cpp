#include "classlib/App.h"

// The program's application object: its title is the caption of the
// program's message boxes.
CWinApp theApp("Classlib Test");
