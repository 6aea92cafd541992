// PrefTable.cpp: the five preference tables, their clamp rules and the defaults of each location.
#include "Vq/Pref/PrefLocal.h"

#include "Base/Rtl/Str.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrDdi.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Lang/Lang.h"

#include <algorithm>
#include <cmath>

namespace {

// Every row of the five tables carries one of these locations, and the flag defaults further down
// are grouped the same way, one PrefApply function for each location. The code addresses a
// preference by its row position, not by the separate number stored in the row. Inserting or
// moving a row therefore shifts every index written as a plain number in the default lists.
constexpr uint32_t ACCT = PREF_LOCATION_ACCT;
constexpr uint32_t CHAR = PREF_LOCATION_CHAR;
constexpr uint32_t LOCAL = PREF_LOCATION_LOCAL;

constexpr int32_t VALUES_0_2[] = {0, 1, 2};
constexpr int32_t VALUES_0_3[] = {0, 1, 2, 3};
constexpr int32_t VALUES_0_4[] = {0, 1, 2, 3, 4};
// This list starts at -1, so an index and its value differ: value 0 sits at index 1. Code that
// holds a value must go through SetEnumValue to get the index.
constexpr int32_t VALUES_UI_SCALE[] = {-1, 0, 1, 2, 3, 4};

// PrefApplyAccountDefaults passes the default bindings to PrefSetKeysInternal without a separate
// count, so a size mismatch has to stop the build here.
static_assert(CONST_KEY_KEYBOARD_KEYS == PREF_KEYS, "the key map holds one binding per keyboard key");

} // namespace

// The count in each row must equal the length of its value array, because SetEnumValue walks the
// array by that count. Too large a count would read past the end, and too small a one would make
// the last values impossible to select.
const PrefEnumInfo s_enumInfo[PREF_ENUMS] = {
    {u"CharSortOrder", 3, VALUES_0_2, 7, LOCAL}, {u"MultiSample", 5, VALUES_0_4, 3, LOCAL},
    {u"Reflections", 4, VALUES_0_3, 0, LOCAL},   {u"ShaderQuality", 4, VALUES_0_3, 6, LOCAL},
    {u"ShadowQuality", 5, VALUES_0_4, 2, LOCAL}, {u"TerrainQuality", 5, VALUES_0_4, 1, LOCAL},
    {u"UiScale", 6, VALUES_UI_SCALE, 5, LOCAL},  {u"FpsLimit", 4, VALUES_0_3, 8, LOCAL},
};

// SlotOrder is the one string kept at ACCT, which is why it is the one string
// PrefApplyAccountDefaults resets.
const PrefStringInfo s_stringInfo[PREF_STRINGS] = {
    {u"Email", 0, false, 0, LOCAL},
    {u"SlotOrder", PREF_STRING_EXACT, true, 1, ACCT},
    {u"SecurityCharacterName", PREF_STRING_EXACT, false, 2, LOCAL},
};

namespace {
// This flag is independent of the clamp rule beside it: VolMaster has IN with NONE, while
// TextureLod has RANGE without IN. PrefClamp looks only at the clamp rule and its two limits.
constexpr uint32_t IN = PREF_VALUE_IN_RANGE;
constexpr EPrefClamp NONE = PREF_CLAMP_NONE, RANGE = PREF_CLAMP_RANGE, MIN = PREF_CLAMP_MIN;
} // namespace

