// GmStartMenuBase.cpp: the start-menu item table and its rules, the item lookup by control key, and the
// start-menu buttons with their window preferences.
#include "Vq/Ui/Game/GmStartMenuBase.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Pref/Pref.h"

#include <cmath>

namespace {

// Flag bits of the item table: the "shown" rule, then the "usable" rule.
enum : uint32_t {
    // The SHOW bits are read by GmStartMenuItemIsVisible and the USE bits by
    // GmStartMenuItemIsEnabled. Every set bit adds a condition, so an item with flags 0 is shown
    // and usable everywhere.
    SM_SHOW_DEVELOPER = 0x1,
    SM_SHOW_GAME_MASTER = 0x2,
    SM_USE_NOT_TYPE_4 = 0x4,
    SM_USE_NOT_CHAPTER_5 = 0x8,
    SM_SHOW_GAME_MAP = 0x10,
    SM_USE_NOT_OBSERVING = 0x40,
    SM_SHOW_NOT_OBSERVING = 0x80,
    SM_SHOW_OBSERVING = 0x100,
    SM_SHOW_OUTPOST = 0x200,
    SM_USE_OUTPOST = 0x400,
    SM_USE_FLAG_40000 = 0x800,
    SM_USE_NOT_FLAG_80000 = 0x1000,
    SM_USE_SCORES = 0x2000,
    SM_SHOW_NOT_HANDHELD = 0x4000,
};
constexpr uint32_t SM_MISSION_FLAG_SCORED = 0x40000;
constexpr uint32_t SM_MISSION_FLAG_NO_SEARCH = 0x80000;
constexpr unsigned SM_ITEM_PARTY_SEARCH = 14;
constexpr unsigned SM_ITEM_DECK = 2;
constexpr unsigned SM_TEXT_DECK_CHAPTER_5 = 78943;

struct SmItemRow {
    uint32_t controlKey;
    unsigned textId;
    uint32_t flags;
    uint32_t windowPref;
};
// The row number is the item, and SM_COMMANDS in GmStartMenuCmd.cpp follows the same order, so a
// row moved here must move there too. Item 0 has flags 0x4048 = 0x4000 + 0x40 + 0x8: hidden on the
// handheld, unusable while observing and on a chapter-5 game map. Items 10 and 11 share a control
// key and a window preference, as do 13 and 14.
constexpr SmItemRow SM_ITEMS[START_MENU_ITEMS] = {
    {0xB8, 843, 0x4048, 38},  {0x8A, 844, 0x48, 39},    {0x8F, 35893, 0x40, 40}, {0x87, 846, 0, 41},
    {0xB9, 847, 0, 42},       {0xBA, 848, 0, 43},       {0xE4, 69098, 0, 44},    {0x8B, 849, 0x48, 45},
    {0x8C, 850, 0, 46},       {0xB6, 851, 0x4, 47},     {0xC2, 852, 0x480, 48},  {0xC2, 853, 0x100, 48},
    {0x8D, 854, 0, 49},       {0xBF, 855, 0x10, 50},    {0xBF, 47732, 0x1200, 50}, {0x8E, 856, 0x40, 52},
    {0xBD, 1151, 0x2000, 53},
};

// Preference flag bits of a start-menu button and the anchor flags they stand for.
enum : uint32_t {
    SM_PREF_SHOWN = 0x1,
    SM_PREF_NOT_PLACED = 0x2,
    SM_PREF_LEFT = 0x4,
    SM_PREF_TOP = 0x8,
    SM_PREF_RIGHT = 0x10,
    SM_PREF_BOTTOM = 0x20,
};
// Why: a stored offset beyond any screen would put the button where no one can reach it.
constexpr float SM_OFFSET_LIMIT = 100000.0f;

// START_MENU_ITEMS, the "no item" answer of GmStartMenuFindItemByKey, trips this assert, so a
// caller has to test for it before passing the answer on.
const SmItemRow& SmRow(unsigned item) {
    if (item >= START_MENU_ITEMS) ASSERT_TEXT("item < START_MENU_ITEMS");
    return SM_ITEMS[item];
}

// The map kind is tested first, so the mission flags are asked for on a game map only.
bool SmOnScoredGameMap(const GmStartMenuCalls& calls) {
    return calls.mapKind() == 1 && (calls.missionFlags() & SM_MISSION_FLAG_SCORED);
}

// Why the checks: the mission's constant data exists only while a map is set.
bool SmHasMap() {
    return MissionCliGetMap() != 2;
}
uint32_t SmDefaultChapter5() {
    return SmHasMap() && MissionCliIsChapter5Mission();
}
uint32_t SmDefaultMissionFlags() {
    return SmHasMap() ? MissionCliGetMissionFlags() : 0;
}
uint32_t SmDefaultMissionType() {
    return SmHasMap() ? MissionCliGetMissionType() : 0;
}
// The character module's state (the score list) lives while a map is set too.
uint32_t SmDefaultHasScores() {
    // An iterator of 0 asks for the first score record; one is enough for the answer, so the list
    // is not walked further.
    unsigned iterator = 0;
    return SmHasMap() && CharCliEnumScores(&iterator) != 0;
}
uint32_t SmDefaultSteamDeck() {
    return GcPlatformIsSteamDeck() != 0;
}

// The item rules and the buttons read the game through this one table, so a replaced table changes
// both at once.
GmStartMenuCalls s_smCalls = GmStartMenuDefaultCalls();

// The limit itself still passes. NaN and the infinities fail, which keeps them out of both the
// position and the stored preference.
bool SmOffsetOk(float value) {
    return std::isfinite(value) && std::fabs(value) <= SM_OFFSET_LIMIT;
}

} // namespace

