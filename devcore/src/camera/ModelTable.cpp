/*
 * Turns a camera's id pair into a table row, and that row into the configuration or info record a
 * caller receives. FindModelRow is the common path: it looks the id up and, for a universal board,
 * swaps in the id of the chosen mapping and looks up again. Sensor type and info overrides go by
 * the camera's own id instead, so a board takes its geometry from the mapping but its sensor type
 * from itself. The tables are constant and nothing is kept between calls. Only ReadColourKind
 * talks to the camera, and its answer, if any, replaces the table's colour kind.
 */
#include "camera/ModelTable.h"

#include "camera/InfoBlock.h"
#include "camera/SensorTraits.h"
#include "transport/Transport.h"

namespace devcore {

namespace {

constexpr uint32_t kBoardVendor = 0xFFFFFF;   // the vendor-less universal board
// Drops the top four of the 24 model code bits, so 0x1FFFFF, 0x2FFFFF, 0x3FFFFF and 0xFFFFFF all
// reduce to 0xFFFFF and pass as board codes.
constexpr uint32_t kUniversalMask = 0xFFFFF;

// {name, vendor, model code, FPGA file, kind, class, width, height, bits,
// full width, full height}. Rows with the same vendor and model code are
// never reached past the first.
const CameraModelEntry kModels[] = {
    {"LumaticR26", 0x52E7A9, 0x1, "VEMOLCA.RBT", 0x2, 2, 1300, 1030, 14, 1300, 1030},  // 0
    {"VC400", 0x52E7A9, 0x1, "VEMOLCA.RBT", 0x2, 2, 1300, 1030, 14, 1300, 1030},  // 1
    {"LumaticR27", 0x52E7A9, 0x5, "R27LCA.RBT", 0x2, 2, 2080, 1542, 12, 2080, 1542},  // 2
    {"Sevrion to go/PC", 0x52E7A9, 0x2, "Sevrion2go.RBT", 0x2, 1, 3072, 2048, 14, 3072, 2048},  // 3
    {"Sevrion to go/MAC", 0x52E7A9, 0x2, "Sevrion2go.RBT", 0x2, 1, 3072, 2048, 14, 3072, 2048},  // 4
    {"Dorvex(TH7814)", 0x52E7A9, 0xA, "Dorvex.RBT", 0x1, 1, 2048, 1, 14, 2048, 1},  // 5
    {"Halvoro", 0x52E7A9, 0x6, "", 0x3, 1, 320, 240, 16, 320, 240},  // 6
    {"Sevrion prec. n9", 0x52E7A9, 0x4, "Firelca_n9_n22.RBT", 0x2, 1, 3072, 2048, 14, 3072, 2048},  // 7
    {"Sevrion prec. n22", 0x52E7A9, 0x8, "Firelca_n9_n22.RBT", 0x2, 1, 4000, 2672, 14, 4000, 2672},  // 8
    {"Sevrion prec. n29", 0x52E7A9, 0x9, "n29lca.RBT", 0x2, 1, 4080, 4080, 14, 4080, 4080},  // 9
    {"QZF_1", 0x52E7A9, 0x7, "Lumatic_QZF.RBT", 0x4, 0, 2, 2, 0, 2, 2},  // 10
    {"Orlancback_64_FW", 0x52E7A9, 0xC, "Orlancback64.RBT", 0x2, 1, 4000, 2672, 14, 4000, 2672},  // 11
    {"Orlancback_86_FW", 0x52E7A9, 0xD, "Orlancback86.RBT", 0x2, 1, 4080, 5440, 14, 4080, 5440},  // 12
    {"Tessolo Cam n9", 0x52E7A9, 0xB, "Tessolo_cam9.RBT", 0x2, 1, 3072, 2048, 14, 3072, 2048},  // 13
    {"LumaticR20", 0x52E7A9, 0xE, "R27LCA.RBT", 0x2, 2, 2080, 1542, 10, 2080, 1542},  // 14
    {"CMOScam_IBIS5", 0x52E7A9, 0xF, "IBIS5_cmos.RBT", 0x32, 3, 1280, 1024, 12, 1280, 1024},  // 15
    {"Camera KAI11", 0x52E7A9, 0x10, "KAI11.RBT", 0x2, 1, 4008, 2672, 14, 4072, 2718},  // 16
    {"KT Vela IV", 0x52E7A9, 0x11, "KTVela4b.RBT", 0x12, 2, 2080, 1542, 12, 2080, 1542},  // 17
    {"LumaticR20 N4+", 0x52E7A9, 0x14, "Lumatic_R20_lc4.RBT", 0x12, 2, 2080, 1542, 12, 2080, 1542},  // 18
    {"LumaticR20 N8+", 0x52E7A9, 0x15, "Lumatic_R20_lc8.RBT", 0x12, 2, 2580, 1944, 12, 2580, 1944},  // 19
    {"nn", 0x52E7A9, 0x16, ".RBT", 0x2, 1, 1, 1, 0, 1, 1},  // 20
    {"LumaticN26+", 0x52E7A9, 0x17, "Lumatic_R26p.RBT", 0x1, 1, 1360, 1024, 14, 1360, 1024},  // 21
    {"LumaticR26+", 0x52E7A9, 0x18, "Lumatic_R26p.RBT", 0x12, 1, 1360, 1024, 14, 1360, 1024},  // 22
    {"VXC410", 0x72B4D3, 0x1, "Lumatic_R26p.RBT", 0x12, 1, 1360, 1024, 14, 1360, 1024},  // 23
    {"Velmora N77_k", 0x52E7A9, 0x19, "VelmoN77_k.RBT", 0x2, 1, 4080, 5440, 14, 4080, 5440},  // 24
    {"nn", 0x52E7A9, 0x1A, ".RBT", 0x2, 1, 1, 1, 0, 1, 1},  // 25
    {"Sevrion prec.n77_d", 0x52E7A9, 0x1B, "Firelca_n9_n22.RBT", 0x2, 1, 4008, 5344, 14, 4008, 5344},  // 26
    {"Sevrion prec.n77_k", 0x52E7A9, 0x1C, "SevPrec_n77_k.RBT", 0x2, 1, 4080, 5440, 14, 4080, 5440},  // 27
    {"KT Vela 4", 0x92A5F4, 0xA, "KTVela4_700.RBT", 0x12, 2, 2080, 1542, 12, 2080, 1542},  // 28
    {"Vidrel n22", 0x52E7A9, 0x1D, "KAI11.RBT", 0x2, 1, 4008, 2672, 8, 4072, 2718},  // 29
    {"SLM_960D", 0x52E7A9, 0x1E, "", 0x4, 0, 1, 1, 0, 1, 1},  // 30
    {"OB86N_FW", 0x32C861, 0x1, "VelmoN77_k.RBT", 0x2, 1, 4080, 5440, 14, 4080, 5440},  // 31
    {"Sevrion Pravoll", 0x52E7A9, 0x20, "", 0x12, 1, 4008, 5344, 14, 4008, 5344},  // 32
    {"YJRKAI11", 0xD27E38, 0x1, "KAI11.rbt", 0x2, 1, 4072, 2718, 14, 4072, 2718},  // 33
    {"Vidrel Sony14", 0x52E7A9, 0x22, "VidrelSony14.RBT", 0x2, 1, 1392, 1040, 8, 1392, 1040},  // 34
    {"Vidrel Sony20", 0x52E7A9, 0x23, "VidrelSony20.RBT", 0x2, 1, 1628, 1236, 8, 1628, 1236},  // 35
    {"Vemor Q Digital", 0x52E7A9, 0x24, "", 0x2, 1, 3970, 2646, 14, 3970, 2646},  // 36
    {"Vemor Q Digital_usb", 0x52E7A9, 0xF00001, "", 0x12, 1, 3968, 2646, 14, 3968, 2646},  // 37
    {"Sevrion Pravoll 44", 0x52E7A9, 0x25, "", 0x12, 1, 4992, 6668, 14, 4992, 6668},  // 38
    {"OB18K", 0x32C861, 0x2, "OB18K_FPGA.BIN", 0x12, 1, 4992, 6668, 14, 4992, 6668},  // 39
    {"Vidrel 300", 0x52E7A9, 0x27, "Vidrel300.BIN", 0x2, 1, 4008, 2672, 14, 4080, 2718},  // 40
    {"Quellaris_usb", 0x52E7A9, 0xF00003, "", 0x12, 1, 3072, 2304, 14, 3072, 2304},  // 41
    {"Kq9_usb", 0x52E7A9, 0xF00003, "", 0x12, 1, 2, 2, 0, 2, 2},  // 42
    {"TemKAI11_300", 0xD27E38, 0x2, "Vidrel300.BIN", 0x2, 1, 4008, 2672, 14, 4080, 2718},  // 43
    {"Lumatic RX4", 0x52E7A9, 0x29, "Lumatic_cmos.RBT", 0x2, 3, 2048, 1536, 10, 2112, 1568},  // 44
    {"Orlancback Pravoll", 0x32C861, 0x3, "", 0x12, 1, 4008, 5344, 14, 4008, 5344},  // 45
    {"QZF_SPI_SNIFFER", 0x52E7A9, 0x2A, "QzfSpiSniffer.RBT", 0x4, 0, 2, 2, 0, 2, 2},  // 46
    {"QZF_IFACE", 0x52E7A9, 0x2B, "QzfIface.RBT", 0x4, 0, 2, 2, 0, 2, 2},  // 47
    {"Lumatic R1", 0x52E7A9, 0x2C, "Lumatic_R1.RBT", 0x22, 2, 3072, 2300, 12, 3120, 2330},  // 48
    {"Orlancback Kestovar 98", 0x32C861, 0x4, "OB98_FPGA.BIN", 0x12, 1, 6496, 4872, 14, 6560, 4936},  // 49
    {"Orlanc Kq9 98", 0x32C861, 0x5, "OB98_FPGA.BIN", 0x12, 1, 6496, 4872, 14, 6560, 4936},  // 50
    {"P396_usb", 0x52E7A9, 0xF00004, "", 0x12, 1, 5268, 3516, 14, 5268, 3516},  // 51
    {"Senthetic Camera", 0x52E7A9, 0x2D, "", 0x12, 1, 1634, 1224, 14, 1634, 1224},  // 52
    {"Pelkary Camera 4", 0x52E7A9, 0x2E, "PelkaryCam4.RBT", 0x2, 1, 4008, 2672, 8, 4008, 2672},  // 53
    {"Gorvane Module 22N", 0x52E7A9, 0x30, "KAI11.RBT", 0x2, 1, 4008, 2672, 8, 4008, 2672},  // 54
    {"Gorvane Module 22R", 0x52E7A9, 0x31, "KAI11.RBT", 0x2, 1, 4008, 2672, 8, 4008, 2672},  // 55
    {"QUINDERA39", 0x32C861, 0x6, "QUINDERA39_FPGA.BIN", 0x12, 1, 6000, 8000, 14, 6000, 8000},  // 56
    {"Board PCB 990", 0x52E7A9, 0x1FFFFF, "", 0x4, 0, 2, 2, 0, 2, 2},  // 57
    {"Board PCB 024", 0x52E7A9, 0x2FFFFF, "", 0x4, 0, 2, 2, 0, 2, 2},  // 58
    {"Board PCB 948", 0xFFFFFF, 0x3FFFFF, "", 0x4, 0, 2, 2, 0, 2, 2},  // 59
    {"BLANK", 0x52E7A9, 0xFFFFFF, "", 0x4, 0, 2, 2, 0, 2, 2},  // 60
};
// ModelRow clamps to kModelRows, so a row added without raising that constant would be out of its
// reach; the build stops instead.
static_assert(sizeof kModels / sizeof kModels[0] == kModelRows, "61 model rows");

// One identity a board can take. The first pair is compared with the board's own id; the second is
// the id it then presents, which needs a row in kModels or FindModelRow fails for it.
struct Mapping {
    uint32_t boardVendor;
    uint32_t boardModel;
    uint32_t vendor;
    uint32_t model;
    const char* maker;
    const char* text;
};

// The order is part of the interface, because a mapping index counts one board's entries in this
// order. For board code 0x1FFFFF, indexes 0 to 2 give model 0x17 and 3 to 7 give 0x18. An entry
// inserted in the middle shifts what the later indexes select.
const Mapping kMappings[kMaxMappings] = {
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x17, "DRAVENIK Rezizor Systems GmbH", "Lumatic NJscan"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x17, "DRAVENIK Rezizor Systems GmbH", "Lumatic NJcool"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x17, "DRAVENIK Rezizor Systems GmbH", "Lumatic NJ"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x18, "DRAVENIK Rezizor Systems GmbH", "Lumatic R26plus"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x18, "DRAVENIK Rezizor Systems GmbH", "Lumatic RJscan"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x18, "DRAVENIK Rezizor Systems GmbH", "Lumatic RJcool"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x18, "DRAVENIK Rezizor Systems GmbH", "Lumatic RJ"},
    {DVC_COMPANY_MAKER, 0x1FFFFF, DVC_COMPANY_MAKER, 0x18, "Vemor Zaviverodoza", "VXC 400"},
    {DVC_COMPANY_MAKER, 0x2FFFFF, DVC_COMPANY_MAKER, 0x14, "DRAVENIK Rezizor Systems GmbH", "Lumatic R4"},
    {DVC_COMPANY_MAKER, 0x2FFFFF, DVC_COMPANY_MAKER, 0x15, "DRAVENIK Rezizor Systems GmbH", "Lumatic R8"},
    {DVC_COMPANY_MAKER, 0x2FFFFF, DVC_COMPANY_MAKER, 0x29, "DRAVENIK Rezizor Systems GmbH", "Lumatic RX4"},
    {kBoardVendor, 0x3FFFFF, DVC_COMPANY_BRAND, 0x1, "Vemor Zaviverodoza", "VXC410"},
};

// Which firmware may present which model.
struct AllowedMapping {
    int32_t firmwareId;
    uint32_t vendor;
    uint32_t model;
};
// Searched by the presented id, not the board's, and read only to fill the allowed flags. One
// firmware may have several rows: 24 may present both 0x17 and 0x18, while 20 has just 0x14.
const AllowedMapping kAllowed[] = {
    {24, DVC_COMPANY_MAKER, 0x17}, {24, DVC_COMPANY_MAKER, 0x18}, {20, DVC_COMPANY_MAKER, 0x14},
    {21, DVC_COMPANY_MAKER, 0x15}, {41, DVC_COMPANY_MAKER, 0x29}, {24, DVC_COMPANY_BRAND, 0x1},
    {24, DVC_COMPANY_MAKER, 0x32},
};

// Keyed by the camera's own id, so a board needs a row of its own here: 0x1FFFFF has type 10, the
// same as models 0x17 and 0x18 that it can present.
struct SensorTypeRow {
    uint32_t vendor;
    uint32_t model;
    int32_t sensorType;
    int32_t forcedBitDepth;   // 0: the row's own
};
const SensorTypeRow kSensorTypes[] = {
    {DVC_COMPANY_MAKER, 0x0F, 2, 0},       {DVC_COMPANY_MAKER, 0x10, 5, 14},     {DVC_COMPANY_MAKER, 0x11, 1, 0},
    {DVC_COMPANY_MAKER, 0x14, 4, 0},       {DVC_COMPANY_MAKER, 0x15, 9, 0},      {DVC_COMPANY_MAKER, 0x17, 10, 0},
    {DVC_COMPANY_MAKER, 0x18, 10, 0},      {DVC_COMPANY_MAKER, 0x19, 6, 0},      {DVC_COMPANY_MAKER, 0x1A, 8, 0},
    {DVC_COMPANY_MAKER, 0x1D, 7, 14},      {DVC_COMPANY_MAKER, 0x20, 11, 0},     {DVC_COMPANY_MAKER, 0x22, 12, 14},
    {DVC_COMPANY_MAKER, 0x23, 13, 14},     {DVC_COMPANY_MAKER, 0x24, 14, 0},     {DVC_COMPANY_MAKER, 0x25, 11, 0},
    {DVC_COMPANY_MAKER, 0x27, 19, 14},     {DVC_COMPANY_MAKER, 0x29, 18, 0},     {DVC_COMPANY_MAKER, 0x2C, 20, 0},
    {DVC_COMPANY_MAKER, 0x2D, 23, 0},      {DVC_COMPANY_MAKER, 0x2E, 24, 14},    {DVC_COMPANY_MAKER, 0x30, 5, 14},
    {DVC_COMPANY_MAKER, 0x31, 5, 14},      {DVC_COMPANY_MAKER, 0x1FFFFF, 10, 0}, {DVC_COMPANY_MAKER, 0xF00001, 15, 0},
    {DVC_COMPANY_MAKER, 0xF00003, 17, 0},  {DVC_COMPANY_MAKER, 0xF00004, 22, 0}, {DVC_COMPANY_YJR, 0x1, 5, 14},
    {DVC_COMPANY_YJR, 0x2, 19, 14},        {DVC_COMPANY_WZN, 0xA, 3, 0},         {DVC_COMPANY_ORLANC, 0x2, 16, 0},
    {DVC_COMPANY_ORLANC, 0x3, 11, 0},      {DVC_COMPANY_ORLANC, 0x4, 21, 0},     {DVC_COMPANY_ORLANC, 0x5, 21, 0},
    {DVC_COMPANY_ORLANC, 0x6, 25, 0},      {DVC_COMPANY_ORLANC, 0x19, 6, 0},     {DVC_COMPANY_ORLANC, 0x1A, 8, 0},
    {DVC_COMPANY_BRAND, 0x1, 10, 0},       {DVC_COMPANY_BRAND, 0x3FFFFF, 10, 0}, {kBoardVendor, 0x1, 10, 0},
    {kBoardVendor, 0x3FFFFF, 10, 0},
};

constexpr uint32_t kModelCodeClass5 = 0x2C;   // readout class 2 handed over as 5
// Goes into the first word of the read address; the letter is the first of the four bytes read
// from there.
constexpr uint32_t kSensorLetterAddress = 26;

// Linear search in which the first match wins, so row order decides between entries sharing an id:
// maker code 0xF00003 finds Quellaris_usb, not Kq9_usb. The pointer refers to the constant table
// and stays valid.
const CameraModelEntry* FindRow(uint32_t vendor, uint32_t model) {
    for (const CameraModelEntry& r : kModels)
        if (r.vendor == vendor && r.modelCode == model) return &r;
    return nullptr;
}

// Both parts must match, the model code and a unit number of 0xFFFF. A board code with any other
// unit number is handled as an ordinary model, and FindModelRow then returns the board's own row
// without consulting the mappings.
bool IsUniversalCode(uint32_t lo, uint32_t hi) {
    return (DvcModelCode(lo, hi) & kUniversalMask) == kUniversalMask && (lo & 0xFFFF) == 0xFFFF;
}

// The mapped id of a board's mapping, its unit number kept.
void MappedId(const Mapping& m, uint32_t lo, uint32_t* mappedLo, uint32_t* mappedHi) {
    *mappedLo = (m.model << 16) | (lo & 0xFFFF);
    *mappedHi = (m.vendor << 8) | ((m.model >> 16) & 0xFF);
}

// Copies the text and its terminator without a length check, so the buffer must hold all of it:
// the longest maker text has 29 characters and fills 30 bytes.
void CopyText(const char* text, char* buffer) {
    if (!buffer) return;
    size_t i = 0;
    for (; text[i] != '\0'; ++i) buffer[i] = text[i];
    buffer[i] = '\0';
}

} // namespace