// A name alone does not identify a row: both DistrictLastVisited names occur twice, and only the
// number after them differs. The two limits count only for some rules: RANGE uses both, MIN uses
// the first, and the others ignore them. WindowPosX has the largest signed value as its upper
// limit, so its RANGE rule rejects only negative positions.
const PrefValueInfo s_valueInfo[PREF_VALUES] = {
    {u"AutoTournPartySort", 0, 27, ACCT, NONE, 0, 0, true},
    {u"ChatState", 0, 16, LOCAL, NONE, 0, 0, false},
    {u"ChatTab", 0, 14, LOCAL, NONE, 0, 0, false},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, NONE, 0, 0, false},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, NONE, 0, 0, false},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, NONE, 0, 0, false},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, NONE, 0, 0, false},
    {u"FloaterScale", IN, 21, LOCAL, RANGE, 0, 100, false},
    {u"FullscreenGamma", 0, 15, LOCAL, RANGE, 0, 0x38000, false},
    {u"InventoryBag", IN, 12, LOCAL, RANGE, 0, 5, false},
    {u"Language", IN, 0, LOCAL, PREF_CLAMP_LANGUAGE, 0, 0, false},
    {u"LanguageAudio", IN, 20, LOCAL, PREF_CLAMP_LANGUAGE_AUDIO, 0, 0, false},
    {u"LastDevice", 0, 13, LOCAL, NONE, 0, 0, false},
    {u"Refresh", 0, 1, LOCAL, NONE, 0, 0, false},
    {u"ScreenSizeX", 0, 2, LOCAL, MIN, 640, 0, false},
    {u"ScreenSizeY", 0, 3, LOCAL, MIN, 480, 0, false},
    {u"SkillListFilterRarity", 0, 24, ACCT, NONE, 0, 0, true},
    {u"SkillListSortMethod", 0, 25, ACCT, NONE, 0, 0, true},
    {u"SkillListViewMode", 0, 26, ACCT, NONE, 0, 0, true},
    {u"SoundQuality", IN, 17, LOCAL, RANGE, 0, 4, false},
    {u"StorageBagPage", 0, 23, LOCAL, RANGE, 0, 14, false},
    {u"TextureLod", 0, 4, LOCAL, RANGE, 0, 2, false},
    {u"TexFilterMode", 0, 28, LOCAL, NONE, 0, 0, false},
    {u"VolBackground", IN, 9, LOCAL, RANGE, 0, 100, false},
    {u"VolDialog", IN, 18, LOCAL, RANGE, 0, 100, false},
    {u"VolEffect", IN, 10, LOCAL, RANGE, 0, 100, false},
    {u"VolMusic", IN, 11, LOCAL, RANGE, 0, 100, false},
    {u"VolUi", IN, 19, LOCAL, RANGE, 0, 100, false},
    {u"Vote", 0, 33, ACCT, NONE, 0, 0, false},
    {u"WindowPosX", 0, 5, LOCAL, RANGE, 0, 0x7FFFFFFF, false},
    {u"WindowPosY", 0, 6, LOCAL, RANGE, 0, 0x7FFFFFFF, false},
    {u"WindowSizeX", 0, 7, LOCAL, MIN, 20, 0, false},
    {u"WindowSizeY", 0, 8, LOCAL, MIN, 20, 0, false},
    {u"SealedSeed", 0, 34, LOCAL, NONE, 0, 0, false},
    {u"SealedCount", 0, 35, LOCAL, NONE, 0, 0, false},
    {u"CameraFov", 0, 36, LOCAL, RANGE, 50, 100, false},
    {u"CameraRotationSpeed", 0, 37, LOCAL, RANGE, 25, 175, false},
    {u"ScreenBorderless", 0, 38, LOCAL, NONE, 0, 0, false},
    {u"VolMaster", IN, 39, LOCAL, NONE, 0, 0, false},
    {u"ClockMode", IN, 40, ACCT, RANGE, 0, 2, false},
    {u"MobileUiScale", IN, 41, LOCAL, PREF_CLAMP_MOBILE_UI_SCALE, 0, 0, false},
    {u"GamepadCursorSpeed", IN, 42, LOCAL, NONE, 0, 0, false},
    {u"LastLoginMethod", 0, 43, LOCAL, NONE, 0, 0, true},
    {u"PregameScene", 0, 44, LOCAL, NONE, 0, 0, true},
};

