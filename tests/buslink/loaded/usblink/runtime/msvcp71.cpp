// A runtime library UsbLink depends on; only its presence matters. Each
// exports a name of its own, so a library that uses both keeps both.
extern "C" __attribute__((visibility("default"))) int Present_msvcp71() { return 1; }