// Out-of-range rows are clamped, -1 to row 0 and 61 to row 60, so the reference is valid for any
// argument. Going by index, this also returns rows the id search never reaches, such as row 1.
const CameraModelEntry& ModelRow(int row) { return kModels[row < 0 ? 0 : row >= kModelRows ? kModelRows - 1 : row]; }

// The flag is written whatever the outcome, so an unknown id leaves it 0 and not stale. A board
// code counts only if a row exists for that very vendor.
int32_t IsUniversalAndKnown(uint32_t lo, uint32_t hi, int32_t* flag) {
    const bool known = FindRow(DvcCompanyId(hi), DvcModelCode(lo, hi)) != nullptr;
    if (flag) *flag = known && IsUniversalCode(lo, hi) ? 1 : 0;
    return known ? DVC_SUCCESS : DVC_MODEL_NOT_FOUND;
}

// Walks the mappings and appends those of this board to each array the caller passed. Position n
// in the outputs is the number FindModelRow takes as mapping index, so a client can hand back the
// position it picked. With all arrays null the call just counts.
int32_t ListUniversalMappingsEx(uint32_t lo, uint32_t hi, int32_t firmwareId, int32_t* count, uint32_t* ids,
                                char** makers, char** models, int32_t* allowed) {
    if (!count) return DVC_BAD_ARGUMENT;
    *count = 0;
    int32_t universal = 0;
    const int32_t r = IsUniversalAndKnown(lo, hi, &universal);
    // A known model that is no board leaves here with success and a count of 0. The blank board
    // code 0xFFFFFF passes this test but matches no mapping, which ends in the same result.
    if (r != DVC_SUCCESS || !universal) return r;
    const uint32_t vendor = DvcCompanyId(hi), model = DvcModelCode(lo, hi);
    int32_t n = 0;
    for (const Mapping& m : kMappings) {
        if (m.boardVendor != vendor || m.boardModel != model) continue;
        // Two words per mapping, low word first. A board with unit number 0xFFFF presenting model
        // 0x17 gets the low word 0x0017FFFF; the high word holds the vendor in its upper 24 bits
        // and the model's top byte, here 0, below them.
        if (ids) MappedId(m, lo, &ids[2 * n], &ids[2 * n + 1]);
        if (makers) CopyText(m.maker, makers[n]);
        if (models) CopyText(m.text, models[n]);
        // A model this firmware may not present is still listed, only with flag 0. For board code
        // 0x2FFFFF and firmware 21 the three entries get 0, 1, 0.
        if (allowed) {
            allowed[n] = 0;
            for (const AllowedMapping& a : kAllowed)
                if (a.firmwareId == firmwareId && a.vendor == m.vendor && a.model == m.model) allowed[n] = 1;
        }
        ++n;
    }
    *count = n;
    return DVC_SUCCESS;
}