// The LOCAL rows all have a name, while the ACCT and CHAR rows have none, except
// StoreGrandOpeningActivated at the end. The stored numbers follow neither row order nor sorted
// order: row 0 holds 72, and PostProcBloomHD with 109 stands before PostProcFXAA with 107.
const PrefFlagInfo s_flagInfo[PREF_FLAGS] = {
    {nullptr, 72, ACCT},
    {nullptr, 73, ACCT},
    {nullptr, 17, ACCT},
    {nullptr, 16, ACCT},
    {nullptr, 31, ACCT},
    {nullptr, 35, ACCT},
    {nullptr, 18, ACCT},
    {nullptr, 19, ACCT},
    {nullptr, 20, ACCT},
    {nullptr, 21, ACCT},
    {nullptr, 22, ACCT},
    {nullptr, 36, CHAR},
    {nullptr, 58, CHAR},
    {nullptr, 10, CHAR},
    {nullptr, 11, CHAR},
    {nullptr, 12, CHAR},
    {nullptr, 13, CHAR},
    {nullptr, 48, ACCT},
    {nullptr, 76, ACCT},
    {u"LanguageAudioMatchText", 49, LOCAL},
    {u"AutoHideUi", 40, LOCAL},
    {nullptr, 9, ACCT},
    {nullptr, 5, ACCT},
    {nullptr, 3, ACCT},
    {nullptr, 47, ACCT},
    {nullptr, 38, ACCT},
    {nullptr, 37, ACCT},
    {nullptr, 63, ACCT},
    {nullptr, 64, ACCT},
    {nullptr, 65, ACCT},
    {nullptr, 66, ACCT},
    {nullptr, 67, ACCT},
    {nullptr, 68, ACCT},
    {nullptr, 69, ACCT},
    {nullptr, 70, ACCT},
    {nullptr, 71, ACCT},
    {nullptr, 30, ACCT},
    {nullptr, 79, ACCT},
    {nullptr, 53, ACCT},
    {nullptr, 54, ACCT},
    {nullptr, 55, ACCT},
    {nullptr, 56, ACCT},
    {nullptr, 57, ACCT},
    {nullptr, 52, ACCT},
    {u"PostProcess", 1, LOCAL},
    {u"EmailAddress", 15, LOCAL},
    {u"Windowed", 2, LOCAL},
    {nullptr, 4, ACCT},
    {nullptr, 6, CHAR},
    {nullptr, 7, CHAR},
    {nullptr, 77, ACCT},
    {nullptr, 43, ACCT},
    {nullptr, 42, ACCT},
    {nullptr, 50, ACCT},
    {u"SoundEax", 34, LOCAL},
    {u"SoundGlobalFocus", 39, LOCAL},
    {u"SoundHardware3d", 33, LOCAL},
    {nullptr, 60, ACCT},
    {nullptr, 75, ACCT},
    {nullptr, 14, ACCT},
    {nullptr, 78, ACCT},
    {nullptr, 25, ACCT},
    {nullptr, 26, ACCT},
    {nullptr, 27, ACCT},
    {nullptr, 28, ACCT},
    {u"VerticalSync", 29, LOCAL},
    {nullptr, 8, ACCT},
    {u"WarnOnUrlLaunchGeneric", 61, LOCAL},
    {u"WarnOnUrlLaunchWiki", 62, LOCAL},
    {nullptr, 41, ACCT},
    {nullptr, 74, ACCT},
    {u"MarketplaceDelistWarning", 80, LOCAL},
    {u"MarketplaceOverdraftWarning", 81, LOCAL},
    {u"SealedC0", 82, LOCAL},
    {u"SealedC1", 83, LOCAL},
    {u"SealedC2", 84, LOCAL},
    {u"SealedC3", 85, LOCAL},
    {u"SealedC4", 86, LOCAL},
    {u"SoundOptimizeStereo", 87, LOCAL},
    {nullptr, 88, ACCT},
    {u"PortalAuth", 89, LOCAL},
    {u"DisablePortal", 90, LOCAL},
    {u"PlayerResolution", 91, LOCAL},
    {u"WindowedFullscreen", 92, LOCAL},
    {u"NoLod", 93, LOCAL},
    {nullptr, 94, ACCT},
    {nullptr, 95, ACCT},
    {nullptr, 96, ACCT},
    {nullptr, 97, ACCT},
    {nullptr, 98, ACCT},
    {nullptr, 99, ACCT},
    {nullptr, 100, ACCT},
    {nullptr, 101, ACCT},
    {u"EnableGamepad", 102, LOCAL},
    {u"DpiScaling", 103, LOCAL},
    {u"SavePassword", 104, LOCAL},
    {u"SuppressUnlinkedAccount", 105, LOCAL},
    {u"HdUi", 106, LOCAL},
    {u"PostProcBloomHD", 109, LOCAL},
    {u"PostProcFXAA", 107, LOCAL},
    {u"PostProcSSAO", 108, LOCAL},
    {u"GamepadAdvancedTargeting", 110, LOCAL},
    {u"GamepadAdvancedTargetingDynamicMode", 111, LOCAL},
    {u"DialogPinning", 112, LOCAL},
    {u"PlatformAutoLogin", 113, LOCAL},
    {u"StartMenuDragging", 114, LOCAL},
    {u"SoundSoftware3d", 115, LOCAL},
    {u"HideAccountName", 116, LOCAL},
    {u"StoreGrandOpeningActivated", 117, ACCT},
};

