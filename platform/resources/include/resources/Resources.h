#pragma once
// Module resources: the texts, dialog templates, menus, accelerators,
// pictures and version block a module carries. Each module describes its
// resources once in C++ (a ModuleResources value, see README.md) and
// registers that description when it loads; lookups then find it by the
// module's handle, a kind and an id or name, as long as the module stays
// loaded. Satellite libraries carry the same description with translated
// texts (Translate) and export GetLanguage.
//
// Every module has a current resource module: itself, or a satellite it
// bound with SetResourceModule. The Load* functions that take an owner look
// there first and fall back to the owner's own resources.
//
// Lookups may come from any thread. Pointers returned stay valid while the
// module that registered the description stays loaded.
#include "base/Module.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pfres {

using pfbase::ModuleHandle;

// An id (1, or "#1" written as text) or a name ("MAINMENU"); names compare
// without case.
class ResourceName {
public:
    ResourceName(uint32_t id) : isId_(true), id_(id) {}
    ResourceName(int id) : ResourceName(static_cast<uint32_t>(id)) {}
    ResourceName(const char* name);
    ResourceName(const std::string& name) : ResourceName(name.c_str()) {}

    bool isId() const { return isId_; }
    uint32_t id() const { return id_; }
    const std::string& name() const { return name_; }
    bool operator==(const ResourceName& other) const;

private:
    bool isId_;
    uint32_t id_ = 0;
    std::string name_;
};

enum class ResourceKind { String, Dialog, Menu, Accelerator, Bitmap, Icon, Cursor, Version, Data };

// One control of a dialog template. Rectangles are in dialog units; styles
// are the window and control style bits as the window layer reads them.
struct DialogItem {
    int32_t id;
    std::string className;   // "BUTTON", "STATIC", "EDIT", "msctls_trackbar32", ...
    std::string text;        // "#n" names picture n for picture controls
    uint32_t style;
    int32_t x, y, cx, cy;
    uint32_t exStyle = 0;
};

struct DialogTemplate {
    ResourceName name;
    std::string caption;
    uint32_t style;
    int32_t x, y, cx, cy;
    uint16_t fontSize;       // points; 0 when the template names no font
    std::string fontFace;
    std::vector<DialogItem> items;
    uint32_t exStyle = 0;
    std::string menu = "";        // menu resource name, "" for none
    std::string windowClass = ""; // "" for the standard dialog class
};

// Menu item flags, as the window layer's menus take them.
enum : uint32_t {
    kMenuGrayed = 0x0001,
    kMenuDisabled = 0x0002,
    kMenuChecked = 0x0008,
    kMenuPopup = 0x0010,
    kMenuSeparator = 0x0800,
};

// A separator has kMenuSeparator and no text; a popup has items.
struct MenuItem {
    uint32_t id;
    std::string text;
    uint32_t flags;
    std::vector<MenuItem> items;
};

struct MenuResource {
    ResourceName name;
    std::vector<MenuItem> items;
};

enum : uint8_t {
    kAccelVirtKey = 0x01,
    kAccelNoInvert = 0x02,
    kAccelShift = 0x04,
    kAccelControl = 0x08,
    kAccelAlt = 0x10,
};

struct Accelerator {
    uint8_t flags;
    uint16_t key;       // a virtual key with kAccelVirtKey, else a character
    uint16_t command;
};

struct AcceleratorTable {
    ResourceName name;
    std::vector<Accelerator> entries;
};

// A picture (bitmap, icon or cursor): rows top-down, pixels 0xAARRGGBB.
// Bitmaps ignore alpha; icons and cursors use it as their mask.
struct ImageResource {
    ResourceName name;
    int32_t width;
    int32_t height;
    std::vector<uint32_t> pixels;
};