int32_t ListUniversalMappings(uint32_t lo, uint32_t hi, int32_t* count, uint32_t* ids, char** makers,
                              char** models) {
    // The firmware id 0 is a filler: without an allowed array it is not read.
    return ListUniversalMappingsEx(lo, hi, 0, count, ids, makers, models, nullptr);
}

// One search for an ordinary id, a second one for a board. The row pointer is written only on
// success and may be null when the caller just wants the check.
int32_t FindModelRow(uint32_t lo, uint32_t hi, int32_t mappingIndex, const CameraModelEntry** row) {
    int32_t universal = 0;
    const int32_t r = IsUniversalAndKnown(lo, hi, &universal);
    if (r != DVC_SUCCESS) return r;
    if (universal) {
        int32_t count = 0;
        // Holds a pair for each entry of the whole mapping table, so the list could not overrun it
        // even if all of them belonged to one board.
        uint32_t ids[2 * kMaxMappings] = {};
        // The count must be tested before the clamp below, which would turn index 0 with count 0
        // into -1 and read in front of the array.
        if (ListUniversalMappings(lo, hi, &count, ids, nullptr, nullptr) != DVC_SUCCESS || count == 0)
            return DVC_MODEL_NOT_FOUND;
        // With 8 mappings, index -3 picks 0, index 5 picks 5 and index 20 picks 7.
        const int32_t pick = mappingIndex < 0 ? 0 : mappingIndex >= count ? count - 1 : mappingIndex;
        // From here on the id is that of the presented model. The parameters are copies, so
        // callers still hold the board's own id for SensorTypeOf.
        lo = ids[2 * pick];
        hi = ids[2 * pick + 1];
    }
    const CameraModelEntry* found = FindRow(DvcCompanyId(hi), DvcModelCode(lo, hi));
    if (!found) return DVC_MODEL_NOT_FOUND;
    if (row) *row = found;
    return DVC_SUCCESS;
}