// The last column is the visibility that PrefDefaultWindow turns into flags. The first 54 rows
// start visible and the rest hidden.
const PrefWindowInfo s_windowInfo[PREF_WINDOWS] = {
    {49, ACCT, 1},  {50, ACCT, 1},  {55, ACCT, 1},  {44, ACCT, 1}, {3, ACCT, 1},  {58, ACCT, 1},
    {103, ACCT, 1}, {0, ACCT, 1},   {77, ACCT, 1},  {78, ACCT, 1}, {7, ACCT, 1},  {82, ACCT, 1},
    {5, ACCT, 1},   {48, ACCT, 1},  {104, ACCT, 1}, {56, ACCT, 1}, {76, ACCT, 1}, {54, ACCT, 1},
    {53, ACCT, 1},  {105, ACCT, 1}, {57, ACCT, 1},  {59, ACCT, 1}, {10, ACCT, 1}, {6, ACCT, 1},
    {60, ACCT, 1},  {4, ACCT, 1},   {45, ACCT, 1},  {61, ACCT, 1}, {29, ACCT, 1}, {62, ACCT, 1},
    {11, ACCT, 1},  {13, ACCT, 1},  {12, ACCT, 1},  {8, ACCT, 1},  {63, ACCT, 1}, {106, ACCT, 1},
    {9, ACCT, 1},   {1, ACCT, 1},   {14, ACCT, 1},  {15, ACCT, 1}, {28, ACCT, 1}, {18, ACCT, 1},
    {19, ACCT, 1},  {20, ACCT, 1},  {90, ACCT, 1},  {21, ACCT, 1}, {22, ACCT, 1}, {23, ACCT, 1},
    {47, ACCT, 1},  {24, ACCT, 1},  {25, ACCT, 1},  {80, ACCT, 1}, {26, ACCT, 1}, {27, ACCT, 1},
    {68, ACCT, 0},  {69, ACCT, 0},  {70, ACCT, 0},  {31, ACCT, 0}, {17, ACCT, 0}, {39, ACCT, 0},
    {81, ACCT, 0},  {32, ACCT, 0},  {33, ACCT, 0},  {93, ACCT, 0}, {89, ACCT, 0}, {34, ACCT, 0},
    {42, ACCT, 0},  {35, ACCT, 0},  {46, ACCT, 0},  {36, ACCT, 0}, {91, ACCT, 0}, {51, ACCT, 0},
    {65, ACCT, 0},  {66, LOCAL, 0}, {85, ACCT, 0},  {30, ACCT, 0}, {16, ACCT, 0}, {84, ACCT, 0},
    {86, ACCT, 0},  {87, ACCT, 0},  {88, ACCT, 0},  {79, ACCT, 0}, {37, ACCT, 0}, {64, ACCT, 0},
    {38, ACCT, 0},  {92, ACCT, 0},  {52, ACCT, 0},  {83, ACCT, 0}, {71, ACCT, 0}, {72, ACCT, 0},
    {73, ACCT, 0},  {74, ACCT, 0},  {75, ACCT, 0},  {40, ACCT, 0}, {67, ACCT, 0}, {43, ACCT, 0},
    {94, CHAR, 0},  {95, ACCT, 0},  {96, ACCT, 0},  {97, ACCT, 0}, {98, ACCT, 0}, {99, ACCT, 0},
    {100, ACCT, 0}, {101, ACCT, 0}, {102, ACCT, 0},
};

