// UiTravelSummary.cpp: the upload of the summary of the character in play (looks, equipment, professions,
// level, where it is) that the character-select screen shows later.
#include "Vq/Ui/UiTravel.h"
#include "Vq/Ui/UiTravelLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Char/UiChSummary.h"

#include <cstring>

namespace {

// Gathers the controlled character's state through the UiTravelGetCalls table, packs it into a
// UiChSummaryGame, and sends the serialised bytes under the player's name and character id. The
// appearance is fetched and checked first, then the place is settled, then the identity is
// checked; a failure at any of these steps returns before the summary behind UiTravelSummary is
// touched. That summary outlives the call, and one of its flags is carried into the new record.
constexpr uint32_t UI_SUMMARY_PROFESSION_MAX = 10;
constexpr uint32_t UI_SUMMARY_TYPE_GUILD_PLACE = 4;
constexpr uint32_t UI_SUMMARY_GUILD_STATUS_HALL = 40;
constexpr uint32_t UI_SUMMARY_PLAYER_FLAG_0 = 0x1;
constexpr uint32_t UI_SUMMARY_PLAYER_FLAG_1 = 0x2;
constexpr uint32_t UI_SUMMARY_PLAYER_FLAG_2 = 0x4;

// Whether the composite's appearance summary can be sent; logs why not.
bool SummaryAppearanceValid(const CpsSummary& appearance) {
    // The limit itself passes: profession 10 is accepted, 11 is refused.
    if (appearance.profession > UI_SUMMARY_PROFESSION_MAX) {
        LogMsg(LOG_ERROR, "UiGameSendCharacterSummary: profession %u is invalid; the summary is not sent",
               appearance.profession);
        return false;
    }
    // This must come before the loop below, which indexes compositeIds by count; the caller's
    // equipment copy also relies on it and has no bound of its own.
    if (appearance.count > CHAR_SUMMARY_MAX_ENTRIES) {
        LogMsg(LOG_ERROR, "UiGameSendCharacterSummary: %u entries are too many; the summary is not sent",
               appearance.count);
        return false;
    }
    // One entry that is not an item rejects the whole summary; a count of 0 passes.
    for (unsigned i = 0; i < appearance.count; ++i) {
        if (UiTravelGetCalls().isItem(appearance.compositeIds[i])) continue;
        LogMsg(LOG_ERROR, "UiGameSendCharacterSummary: composite %u is not an item; the summary is not sent",
               appearance.compositeIds[i]);
        return false;
    }
    return true;
}

} // namespace

void UiGameSendCharacterSummary(uint32_t mission, uint32_t value, uint32_t flag) {
    const UiTravelCalls& calls = UiTravelGetCalls();
    CpsSummary appearance;
    MemZero(&appearance, sizeof(appearance));
    if (!calls.appearanceSummary(&appearance)) return;
    // Why: the appearance comes from what the servers sent about the character; a bad one is not uploaded
    // rather than ending the client.
    if (!SummaryAppearanceValid(appearance)) return;

    // MISSIONS, one past the last valid id, asks for the current place: the caller's value and
    // flag are then ignored and replaced. A smaller id is used with the caller's value and flag as
    // given.
    if (mission == MISSIONS) {
        mission = calls.getMission();
        if (mission >= MISSIONS) return;
        value = (uint32_t)calls.getDistrictInstance();
        flag = ConstMissionGetClientData(mission).type != 0 && calls.getMap() != MISSION_MAP_GAME;
    } else if (mission > MISSIONS) {
        LogMsg(LOG_ERROR, "UiGameSendCharacterSummary: mission %u does not exist; the summary is not sent",
               mission);
        return;
    }
    const uint32_t agent = calls.agentControlled();
    const wchar* name = calls.getPlayerName();
    const uint8_t* characterId = calls.getCharacterId();
    if (!agent || !name || !characterId) return;

    UiChSummary& summary = UiTravelSummary();
    // Zeroed so that guildHall stays all zero unless every guild condition below holds and an id
    // is returned.
    UiChSummaryGame current = {};
    if (ConstMissionGetClientData(mission).type == UI_SUMMARY_TYPE_GUILD_PLACE &&
        calls.ownGuildStatus() >= UI_SUMMARY_GUILD_STATUS_HALL && !calls.ownGuildFlagged()) {
        if (const uint8_t* guild = calls.ownGuildId())
            memcpy(current.guildHall, guild, sizeof(current.guildHall));
    }
    current.updateLocation = flag;
    current.map = mission;
    current.district = value;
    current.appearance = appearance.appearance;
    current.equipmentCount = appearance.count;
    for (unsigned i = 0; i < appearance.count; ++i)
        current.equipment[i] = {appearance.compositeIds[i], appearance.colours[i], appearance.extras[i]};
    current.chapter = calls.agentPrimary(agent);
    current.secondary = calls.agentSecondary(agent);
    current.level = calls.agentLevel(agent);
    const uint32_t playerFlags = calls.playerFlags(calls.getPlayerId());
    // The letters do not follow bit order: playerFlags 0x2 sets only flagD, and 0x4 only flagC.
    current.flagB = (playerFlags & UI_SUMMARY_PLAYER_FLAG_0) ? 1 : 0;
    current.flagD = (playerFlags & UI_SUMMARY_PLAYER_FLAG_1) ? 1 : 0;
    current.flagC = (playerFlags & UI_SUMMARY_PLAYER_FLAG_2) ? 1 : 0;
    current.pvp = calls.isPvpMode();
    // Has to be read before Set, so that the stored flag is passed on instead of the zero from the
    // initialiser.
    current.flagA = summary.flagA;

    // Set comes before Write because the bytes are produced from summary, not from current.
    summary.Set(current);
    TArray<uint8_t> bytes;
    summary.Write(&bytes);
    calls.sendSummary(name, characterId, bytes.Count(), bytes.Ptr());
}