GmStartMenuCalls GmStartMenuDefaultCalls() {
    GmStartMenuCalls calls = {};
    calls.isDeveloper = MissionCliIsDeveloper;
    calls.isGameMaster = MissionCliIsGameMaster;
    calls.mapKind = MissionCliGetMap;
    calls.isObserver = MissionCliIsObserver;
    calls.missionFlags = SmDefaultMissionFlags;
    calls.missionType = SmDefaultMissionType;
    calls.isChapter5 = SmDefaultChapter5;
    calls.isSteamDeck = SmDefaultSteamDeck;
    calls.hasScores = SmDefaultHasScores;
    calls.ownPartyId = PartyCliGetOwnPartyId;
    calls.prefFlag = PrGetFlag;
    calls.prefGetWindow = PrGetWindow;
    calls.prefSetWindow = PrSetWindow;
    return calls;
}

void GmStartMenuSetCallsForTest(const GmStartMenuCalls* calls) {
    // The table is copied, so the caller's need not outlive the call. Its pointers are called
    // without a null test, so a replacement must fill in those that the tested path reaches.
    s_smCalls = calls ? *calls : GmStartMenuDefaultCalls();
}

const GmStartMenuCalls& GmStartMenuCallsGet() {
    return s_smCalls;
}

uint32_t GmStartMenuItemGetWindowPref(unsigned item) {
    return SmRow(item).windowPref;
}

unsigned GmStartMenuItemGetTextId(unsigned item) {
    const SmItemRow& row = SmRow(item);
    // The item is compared first, so the mission is asked about for the deck item alone.
    if (item == SM_ITEM_DECK && s_smCalls.isChapter5()) return SM_TEXT_DECK_CHAPTER_5;
    return row.textId;
}

const wchar* GmStartMenuItemGetText(unsigned item) {
    return TextGet(GmStartMenuItemGetTextId(item));
}

// The conditions are joined by "and"; the first that fails hides the item. Item 10 (0x480) needs a
// player who is not observing and item 11 (0x100) one who is, so the two, which share a key, are
// never shown together. Items 13 and 14 are split the same way by map kind 1 and 0, and with no
// map neither shows.
uint32_t GmStartMenuItemIsVisible(unsigned item) {
    const uint32_t flags = SmRow(item).flags;
    const GmStartMenuCalls& c = s_smCalls;
    if ((flags & SM_SHOW_DEVELOPER) && !c.isDeveloper()) return 0;
    // A developer passes the game-master rule as well.
    if ((flags & SM_SHOW_GAME_MASTER) && !c.isDeveloper() && !c.isGameMaster()) return 0;
    if ((flags & SM_SHOW_GAME_MAP) && c.mapKind() != 1) return 0;
    if ((flags & SM_SHOW_OUTPOST) && c.mapKind() != 0) return 0;
    if ((flags & SM_SHOW_OBSERVING) && !c.isObserver()) return 0;
    if ((flags & SM_SHOW_NOT_OBSERVING) && c.isObserver()) return 0;
    if ((flags & SM_SHOW_NOT_HANDHELD) && c.isSteamDeck()) return 0;
    return 1;
}

// This does not look at visibility: a hidden item can be enabled. GmStartMenuItemIsAvailable joins
// the two answers.
uint32_t GmStartMenuItemIsEnabled(unsigned item) {
    const uint32_t flags = SmRow(item).flags;
    const GmStartMenuCalls& c = s_smCalls;
    if ((flags & SM_USE_FLAG_40000) && !SmOnScoredGameMap(c)) return 0;
    if ((flags & SM_USE_OUTPOST) && c.mapKind() != 0) return 0;
    if ((flags & SM_USE_NOT_OBSERVING) && c.isObserver()) return 0;
    if ((flags & SM_USE_NOT_TYPE_4) && c.missionType() == 4) return 0;
    if ((flags & SM_USE_NOT_FLAG_80000) && (c.missionFlags() & SM_MISSION_FLAG_NO_SEARCH)) return 0;
    // Either source of scores will do: a scored game map, or a record in the character's score
    // list.
    if ((flags & SM_USE_SCORES) && !SmOnScoredGameMap(c) && !c.hasScores()) return 0;
    // The chapter blocks the item on a game map only; in an outpost it stays usable.
    if ((flags & SM_USE_NOT_CHAPTER_5) && c.mapKind() == 1 && c.isChapter5()) return 0;
    return 1;
}

