// A runtime library UsbLink depends on; only its presence matters. Each
// exports a name of its own, so a library that uses both keeps both.
#define CONCAT2(a, b) a##b
#define CONCAT(a, b) CONCAT2(a, b)

extern "C" __attribute__((visibility("default"))) int CONCAT(Present_, RUNTIME_NAME)() { return 1; }
