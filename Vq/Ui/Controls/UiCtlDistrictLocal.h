// UiCtlDistrictLocal.h: the district chooser's entries and the values it reads from the rest of the client,
// behind a table tests replace. The game thread.
#pragma once

#include "Vq/Ui/Controls/UiCtlDistrict.h"

#include <cstdint>

// Entry kinds of the compact list (bits 12..15 of an entry's data).
enum : uint32_t {
    UI_CTL_DISTRICT_KIND_ANY = 0,      // a territory and language, any instance
    UI_CTL_DISTRICT_KIND_DIALOG = 1,   // the same, opening the selection dialog
    UI_CTL_DISTRICT_KIND_OTHER = 2,    // "another district"
    UI_CTL_DISTRICT_KIND_INSTANCE = 3, // a numbered instance
    UI_CTL_DISTRICT_KIND_NONE = 4,     // no entry (a list without a selection)
};
constexpr uint32_t UI_CTL_DISTRICT_OTHER_DATA = 0x7122000; // territory 7, language 18, kind 2

constexpr uint32_t UiCtlDistrictEntryData(uint32_t kind, uint32_t territory, uint32_t language,
                                          uint32_t instance) {
    return (territory & 0xFF) << 24 | (language & 0xFF) << 16 | (kind & 0xF) << 12 | (instance & 0xFFF);
}
// The fields of an entry's data; territory and language widened with their sign (0xFE is -2).
inline uint32_t UiCtlDistrictEntryKind(uint32_t data) {
    return (data >> 12) & 0xF;
}
inline uint32_t UiCtlDistrictEntryTerritory(uint32_t data) {
    return (uint32_t)(int32_t)(int8_t)(data >> 24);
}
inline uint32_t UiCtlDistrictEntryLanguage(uint32_t data) {
    return (uint32_t)(int32_t)(int8_t)(data >> 16);
}
inline uint32_t UiCtlDistrictEntryInstance(uint32_t data) {
    return data & 0xFFF;
}

// What the chooser reads from the account client, the preferences, the languages and the mission module.
struct UiCtlDistrictEnv {
    uint32_t (*accountTerritory)();
    uint32_t (*currentTerritory)();                        // the territory the player is in
    uint32_t (*interfaceLanguage)();                       // the chosen language of use 0
    uint32_t (*missionType)(uint32_t mission);             // the mission table's type; mission below MISSIONS
    uint32_t (*homeTerritory)();                           // value preference 6
    uint32_t (*homeLanguage)();                            // value preference 5
    void (*playerDistrict)(UiCtlDistrictRecord* district); // the district the player is in
};
// Replaces the table (null: the client's own).
void UiCtlDistrictSetEnv(const UiCtlDistrictEnv* env);
const UiCtlDistrictEnv& UiCtlDistrictGetEnv();

// The region (0..5) of a territory; DISTRICT_REGIONS (6) for one that has none.
constexpr uint32_t UI_CTL_DISTRICT_REGIONS = 6;
uint32_t UiCtlDistrictRegionOf(uint32_t territory);
// The territory of a region (region 3 by language); UI_CTL_DISTRICT_TERRITORY_NONE for none.
uint32_t UiCtlDistrictTerritoryOf(uint32_t region, uint32_t language);
uint32_t UiCtlDistrictRegionText(uint32_t region);
// The one language of a territory that speaks one, else language.
uint32_t UiCtlDistrictFixedLanguage(uint32_t territory, uint32_t language);
// The numbered instances to offer: the known count of the district's language, at least 1.
uint32_t UiCtlDistrictInstanceCount(const UiCtlDistrictRecord& district);
// The selection dialog (child UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG of the compact control): message 85
// {district} shows it; it notifies 85 {district} on accept and 86 on cancel (then destroys itself), and 87
// {district} on every change of its lists.
int32_t UiCtlDistrictDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
enum : unsigned {
    UI_CTL_DISTRICT_DLG_MSG_SHOW = 85,
    UI_CTL_DISTRICT_DLG_NOTIFY_ACCEPT = 85,
    UI_CTL_DISTRICT_DLG_NOTIFY_CANCEL = 86,
    UI_CTL_DISTRICT_DLG_NOTIFY_CHANGED = 87,
};
// Children of the dialog.
enum : uint32_t {
    UI_CTL_DISTRICT_DLG_ACCEPT = 0,
    UI_CTL_DISTRICT_DLG_CANCEL = 1,
    UI_CTL_DISTRICT_DLG_INSTANCES = 2,
    UI_CTL_DISTRICT_DLG_LANGUAGES = 3,
    UI_CTL_DISTRICT_DLG_REGIONS = 4,
};

// The compact list's entries for current and shown (each with its coded text when texts is not null), in
// order; returns the count (at most max).
unsigned UiCtlDistrictBuildEntries(const UiCtlDistrictRecord& current, const UiCtlDistrictRecord& shown,
                                   uint32_t* data, const wchar** texts, unsigned max);