uint32_t GmStartMenuItemIsAvailable(unsigned item) {
    if (!GmStartMenuItemIsVisible(item) || !GmStartMenuItemIsEnabled(item)) return 0;
    // The party condition is kept out of GmStartMenuItemIsEnabled, so an enabled item 14 can still
    // be unavailable, and GmViewStartMenuCommand then refuses it.
    if (item == SM_ITEM_PARTY_SEARCH && !s_smCalls.ownPartyId()) return 0;
    return 1;
}

void GmStartMenuItemGetKeys(unsigned item, uint32_t* outControlKey, uint32_t* outOsKey) {
    const SmItemRow& row = SmRow(item);
    if (outControlKey) *outControlKey = row.controlKey;
    if (!outOsKey) return;
    unsigned index = 0;
    uint32_t osKey = 0;
    *outOsKey = FrameEnumOsKeys(row.controlKey, &index, &osKey) ? osKey : GM_START_MENU_NO_OS_KEY;
}

// Start with *inOutIndex at 0 and call until START_MENU_ITEMS comes back. For key 0xBF the calls
// give 13, then 14, then 17. No visibility rule is applied here, so the caller picks the fitting
// item among those that share a key.
unsigned GmStartMenuFindItemByKey(uint32_t controlKey, unsigned* inOutIndex) {
    if (!inOutIndex) ASSERT_TEXT("inOutIndex");
    const unsigned wanted = (*inOutIndex)++;
    unsigned seen = 0;
    for (unsigned item = 0; item < START_MENU_ITEMS; ++item) {
        if (SM_ITEMS[item].controlKey != controlKey) continue;
        if (seen++ == wanted) return item;
    }
    return START_MENU_ITEMS;
}

uint32_t GmStartMenuIconIsPlaced(unsigned item) {
    PrWindow record = {};
    s_smCalls.prefGetWindow(SmRow(item).windowPref, &record);
    // Only this bit decides, not SM_PREF_SHOWN. Items that share a window preference get the same
    // answer.
    return (record.flags & SM_PREF_NOT_PLACED) ? 0 : 1;
}

// The position is filled in on both outcomes, so it can be applied without looking at the result.
// A record whose own flags say "not placed" is valid and answers true; false means that an offset
// was bad.
bool GmStartMenuIconRecordToPosition(const PrWindow& record, FramePosition* position) {
    if (!position) ASSERT_TEXT("position");
    const float offsets[4] = {record.a, record.b, record.c, record.d};
    // All four offsets are checked, even those of sides that are not pinned, because all four are
    // copied into the position.
    for (float value : offsets) {
        if (SmOffsetOk(value)) continue;
        LogMsg(LOG_ERROR, "GmStartMenuIconRecordToPosition: offset %f out of range, button applied as not placed",
               (double)value);
        *position = {FRAME_PIN_FORM, 0, 0, 0, 0};
        return false;
    }
    uint32_t pin = 0;
    if (record.flags & SM_PREF_NOT_PLACED) pin |= FRAME_PIN_FORM;
    if (record.flags & SM_PREF_LEFT) pin |= FRAME_PIN_LEFT;
    if (record.flags & SM_PREF_TOP) pin |= FRAME_PIN_TOP;
    if (record.flags & SM_PREF_RIGHT) pin |= FRAME_PIN_RIGHT;
    if (record.flags & SM_PREF_BOTTOM) pin |= FRAME_PIN_BOTTOM;
    // The record keeps left, top, right, bottom; the position left, bottom, right, top.
    *position = {pin, record.a, record.d, record.c, record.b};
    return true;
}

// SM_PREF_NOT_PLACED is never set here, so writing the record marks the button as placed. Pins
// left and bottom give 0x1 + 0x4 + 0x20 = 0x25; a button with no pins gives 0x1.
void GmStartMenuIconPositionToRecord(const FramePosition& position, PrWindow* record) {
    if (!record) ASSERT_TEXT("record");
    uint32_t flags = SM_PREF_SHOWN;
    if (position.pinFlags & FRAME_PIN_LEFT) flags |= SM_PREF_LEFT;
    if (position.pinFlags & FRAME_PIN_TOP) flags |= SM_PREF_TOP;
    if (position.pinFlags & FRAME_PIN_RIGHT) flags |= SM_PREF_RIGHT;
    if (position.pinFlags & FRAME_PIN_BOTTOM) flags |= SM_PREF_BOTTOM;
    *record = {flags, position.left, position.top, position.right, position.bottom};
}