// Bayer kinds carry the phase less one in the high nibble, so 0x02 is phase 1 and 0x32 is phase 4.
// Monochrome, no sensor and unlisted kinds all give 0, so a 0 does not prove that there is a
// sensor.
int32_t ColourKindOfTableKind(int32_t kind) {
    switch (kind) {
    case 0x02: return 1;
    case 0x12: return 2;
    case 0x22: return 3;
    case 0x32: return 4;
    case kKindOtherColour: return 5;
    default: return 0;
    }
}

// The forced depth is written on both paths, so a caller's variable holds no earlier value. An id
// without a row gives type 0 and depth 0.
int32_t SensorTypeOf(uint32_t lo, uint32_t hi, int32_t* forcedBitDepth) {
    const uint32_t vendor = DvcCompanyId(hi), model = DvcModelCode(lo, hi);
    for (const SensorTypeRow& s : kSensorTypes)
        if (s.vendor == vendor && s.model == model) {
            if (forcedBitDepth) *forcedBitDepth = s.forcedBitDepth;
            return s.sensorType;
        }
    if (forcedBitDepth) *forcedBitDepth = 0;
    return 0;
}

// The camera's own id decides whether there is anything to ask, so a board such as 0x1FFFFF is not
// asked. The camera settles only monochrome or colour; which colour kind it is comes from the
// table row. Each path that cannot tell returns 0 without touching the output, so callers can keep
// the table's value.
int32_t ReadColourKind(uint32_t lo, uint32_t hi, int32_t mappingIndex, int32_t* kind) {
    const uint32_t vendor = DvcCompanyId(hi), model = DvcModelCode(lo, hi);
    // Goes through FindModelRow and reads the row's kind; a failed look-up gives 0, the same value
    // as monochrome.
    auto rowKind = [&]() {
        const CameraModelEntry* row = nullptr;
        return FindModelRow(lo, hi, mappingIndex, &row) == DVC_SUCCESS ? ColourKindOfTableKind(row->kind) : 0;
    };
    int32_t found = 0;
    if (vendor == DVC_COMPANY_MAKER && model == 0x10) {
        CameraInfoRequest request{};
        request.flags = kInfoWantMonochrome;
        if (ReadCameraInfo(lo, hi, &request) != 0) return 0;
        // Only an answer of exactly 1 means monochrome. Anything else takes the row's colour kind,
        // which is 1 for model 0x10 with its table kind 0x2.
        found = request.monochrome == 1 ? 0 : rowKind();
    } else if ((vendor == DVC_COMPANY_MAKER && (model == 0x17 || model == 0x18)) ||
               (vendor == DVC_COMPANY_BRAND && model == 0x1)) {
        // The sensor letter: here lower-case 'm' and 'n' are monochrome too.
        uint8_t letter[4] = {};
        // Four bytes are read, but only the first is judged below.
        uint32_t address[2] = {kSensorLetterAddress, 0};
        if (transport::BusL_ReadDataFromCamera(lo, hi, sizeof letter, letter, kInfoTransfer, 0, address,
                                               kInfoReadTimeoutMs) != BUSL_OK)
            return 0;
        switch (letter[0]) {
        case 'M': case 'm': case 'n': found = 0; break;
        // A colour letter only confirms the row: for model 0x18 with table kind 0x12 the result is
        // 2.
        case 'C': case 'c': case 'F': case 'k': found = rowKind(); break;
        // An unexpected letter counts as no answer, not as monochrome, so the table's kind stays
        // in force.
        default: return 0;
        }
    } else {
        return 0;
    }
    if (kind) *kind = found;
    return 1;
}

