// UiChInfo.h: the character info panel of the character select screen: the selected character's name,
// professions, PvP or campaign, campaign name, level, last location and a row of four mode icons, or one line
// saying that its summary cannot be shown. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Where the select screen puts the panel.
constexpr uint32_t UI_CH_INFO_CHILD = 14; // frame name "Info"

// The panel's messages; each answers in *(uint32_t*)result, which is required.
enum : unsigned {
    UI_CH_INFO_MSG_CHAPTER = 85,   // the summary's chapter; -1 (as u32) when the summary is not valid
    UI_CH_INFO_MSG_PVP = 86,       // 1 for a PvP character
    UI_CH_INFO_MSG_PRIMARY = 87,   // primary profession 0..10; 11 when none or not valid
    UI_CH_INFO_MSG_SECONDARY = 88, // secondary profession 0..10; 11 when none or not valid
    UI_CH_INFO_MSG_VALID = 89,     // 1 when the summary is valid and current
    UI_CH_INFO_MSG_SHOW = 90,      // msg: const wchar* the name of the character to show (null: none)
};

// The panel's children.
enum : uint32_t {
    UI_CH_INFO_CHILD_CAMPAIGN = 0,
    UI_CH_INFO_CHILD_LEVEL = 1,
    UI_CH_INFO_CHILD_LOCATION = 2,
    UI_CH_INFO_CHILD_NAME = 3,
    UI_CH_INFO_CHILD_PROFESSIONS = 4,
    UI_CH_INFO_CHILD_UNAVAILABLE = 5,
    UI_CH_INFO_CHILD_KIND = 6,  // PvP or campaign character
    UI_CH_INFO_CHILD_ICON0 = 7, // icons 0..3 are children 7..10
};

// The frame procedure; the create parameter is the const wchar* name of the character to show (read from the
// account client's character list; null shows none).
int32_t UiChInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