// The fixed version record; its bytes are what "\" of a version block gives.
struct VS_FIXEDFILEINFO {
    uint32_t dwSignature;
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

constexpr uint32_t kVersionSignature = 0xFEEF04BD;
constexpr uint32_t kVersionStrucVersion = 0x00010000;

// One entry of "\VarFileInfo\Translation": 4 bytes, language then code page.
struct VersionTranslation {
    uint16_t language;
    uint16_t codePage;
};
static_assert(sizeof(VersionTranslation) == 4, "a translation is 4 bytes");

struct VersionStringTable {
    std::string block;   // "%04x%04x" of language and code page, e.g. "040904b0"
    std::vector<std::pair<std::string, std::string>> values;
};

struct VersionBlock {
    VS_FIXEDFILEINFO fixed;
    std::vector<VersionTranslation> translations;
    std::vector<VersionStringTable> tables;
};

// A fixed record with signature, structure version and the two versions
// set (major, minor, build, revision), the rest zero.
VS_FIXEDFILEINFO MakeFixedVersion(uint16_t major, uint16_t minor, uint16_t build, uint16_t revision);
// "%04x%04x" of a translation: the name of its string table.
std::string VersionBlockName(const VersionTranslation& translation);

// Raw bytes a module carries as a data resource, in one language. The
// bytes belong to the module (its read-only data) and are never freed.
struct DataResource {
    ResourceName name;
    uint16_t language;
    const uint8_t* bytes;
    std::size_t size;
};

// Everything one module carries.
struct ModuleResources {
    uint16_t language = 1033;
    std::map<uint32_t, std::string> strings;
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuResource> menus;
    std::vector<AcceleratorTable> accelerators;
    std::vector<ImageResource> bitmaps;
    std::vector<ImageResource> icons;
    std::vector<ImageResource> cursors;
    bool hasVersion = false;
    VersionBlock version{};
    std::vector<DataResource> data;
};

// English text -> translated text.
using TextCatalogue = std::map<std::string, std::string>;

// The description with every text the catalogue knows replaced: strings,
// dialog captions and item texts, menu texts and version strings. Texts the
// catalogue lacks stay as they are, so a satellite built this way carries
// every resource of its owner. The version block's translations and string
// tables move to `language` (code page kept).
ModuleResources Translate(const ModuleResources& base, const TextCatalogue& catalogue, uint16_t language);

// Registration: the module that holds `anchor` (any object or function of
// it) carries `resources`. A module registers once, from a static object,
// and unregisters at unload. `resources` must outlive the registration.
// false when the module cannot be identified or memory runs out.
bool RegisterModuleResources(const void* anchor, const ModuleResources* resources);
void UnregisterModuleResources(const void* anchor);

// Registers a module's description for the lifetime of a static object of
// that module: `static pfres::ResourceRegistration reg(&kResources);`
class ResourceRegistration {
public:
    explicit ResourceRegistration(const ModuleResources* resources) : resources_(resources) {
        RegisterModuleResources(resources_, resources_);
    }
    ~ResourceRegistration() { UnregisterModuleResources(resources_); }
    ResourceRegistration(const ResourceRegistration&) = delete;
    ResourceRegistration& operator=(const ResourceRegistration&) = delete;

private:
    const ModuleResources* resources_;
};

// The description a loaded module registered; null when it has none. A null
// handle means the program.
const ModuleResources* ModuleResourcesOf(ModuleHandle module);

// Lookups in exactly one module. Null (false) when it lacks the resource.
bool HasResource(ModuleHandle module, ResourceKind kind, const ResourceName& name);
bool LoadString(ModuleHandle module, uint32_t id, std::string* text);
const DialogTemplate* FindDialog(ModuleHandle module, const ResourceName& name);
const MenuResource* FindMenu(ModuleHandle module, const ResourceName& name);
const AcceleratorTable* FindAccelerators(ModuleHandle module, const ResourceName& name);
const ImageResource* FindImage(ModuleHandle module, ResourceKind kind, const ResourceName& name);
const VersionBlock* FindVersion(ModuleHandle module);
// A data resource by name and language; null when the module has none of
// that name in that language.
const DataResource* FindData(ModuleHandle module, const ResourceName& name, uint16_t language);

// The current resource module of `owner`: the satellite bound last, else the
// owner itself. Binding null returns the owner to its own resources. The
// caller keeps the satellite loaded while it is bound.
void SetResourceModule(ModuleHandle owner, ModuleHandle resourceModule);
ModuleHandle ResourceModule(ModuleHandle owner);

// The module whose resources serve the calling thread (null: the program).
// The class library's module state keeps it; the window layer puts back, for
// every call into a window procedure, dialog procedure, timer procedure or
// pre-translation of a window object, the module that was current when the
// window, layer or timer was made, so a library's windows always speak from
// its own resources, whichever loop dispatches to them.
ModuleHandle ThreadModule();
void SetThreadModule(ModuleHandle module);

// Makes `module` the calling thread's module until the scope ends.
class ScopedThreadModule {
public:
    explicit ScopedThreadModule(ModuleHandle module) : previous_(ThreadModule()) { SetThreadModule(module); }
    ~ScopedThreadModule() { SetThreadModule(previous_); }
    ScopedThreadModule(const ScopedThreadModule&) = delete;
    ScopedThreadModule& operator=(const ScopedThreadModule&) = delete;

private:
    ModuleHandle previous_;
};

// Lookups through the owner's current resource module, falling back to the
// owner's own resources.
bool LoadOwnerString(ModuleHandle owner, uint32_t id, std::string* text);
const DialogTemplate* FindOwnerDialog(ModuleHandle owner, const ResourceName& name);
const MenuResource* FindOwnerMenu(ModuleHandle owner, const ResourceName& name);
const ImageResource* FindOwnerImage(ModuleHandle owner, ResourceKind kind, const ResourceName& name);

// The version block of the module loaded under `moduleName` ("" for the
// program); null when it is not loaded or has no version block.
const VersionBlock* LoadedModuleVersion(const std::string& moduleName);

// A version value by sub-block path, as version queries name them:
// "\" gives the fixed record's bytes, "\VarFileInfo\Translation" the
// translations (4 bytes each), "\StringFileInfo\<block>\<name>" the text
// with its terminating zero. Names compare without case. false when the
// block has no such value.
bool QueryVersionValue(const VersionBlock& version, const std::string& subBlock, std::vector<uint8_t>* bytes);
// The text at "\StringFileInfo\<block>\<name>"; false when missing.
bool QueryVersionString(const VersionBlock& version, const std::string& block, const std::string& name,
                        std::string* text);

// A packed device-independent bitmap of a picture: header, then rows
// bottom-up padded to 4 bytes; 24 bits per pixel, or 32 with alpha.
std::vector<uint8_t> PackedDib(const ImageResource& image, bool withAlpha);

// Artwork for pictures whose look nobody prescribed: a framed tile whose
// colours and mark follow from `seed`, the same on every build.
ImageResource GeneratedImage(const ResourceName& name, int32_t width, int32_t height, uint32_t seed);

} // namespace pfres

// What a satellite exports besides its resources: the low 16 bits of the
// result are its language id.
#define PFRES_SATELLITE_LANGUAGE(langid) \
    extern "C" __attribute__((visibility("default"))) uint32_t GetLanguage() { return (langid); }
