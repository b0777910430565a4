#include "busswitch/Enumeration.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace busswitch {
namespace {

using namespace devinst;

// Reads a text property into a zeroed buffer of `size` bytes, so a property
// that cannot be read leaves an empty text. The buffer ends with a zero
// either way: a successful read includes the property's own.
std::string ReadProperty(DEVINST node, uint32_t property, std::size_t size, bool* ok = nullptr) {
    std::vector<char> buffer(size + 1, '\0');
    uint32_t length = uint32_t(size);
    const bool read = CM_Get_DevNode_Registry_Property_ExA(node, property, nullptr, buffer.data(), &length, 0,
                                                           nullptr) == CR_SUCCESS;
    if (ok) *ok = read;
    return buffer.data();
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The setup class name of a class GUID text ("{...}"), or "" when it cannot
// be had.
std::string SetupClassName(const std::string& guidText) {
    std::string bare;
    for (char c : guidText) {
        if (c != '{' && c != '}') bare.push_back(c);
    }
    GUID guid{};
    if (UuidFromStringA(bare.c_str(), &guid) != RPC_S_OK) return "";
    std::vector<char> name(1024, '\0');
    uint32_t required = 0;
    if (SetupDiClassNameFromGuidA(&guid, name.data(), uint32_t(name.size()), &required)) return name.data();
    // Asked again with the size the system reports.
    if (required <= name.size()) return "";
    name.assign(required, '\0');
    if (!SetupDiClassNameFromGuidA(&guid, name.data(), uint32_t(name.size()), &required)) return "";
    return name.data();
}

// Records the node in the controller's camera map when it passes the test.
// A node whose class GUID cannot be read is not recorded.
void RecordIfMatching(DEVINST node, ControllerInfo& controller) {
    bool haveGuid = false;
    const std::string guidText = ReadProperty(node, CM_DRP_CLASSGUID, 39, &haveGuid);
    if (!haveGuid) return;
    const std::string className = SetupClassName(guidText);
    // Only the first entry of the list takes part; the zeroed buffer ends it.
    const std::string compatible = ReadProperty(node, CM_DRP_COMPATIBLEIDS, 260);
    const bool matches = Contains(compatible, "1394\\A02D&15000") || Contains(compatible, "1394\\A02D&14000") ||
                         Contains(compatible, "PCI\\CC_0C0010") || Contains(className, "Image") ||
                         Contains(className, "1394");
    if (!matches) return;
    CameraInfo camera;
    camera.displayName = GetDeviceDisplayName(node);
    camera.className = ReadProperty(node, CM_DRP_CLASS, 260);
    camera.compatibleId = compatible;
    camera.serviceName = ReadProperty(node, CM_DRP_SERVICE, 260);
    char id[261] = {};
    CM_Get_Device_IDA(node, id, 260, 0);
    camera.instanceId = id;
    const int key = int(controller.cameras.size());
    controller.cameras.emplace(key, std::move(camera));
}

} // namespace

int EnumerateHostControllers(ControllerTable& table) {
    table.clear();
    for (int index = 0; index < kMaxControllers; ++index) {
        ControllerInfo record;
        bool ok = true;
        char pattern[kPatternBytes] = {};
        std::strncpy(pattern, kOhciPattern, sizeof pattern - 1);
        char instanceId[kInstanceIdChars] = {};
        char description[kTextChars] = {};
        uint32_t status = 0, problem = 0;
        if (T1394DI_GetDevNodeInfo(pattern, 5, index, instanceId, description, &status, &problem) == kit::kSuccess) {
            CopyToField(record.description, description, sizeof description);
            CopyToField(record.instanceId, instanceId, sizeof instanceId);
        } else {
            ok = false;
        }
        // The details before detail 3, in the order the kit is asked.
        char* const fields[] = {record.driverVersion, record.detail5, record.driverProvider,
                                record.service,       record.detail7, record.driverDate};
        const int32_t codes[] = {2, 5, 4, 6, 7, 1};
        char text[kTextChars];
        for (std::size_t i = 0; i < sizeof codes / sizeof codes[0]; ++i) {
            std::memset(text, 0, sizeof text);
            if (T1394DI_GetDevNodeInfoDetail(record.instanceId, codes[i], text) == kit::kSuccess) {
                CopyToField(fields[i], kTextChars, text, sizeof text);
            } else {
                ok = false;
            }
        }
        std::memset(text, 0, sizeof text);
        if (T1394DI_GetDevNodeInfoDetail(record.instanceId, 3, text) != kit::kSuccess) break;
        CopyToField(record.detail3, text, sizeof text);
        if (!ok) break;
        CollectAttachedCameras(record);
        const int key = int(table.size());
        table.emplace(key, std::move(record));
    }
    return int(table.size());
}

void CollectAttachedCameras(ControllerInfo& controller) {
    DEVINST node = 0;
    if (CM_Locate_DevNode_ExA(&node, controller.instanceId, CM_LOCATE_DEVNODE_NORMAL, nullptr) != CR_SUCCESS) return;
    bool haveGuid = false;
    ReadProperty(node, CM_DRP_CLASSGUID, 39, &haveGuid);
    if (!haveGuid) return;
    DEVINST child = 0;
    if (CM_Get_Child_Ex(&child, node, 0, nullptr) == CR_SUCCESS) WalkDeviceTree(child, controller);
}

void WalkDeviceTree(DEVINST node, ControllerInfo& controller) {
    // Depth first without recursion, so no tree is too deep for the stack:
    // `pending` holds the noted next siblings of the nodes whose children
    // are being walked, nearest ancestor last.
    std::vector<DEVINST> pending;
    DEVINST current = node;
    for (;;) {
        DEVINST sibling = 0;
        const bool hasSibling = CM_Get_Sibling_Ex(&sibling, current, 0, nullptr) == CR_SUCCESS;
        RecordIfMatching(current, controller);
        DEVINST child = 0;
        if (CM_Get_Child_Ex(&child, current, 0, nullptr) == CR_SUCCESS) {
            if (hasSibling) pending.push_back(sibling);
            current = child;
        } else if (hasSibling) {
            current = sibling;
        } else if (!pending.empty()) {
            current = pending.back();
            pending.pop_back();
        } else {
            break;
        }
    }
}

std::string GetDeviceDisplayName(DEVINST node) {
    bool ok = false;
    std::string name = ReadProperty(node, CM_DRP_FRIENDLYNAME, 460, &ok);
    if (ok) return name;
    name = ReadProperty(node, CM_DRP_DEVICEDESC, 460, &ok);
    if (ok) return name;
    return "Unknown Device";
}

bool IsBrandCameraRecord(const CameraInfo& camera) {
    const std::string id = Upper(camera.instanceId);
    const std::string compatible = Upper(camera.compatibleId);
    if (Contains(id, "72B4D3") || Contains(id, "D3B472")) return true;
    return (Contains(id, "52E7A9") || Contains(id, "A9E752")) && Contains(compatible, "1394\\52E7A9&30129");
}

bool HasBrandCamera(const ControllerTable& table, int index) {
    if (index < 0 || index >= int(table.size())) return false;
    const auto it = table.find(index);
    if (it == table.end()) return false;
    const auto& cameras = it->second.cameras;
    return std::any_of(cameras.begin(), cameras.end(),
                       [](const auto& entry) { return IsBrandCameraRecord(entry.second); });
}

} // namespace busswitch
