#pragma once
// The records of the controller table: one host controller with the devices
// found below it.
#include "devinst/D1394Install.h"

#include <cstddef>
#include <map>
#include <string>

namespace busswitch {

// One device node below a controller. Each text is read into a 260- or
// 460-byte buffer, so it stays well within the record's widths (512 for the
// ids and the class name, 5120 for the display name, 3072 for the service).
struct CameraInfo {
    std::string instanceId;
    std::string className;      // device property CM_DRP_CLASS
    std::string compatibleId;   // first entry of CM_DRP_COMPATIBLEIDS
    std::string displayName;
    std::string serviceName;
};

// The texts of a controller the kit reads from the record it is handed, in
// its order and widths. Each ends with a zero within its width: the kit scans
// them to their zero.
struct ControllerTexts {
    char instanceId[devinst::kInstanceIdChars];
    char description[devinst::kTextChars];
    char detail7[devinst::kTextChars];
    char driverVersion[devinst::kTextChars];    // detail 2
    char driverProvider[devinst::kTextChars];   // detail 4
    char driverDate[devinst::kTextChars];       // detail 1
    char service[devinst::kTextChars];          // detail 6
    char detail3[devinst::kTextChars];
    char detail5[devinst::kTextChars];
};
static_assert(sizeof(ControllerTexts) == devinst::kControllerRecordBytes, "the kit's record layout");
static_assert(offsetof(ControllerTexts, instanceId) == 0, "the kit's record layout");
static_assert(offsetof(ControllerTexts, description) == 512, "the kit's record layout");
static_assert(offsetof(ControllerTexts, detail7) == 512 + 1 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, driverVersion) == 512 + 2 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, driverProvider) == 512 + 3 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, driverDate) == 512 + 4 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, service) == 512 + 5 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, detail3) == 512 + 6 * 1024, "the kit's record layout");
static_assert(offsetof(ControllerTexts, detail5) == 512 + 7 * 1024, "the kit's record layout");

// One host controller. A copy is a copy of everything, its own camera map
// included, so a caller may change or drop it freely.
struct ControllerInfo : ControllerTexts {
    ControllerInfo() : ControllerTexts{} {}
    // Every device node below the controller that passed the walk's test,
    // keyed 0, 1, ... in the order found (not only cameras).
    std::map<int, CameraInfo> cameras;
};

// Keys 0 .. count - 1 in enumeration order.
using ControllerTable = std::map<int, ControllerInfo>;

// Copies a text of at most `sourceWidth` chars (it may lack its zero) into a
// field, cut so that it ends with a zero within the field and never in the
// middle of a character.
void CopyToField(char* field, std::size_t fieldWidth, const char* source, std::size_t sourceWidth);

template <std::size_t N>
void CopyToField(char (&field)[N], const char* source, std::size_t sourceWidth) {
    CopyToField(field, N, source, sourceWidth);
}

} // namespace busswitch
