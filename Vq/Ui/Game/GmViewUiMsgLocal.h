// GmViewUiMsgLocal.h: what the game view's UI-message rows call in the modules around them, as one table that
// tests replace. Calls into modules not built yet report to the stand-in log (Base/Rtl/StandIn.h). The game
// thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Vq/Ui/Game/GmCam.h"

#include <cstdint>

struct GmUiMsgCalls {
    // The camera.
    void (*camAgentRemoved)(uint32_t agent);
    void (*camSetAgent)(uint32_t agent);
    void (*camSetTargetAgent)(uint32_t agent);
    void (*camSetMarker)(uint32_t marker);
    void (*camShakeJitter)(float magnitude, float seconds);
    void (*camShake)(float amplitude, float period, float seconds);
    void (*camEffectAdd)(const GmCamEffectRecord& record);
    void (*camEffectRemove)(uint32_t effect);
    void (*camGetView)(MathVec3* eye, MathVec3* target, float* fov);
    void (*camSetMode)(unsigned mode, bool on);
    void (*camNoteSelect)();
    // The agent views: the focus agent, the hover, the selection, the name display and options.
    uint32_t (*focusAgent)();
    void (*setHover)(uint32_t agent);
    void (*selectEnable)(bool on);
    void (*setAvOption)(uint32_t pref, uint32_t value);
    // Names: an agent's coded name (null when none), a skill's name text id.
    const wchar* (*agentName)(uint32_t agent);
    uint32_t (*skillNameText)(uint32_t skill);
    const wchar* (*questName)(uint32_t quest); // null for a quest the character module does not hold
    // Walking.
    void (*walkClearRun)();
    void (*walkStop)();
    void (*walkSetOption)(uint32_t value);
    void (*walkSetPlayer)(uint32_t player);
    // The item module: an item's flags, formula, quantity, name, a kit's kind (property 606), the requests.
    bool (*itemValid)(uint32_t item);
    uint32_t (*itemFlags)(uint32_t item);
    uint32_t (*itemFormula)(uint32_t item);
    uint32_t (*itemQuantity)(uint32_t item);
    uint32_t (*itemType)(uint32_t item); // ITEM_TYPES for an item not held
    uint32_t (*itemBagSlot)(uint32_t item); // the bag slot of the bag holding it; ITEM_BAG_SLOTS when none
    const wchar* (*itemName)(uint32_t item);
    uint32_t (*kitKind)(uint32_t kitItem);
    void (*itemMove)(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
    void (*itemSend)(uint32_t msg, uint32_t item, uint32_t a, uint32_t b);
    // The character and trade modules: the player's agent (0 none), a trade request, the trade reset.
    uint32_t (*playerAgent)(uint32_t player);
    void (*tradeRequest)(uint32_t agent);
    void (*tradeReset)();
    // Post-processing (Engine/Services/PostProc) and sounds.
    bool (*postProcEnabled)();
    void (*postProcFadeIn)(float seconds);
    void (*postProcFadeOut)(float seconds);
    void (*postProcMotionBlur)(float amount, float zoom);
    void (*postProcTint)(float amount, const uint32_t* colour, float saturation);
    void (*postProcDistort)(float amplitude, float scale, float speed);
    void (*playSound)(const char* name);
    // Whether the game master's skill log is on.
    bool (*isGameMaster)();
    // The key registration of the view (0x1000008c).
    void (*registerKeys)(uint32_t view);
    // The party module: whether the player leads his party.
    bool (*partyLeader)();
    // A web page of the URL table (UiOpenUrl).
    void (*openUrl)(unsigned urlId);
    // Modules whose windows are not built yet: the skill list (0x1000002d, 0x10000030, 0x1000011e), the
    // person notifications (friends and guild members on- or offline), the icon cache, the friend module,
    // an item used on an agent, the examine command.
    void (*skillListTake)(uint32_t a, uint32_t b);
    // The skill lists take an owned member's record (0x1000011e): its agent and the player who owns it.
    void (*skillListRecord)(uint32_t agent, uint32_t player);
    void (*personNotify)(uint32_t kind, bool online, const wchar* name, const wchar* characterName);
    void (*iconCacheTake)(uint32_t msgId, uintptr_t record);
    void (*friendTell)(uint32_t player, uint32_t mode);
    // The hero and pet commanders (GmHeroCommander.h): 0x10000114 (value 0) syncs the slots; 0x1000011e and
    // 0x1000011f give a hero of the local player; 0x1000019e, 0x1000019f and 0x100001a0 a hero id, 0x100001b5
    // a pet.
    void (*commanders)(uint32_t view, uint32_t msgId, uint32_t value);
    void (*useItemOnAgent)(uint32_t item, uint32_t agent);
    void (*examine)(uint32_t agent);
    const wchar* (*guildSelfName)();           // the player's own guild member name; null when none
    const wchar* (*searchLeaderName)(uint32_t searchId); // a party-search listing's leader; null when unlisted
    uint32_t (*charStat)(uint32_t stat); // the controlled character's shown stat; 0 for a stat past the table
    uint32_t (*missionId)();             // the current mission
};
GmUiMsgCalls GmUiMsgDefaultCalls();
// Replaces the table; null restores the real calls.
void GmUiMsgSetCallsForTest(const GmUiMsgCalls* calls);
const GmUiMsgCalls& GmUiMsgCallsGet();
