// GmApi.cpp: small helpers several HUD windows share: display time of a transient text, item captions,
// the desktop HUD, and whether the player may watch another character.
#include "Vq/Ui/Game/GmContext.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmLocal.h"

namespace {

constexpr uint32_t GM_TEXT_NONE = 100298;
constexpr uint32_t GM_ITEM_FLAG_ANY_TYPE = 0x4000000;
constexpr uint32_t GM_ITEM_FLAG_FIRST = 0x10000;
constexpr uint32_t GM_ITEM_FLAG_SECOND = 0x100000;

// Caption ids by item type: with the first flag bit, else with the second, else without either.
struct GmItemCaption {
    uint32_t first, second, neither;
};

bool GmItemCaptionOf(uint32_t itemType, GmItemCaption* caption) {
    switch (itemType) {
    case 0: case 4: case 7: case 13: case 16: case 19: *caption = {53717, 8629, 8629}; return true;
    case 2: *caption = {8624, 8636, GM_TEXT_NONE}; return true;
    case 5: *caption = {8625, 8637, GM_TEXT_NONE}; return true;
    case 15: *caption = {8626, 8638, GM_TEXT_NONE}; return true;
    case 26: *caption = {8627, 8639, GM_TEXT_NONE}; return true;
    case 27: *caption = {8628, 8640, GM_TEXT_NONE}; return true;
    case 32: *caption = {21694, 21697, GM_TEXT_NONE}; return true;
    case 35: *caption = {39535, 39539, GM_TEXT_NONE}; return true;
    case 36: *caption = {39536, 39540, GM_TEXT_NONE}; return true;
    // Only the second bit gives these a caption.
    case 12: *caption = {GM_TEXT_NONE, 39659, GM_TEXT_NONE}; return true;
    case 22: *caption = {GM_TEXT_NONE, 39660, GM_TEXT_NONE}; return true;
    case 24: *caption = {GM_TEXT_NONE, 39661, GM_TEXT_NONE}; return true;
    default: return false;
    }
}

bool GmControlledIsDead() {
    const GmCalls& calls = GmCallsGet();
    const uint32_t controlled = calls.controlledAgent();
    return controlled && calls.avValidate(controlled) && (calls.avGetCharFlags(controlled) & CHAR_STATUS_DEAD);
}

} // namespace

float GmTextDisplaySeconds(const wchar* text) {
    if (!text) ASSERT_TEXT("text");
    // Why double: the factor is the single-precision 0.075 widened, as the display times were measured.
    return (float)(1.0 + (double)0.075f * StrLen(text));
}

uint32_t GmItemTypeFlagText(uint32_t itemType, uint32_t itemFlags) {
    if (itemFlags & GM_ITEM_FLAG_ANY_TYPE) return 39906;
    GmItemCaption caption;
    if (!GmItemCaptionOf(itemType, &caption)) return GM_TEXT_NONE;
    // Types 12, 22 and 24 answer only to the second bit, whatever the first.
    if (itemType == 12 || itemType == 22 || itemType == 24)
        return (itemFlags & GM_ITEM_FLAG_SECOND) ? caption.second : GM_TEXT_NONE;
    if (itemFlags & GM_ITEM_FLAG_FIRST) return caption.first;
    if (itemFlags & GM_ITEM_FLAG_SECOND) return caption.second;
    return caption.neither;
}

bool GmViewIsDesktopHud() {
    return !GmCallsGet().clientFeature(CLIENT_FEATURE_MOBILE_HUD);
}

bool GmCanWatchPlayer(uint32_t playerId) {
    const GmCalls& calls = GmCallsGet();
    if (!playerId) return false;
    if (calls.isObserver()) return true;
    const uint32_t own = calls.playerId();
    if (!own) return false;
    if (own == playerId) return true;
    return GmControlledIsDead() && calls.ownPartyHasPlayer(playerId);
}

bool GmCanWatchAgent(uint32_t agentId) {
    const GmCalls& calls = GmCallsGet();
    if (!agentId) return false;
    if (const uint32_t player = calls.avGetPlayerId(agentId)) return GmCanWatchPlayer(player);
    if (calls.isObserver()) return true;
    const uint32_t controlled = calls.controlledAgent();
    if (!controlled) return false;
    if (controlled == agentId) return true;
    return GmControlledIsDead() && calls.ownPartyHasAgent(agentId);
}
