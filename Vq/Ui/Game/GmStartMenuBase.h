// GmStartMenuBase.h: the start menu's 17 items (their keys, captions, the rules that show, enable and allow
// them) and the start-menu buttons, single items the player drags out onto the game view, whose placement is
// kept in window preferences. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

struct PrWindow;

// Items are 0..16; START_MENU_ITEMS means "no item" wherever an item is returned. Every call that takes an
// item asserts it is below START_MENU_ITEMS.
constexpr unsigned START_MENU_ITEMS = 17;
// The game view's child code of item i's start-menu button is GM_START_MENU_ICON_CHILD + i.
constexpr uint32_t GM_START_MENU_ICON_CHILD = 127;
// The OS key GmStartMenuItemGetKeys gives when no keyboard key is bound.
constexpr uint32_t GM_START_MENU_NO_OS_KEY = 117;

uint32_t GmStartMenuItemGetWindowPref(unsigned item); // the window preference of the item's button
const wchar* GmStartMenuItemGetText(unsigned item);   // the coded caption (text system scratch buffer)
unsigned GmStartMenuItemGetTextId(unsigned item);     // its text id (item 2 in a chapter-5 mission: 78943)
uint32_t GmStartMenuItemIsVisible(unsigned item);     // 0/1: the menu shows it
uint32_t GmStartMenuItemIsEnabled(unsigned item);     // 0/1: usable; a visible item not enabled is greyed
uint32_t GmStartMenuItemIsAvailable(unsigned item);   // 0/1: visible, enabled (item 14: and in a party)
// The item's control key and the first keyboard key bound to it (GM_START_MENU_NO_OS_KEY when none); either
// out may be null.
void GmStartMenuItemGetKeys(unsigned item, uint32_t* outControlKey, uint32_t* outOsKey);
// The *inOutIndex-th item (from 0, in item order) whose control key is controlKey, or START_MENU_ITEMS when
// there is no further one; *inOutIndex advances by one either way.
unsigned GmStartMenuFindItemByKey(uint32_t controlKey, unsigned* inOutIndex);

// ---- Start-menu buttons (children GM_START_MENU_ICON_CHILD + item of the game view) ----
uint32_t GmStartMenuIconIsPlaced(unsigned item); // 0/1: the button's preference says placed
// Rebuilds the button from its preference (an existing child of that code is destroyed first). A stored
// record with a non-finite or far-out offset is applied as "not placed" (Error line).
void GmStartMenuIconRestore(unsigned item, uint32_t parentFrame, uint32_t childCode);
// Makes a new button at point of the parent, anchored to the nearer edge of each axis (none when the centre
// line is nearer still; ties to left and bottom), and stores its placement. A non-finite point is refused
// (Error line, nothing changes).
void GmStartMenuIconPlace(unsigned item, uint32_t parentFrame, uint32_t childCode, const MathVec2& point);
// Destroys the parent's child of that code, if any, and stores the preference as shown and not placed.
void GmStartMenuIconRemove(unsigned item, uint32_t parentFrame, uint32_t childCode);

// The conversions between a button's preference record and its anchored position (flag bit 1 "not placed"
// becomes FRAME_PIN_FORM; the offsets go left, top, right, bottom in the record). Exposed for the tests and
// the fuzz program; RecordToPosition answers false (Error line) for a record it applied as not placed.
bool GmStartMenuIconRecordToPosition(const PrWindow& record, FramePosition* position);
void GmStartMenuIconPositionToRecord(const FramePosition& position, PrWindow* record);

// The start-menu icon control: the item's icon in a button (create parameter: the item). Message 96 asks
// for a drag model (result HGrModel*, 0 when it has none), 97 highlights (0/1).
int32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the start menu reads of the modules around it, as one table that tests replace.
struct GmStartMenuCalls {
    uint32_t (*isDeveloper)();
    uint32_t (*isGameMaster)();
    uint32_t (*mapKind)(); // 0 outpost, 1 game map, 2 none
    uint32_t (*isObserver)();
    uint32_t (*missionFlags)();
    uint32_t (*missionType)();
    uint32_t (*isChapter5)();
    uint32_t (*isSteamDeck)();
    uint32_t (*hasScores)();  // the character's score list yields a record
    uint32_t (*ownPartyId)(); // 0 when none
    uint32_t (*prefFlag)(uint32_t pref);
    void (*prefGetWindow)(uint32_t pref, PrWindow* record);
    void (*prefSetWindow)(uint32_t pref, const PrWindow* record);
};
GmStartMenuCalls GmStartMenuDefaultCalls();
void GmStartMenuSetCallsForTest(const GmStartMenuCalls* calls); // null restores the real calls
const GmStartMenuCalls& GmStartMenuCallsGet();
