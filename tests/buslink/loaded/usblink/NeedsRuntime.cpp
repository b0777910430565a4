// The form of the test UsbLink that depends on the two runtime libraries:
// it names one entry point of each, so that its link keeps both among the
// libraries it needs (and loading it fails where they are not found).
extern "C" int Present_msvcr71();
extern "C" int Present_msvcp71();

namespace {
__attribute__((used)) int (*const kRuntimes[])() = {Present_msvcr71, Present_msvcp71};
} // namespace