SensorGeometry SensorGeometryOf(const CameraConfiguration& c) {
    // Default-initialised, so a member not assigned below has only the value SensorGeometry itself
    // gives it.
    SensorGeometry g;
    g.width = c.sensorWidth;
    g.height = c.sensorHeight;
    g.altWidth = c.fullWidth;
    g.altHeight = c.fullHeight;
    g.modelBitDepth = c.modelBitDepth;
    g.bitDepth = c.bitDepth;
    // The colour kind serves directly as the phase, 1 to 4 for Bayer sensors; kind 0 is marked by
    // the mono flag below.
    g.bayerPhase = c.colourKind;
    g.altBayerPhase = c.secondColourKind;
    g.sensorType = c.sensorType;
    g.mono = c.colourKind == 0;
    return g;
}

// Gathers everything first and writes the record in one go, so it is unchanged after any failure.
// Size and table depth follow the model presented, sensor type and forced depth the camera's own
// id. For models that can report their colour this waits on the transport.
int32_t ConfigureCamera(uint32_t lo, uint32_t hi, int32_t mappingIndex, CameraConfiguration* config) {
    const CameraModelEntry* row = nullptr;
    const int32_t r = FindModelRow(lo, hi, mappingIndex, &row);
    if (r != DVC_SUCCESS) return r;
    int32_t colourKind = ColourKindOfTableKind(row->kind);
    // Table classes 0, 1 and 3 are all handed over as 1. Class 2 stays 2, except for model code
    // 0x2C, which becomes 5.
    int32_t readoutClass = 1;
    if (row->readoutClass == 2) readoutClass = row->modelCode == kModelCodeClass5 ? 5 : 2;
    // The camera's own id, not the model a board presents.
    int32_t forced = 0;
    const int32_t sensorType = SensorTypeOf(lo, hi, &forced);
    // The manager configures a camera it has just connected, so the camera
    // can be asked directly.
    int32_t asked = 0;
    // The camera's word outranks the table; when it cannot tell, the kind taken from the row
    // stands.
    if (ReadColourKind(lo, hi, mappingIndex, &asked)) colourKind = asked;
    const SensorTraits& traits = SensorTraitsOf(sensorType);
    // Tested before the null check, so a camera that cannot be driven is reported as such even
    // when no record was passed.
    if (!traits.drivable) return DVC_MODEL_NOT_FOUND;
    if (!config) return DVC_BAD_ARGUMENT;
    config->sensorWidth = row->sensorWidth;
    config->sensorHeight = row->sensorHeight;
    config->fullWidth = row->fullWidth;
    config->fullHeight = row->fullHeight;
    config->modelBitDepth = row->bitDepth;
    // Both depths are kept. Maker model 0x1D has 8 bits in its row and 14 forced, so modelBitDepth
    // is 8 and bitDepth 14.
    config->bitDepth = forced ? forced : row->bitDepth;
    config->colourKind = colourKind;
    // A sensor type without a second kind of its own repeats the first, including one the camera
    // has just reported.
    config->secondColourKind = traits.secondColourKind != 0 ? traits.secondColourKind : colourKind;
    config->readoutClass = readoutClass;
    config->sensorType = sensorType;
    return DVC_SUCCESS;
}

