/*
 * Keeps a process-wide table from module identity to resource description and answers lookups from
 * it. Registration fills the table, and the Find and Load functions reach it through
 * ModuleResourcesOf, then search the immutable description without the lock. A second table binds
 * an owner to another module, which the owner lookups try before the owner itself. Handles are
 * turned into identities before the lock is taken, and both tables are keyed by identity. The
 * module current on a thread is kept apart from this, per thread and without locking.
 */
#include "resources/Resources.h"

#include <strings.h>

#include <mutex>
#include <new>

namespace pfres {
namespace {

// The handle is what lookups get back. The identity is stored beside it so that unregistering can
// match a departing satellite under the lock without asking the loader.
struct Binding {
    ModuleHandle handle;
    const void* identity;
};

// Descriptions by module identity, and each owner's bound resource module.
// Lookups copy a pointer out under the lock; the description itself is
// immutable and lives as long as its module.
//
// No loader function is called while the lock is held: registration runs
// inside the loader (static objects of a module being loaded or unloaded),
// so the two locks would otherwise be taken in both orders.
struct Registry {
    std::mutex m;   // guards both maps
    std::map<const void*, const ModuleResources*> modules;
    std::map<const void*, Binding> bindings;   // by owner identity
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;   // outlives every static destructor
    return *registry;
}

// Takes the first match in list order, so a later entry with an equal name is never reached. The
// result points into the description's own vector.
template <class T>
const T* FindNamed(const std::vector<T>& list, const ResourceName& name) {
    for (const T& entry : list)
        if (entry.name == name) return &entry;
    return nullptr;
}

// Null for a kind that is not a picture. HasResource may dereference the result unchecked because
// it calls this for the three picture kinds only.
const std::vector<ImageResource>* ImagesOf(const ModuleResources& res, ResourceKind kind) {
    switch (kind) {
    case ResourceKind::Bitmap: return &res.bitmaps;
    case ResourceKind::Icon: return &res.icons;
    case ResourceKind::Cursor: return &res.cursors;
    default: return nullptr;
    }
}

// Looks in the owner's current resource module first, then in the owner.
template <class F>
auto FromOwner(ModuleHandle owner, F find) -> decltype(find(owner)) {
    // ResourceModule has released the registry lock by the time find runs. This matters because
    // find takes the same non-recursive mutex again.
    ModuleHandle current = ResourceModule(owner);
    if (auto found = find(current)) return found;
    return current != owner ? find(owner) : nullptr;
}

} // namespace

// A null name becomes an empty name, not an id.
ResourceName::ResourceName(const char* name) : isId_(false) {
    std::string text = name ? name : "";
    // "#123" is the id 123; anything else after "#" stays a name.
    if (text.size() > 1 && text.size() <= 11 && text[0] == '#' &&
        text.find_first_not_of("0123456789", 1) == std::string::npos) {
        // The length limit leaves at most ten digits, which fit the 64-bit result, so stoull
        // cannot throw. "#4294967295" becomes an id, while "#4294967296" exceeds 32 bits and stays
        // a name. Leading zeros are dropped: "#007" is id 7.
        unsigned long long v = std::stoull(text.substr(1));
        if (v <= UINT32_MAX) {
            isId_ = true;
            id_ = static_cast<uint32_t>(v);
            return;
        }
    }
    name_ = text;
}

// An id never equals a name: ResourceName(1) matches "#1", which the constructor turned into an
// id, but not "1".
bool ResourceName::operator==(const ResourceName& other) const {
    if (isId_ != other.isId_) return false;
    return isId_ ? id_ == other.id_ : strcasecmp(name_.c_str(), other.name_.c_str()) == 0;
}

bool RegisterModuleResources(const void* anchor, const ModuleResources* resources) {
    const void* identity = pfbase::ModuleIdentityOf(anchor);
    if (!identity || !resources) return false;
    Registry& r = TheRegistry();
    try {
        std::lock_guard<std::mutex> lock(r.m);
        // Registering again under the same identity replaces the earlier description. Only a new
        // map node needs memory, hence the catch below.
        r.modules[identity] = resources;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void UnregisterModuleResources(const void* anchor) {
    const void* identity = pfbase::ModuleIdentityOf(anchor);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.m);
    r.modules.erase(identity);
    // An owner that goes away forgets its binding; a satellite that goes
    // away while bound leaves its owners with their own resources.
    r.bindings.erase(identity);
    // Several owners may be bound to the same satellite, so the whole map is scanned. erase
    // returns the next iterator, which keeps the loop valid after a removal.
    for (auto it = r.bindings.begin(); it != r.bindings.end();) {
        if (it->second.identity == identity) it = r.bindings.erase(it);
        else ++it;
    }
}

const ModuleResources* ModuleResourcesOf(ModuleHandle module) {
    const void* identity = pfbase::ModuleIdentity(module);
    if (!identity) return nullptr;
    Registry& r = TheRegistry();
    // The lock covers only the map search. The pointer handed out stays usable after it is
    // released, as long as the module remains loaded.
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.modules.find(identity);
    return it == r.modules.end() ? nullptr : it->second;
}

bool HasResource(ModuleHandle module, ResourceKind kind, const ResourceName& name) {
    const ModuleResources* res = ModuleResourcesOf(module);
    if (!res) return false;
    switch (kind) {
    // Strings are keyed by number alone, so a textual name finds nothing unless it has the "#n"
    // form.
    case ResourceKind::String: return name.isId() && res->strings.count(name.id()) != 0;
    case ResourceKind::Dialog: return FindNamed(res->dialogs, name) != nullptr;
    case ResourceKind::Menu: return FindNamed(res->menus, name) != nullptr;
    case ResourceKind::Accelerator: return FindNamed(res->accelerators, name) != nullptr;
    case ResourceKind::Bitmap:
    case ResourceKind::Icon:
    case ResourceKind::Cursor: return FindNamed(*ImagesOf(*res, kind), name) != nullptr;
    // A module has at most one version block, so the name is ignored here.
    case ResourceKind::Version: return res->hasVersion;
    // Any language counts, so this can be true where FindData returns null for a particular
    // language.
    case ResourceKind::Data: return FindNamed(res->data, name) != nullptr;
    }
    return false;
}

bool LoadString(ModuleHandle module, uint32_t id, std::string* text) {
    const ModuleResources* res = ModuleResourcesOf(module);
    if (!res) return false;
    auto it = res->strings.find(id);
    if (it == res->strings.end()) return false;
    // A null text just tests for presence. On a miss the caller's string is left untouched.
    if (text) *text = it->second;
    return true;
}

const DialogTemplate* FindDialog(ModuleHandle module, const ResourceName& name) {
    const ModuleResources* res = ModuleResourcesOf(module);
    return res ? FindNamed(res->dialogs, name) : nullptr;
}

const MenuResource* FindMenu(ModuleHandle module, const ResourceName& name) {
    const ModuleResources* res = ModuleResourcesOf(module);
    return res ? FindNamed(res->menus, name) : nullptr;
}

const AcceleratorTable* FindAccelerators(ModuleHandle module, const ResourceName& name) {
    const ModuleResources* res = ModuleResourcesOf(module);
    return res ? FindNamed(res->accelerators, name) : nullptr;
}

const ImageResource* FindImage(ModuleHandle module, ResourceKind kind, const ResourceName& name) {
    const ModuleResources* res = ModuleResourcesOf(module);
    const std::vector<ImageResource>* images = res ? ImagesOf(*res, kind) : nullptr;
    return images ? FindNamed(*images, name) : nullptr;
}

const VersionBlock* FindVersion(ModuleHandle module) {
    const ModuleResources* res = ModuleResourcesOf(module);
    return res && res->hasVersion ? &res->version : nullptr;
}

// Name and language must both match; there is no fallback to another language.
const DataResource* FindData(ModuleHandle module, const ResourceName& name, uint16_t language) {
    const ModuleResources* res = ModuleResourcesOf(module);
    if (!res) return nullptr;
    for (const DataResource& entry : res->data)
        if (entry.name == name && entry.language == language) return &entry;
    return nullptr;
}

void SetResourceModule(ModuleHandle owner, ModuleHandle resourceModule) {
    const void* identity = pfbase::ModuleIdentity(owner);
    if (!identity) return;
    // A module without an identity ends up as null here, and so clears the binding just as a null
    // handle does.
    const void* bound = resourceModule ? pfbase::ModuleIdentity(resourceModule) : nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.m);
    // Binding an owner to itself is stored as no binding, so ResourceModule then returns the owner
    // handle it was given.
    if (!bound || bound == identity) {
        r.bindings.erase(identity);
        return;
    }
    try {
        r.bindings[identity] = Binding{resourceModule, bound};
    } catch (const std::bad_alloc&) {
        // Without memory for the binding the owner keeps its own resources.
        r.bindings.erase(identity);
    }
}

namespace {
// Each thread starts at null, the program, and does not inherit the value of the thread that
// created it.
thread_local ModuleHandle t_threadModule = nullptr;
} // namespace

ModuleHandle ThreadModule() { return t_threadModule; }

void SetThreadModule(ModuleHandle module) { t_threadModule = module; }

ModuleHandle ResourceModule(ModuleHandle owner) {
    const void* identity = pfbase::ModuleIdentity(owner);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.m);
    auto it = r.bindings.find(identity);
    return it == r.bindings.end() ? owner : it->second.handle;
}

