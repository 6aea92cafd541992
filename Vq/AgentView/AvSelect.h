// AvSelect.h: the player's target: the manual target the player picked and the automatic one chosen every
// other frame around the focus, the marks they put on the views (highlighted, emphasised, targeted), the
// reports of a change to the interface (AV_MSG_SELECT) and the game server (message 193), and the selection
// art: the rings laid on the ground under a view and the ground target cursor. Module statics from
// AvSelectInit (the agent view's start) to AvSelectShutdown. The game thread.
#pragma once

#include "Engine/Map/MapOverlay.h"

#include <cstdint>

struct Ghost;

constexpr unsigned SELECT_ART = 3; // ring kinds: 0 dashed and spinning, 1 double and pulsing, 2 plain
constexpr unsigned AV_AUTO_TARGET_MODES = 2;
constexpr uint32_t AV_SELECT_TEXTURE = 9089, AV_SELECT_DASHED_TEXTURE = 9091; // the rings' pictures
constexpr uint32_t AV_TARGET_CURSOR_FILE = 9097;                              // the ground target cursor

void AvSelectInit();
void AvSelectShutdown();
// A ring of kind art (below SELECT_ART, asserted) on the ground of the current map; the caller closes it.
// Null while the ring's picture is not loaded.
HMapOverlay AvSelectArtCreate(float radius, unsigned art);
// The one place that changes the two targets; each id 0 or with a view (asserted). Nothing while selection
// is disabled.
void AvSelectSet(uint32_t manualId, uint32_t autoId);
void AvSelectChangeManual(uint32_t agentId);
void AvSelectSetTargeted(uint32_t agentId); // 0 or with a view (asserted)
void AvSelectRefreshAgent(uint32_t agentId);
void AvSelectOnViewCreated(uint32_t agentId); // agentId not 0 (asserted)
// Before the view goes: the agent stops being a target; a character that was the manual target is reselected
// when a view of its id comes back, unless another manual target is chosen meanwhile.
void AvSelectOnViewRemoved(uint32_t agentId, bool isCharacter);
void AvSelectHide(bool hide); // the selection switch of the manager: hide on disable, show again on enable
void AvSelectUpdate(float elapsed);
void AvSelectChooseAuto(float elapsedSinceLastChoice);
void AvSelectTargetCursorEnded(Ghost* ghost); // the cursor ghost's end procedure (asserted to be it)