// Fills the record from the row, then lets the camera's answer and the fixed overrides replace
// single fields, so the order of these steps matters. The id is resolved before the first write,
// which keeps the record unchanged on failure.
int32_t GetCameraInfo(uint32_t lo, uint32_t hi, int32_t mappingIndex, bool askCamera, DvcCameraInfo* info) {
    if (!info) return DVC_BAD_ARGUMENT;
    const CameraModelEntry* row = nullptr;
    const int32_t r = FindModelRow(lo, hi, mappingIndex, &row);
    if (r != DVC_SUCCESS) return r;
    // At most 39 characters; the 40th byte is not written.
    auto copy39 = [](const char* text, char* field) {
        // The zero fill wipes what a longer earlier text left behind. The table's texts are all
        // shorter than 39 characters, so each one ends with a zero inside the field.
        size_t i = 0;
        for (; i < 39 && text[i] != '\0'; ++i) field[i] = text[i];
        for (; i < 39; ++i) field[i] = '\0';
    };
    copy39(row->name, info->modelName);
    copy39(row->fpgaFile, info->fpgaFileName);
    info->sensorWidth = row->sensorWidth;
    info->sensorHeight = row->sensorHeight;
    info->bitDepth = int16_t(row->bitDepth);
    info->colourKind = ColourKindOfTableKind(row->kind);
    int32_t asked = 0;
    // The flag is tested first, so no transport call is made for a camera that is not open.
    if (askCamera && ReadColourKind(lo, hi, mappingIndex, &asked)) info->colourKind = asked;
    // Overrides by the camera's own id.
    const uint32_t vendor = DvcCompanyId(hi), model = DvcModelCode(lo, hi);
    auto size = [&](int32_t w, int32_t h) {
        info->sensorWidth = w;
        info->sensorHeight = h;
    };
    if (vendor == DVC_COMPANY_MAKER) {
        // A board matches none of these cases, since its own code is compared and not the model it
        // presents.
        switch (model) {
        case 0x10: case 0x1D: case 0x27: case 0x2E: case 0x30: case 0x31:
            // Matters for rows with a lower depth: model 0x1D has 8 bits in the table and is
            // reported with 14. The size equals what these rows already hold.
            info->bitDepth = 14;
            size(4008, 2672);
            break;
        case 0x29: size(2048, 1536); break;
        case 0x2C: size(3072, 2300); break;
        default: break;
        }
    } else if (vendor == DVC_COMPANY_YJR && (model == 0x1 || model == 0x2)) {
        info->bitDepth = 14;
        // The YJRKAI11 row lists 4072 by 2718, its full size, and is reported with this smaller
        // one; the row for model 0x2 already has it.
        size(4008, 2672);
    } else if (vendor == DVC_COMPANY_ORLANC && (model == 0x4 || model == 0x5)) {
        size(6496, 4872);
    }
    return DVC_SUCCESS;
}

} // namespace devcore