// The limits are compared as signed numbers, so a stored 0xFFFFFFFF counts as -1 and not as a huge
// value. The index is not checked, so pref must be below PREF_VALUES.
uint32_t PrefClamp(uint32_t pref, uint32_t value) {
    const PrefValueInfo& info = s_valueInfo[pref];
    const int32_t v = (int32_t)value;
    switch (info.clamp) {
    case PREF_CLAMP_NONE:
        return value;
    case PREF_CLAMP_RANGE:
        // A value outside the range falls back to the minimum, not to the nearest limit: a
        // CameraFov of 120 becomes 50, not 100.
        return v < info.min || v > info.max ? (uint32_t)info.min : value;
    case PREF_CLAMP_MIN:
        // There is no upper bound under this rule, and the 0 in the table's maximum column is not
        // read. A ScreenSizeX of 500 becomes 640, while 5000 stays.
        return v < info.min ? (uint32_t)info.min : value;
    case PREF_CLAMP_LANGUAGE: {
        // Accepted are 0 to 10 and 17; 12, for example, is replaced by the system language. The
        // comparison is unsigned, so a negative number is rejected too.
        const uint32_t language = value == 17 || value <= 10 ? value : LangGetSystemLanguage();
        // Language 7 is turned into 0 last, so this also covers a 7 that came from the system
        // language.
        return language == 7 ? 0 : language;
    }
    case PREF_CLAMP_LANGUAGE_AUDIO:
        // A stored value that is no text language gives way to the system language, which passes
        // through LangValidate first.
        return LangIsTextLanguage(value) ? value : LangValidate(LangGetSystemLanguage());
    case PREF_CLAMP_MOBILE_UI_SCALE:
        // The fallback here is the top of the range, 2, which is also the default in LOCAL_VALUES.
        return v >= -1 && v <= 2 ? value : 2;
    }
    // Reached only when the clamp field holds something the switch does not list; the value then
    // passes unchanged.
    return value;
}

PrWindow PrefDefaultWindow(uint32_t pref) {
    // Bit 1 is set in both cases and bit 0 follows the visible column, giving 3 or 2. The other
    // four fields start at zero.
    return PrWindow{s_windowInfo[pref].visible ? 3u : 2u, 0, 0, 0, 0};
}

// The four measures are compared after rounding to whole numbers, so tiny fractional differences
// do not count as a change. 10.2 and 10.4 are equal, both being 10, but 10.4 and 10.6 differ
// because they round to 10 and 11.
bool PrefWindowEqual(const PrWindow& a, const PrWindow& b) {
    return a.flags == b.flags && std::lround(a.a) == std::lround(b.a) &&
           std::lround(a.b) == std::lround(b.b) && std::lround(a.c) == std::lround(b.c) &&
           std::lround(a.d) == std::lround(b.d);
}

