#pragma once
// The camera models DevCore can drive, compiled in: one row per model,
// found by the camera's company id and model code, with its sensor geometry,
// bit depth and colour kind. Universal boards (generic loader boards) have
// no model of their own and present themselves as one of their mappings,
// chosen by the client's mapping index.
//
// The look-ups read constant tables and may run on any thread; the colour
// kind read talks to the camera through the transport.
#include "camera/ReadoutGeometry.h"
#include "devcore/DvcRecords.h"

#include <cstdint>

namespace devcore {

// Only the columns DevCore reads are kept.
struct CameraModelEntry {
    const char* name;
    uint32_t vendor;        // 24-bit company id; 0xFFFFFF for the vendor-less board
    uint32_t modelCode;     // (model byte << 16) | model number
    const char* fpgaFile;
    int32_t kind;           // ModelKind, Bayer kinds with the phase in the high nibble
    int32_t readoutClass;   // 0..3
    uint16_t sensorWidth;
    uint16_t sensorHeight;
    uint16_t bitDepth;
    uint16_t fullWidth;     // including margins
    uint16_t fullHeight;
};

enum ModelKind : int32_t {
    kKindMonochrome = 1,
    kKindBayer = 2,           // also 0x12, 0x22, 0x32: phase 2, 3, 4 in the high nibble
    kKindOtherColour = 3,
    kKindNoSensor = 4,        // boards and adapters
};

constexpr int kModelRows = 61;
constexpr int kMaxMappings = 12;
constexpr int kMappingTextChars = 29;   // the longest maker or model text of a mapping

const CameraModelEntry& ModelRow(int row);

// Whether the id is in the table (0, else 8 with flag 0) and a universal
// board (flag 1). DVC_IsUniversalCamera.
int32_t IsUniversalAndKnown(uint32_t lo, uint32_t hi, int32_t* flag);

// The models a universal board may present itself as: ids as {low, high}
// pairs, maker and model texts copied whole into the caller's buffers (at
// least kMappingTextChars + 1 bytes each; a null array or buffer is
// skipped). 0 with count 0 for a known id that is not a board; 8 for an id
// in no row; 2 for a null count. With `allowed`, each entry also gets 1
// when the firmware id may present that model.
int32_t ListUniversalMappings(uint32_t lo, uint32_t hi, int32_t* count, uint32_t* ids, char** makers,
                              char** models);
int32_t ListUniversalMappingsEx(uint32_t lo, uint32_t hi, int32_t firmwareId, int32_t* count, uint32_t* ids,
                                char** makers, char** models, int32_t* allowed);

// The row of the id, or of the mapping `mappingIndex` selects for a board:
// not checked, a negative index selects the first mapping and one past the
// end the last. 0, or 8 for an unknown id or a board without mapping.
int32_t FindModelRow(uint32_t lo, uint32_t hi, int32_t mappingIndex, const CameraModelEntry** row);

// Colour kind (0 monochrome, 1..4 Bayer with phase 1..4, 5 other colour)
// of a table kind.
int32_t ColourKindOfTableKind(int32_t kind);

// The sensor type the camera object drives the camera by, from the camera's
// own id (never a board's mapping); 0 for a camera DevCore cannot drive. What
// each type's read-out differs in is its record in SensorTraits.h.
// `forcedBitDepth` gets 14 for the models handed over with 14 bits, else 0.
int32_t SensorTypeOf(uint32_t lo, uint32_t hi, int32_t* forcedBitDepth);

// Asks the camera itself whether its sensor is monochrome or colour: the
// information block of maker model 0x10, the sensor letter of maker models
// 0x17 and 0x18 and of the brand's VXC410. 1 with `kind` set when it could
// tell, else 0. The camera must be connected.
int32_t ReadColourKind(uint32_t lo, uint32_t hi, int32_t mappingIndex, int32_t* kind);

// What the camera manager hands to a newly connected camera object.
struct CameraConfiguration {
    int32_t sensorWidth;
    int32_t sensorHeight;
    int32_t fullWidth;
    int32_t fullHeight;
    int32_t modelBitDepth;
    int32_t bitDepth;          // forced to 14 for some models
    int32_t colourKind;
    int32_t secondColourKind;
    int32_t readoutClass;      // 1, 2, or 5 for the row with model code 0x2C
    int32_t sensorType;
};

// The configuration of a camera just connected; 8 (and nothing written) for
// an unknown id, a board without mapping or a camera of sensor type 0.
int32_t ConfigureCamera(uint32_t lo, uint32_t hi, int32_t mappingIndex, CameraConfiguration* config);
// The sensor geometry a camera object takes from that configuration (one
// frame per image; monochrome where the model has no colour kind).
SensorGeometry SensorGeometryOf(const CameraConfiguration& c);

// DVC_GetCameraInfo: 2 for a null record, 8 for an unknown id (nothing
// written), else 0. The camera need not be open; only when the caller says
// it is open (`askCamera`, the manager's word) is the camera itself asked
// for its colour kind. The table knows no manager: its callers stand above it.
int32_t GetCameraInfo(uint32_t lo, uint32_t hi, int32_t mappingIndex, bool askCamera, DvcCameraInfo* info);

} // namespace devcore