void GmStartMenuIconRestore(unsigned item, uint32_t parentFrame, uint32_t childCode) {
    // The row is looked up before anything is destroyed, so a bad item asserts while the old
    // button still exists.
    const uint32_t pref = SmRow(item).windowPref;
    if (const uint32_t old = FrameGetChild(parentFrame, childCode)) FrameDestroy(old);
    const uint32_t icon = FrameCreate(parentFrame, 0, childCode, GmStartMenuIconProc, item, nullptr);
    PrWindow record = {};
    s_smCalls.prefGetWindow(pref, &record);
    FramePosition position;
    GmStartMenuIconRecordToPosition(record, &position);
    // The button is created even when the record says "not placed"; it then gets FRAME_PIN_FORM as
    // its position. The preference is only read here.
    FrameSetPosition(icon, &position);
}

void GmStartMenuIconPlace(unsigned item, uint32_t parentFrame, uint32_t childCode, const MathVec2& point) {
    const uint32_t pref = SmRow(item).windowPref;
    // Why: a drop point comes from the input layer's arithmetic; a NaN would be stored for good.
    if (!SmOffsetOk(point.x) || !SmOffsetOk(point.y)) {
        LogMsg(LOG_ERROR, "GmStartMenuIconPlace: drop point %f, %f refused, button %u not placed", (double)point.x,
               (double)point.y, item);
        return;
    }
    // This comes after the check of the point, so a refused drop leaves the old button and its
    // preference alone. The new button takes the same child code.
    if (const uint32_t old = FrameGetChild(parentFrame, childCode)) FrameDestroy(old);
    const uint32_t icon = FrameCreate(parentFrame, 0, childCode, GmStartMenuIconProc, item, nullptr);
    MathVec2 area = {0, 0};
    FrameGetGeometry(parentFrame, nullptr, nullptr, &area, nullptr);
    MathVec2 size = {0, 0};
    FrameMeasure(&size, icon, {0, 0});

    uint32_t pin = 0;
    // The distances from the button's left edge to the parent's left, from its right edge to the
    // parent's right, and between the two centres. With a parent 800 wide and a button 40 wide at
    // x 700 they are 700, 60 and 320, so the button is pinned right; at x 370 they are 370, 390
    // and 10, so it gets no horizontal pin.
    const float dl = std::fabs(point.x), dr = std::fabs(point.x + size.x - area.x);
    const float dcx = std::fabs(point.x + size.x / 2 - area.x / 2);
    const float nearX = dr < dl ? dr : dl;
    // The negated test makes a tie go to the edge: at x 190 in the same parent the left edge and
    // the centre are both 190 away, and the button is pinned left.
    if (!(dcx < nearX)) pin |= dr < dl ? FRAME_PIN_RIGHT : FRAME_PIN_LEFT;
    // The same choice for the other axis; y is counted from the parent's bottom edge.
    const float db = std::fabs(point.y), dt = std::fabs(point.y + size.y - area.y);
    const float dcy = std::fabs(point.y + size.y / 2 - area.y / 2);
    const float nearY = dt < db ? dt : db;
    if (!(dcy < nearY)) pin |= dt < db ? FRAME_PIN_TOP : FRAME_PIN_BOTTOM;

    FrameSetRectAnchored(icon, point, size, pin);
    FramePosition position;
    // The position is read back because the preference keeps offsets relative to the pins, not the
    // rectangle that was set.
    FrameGetPosition(icon, &position);
    // Why: an edge far off screen would be stored and then refused at every restore.
    for (float value : {position.left, position.bottom, position.right, position.top}) {
        if (SmOffsetOk(value)) continue;
        LogMsg(LOG_ERROR, "GmStartMenuIconPlace: edge offset %f out of range, button %u not placed", (double)value,
               item);
        // The former button is gone by now as well, but the stored preference is untouched, so
        // GmStartMenuIconRestore would still build from the earlier record.
        FrameDestroy(icon);
        return;
    }
    PrWindow record;
    GmStartMenuIconPositionToRecord(position, &record);
    s_smCalls.prefSetWindow(pref, &record);
}

// The preference is written even when no such child exists. For an item that shares its
// preference, the partner then counts as not placed too, though the partner's own child is not
// destroyed here.
void GmStartMenuIconRemove(unsigned item, uint32_t parentFrame, uint32_t childCode) {
    const uint32_t pref = SmRow(item).windowPref;
    if (const uint32_t old = FrameGetChild(parentFrame, childCode)) FrameDestroy(old);
    const PrWindow record = {SM_PREF_SHOWN | SM_PREF_NOT_PLACED, 0, 0, 0, 0};
    s_smCalls.prefSetWindow(pref, &record);
}
