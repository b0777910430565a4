// A module that stands in for the camera API's own file: the control core is
// looked for in the folder of the module the camera API is loaded as.
extern "C" __attribute__((visibility("default"))) int UcxTestAnchor() { return 1; }
