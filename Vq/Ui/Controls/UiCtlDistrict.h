// UiCtlDistrict.h: the district chooser: a compact drop list of the likely districts of the current map
// (a district is {mission, territory, language, instance}), which reports the player's pick to its owner or,
// with UI_CTL_DISTRICT_STYLE_TRAVEL, asks to travel there after a confirmation. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Styles of the compact control.
constexpr uint32_t UI_CTL_DISTRICT_STYLE_FULL_WIDTH = 0x1000; // the drop list takes the full width
constexpr uint32_t UI_CTL_DISTRICT_STYLE_TRAVEL = 0x2000;     // a pick travels (confirmed), not notified
constexpr uint32_t UI_CTL_DISTRICT_STYLE_AS_WIDE = 0x4000;    // as wide as offered

// Child codes of the compact control.
enum : uint32_t {
    UI_CTL_DISTRICT_CHILD_LIST = 0,
    UI_CTL_DISTRICT_CHILD_SELECTION_DIALOG = 1,
    UI_CTL_DISTRICT_CHILD_CONFIRM = 2,
};

// The control's message: msg points to a UiCtlDistrictRecord, the map the control describes.
constexpr unsigned UI_CTL_DISTRICT_MSG_SET_CURRENT = 85;
// Notification to the owner (without UI_CTL_DISTRICT_STYLE_TRAVEL): wparam points to the picked
// UiCtlDistrictRecord, valid during the call.
constexpr unsigned UI_CTL_DISTRICT_NOTIFY_PICKED = 7;

// Territory, language and instance values of "none" and the international territory.
constexpr uint32_t UI_CTL_DISTRICT_TERRITORY_NONE = 7;
constexpr uint32_t UI_CTL_DISTRICT_TERRITORY_INTERNATIONAL = (uint32_t)-2;
constexpr uint32_t UI_CTL_DISTRICT_INSTANCE_NONE = (uint32_t)-1;

struct UiCtlDistrictRecord {
    uint32_t mission;   // MISSIONS: none
    uint32_t territory; // 0..6, -2 international; 7 none
    uint32_t language;  // LANGUAGES: none
    uint32_t instance;  // 0 any, 1 and up numbered, -1 none
};

// The compact control's frame procedure.
int32_t UiCtlDistrictProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
