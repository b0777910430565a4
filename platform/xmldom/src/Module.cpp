// The server entries of XmlDom.so. The class is built in: the component layer
// knows it without registration, so the module registers nothing.
#include "Document.h"

#include "com/ClassFactory.h"

using namespace pfcom;

namespace pfxml {

ServerModule& XmlDomModule() {
    static ServerModule module;
    return module;
}

} // namespace pfxml

namespace {

const ServerClass kClasses[] = {
    {CLSID_DOMDocument, "Microsoft.XMLDOM", "XML document", &pfxml::DocumentObject::Create},
};

} // namespace

PFCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
    return GetServerClassObject(pfxml::XmlDomModule(), kClasses, std::size(kClasses), clsid, iid,
                                object);
}

PFCOM_SERVER_EXPORT HRESULT DllCanUnloadNow() { return pfxml::XmlDomModule().CanUnloadNow(); }