// No size comes with dest, so the copy is limited by the constant; a caller's buffer must be sized
// by PREF_STRING_CHARS.
void PrefFilterSlotOrder(const wchar* text, wchar* dest) {
    // The slot order's own rules belong to the character screens; until they exist the text is kept.
    StrCopy(dest, text, PREF_STRING_CHARS - 1);
}

namespace {

void SetFlags(const uint32_t* prefs, unsigned count, uint32_t value) {
    for (unsigned i = 0; i < count; ++i) PrefSetFlagInternal(prefs[i], value, false);
}
// Both ends are included: 11 to 16 writes six flags.
void SetFlagRange(uint32_t first, uint32_t last, uint32_t value) {
    for (uint32_t pref = first; pref <= last; ++pref) PrefSetFlagInternal(pref, value, false);
}

// The default of a mapped preference is the first entry of its table, so the order of that table
// matters. The pointer and count start empty, so a seam that fills in nothing leads to 0.
uint32_t FirstMappedValue(uint32_t pref) {
    const PrefMapping* table = nullptr;
    unsigned count = 0;
    PrefGetSeams().getMapping(pref, &table, &count);
    return table && count ? (uint32_t)table[0].value : 0;
}

// Takes a value and stores its index, since PrefSetEnumIndex expects a position in the list. For
// UiScale, value 0 is found at index 1. A value missing from the list sets nothing and leaves the
// earlier choice in place.
void SetEnumValue(uint32_t pref, int32_t value) {
    const PrefEnumInfo& info = s_enumInfo[pref];
    for (uint32_t i = 0; i < info.count; ++i)
        if (info.values[i] == value) PrefSetEnumIndex(pref, i, false);
}

} // namespace

void PrefApplyAccountDefaults() {
    // These lists and the ranges below do not overlap, so their order is free. All the numbers are
    // positions of ACCT rows in s_flagInfo; 18, for example, is the row that stores 76.
    static const uint32_t set[] = {18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79};
    static const uint32_t cleared[] = {22, 60, 66};
    SetFlags(set, arrsize(set), 1);
    SetFlags(cleared, arrsize(cleared), 0);
    SetFlagRange(0, 10, 0);
    SetFlagRange(36, 43, 0);
    SetFlagRange(51, 53, 0);
    SetFlagRange(85, 90, 0);
    static const uint32_t mapped[] = {PREF_VALUE_AUTO_TOURN_PARTY_SORT, PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                                      PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE};
    // Their defaults depend on the mapping tables behind the seam, so they are looked up at run
    // time instead of being written here as constants.
    for (uint32_t pref : mapped) PrefSetValueInternal(pref, FirstMappedValue(pref), false);
    PrefSetValueInternal(PREF_VALUE_CLOCK_MODE, 0, false);
    PrefSetStringInternal(PREF_STRING_SLOT_ORDER, u"", false);
    PrefSetKeysInternal(ConstKeyGetDefaultBindings());
}

// Rows 11 to 16, 48 and 49 are all the CHAR rows of s_flagInfo, so a new CHAR flag needs its
// default added here.
void PrefApplyCharacterDefaults() {
    SetFlagRange(11, 16, 1);
    PrefSetFlagInternal(48, 1, false);
    PrefSetFlagInternal(49, 0, false);
}

