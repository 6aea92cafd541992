// GmHud.h: the HUD of the game view: its children by child code, made when the view is created, and the show
// masks that let several reasons hide a child at once (single rules, the cinematic start, the full-screen
// world map, the player's HUD customisation), shown only when none applies; the customisable HUD windows and
// their window preferences; the world-map overlay; the start-menu buttons; the agent-family child codes.
// Children of modules not built yet are empty frames of their codes and names. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Codes 0..146 carry a show mask.
constexpr uint32_t GM_VIEW_CONTROL_DIRECTLY_MAPPED_TERM = 147;
// Show types (bit s of a mask set: hidden for reason s).
enum : unsigned {
    GM_SHOW_TYPE_SINGLE = 0,    // single rules (trade button: no tradable target; party window: observer's toggle)
    GM_SHOW_TYPE_CINEMATIC = 1, // the cinematic start: codes 10..146
    GM_SHOW_TYPE_WORLD_MAP = 2, // the world map full-screen: codes 11..144
    GM_SHOW_TYPE_CUSTOMIZE = 3, // the player's HUD customisation
    GM_SHOW_TYPES = 4,
};

// HUD child codes.
enum : uint32_t {
    GM_HUD_CUTSCENE = 1,
    GM_HUD_PERF = 7,
    GM_HUD_BOOK = 10,
    GM_HUD_BUNDLE = 11,
    GM_HUD_SWIPE_ZONE = 12,
    GM_HUD_CHAT = 13,
    GM_HUD_COMPASS = 14,
    GM_HUD_DAMAGE_MONITOR = 15,
    GM_HUD_CLOCK = 16,
    GM_HUD_EFFECTS = 77,
    GM_HUD_DISTRICT = 78,
    GM_HUD_DOWNLOAD_STATUS = 79,
    GM_HUD_PROMPT_TARGET = 80,
    GM_HUD_PROMPT_PROXIMITY = 81,
    GM_HUD_INPUT_GUIDE = 82,
    GM_HUD_JOYSTICK = 84,
    GM_HUD_LEVEL_PROGRESS = 85,
    GM_HUD_MISSION_PROGRESS = 90,
    GM_HUD_MISSION_STATUS = 91,
    GM_HUD_MOBILE_MENU = 92,
    GM_HUD_MOBILE_ACTIONS = 93,
    GM_HUD_MOBILE_MENU_BUTTON = 94,
    GM_HUD_MOBILE_WEAPONS = 95,
    GM_HUD_MOBILE_ACTION_IMAGES = 96,
    GM_HUD_OBSERVE_AUTO = 97,
    GM_HUD_OBSERVED_PARTIES = 99,
    GM_HUD_PARTY = 100,
    GM_HUD_PROXIMITY = 103,
    GM_HUD_NPC_DIALOGUE_1 = 104,
    GM_HUD_NPC_DIALOGUE_2 = 105,
    GM_HUD_BLURB = 106,
    GM_HUD_HINT = 107,
    GM_HUD_NOTIFY_TEXT = 108,
    GM_HUD_UNLOCK_BLURB = 109,
    GM_HUD_SKILL_BAR = 113,
    GM_HUD_SKILL_MONITOR = 114,
    GM_HUD_SKILL_UPKEEP = 115,
    GM_HUD_SKILL_WARMUP = 116,
    GM_HUD_STAT_ENERGY = 120,
    GM_HUD_STAT_HEALTH = 121,
    GM_HUD_START_MENU_BAR = 122,
    GM_HUD_TARGET = 123,
    GM_HUD_TASK_TRACKER = 124,
    GM_HUD_TRADE_BUTTON = 125,
    GM_HUD_WEAPON_BAR = 126,
    GM_HUD_START_MENU_BUTTON_FIRST = 127, // 127 + start-menu item, to 143
    GM_HUD_WORLD_MAP = 146,
    GM_HUD_SPAWNED_PARTY = 147,
};
// Agent families of child codes: base + agent (agent below 0x1000000).
enum : uint32_t {
    GM_HUD_AGENT_TEXT = 0x1000000,
    GM_HUD_AGENT_BUBBLE = 0x2000000,
    GM_HUD_AGENT_MARKER = 0x3000000,
    GM_HUD_AGENT_PARTY_TAG = 0x4000000,
};
// The child code of agent in the family starting at familyBase; false (an Error line, *code untouched) for
// an agent id of 0x1000000 or more, which would land in the next family.
bool GmViewAgentChildCode(uint32_t familyBase, uint32_t agent, uint32_t* code);

