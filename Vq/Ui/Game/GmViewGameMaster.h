// GmViewGameMaster.h: the game master's developer keys on the game view (debug displays of the map, models and
// post-processing, teleports, developer panels, the agent-view error log, developer chat commands) and the
// examine command. The game-master flag is the server's and may be withdrawn at any time: every entry checks
// it when called and does nothing for another player. The game thread.
#pragma once

#include <cstdint>

// The modifier word a key message must carry for these keys, and their registration flags.
constexpr uint32_t GM_GAME_MASTER_MODIFIERS = 6;

// Registers the game master's keys on view (nothing for a player who is not a game master).
void GmViewRegisterGameMasterKeys(uint32_t view);
// A key down on view: true when a game master's key with modifiers exactly 6 was taken; false leaves the key
// to the other key actions (and always for a player who is not a game master).
bool GmViewGameMasterKey(uint32_t view, uint32_t key, uint32_t modifiers);
// Sends "/.examine <agent>" for a game master with a target (agent nonzero); nothing otherwise.
void GmViewExamineTarget(uint32_t agent);
// The view goes: the toggles end (a high-detail request the key made is withdrawn) and start afresh.
void GmViewGameMasterViewDestroyed();

// Tests: the teleport index, the post-effect position (-1 before the first), the detail and cloth toggles.
struct GmGameMasterState {
    unsigned location;
    int postEffect;
    bool highDetail;
    bool cloth;
};
GmGameMasterState GmViewGameMasterTestState();