// The same two steps as FromOwner, written out because that template reports a miss as nullptr and
// this lookup returns bool.
bool LoadOwnerString(ModuleHandle owner, uint32_t id, std::string* text) {
    ModuleHandle current = ResourceModule(owner);
    if (LoadString(current, id, text)) return true;
    return current != owner && LoadString(owner, id, text);
}

const DialogTemplate* FindOwnerDialog(ModuleHandle owner, const ResourceName& name) {
    return FromOwner(owner, [&](ModuleHandle m) { return FindDialog(m, name); });
}

const MenuResource* FindOwnerMenu(ModuleHandle owner, const ResourceName& name) {
    return FromOwner(owner, [&](ModuleHandle m) { return FindMenu(m, name); });
}

const ImageResource* FindOwnerImage(ModuleHandle owner, ResourceKind kind, const ResourceName& name) {
    return FromOwner(owner, [&](ModuleHandle m) { return FindImage(m, kind, name); });
}

const VersionBlock* LoadedModuleVersion(const std::string& moduleName) {
    ModuleHandle module = pfbase::LoadedModuleHandle(moduleName);
    // The null check is needed because FindVersion takes a null handle as the program, and a name
    // that is not loaded would otherwise yield the program's version.
    return module ? FindVersion(module) : nullptr;
}

} // namespace pfres