namespace {

// The graphics settings the adapter can carry: capability word F, video memory in MB.
void ApplyGraphicsDefaults() {
    PrDetectedSettings d;
    // Passing 0 makes the detection ask the adapter seam even if a device already exists.
    PrDetectSettings(0, &d);
    // The detected numbers are setting values, not list positions, so they go through
    // SetEnumValue. Every result PrDetectSettingsFrom can give for these three is present in its
    // enum's list.
    SetEnumValue(PREF_ENUM_REFLECTIONS, (int32_t)d.reflections);
    SetEnumValue(PREF_ENUM_TERRAIN_QUALITY, (int32_t)d.terrainQuality);
    SetEnumValue(PREF_ENUM_SHADOW_QUALITY, (int32_t)d.shadowQuality);
    PrefSetFlagInternal(PREF_FLAG_POST_PROCESS, d.postProcess, false);
    PrefSetValueInternal(PREF_VALUE_TEXTURE_LOD, d.textureLod, false);
}

struct ValueDefault {
    uint32_t pref, value;
};
// The screen, window, volume and camera entries all lie inside the limits of s_valueInfo, so
// PrefClamp would return them unchanged. The bare numbers 3 to 6 are the four DistrictLastVisited
// rows: the first of each equally named pair gets 18, the second 7.
constexpr ValueDefault LOCAL_VALUES[] = {
    {PREF_VALUE_FULLSCREEN_GAMMA, 0},
    {PREF_VALUE_TEX_FILTER_MODE, 0},
    {PREF_VALUE_MOBILE_UI_SCALE, 2},
    {PREF_VALUE_REFRESH, 0},
    {PREF_VALUE_SCREEN_SIZE_X, 1024},
    {PREF_VALUE_SCREEN_SIZE_Y, 768},
    {PREF_VALUE_WINDOW_POS_X, 0},
    {PREF_VALUE_WINDOW_POS_Y, 0},
    {PREF_VALUE_WINDOW_SIZE_X, 1024},
    {PREF_VALUE_WINDOW_SIZE_Y, 768},
    {PREF_VALUE_SCREEN_BORDERLESS, 2},
    {PREF_VALUE_VOL_MASTER, 100},
    {PREF_VALUE_VOL_BACKGROUND, 75},
    {PREF_VALUE_VOL_EFFECT, 75},
    {PREF_VALUE_VOL_MUSIC, 75},
    {PREF_VALUE_VOL_DIALOG, 75},
    {PREF_VALUE_VOL_UI, 75},
    {PREF_VALUE_CAMERA_FOV, 75},
    {PREF_VALUE_CAMERA_ROTATION_SPEED, 100},
    {PREF_VALUE_FLOATER_SCALE, 50},
    {PREF_VALUE_INVENTORY_BAG, 1},
    {PREF_VALUE_CHAT_TAB, 0},
    {PREF_VALUE_CHAT_STATE, 0},
    {3, 18},
    {5, 18},
    {4, 7},
    {6, 7},
    {PREF_VALUE_SOUND_QUALITY, 2},
    {PREF_VALUE_SEALED_SEED, 0},
    {PREF_VALUE_SEALED_COUNT, 0},
    {PREF_VALUE_PREGAME_SCENE, 3},
};
// Positions in s_flagInfo, all of them LOCAL rows, and no number stands in both lists.
// PostProcess, row 44, is in neither, because ApplyGraphicsDefaults sets it from the detected
// hardware.
constexpr uint32_t LOCAL_FLAGS_CLEARED[] = {84, 83, 54, 55, 56, 78, 107, 82, 105};
constexpr uint32_t LOCAL_FLAGS_SET[] = {19, 65, 46, 106, 67, 68, 71, 72,  45, 73,
                                        74, 75, 76, 77,  94, 97, 98, 100, 103};

} // namespace

// Text and audio language both start from one reading of the system language. The fixed lists
// applied after ApplyGraphicsDefaults name none of the settings it wrote; adding one of those to a
// list would overwrite the detected result.
void PrefApplyLocalDefaults() {
    const uint32_t language = LangGetSystemLanguage();
    PrefSetValueInternal(PREF_VALUE_LANGUAGE, language, false);
    PrefSetValueInternal(PREF_VALUE_LANGUAGE_AUDIO, language, false);
    ApplyGraphicsDefaults();
    SetFlags(LOCAL_FLAGS_SET, arrsize(LOCAL_FLAGS_SET), 1);
    SetFlags(LOCAL_FLAGS_CLEARED, arrsize(LOCAL_FLAGS_CLEARED), 0);
    SetEnumValue(PREF_ENUM_MULTI_SAMPLE, 0);
    SetEnumValue(PREF_ENUM_SHADER_QUALITY, 3);
    SetEnumValue(PREF_ENUM_UI_SCALE, 0);
    SetEnumValue(PREF_ENUM_FPS_LIMIT, 0);
    for (const ValueDefault& d : LOCAL_VALUES) PrefSetValueInternal(d.pref, d.value, false);
}

