#pragma once
// The camera's acquisition modes as capture and live formats: which modes
// are offered, under which names and which one is preselected comes from
// the mode definition file "RDF_" + camera type name + ".XML" beside the
// data source module; without one every supported mode is offered under its
// default name and mode 1 is preselected.
//
// BuildResolutions turns the modes the camera supports into CMode records
// and the eight format and resolution capabilities (capture and live format
// ids, their X and Y resolutions, and the capture resolutions shown
// read-only); UpdateModeNames renames the records after a language change.
// What they need of the camera comes through ModeCamera, which the
// hardware object wires to its camera API binding.
//
// Definition files come from outside: a missing file, an XML module that is
// not registered or a file that does not parse leave the defaults, and the
// data source shows nothing of its own (the XML module shows its own load
// message).
//
// Thread rules: the thread that initialises the hardware or handles the
// capability change; the document driver, the records and the capabilities
// are not locked.
#include "model/ModeRecord.h"
#include "model/XmlNodeHolder.h"

#include <cstdint>
#include <functional>
#include <string>

class CTWAINCap;
class CTWAINCapArray;
class CTWAINSource;

// The image an acquisition in one mode gives (the camera API's image
// information).
struct ModeImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bits = 0;
    uint32_t channels = 0;
    uint32_t bytesPerSample = 0;
};

// What the format set-up asks of the camera: callbacks the hardware object
// wires to its camera API binding, so the model calls upward only through
// them.
struct ModeCamera {
    // The record's mode set to `mode`: false when ucxIsAcquisitionModeSupported
    // answers 0 or ucxGetAcquisitionInfo fails, else the image it gives.
    std::function<bool(int32_t mode, ModeImage* image)> queryMode;
    // The mode's default name and its two values of the camera type's
    // summary (shot count, exposure factor).
    std::function<std::string(int32_t mode)> defaultName;
    std::function<double(int32_t mode)> shotCount;
    std::function<double(int32_t mode)> exposureFactor;
    // The mode becomes the full-frame live format.
    std::function<void(int32_t mode)> takeAsFullFrame;
};

// folder (with or without its closing separator) + "RDF_" + type + ".XML".
std::string ModeDefinitionPath(const std::string& moduleFolder, const std::string& typeName);

// The English name of the language a CAP_LANGUAGE value (a TWAIN code)
// names: the language elements of the file are called so.
std::string ModeLanguageName(double twainLanguage);

// Opens the file into `document` (releasing what it held): when the file
// exists, `rdfPathOwner` (may be null) gets it as the current value of
// CAP_RDF_PATH, a new document object loads it and its root goes into
// `holder`. true when there is a root to read from. The document object
// stays in `document` until the next opening.
bool OpenModeDefinitions(CXmlDocument& document, const std::string& path, CXmlNodeHolder& holder,
                         CTWAINSource* rdfPathOwner);

struct ResolutionsSetup {
    CTWAINSource* owner = nullptr;   // owner of the eight capabilities
    std::string path;                // the mode definition file
    std::string languageName;        // ModeLanguageName of CAP_LANGUAGE
    int32_t showAll = 0;             // CAP_SHOW_ALL_RESOLUTIONS, truncated
    // The camera told its sensor (ucxGetCameraInfo, asked by the caller
    // before the build): its modes can be asked. false offers no mode.
    bool sensorKnown = true;
};

// Builds the records of the supported modes (appended to `modes`) and the
// eight capabilities (added to `caps`, empty when the camera cannot be
// asked), names them for the language and sets `*binningModes` when a
// colour-binning mode is among the supported ones. Capture formats never
// offer modes 0 and 4, live formats never 0, 2 and 7 to 11. The caller
// deletes the old records and removes the eight capabilities first. false,
// with a line in the log, when something failed on the way (memory): what
// was built so far is dropped.
bool BuildResolutions(ModeCamera& camera, CXmlDocument& document, const ResolutionsSetup& setup,
                      CModeList* modes, CTWAINCapArray* caps, bool* binningModes);

// Renames the records hung on the list values of the two format
// capabilities (either may be null) from the file, for the language. A
// record the file does not list keeps its names; a listed mode without an
// element for the language or for English takes its default name from
// `camera`, or "mode <id>" when there is no camera to ask.
void UpdateModeNames(CXmlDocument& document, const std::string& path, const std::string& languageName,
                     CTWAINCap* captureFormats, CTWAINCap* liveFormats, ModeCamera* camera);

// The first record at that position, or null.
CMode* FindModeByPosition(const CModeList& modes, int32_t position);