// The show masks start clear with each view (called by the view at its creation).
void GmViewHudReset(uint32_t view);
// The mask of a directly mapped code (asserted below the term).
uint8_t GmViewGetShowMask(uint32_t code);
// Clears (shown) or sets bit showType of code's mask; an existing child shows exactly when its mask is 0.
void GmViewSetChildShown(uint32_t view, uint32_t code, bool shown, unsigned showType);
// The cinematic start's (codes 10..146) or the full-screen world map's (11..144) reason on all of them.
void GmViewSetAllShown(uint32_t view, unsigned showType, bool shown);

// Creates the HUD children (the view's creation step).
void GmViewCreateHud(uint32_t view);
// The controlled character changed (the character module's UI_MSG_CHAR_021): the player's energy and health
// bars (children 120, 121) follow the character now controlled.
void GmViewHudControlledChanged(uint32_t view);

// The customisable HUD windows: playing 29, observing 9.
struct GmViewHudCustomizeInfo {
    uint32_t view;
    unsigned codeCount;
    const uint32_t* codes;
    const uint32_t* defaults;    // bit 0x1 or 0x4: always shown; bit 0x2 for the customisation window
    const uint32_t* windowPrefs;
    uint32_t term;               // 148, handed to the customisation window
};
void GmViewHudGetCustomizeInfo(uint32_t view, GmViewHudCustomizeInfo* info);
// Places customisable window index from its preference and shows or hides it by the preference's visible
// bit (asserted below the table's count); nothing while the child does not exist.
void GmViewHudApplyWindowPref(uint32_t view, unsigned index);
// Every customisable window (at creation).
void GmViewHudApplyAllWindowPrefs(uint32_t view);
// A window preference changed (UI_MSG_PREF_WINDOW_CHANGED {pref}): the customisable window stored there.
void GmViewHudWindowPrefChanged(uint32_t view, uint32_t windowPref);

// Start-menu items 16 down to 0 that the start menu reports enabled and on the bar get their button.
void GmViewCreateStartMenuButtons(uint32_t view);

// The target changed: the trade button (child 125) gets bit 0 of its mask cleared when agent is another
// player's character not of allegiance 3 with whom the open trade window (message 86) is not already
// trading, set otherwise; it shows exactly when its mask is 0. askTradeWindow false: the trade window's own
// report of a new target, without the question.
void GmViewTradeTargetChanged(uint32_t view, uint32_t agent, bool askTradeWindow = true);
// The last trade activity (the trade window's notify 7), in TimeGetMs milliseconds.
void GmViewTradeSetActivity(uint32_t ms);
uint32_t GmViewTradeGetActivity();

// The party window (child 100): showing needs a party to show (observing: observed parties; playing: an own
// party); an open one comes to the front; hidden while its mask is nonzero; placed from window preference 75
// on the desktop. Toggle: playing in an explorable map toggles it, in an outpost brings an open one forward;
// observing toggles bit 0 of its mask (stored as flag preference 36) and the spawned party frames with it.
void GmViewPartyWindowShow(uint32_t view, bool show);
void GmViewPartyWindowToggle(uint32_t view);
// The gamepad's prompt over agent (0: none) as child code (GM_HUD_PROMPT_*): the binding art of keyAction,
// shown only while a gamepad is in use and the agent has a default action (for the target's prompt, one the
// proximity window does not offer); any earlier prompt of code goes first.
void GmViewShowPromptIcon(uint32_t view, uint32_t agent, uint32_t code, uint32_t keyAction);
// The unlock blurb queue (child 109), made when missing.
uint32_t GmViewShowUnlockBlurb(uint32_t view);

// The party tag over another player's character in an outpost (child 0x4000000 + its agent, depth -8):
// remade for playerId, in an outpost of a world other than 1 whose mission is of neither type 19 nor 13 and
// has none of the mission flags 0x80010, for a valid agent of a player the character module knows that is
// not the local player; white when the record's second word is 1, else cyan.
void GmViewPartyTag(uint32_t view, uint32_t playerId);

// The world-map overlay (child 146; user data 0 opening, 1 closing, 2 full-screen).
enum : uint32_t { GM_WORLD_MAP_OPENING = 0, GM_WORLD_MAP_CLOSING = 1, GM_WORLD_MAP_FULL = 2 };
void GmViewWorldMapShow(uint32_t view, bool show);
void GmViewWorldMapToggle(uint32_t view);
bool GmViewWorldMapIsFullScreen(uint32_t view);
// View timer 1 fired: the opening overlay enters its full-screen state (the HUD's type-2 children hide).
void GmViewWorldMapTimer(uint32_t view);
constexpr uint32_t GM_VIEW_TIMER_WORLD_MAP = 1;
