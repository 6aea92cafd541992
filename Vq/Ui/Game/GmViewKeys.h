// GmViewKeys.h: the game view's key actions: which keys it registers, the gates a key passes before its
// action (game master, free camera, cut-scene, start menu, world map, walking), the action of every key, the
// held keys' states, and the interaction decision shared by keys, clicks and UI messages. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

// The key actions the view serves (control keys of the key map and a few codes above it).
enum : uint32_t {
    GM_KEY_INTERACT = 128,
    GM_KEY_CHAT_WHISPER = 136,
    GM_KEY_SHOW_NAMES_A = 137,
    GM_KEY_WORLD_MAP = 140,
    GM_KEY_LOOK_BACK = 144,
    GM_KEY_SHOW_NAMES_B = 148,
    GM_KEY_CANCEL = 175,
    GM_KEY_CAMERA_ONLY_LOOK = 176,
    GM_KEY_PARTY_NEXT = 202,
    GM_KEY_PARTY_PREVIOUS = 203,
    GM_KEY_SUPPRESS_ACTIONS = 208,
    GM_KEY_PET = 223,
    GM_KEY_ESCAPE = 302,
    GM_KEY_NAMES_TOGGLE = 304,
    GM_KEY_CONCISE = 68,
};
// Registration flags: every view key, and the game master's keys.
constexpr uint32_t GM_KEY_MODE_VIEW = FRAME_KEY_ANY_MODIFIERS;
constexpr uint32_t GM_KEY_MODE_GAME_MASTER = 0x29;
// Modifier bits of a key message that pick a key's variant.
constexpr uint32_t GM_KEY_MOD_2 = 0x2;
constexpr uint32_t GM_KEY_MOD_4 = 0x4;

// Registers the view's keys for view (the observer's subset, the walking keys unless observing, the game
// master's, the free camera's while that mode is on). Called at creation and, after every key was
// unregistered, on UI message 0x1000008c.
void GmViewRegisterKeys(uint32_t view);
// FRAME_MSG_KEY_DOWN and FRAME_MSG_KEY_UP of the view (key is null-checked: nothing happens without one).
void GmViewKeyDown(uint32_t view, const FrameMsgKey* key);
void GmViewKeyUp(uint32_t view, const FrameMsgKey* key);
// The view goes: held keys end with it.
void GmViewKeysViewDestroyed();
// Every time step: the interaction countdown decays by seconds.
void GmViewKeysTimeStep(float seconds);

// World action 0..5 the view would run on agent, or WORLD_ACTION_NONE (6). selectFlags with FLAG_NO_INTERACT,
// or FLAG_DBL_CLICK without FLAG_DUE_TO_CLICK, is a caller's mistake (asserted).
uint32_t GmViewGetDefaultAction(uint32_t agent, uint32_t alt, uint32_t selectFlags);
// Runs the default action on agent (a click, a key or a UI message); nothing but the call-out while key
// action 148 is held when the action is none.
void GmViewInteract(uint32_t agent, uint32_t alt, uint32_t selectFlags);
// Cancels the controlled character's action: the character module cancels and reports the position, the
// walking stops, the compass (child 14) drops its command flags.
void GmViewCancelAction(uint32_t view);
// The name display from the view's two name flags: the agent-view mask of agents that show names.
void GmViewApplyNameDisplay();
// The question whether to stop observing (child 98).
void GmViewLeaveObserveQuestion(uint32_t view);
// Nonzero while an OS key bound to key action 148 (the call-out modifier) is down; 0 for an observer.
bool GmIsKeyAction148Held();

// The interaction countdown (tests).
float GmViewKeysGetCountdown();
