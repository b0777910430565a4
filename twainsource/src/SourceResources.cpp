// The resources of the data source module: its version block. The texts,
// dialogs, menus and pictures of the user interface join it as they are
// built.
#include "resources/Resources.h"

namespace {

pfres::ModuleResources MakeResources() {
    pfres::ModuleResources r;
    r.language = 1033;
    r.hasVersion = true;
    r.version.fixed = pfres::MakeFixedVersion(7, 7, 0, 0);
    const pfres::VersionTranslation english{0x0409, 1252};
    r.version.translations = {english};
    r.version.tables = {{pfres::VersionBlockName(english),
                         {
                             {"CompanyName", "Bexora Doradodezurodezu AG"},
                             {"FileDescription", "Vemor VXC410 TWAIN data source"},
                             {"FileVersion", "7, 7, 0, 0"},
                             {"InternalName", "VemorVXC410"},
                             {"LegalCopyright", "Bexora Doradodezurodezu AG"},
                             {"OriginalFilename", "VemorVXC410.ds"},
                             {"ProductName", "Vemor VXC410"},
                             {"ProductVersion", "7, 7, 0, 0"},
                         }}};
    return r;
}

const pfres::ModuleResources kResources = MakeResources();
pfres::ResourceRegistration g_registration(&kResources);

} // namespace
