// An anchor module: the library whose folder the camera API binding
// searches, standing where the data source would stand.
extern "C" __attribute__((visibility("default"))) int CameraApiAnchor() { return 1; }