// Works only from its arguments, so both the live device and the adapter seam can feed it. With
// caps 0x8100 and 64 MB it gives reflections 2, terrain 3, shadows 2 and texture lod 0, but no
// post processing because bit 0x2000000 is missing. With caps and memory both 0 it gives
// reflections 0, terrain 1, shadows 1 and texture lod 2.
void PrDetectSettingsFrom(uint32_t caps, uint32_t videoMemoryMb, uint32_t gradeA, uint32_t gradeB,
                          PrDetectedSettings* out) {
    const uint32_t mb = videoMemoryMb;
    const bool shaders = (caps & 0x100) != 0;
    // The weaker of the two grades decides, and anything above 2 counts as 2.
    const uint32_t grade = std::min(std::min(gradeA, gradeB), 2u);
    out->reflections = shaders && mb >= 32 ? 2 : 0;
    // Level 3 needs more than 32 MB, so a card with exactly 32 MB stays at 2 even with bit 0x8000
    // set.
    out->terrainQuality = !(shaders && mb >= 16) ? 1 : mb > 32 && (caps & 0x8000) ? 3 : 2;
    out->shadowQuality = mb > 32 ? 2 : 1;
    out->postProcess = (caps & 0x8000) && (caps & 0x2000000) && mb >= 64 ? 1 : 0;
    // This scale runs the other way, with less memory giving a higher number: up to 8 MB gives 2,
    // 9 to 16 MB gives 1, and 17 MB or more gives 0.
    out->textureLod = mb < 9 ? 2 : mb < 17 ? 1 : 0;
    out->forcedFiltering = (caps & 0xE) && grade >= 1 ? 1 : 0;
    // Reads the postProcess result assigned above, so it has to come after that line.
    out->advancedPostProcess = out->postProcess && grade >= 2 ? 1 : 0;
}

void PrDetectSettings(unsigned fromDevice, PrDetectedSettings* out) {
    constexpr unsigned METRIC_CAPS = 19, METRIC_GRADE_A = 20, METRIC_GRADE_B = 21, METRIC_VIDEO_MEMORY = 25;
    // Equal to the cap in PrDetectSettingsFrom, so an unknown grade never lowers a result.
    constexpr uint32_t UNKNOWN_GRADE = 2;
    // A caller may ask for the device before one is created; the detection then falls through to
    // the adapter seam.
    if (fromDevice && GrDeviceIsCreated()) {
        // Why: only the Direct3D 9 back end grades its chip; elsewhere the metrics stay 0, which is no grade.
        const bool graded = GrDeviceGetInterface(nullptr) == GR_INTERFACE_DX9;
        // The device reports video memory in bytes, and the shift by 20 turns it into MB:
        // 0x4000000 becomes 64. The seam below already delivers MB.
        PrDetectSettingsFrom(GrDeviceGetMetric(nullptr, METRIC_CAPS),
                             GrDeviceGetMetric(nullptr, METRIC_VIDEO_MEMORY) >> 20,
                             graded ? GrDeviceGetMetric(nullptr, METRIC_GRADE_A) : UNKNOWN_GRADE,
                             graded ? GrDeviceGetMetric(nullptr, METRIC_GRADE_B) : UNKNOWN_GRADE, out);
        return;
    }
    uint32_t caps = 0, mb = 0;
    // A failed query may have filled in one of the two numbers, so both are cleared and the
    // detection gives its lowest settings.
    if (!PrefGetSeams().getAdapter(&caps, &mb)) caps = mb = 0;
    PrDetectSettingsFrom(caps, mb, UNKNOWN_GRADE, UNKNOWN_GRADE, out);
}
