// GmMapCtlLocation.h: the images of a location tag's icon on the world map: which of the 58 location image
// lists, placeholders and faction plates stack up for a mission, by its world, kind, the character's
// completion and whether the map is zoomed out. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>
#include <vector>

constexpr unsigned LOCATION_IMAGE_LISTS = 58;

enum : uint32_t {
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND = 0,
    IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM = 1,
    IMAGE_TOKEN_TYPE_PLACEHOLDER = 2,
    IMAGE_TOKEN_TYPE_IMAGE_LIST = 3,
};

// Mission flags the icon reads.
constexpr uint32_t LOCATION_FLAG_SPECIAL = 0x8000000, LOCATION_FLAG_STATE = 0x10000;
constexpr uint32_t LOCATION_FACTION_NONE = 4;

struct ImageToken {
    uint32_t imageTokenType;
    uint32_t imageListIndex;
    uint32_t imageIndex;
    uint32_t pulse;
    bool operator==(const ImageToken&) const = default;
};

// What the icon's images depend on for one mission, gathered by the caller.
struct LocationTagInput {
    uint32_t mission;
    uint32_t world;
    uint32_t tagType;   // the effective tag type t
    uint32_t flags;     // the mission's flags
    bool partyMode;     // H: the party's mode flag
    bool zoomedOut;     // the world map's state 1
    bool hover;         // the icon has the mouse focus
    bool sa, sb, sc, sd, se; // the mission in each of the character's five location bit sets
    uint32_t faction;   // the controlling faction: 0 or 1, LOCATION_FACTION_NONE for none
};

// The location image lists: row n of the list table and its layout row. Formats are GR_FORMATS ids.
struct LocationImageLayout {
    uint32_t artWidth, artHeight, imageWidth, imageHeight, imageCount;
    uint32_t marginLeft, marginTop, marginRight, marginBottom;
    uint32_t anchorX, anchorY;
};
struct LocationImageListRow {
    uint32_t artFile;
    bool singleImage;
    uint32_t format;
    uint32_t layout;
    uint32_t secondCode;
};
constexpr unsigned LOCATION_IMAGE_LAYOUTS = 23;
const LocationImageListRow& GmMapCtlLocationListRow(unsigned list);       // list < LOCATION_IMAGE_LISTS
const LocationImageLayout& GmMapCtlLocationLayoutRow(unsigned layout);    // layout < LOCATION_IMAGE_LAYOUTS
// The images list n holds: 1 for a single-image row, else its layout's count.
unsigned GmMapCtlLocationImageCount(unsigned list);

// Completion: 2 x [in Sa] + [in Sb]; bonus completion: 2 x [in Sc] + [in Sd]; X: the one H selects.
uint32_t GmMapCtlLocationCompletion(const LocationTagInput& in);
// Whether the mission is the character's unfinished target (its image pulses).
bool GmMapCtlLocationIsPending(const LocationTagInput& in);
// The image set, drawn first to last; any input gives a set (unknown kinds and worlds a placeholder or none).
void GmMapCtlLocationBuildImageSet(const LocationTagInput& in, std::vector<ImageToken>* imageSet);

// ---- The icon frame

constexpr uint32_t LOCATION_CHILD_IMAGE_FIRST = 0x1000000;
constexpr uint32_t LOCATION_MSG_MISSION = 85, LOCATION_MSG_STATE = 86;
constexpr uint32_t LOCATION_NOTIFY_CLICK = 7, LOCATION_NOTIFY_CLICK_MODIFIED = 8;

// The icon of a location tag: create parameter the mission; one image child per token of its set, set again
// only where the token changed; a press of the primary button notifies 7 (8 with modifier bit 0); message 86
// {state} with 1 while the world map is zoomed out. The 58 image lists live while any icon frame exists.
int32_t GmMapCtlLocationIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The icon's current image set and how many image children were set since its creation (tests).
const std::vector<ImageToken>* GmMapCtlLocationIconImages(uint32_t frame, unsigned* setCount);

// The tag: create parameter the mission; child 0 the icon (while the place may be travelled to, or a party
// mode place), child 1 its name label (while the place shows named); the icon's clicks go on as its own 7 and
// 8; message 86 {state} hides the label while zoomed out and tells the icon; 85 answers the mission. The
// label is green for the active quest's place.
int32_t GmMapCtlLocationTagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
constexpr uint32_t LOCATION_TAG_CHILD_ICON = 0, LOCATION_TAG_CHILD_LABEL = 1;
constexpr uint32_t LOCATION_LABEL_QUEST = 0xFF00FF00;

// What the icon reads of a mission; tests script it.
struct GmMapCtlLocationCalls {
    // Fills every field but zoomedOut and hover; false for a mission without data.
    bool (*input)(uint32_t mission, LocationTagInput* in);
    uint64_t (*travelFlags)(uint32_t mission);
};
GmMapCtlLocationCalls GmMapCtlLocationDefaultCalls();
const GmMapCtlLocationCalls& GmMapCtlLocationCallsGet();
void GmMapCtlLocationSetCallsForTest(const GmMapCtlLocationCalls* calls); // null restores the real calls
