// Dx9Compat.cpp: the compatibility rules: vendor and device classes, quality levels per device class,
// operating-system classes, and the rules keyed by them and the driver version.
#include "Engine/Gr/Dx9/Dx9Local.h"

using namespace IDx9;

namespace {

// Maps a PCI vendor id to the small class number that the rules and the name table use. Several
// ids may share a class: 0x10DE and 0x12D2 both give 6.
struct VendorRow {
    uint32_t vendorId, vendorClass;
};
constexpr VendorRow VENDORS[] = {
    {0x3D3D, 2}, {0x1002, 3},     {0x8086, 4}, {0x102B, 5}, {0x10DE, 6},
    {0x12D2, 6}, {0x4D4F4351, 7}, {0x5333, 8}, {0x1039, 9},
};
// The row counts of the tables are pinned, so adding or dropping a row fails to compile until the
// count is changed with it.
static_assert(sizeof(VENDORS) / sizeof(VENDORS[0]) == 9);

// Indexed by vendor class, so the order is fixed by the classes in VENDORS: class 6 reads the
// seventh entry. A new vendor class needs its name at the matching index.
constexpr const char* VENDOR_NAMES[] = {"",       "",       "3dlabs",   "AMD", "Intel",
                                        "matrox", "NVIDIA", "Qualcomm", "s3",  "sis"};
static_assert(sizeof(VENDOR_NAMES) / sizeof(VENDOR_NAMES[0]) == 10);

// Both ends of the range are inclusive, and a single device is written with first equal to last.
// Device classes are numbered across vendors, not per vendor.
struct DeviceRow {
    uint32_t vendorId, first, last, deviceClass;
};
// Searched in order; the first row whose vendor matches and whose range holds the device wins.
constexpr DeviceRow DEVICES[] = {
    {0x3D3D, 0x0004, 0x0005, 5},
    {0x3D3D, 0x1004, 0x1004, 5},
    {0x3D3D, 0x0007, 0x0007, 6},
    {0x3D3D, 0x0009, 0x0009, 6},
    {0x3D3D, 0x0100, 0x0100, 6},
    {0x3D3D, 0x0301, 0x0301, 6},
    {0x3D3D, 0x3D04, 0x3D07, 6},
    {0x3D3D, 0x000A, 0x000A, 7},
    {0x1002, 0x4742, 0x4750, 8},
    {0x1002, 0x4C47, 0x4C54, 8},
    {0x1002, 0x5041, 0x5058, 9},
    {0x1002, 0x5245, 0x534E, 9},
    {0x1002, 0x4C46, 0x4C46, 9},
    {0x1002, 0x4335, 0x4337, 10},
    {0x1002, 0x4337, 0x4337, 11},
    {0x1002, 0x4C59, 0x4C5A, 11},
    {0x1002, 0x4C57, 0x4C57, 12},
    {0x1002, 0x4237, 0x4237, 13},
    {0x1002, 0x4437, 0x4437, 13},
    {0x1002, 0x5159, 0x515A, 13},
    {0x1002, 0xCAB3, 0xCAB3, 13},
    {0x1002, 0x5144, 0x5144, 14},
    {0x1002, 0x5157, 0x5157, 15},
    {0x1002, 0x4242, 0x4242, 16},
    {0x1002, 0x5148, 0x5155, 16},
    {0x1002, 0x4966, 0x496F, 17},
    {0x1002, 0x4C64, 0x4C64, 17},
    {0x1002, 0x4C66, 0x4C66, 17},
    {0x1002, 0x4C67, 0x4C6F, 17},
    {0x1002, 0x514D, 0x516D, 18},
    {0x1002, 0x5833, 0x5838, 18},
    {0x1002, 0x7834, 0x7834, 18},
    {0x1002, 0x5960, 0x5964, 19},
    {0x1002, 0x5940, 0x5942, 19},
    {0x1002, 0x5D44, 0x5D44, 19},
    {0x1002, 0x5C41, 0x5C41, 19},
    {0x1002, 0x5C43, 0x5C43, 19},
    {0x1002, 0x5C61, 0x5C63, 19},
    {0x1002, 0x4150, 0x4152, 20},
    {0x1002, 0x4E44, 0x4E45, 21},
    {0x1002, 0x4E64, 0x4E65, 21},
    {0x1002, 0x4E50, 0x4E50, 21},
    {0x1002, 0x4148, 0x4148, 22},
    {0x1002, 0x4168, 0x4168, 22},
    {0x1002, 0x4E48, 0x4E49, 22},
    {0x1002, 0x4E4A, 0x4E4B, 22},
    {0x1002, 0x4E68, 0x4E6B, 22},
    {0x1002, 0x5B60, 0x5B60, 23},
    {0x1002, 0x5B70, 0x5B70, 23},
    {0x1002, 0x5B64, 0x5B64, 23},
    {0x1002, 0x5B74, 0x5B74, 23},
    {0x1002, 0x3E50, 0x3E50, 24},
    {0x1002, 0x3E70, 0x3E70, 24},
    {0x1002, 0x3E54, 0x3E54, 24},
    {0x1002, 0x3E74, 0x3E74, 24},
    {0x1002, 0x4A48, 0x4A4E, 25},
    {0x1002, 0x4A68, 0x4A6E, 25},
    {0x1002, 0x5548, 0x5554, 25},
    {0x1002, 0x5568, 0x5568, 25},
    {0x8086, 0x7800, 0x7800, 26},
    {0x8086, 0x7120, 0x712A, 27},
    {0x8086, 0x1132, 0x1132, 28},
    {0x8086, 0x2562, 0x2562, 29},
    {0x8086, 0x2582, 0x2582, 30},
    {0x8086, 0x2782, 0x2782, 30},
    {0x8086, 0x2592, 0x2592, 30},
    {0x8086, 0x2792, 0x2792, 30},
    {0x8086, 0x2772, 0x2772, 31},
    {0x8086, 0x2776, 0x2776, 31},
    {0x8086, 0x27A2, 0x27A2, 31},
    {0x8086, 0x27A6, 0x27A6, 31},
    {0x8086, 0x2972, 0x2973, 31},
    {0x8086, 0x29A2, 0x29A3, 32},
    {0x8086, 0x2A02, 0x2A03, 32},
    {0x8086, 0x2992, 0x2993, 32},
    {0x102B, 0x1000, 0x1001, 33},
    {0x102B, 0x0520, 0x0521, 34},
    {0x102B, 0x0525, 0x0525, 35},
    {0x102B, 0x1525, 0x1525, 36},
    {0x102B, 0x1527, 0x1527, 37},
    {0x102B, 0x2527, 0x2527, 37},
    {0x12D2, 0x0018, 0x0019, 38},
    {0x10DE, 0x0020, 0x0020, 39},
    {0x10DE, 0x0028, 0x002D, 40},
    {0x10DE, 0x00A0, 0x00A0, 40},
    {0x10DE, 0x002E, 0x002F, 40},
    {0x10DE, 0x0100, 0x010F, 41},
    {0x10DE, 0x0110, 0x011F, 42},
    {0x10DE, 0x0150, 0x015F, 42},
    {0x10DE, 0x0170, 0x0173, 42},
    {0x10DE, 0x0174, 0x017C, 45},
    {0x10DE, 0x0180, 0x018F, 42},
    {0x10DE, 0x0200, 0x020F, 43},
    {0x10DE, 0x0250, 0x025F, 44},
    {0x10DE, 0x0280, 0x028F, 44},
    {0x10DE, 0x0300, 0x030F, 46},
    {0x10DE, 0x0310, 0x031F, 46},
    {0x10DE, 0x0321, 0x0324, 47},
    {0x10DE, 0x0330, 0x0338, 46},
    {0x10DE, 0x0341, 0x0343, 46},
    {0x10DE, 0x031A, 0x031B, 48},
    {0x10DE, 0x0324, 0x032C, 48},
    {0x10DE, 0x014F, 0x014F, 49},
    {0x10DE, 0x0221, 0x0221, 49},
    {0x10DE, 0x00F3, 0x00F3, 49},
    {0x10DE, 0x0161, 0x0162, 49},
    {0x10DE, 0x0167, 0x0167, 49},
    {0x10DE, 0x0164, 0x0164, 49},
    {0x10DE, 0x00F1, 0x00F2, 50},
    {0x10DE, 0x0140, 0x0148, 50},
    {0x10DE, 0x0040, 0x004E, 51},
    {0x10DE, 0x00F0, 0x00F0, 51},
    {0x10DE, 0x00F9, 0x00F9, 51},
    {0x10DE, 0x00C0, 0x00C1, 51},
    {0x10DE, 0x00C2, 0x00C2, 51},
    {0x10DE, 0x00C8, 0x00C8, 51},
    {0x10DE, 0x00C9, 0x00C9, 51},
    {0x10DE, 0x0091, 0x0092, 52},
    {0x10DE, 0x0099, 0x0099, 52},
    {0x4D4F4351, 0x41333830, 0x41333830, 53},
    {0x4D4F4351, 0x36334130, 0x36334130, 54},
    {0x4D4F4351, 0x41333430, 0x41333430, 55},
    {0x4D4F4351, 0x36333630, 0x36333630, 56},
    {0x4D4F4351, 0x37314430, 0x37314430, 57},
    {0x4D4F4351, 0x36334330, 0x36334330, 58},
    {0x5333, 0x8A20, 0x8A21, 59},
    {0x5333, 0x8A22, 0x8A23, 60},
    {0x5333, 0x8C10, 0x8C12, 60},
    {0x5333, 0x9102, 0x9102, 61},
    {0x1039, 0x6300, 0x6300, 62},
};
static_assert(sizeof(DEVICES) / sizeof(DEVICES[0]) == 130);

// Holds the two quality levels of one device class. A class without a row gets 2 for both from
// IDxCompatQuality, so a new device class starts at that default until it is listed.
struct QualityRow {
    uint32_t deviceClass, a, b;
};
constexpr QualityRow QUALITIES[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1},
    {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0},
    {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0},
    {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {45, 0, 1}, {46, 1, 1},
    {47, 0, 1}, {48, 0, 1}, {49, 1, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};
static_assert(sizeof(QUALITIES) / sizeof(QUALITIES[0]) == 34);

// Packs the four parts of a driver version with the most significant first, so that comparing two
// integers compares the versions part by part. Version(6, 13, 10, 4072) is below Version(6, 14,
// 10, 0), because 13 against 14 decides before the last part counts. The parts are widened before
// the shift, as a 32-bit value could not be shifted by 48 or 32.
constexpr uint64_t Version(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}
// The full range. ALL_LIMIT is also a marker that IDxCompatFlags tests for, not merely a large
// number.
constexpr uint64_t ALL_LOW = 0, ALL_LIMIT = ~0ull;

// One condition and the flags it adds. A 0 in a class column stands for any class, and all three
// columns and the version range must match together. As the limit is exclusive, the range from
// 4.13.1.1240 to 4.13.1.1241 picks exactly one driver version.
struct Rule {
    uint32_t vendorClass, deviceClass, osClass;
    uint64_t lowest, limit; // matches lowest <= version < limit
    uint32_t flags;
};
constexpr Rule RULES[] = {
    {3, 8, 0, ALL_LOW, ALL_LIMIT, 0x8000},
    {3, 9, 0, ALL_LOW, ALL_LIMIT, 0x8000},
    {6, 0, 0, ALL_LOW, Version(6, 0, 0, 0), 0x4000},
    {6, 0, 0, Version(4, 13, 1, 1240), Version(4, 13, 1, 1241), 0x100},
    {6, 0, 0, Version(5, 13, 1, 1240), Version(5, 13, 1, 1241), 0x100},
    {6, 0, 0, ALL_LOW, Version(6, 13, 10, 4072), 0x800000},
    {6, 41, 0, ALL_LOW, ALL_LIMIT, 0x200000},
    {6, 42, 0, ALL_LOW, ALL_LIMIT, 0x200000},
    {6, 43, 0, ALL_LOW, ALL_LIMIT, 0x200000},
    {6, 43, 0, ALL_LOW, ALL_LIMIT, 0x400},
    {6, 41, 0, ALL_LOW, ALL_LIMIT, 0x1},
    {6, 42, 0, ALL_LOW, ALL_LIMIT, 0x1},
    {6, 43, 0, ALL_LOW, ALL_LIMIT, 0x1},
    {6, 44, 0, ALL_LOW, ALL_LIMIT, 0x1},
    {3, 13, 0, ALL_LOW, ALL_LIMIT, 0x10},
    {3, 14, 0, ALL_LOW, ALL_LIMIT, 0x10},
    {3, 15, 0, ALL_LOW, ALL_LIMIT, 0x10},
    {6, 46, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 46, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {6, 47, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 47, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {6, 48, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x8},
    {6, 48, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x8},
    {6, 0, 2, ALL_LOW, ALL_LIMIT, 0x2},
    {6, 0, 3, ALL_LOW, ALL_LIMIT, 0x2},
    {3, 13, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), 0x40},
    {3, 13, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), 0x40},
    {3, 10, 0, Version(4, 14, 10, 6094), Version(4, 14, 10, 6497), 0x40},
    {3, 10, 0, Version(6, 14, 10, 6094), Version(6, 14, 10, 6497), 0x40},
    {4, 27, 0, ALL_LOW, ALL_LIMIT, 0x1000},
    {6, 39, 0, ALL_LOW, ALL_LIMIT, 0x1000},
    {6, 40, 0, ALL_LOW, ALL_LIMIT, 0x1000},
    {6, 0, 0, Version(4, 14, 10, 5664), Version(4, 14, 10, 5673), 0x200},
    {6, 0, 0, Version(6, 14, 10, 5664), Version(6, 14, 10, 5673), 0x200},
    {3, 16, 0, ALL_LOW, ALL_LIMIT, 0x20000},
    {3, 17, 0, ALL_LOW, ALL_LIMIT, 0x20000},
    {3, 18, 0, ALL_LOW, ALL_LIMIT, 0x20000},
    {3, 19, 0, ALL_LOW, ALL_LIMIT, 0x20000},
    {4, 30, 0, ALL_LOW, ALL_LIMIT, 0x4000040},
    {4, 31, 0, ALL_LOW, ALL_LIMIT, 0x4000040},
    {4, 32, 0, ALL_LOW, ALL_LIMIT, 0x4000040},
    {4, 26, 0, ALL_LOW, ALL_LIMIT, 0x8000000},
    {4, 27, 0, ALL_LOW, ALL_LIMIT, 0x8000000},
    {4, 28, 0, ALL_LOW, ALL_LIMIT, 0x8000000},
    {4, 29, 0, ALL_LOW, ALL_LIMIT, 0x8000000},
    {4, 30, 0, ALL_LOW, ALL_LIMIT, 0x10000000},
    {4, 31, 0, ALL_LOW, ALL_LIMIT, 0x10000000},
    {4, 32, 0, ALL_LOW, ALL_LIMIT, 0x10000000},
    {3, 0, 1, Version(4, 14, 1, 512), ALL_LIMIT, 0x10800},
    {3, 0, 2, Version(4, 14, 1, 512), ALL_LIMIT, 0x10800},
    {3, 0, 3, Version(4, 14, 1, 512), ALL_LIMIT, 0x10800},
    {0, 0, 1, ALL_LOW, ALL_LIMIT, 0x10800},
    {0, 0, 2, ALL_LOW, ALL_LIMIT, 0x10800},
    {0, 0, 3, ALL_LOW, ALL_LIMIT, 0x10800},
    {6, 0, 6, ALL_LOW, ALL_LIMIT, 0x2000},
    {3, 0, 0, Version(4, 14, 10, 0), Version(4, 14, 10, 9138), 0x400000},
    {3, 0, 0, Version(6, 14, 10, 0), Version(6, 14, 10, 6476), 0x400000},
    {6, 0, 0, Version(4, 14, 10, 0), Version(4, 14, 10, 6176), 0x400000},
    {6, 0, 0, Version(6, 14, 10, 0), Version(6, 14, 10, 6177), 0x400000},
    {7, 0, 0, ALL_LOW, ALL_LIMIT, 0x20000},
};
static_assert(sizeof(RULES) / sizeof(RULES[0]) == 60);

// The wildcard is in the rule's column, not in the value. A device whose class is unknown, and so
// 0, matches the rows that leave that column open and no row that names a class.
bool Matches(uint32_t column, uint32_t value) {
    return column == 0 || column == value;
}

} // namespace

// An unlisted vendor gets class 0, which leaves it with the rules whose vendor column is open.
uint32_t IDx9::IDxCompatVendorClass(uint32_t vendorId) {
    for (const VendorRow& row : VENDORS)
        if (row.vendorId == vendorId) return row.vendorClass;
    return 0;
}

// Looks for the vendor and the range together, since device ids are unique within one vendor only.
// Device 0x7125 of vendor 0x8086 falls in 0x7120 to 0x712A and gives 27. Device 0x0324 of 0x10DE
// lies in two ranges and gives 47, from the earlier row. A device in no range gives 0.
uint32_t IDx9::IDxCompatDeviceClass(uint32_t vendorId, uint32_t deviceId) {
    for (const DeviceRow& row : DEVICES)
        if (row.vendorId == vendorId && row.first <= deviceId && deviceId <= row.last) return row.deviceClass;
    return 0;
}

// Takes the version word as GetVersion lays it out, with the major number in the lowest byte and
// the minor in the next. 0x0105 is version 5.1 and gives 5, while 0x0A04 is 4.10 and gives 2. The
// higher bytes are ignored. A version not listed, such as 6.1, gives 0 and so meets no rule that
// names a system.
uint32_t IDx9::IDxCompatOsClass(uint32_t versionWord) {
    const uint32_t major = versionWord & 0xFF, minor = versionWord >> 8 & 0xFF;
    if (major == 4 && minor == 0) return 1;
    if (major == 4 && minor == 10) return 2;
    if (major == 4 && minor == 90) return 3;
    if (major == 5 && minor == 0) return 4;
    if (major == 5 && minor == 1) return 5;
    if (major == 6 && minor == 0) return 6;
    return 0;
}

// Walks the full table and gathers the flags of each row that fits. Vendor class 6, device class
// 41, system class 5 and driver 6.14.10.6000 match three rows, 0x200000, 0x1 and 0x400000, which
// makes 0x600001. COMPAT_NO_USER_CLIP is then added for every device, whether or not a rule
// matched.
uint32_t IDx9::IDxCompatFlags(uint32_t vendorClass, uint32_t deviceClass, uint32_t osClass,
                              uint64_t driverVersion) {
    uint32_t flags = 0;
    for (const Rule& rule : RULES) {
        if (!Matches(rule.vendorClass, vendorClass) || !Matches(rule.deviceClass, deviceClass) ||
            !Matches(rule.osClass, osClass))
            continue;
        // Why: "all" takes in the largest version too, which an exclusive limit of all ones would leave out.
        const bool belowLimit = rule.limit == ALL_LIMIT || driverVersion < rule.limit;
        // The lower bound is inclusive, so a driver equal to rule.lowest is covered.
        if (rule.lowest <= driverVersion && belowLimit) flags |= rule.flags;
    }
    return flags | COMPAT_NO_USER_CLIP;
}

// Writes both levels in every case: 2 and 2 first, then the row's values if the class is listed.
// Class 45 gives 0 and 1, while class 18 has no row and keeps 2 and 2. The loop runs on after a
// match, which changes nothing as long as each class is listed once.
void IDx9::IDxCompatQuality(uint32_t deviceClass, uint32_t* a, uint32_t* b) {
    *a = *b = 2;
    for (const QualityRow& row : QUALITIES)
        if (row.deviceClass == deviceClass) {
            *a = row.a;
            *b = row.b;
        }
}

// The bound check lets any number be passed; a class past the end of the table gives an empty
// string and not null, so the result can be copied without a test.
const char* IDx9::IDxCompatVendorName(uint32_t vendorClass) {
    return vendorClass < sizeof(VENDOR_NAMES) / sizeof(VENDOR_NAMES[0]) ? VENDOR_NAMES[vendorClass] : "";
}
