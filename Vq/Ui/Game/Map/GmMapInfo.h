// GmMapInfo.h: the mission information panel the world map opens beside a clicked location tag: the place's
// picture, name and description, a callout toward the tag, the district to travel to, the holder guild of a
// holdable place and, for sea ports, the ports one may sail to. It never travels itself: Travel notifies the
// parent, which reads the destination (message 85). The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"

#include <cstdint>

struct GmMapInfoCreate {
    uint32_t mission;
    float anchorX, anchorY; // the tag's point in the parent's client units
};
// Message 85's answer: *(GmMapInfoDestination*)result.
struct GmMapInfoDestination {
    uint32_t language;
    uint32_t instance;
    uint32_t mission;
    uint32_t territory;
};
constexpr uint32_t GM_MAP_INFO_MSG_DESTINATION = 85;
constexpr uint32_t GM_MAP_INFO_NOTIFY_TRAVEL = 7;

enum : uint32_t {
    GM_MAP_INFO_CHILD_BORDER = 0,
    GM_MAP_INFO_CHILD_CANCEL = 1,
    GM_MAP_INFO_CHILD_TRAVEL = 2,
    GM_MAP_INFO_CHILD_DISTRICT = 3,
    GM_MAP_INFO_CHILD_GAP_PORTS = 4,
    GM_MAP_INFO_CHILD_PORTS = 5,
    GM_MAP_INFO_CHILD_THUMB = 6,
    GM_MAP_INFO_CHILD_TABARD = 7,
    GM_MAP_INFO_CHILD_DESC = 8,
    GM_MAP_INFO_CHILD_PORTS_TITLE = 9,
    GM_MAP_INFO_CHILD_TITLE = 10,
};

// The guild holding a place.
struct GmMapInfoHolder {
    uint32_t faction;
    uint32_t value;
    const wchar* name;
    const wchar* tag;
    const uint32_t* cape; // null: the default look
};

// The panel's frame procedure; the create parameter is a const GmMapInfoCreate*.
int32_t GmMapInfoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The holder's cape on the panel: the tabard control (message 85 sets the cape) inside a nine-slice border,
// with insets left 8, top 5, right 8, bottom 8.
int32_t GmMapInfoTabardProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The form a mission's panel applies: "GmMapInfo-GuildHall", "GmMapInfo-UsingPortList" or "GmMapInfo".
const wchar* GmMapInfoFormName(const ConstMissionClientData& data);
// The description as a coded string into out: the holder lines of a holdable place (its guild's name and tag
// quoted, so that markup in them shows as typed), then the place's description.
void GmMapInfoDescription(const ConstMissionClientData& data, const GmMapInfoHolder* holder, TArray<wchar>* out);

// What the panel asks of the modules around it; tests script it.
struct GmMapInfoCalls {
    bool (*holder)(uint32_t mission, GmMapInfoHolder* out); // false: none
    void (*preferredDistrict)(uint32_t mission, int32_t* territory, int32_t* language);
    void (*portList)(uint32_t world, GmMapPortList* out);
};
GmMapInfoCalls GmMapInfoDefaultCalls();
void GmMapInfoSetCallsForTest(const GmMapInfoCalls* calls); // null restores the real calls
