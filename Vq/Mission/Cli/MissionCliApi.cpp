// MissionCliApi.cpp: the getters and setters of the map state, the current mission's constant data, the game
// type of a mission, and the chapter masks computed from the account rights.
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstring>

namespace {

// The game type of a mission kind entered with or without the map flag; the first row that fits wins.
struct MissionGameTypeRow {
    // The result of a match; MissionCliGetGameType compares only the other two fields.
    uint8_t gameType;
    uint8_t mapFlag;
    uint8_t missionType;
};
// No pair of map flag and mission type occurs twice, so the order of the rows doesn't affect a
// result now. Type 5 gives game type 3 without the map flag and 4 with it. Type 10 has a row only
// without the flag, so with it the lookup finds nothing.
constexpr MissionGameTypeRow MISSION_GAME_TYPE_TABLE[] = {
    {5, 0, 1}, {5, 0, 0},  {5, 0, 6},  {5, 0, 7},  {5, 0, 15}, {15, 0, 19}, {0, 0, 13},  {3, 0, 5},
    {3, 0, 8}, {3, 0, 9},  {3, 0, 10}, {3, 0, 11}, {2, 0, 4},  {7, 0, 12},  {16, 1, 20}, {6, 1, 16},
    {6, 1, 1}, {6, 1, 0},  {6, 1, 6},  {6, 1, 7},  {4, 1, 5},  {4, 1, 8},   {4, 1, 9},   {4, 1, 11},
    {1, 1, 2}, {1, 1, 14}, {1, 1, 18}, {10, 1, 3}, {8, 1, 12},
};
// Adding or removing a row stops the build until the count here is changed to match.
static_assert(sizeof(MISSION_GAME_TYPE_TABLE) / sizeof(*MISSION_GAME_TYPE_TABLE) == 29, "game type rows");

// Which account rights open which chapter in each mask: per chapter (1 first) and mask, the bits tested
// against the rights' low and high words and the extended rights' low and high words.
constexpr unsigned MISSION_CHAPTER_ROWS = 5;
// One shared bit is enough to open a chapter: 0x9 is met by 0x1 or by 0x8. A row of four zeros
// can't be met, so chapter 5 stays closed in the last two masks.
constexpr uint32_t MISSION_CHAPTER_RIGHTS[MISSION_CHAPTER_ROWS][MISSION_CHAPTER_MASKS][4] = {
    {{0x1, 0, 0, 0}, {0x9, 0, 0, 0}, {0x100000, 0, 0, 0}, {0, 0x100, 0, 0}},
    {{0x2, 0, 0, 0}, {0x12, 0, 0, 0}, {0x200000, 0, 0, 0}, {0, 0x200, 0, 0}},
    {{0x4, 0, 0, 0}, {0x24, 0, 0, 0}, {0x400000, 0, 0, 0}, {0, 0x400, 0, 0}},
    {{0, 0, 0x20000, 0}, {0, 0, 0x20000, 0x1}, {0, 0, 0x40000, 0}, {0, 0, 0x40000, 0}},
    {{0, 0, 0, 0x2}, {0, 0, 0, 0x2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};
// The rights bits the table may test at all.
constexpr uint32_t MISSION_RIGHTS_LOW_BITS = 0x70003f;
// These four constants are the union of the bits in their table columns, here 0x100, 0x200 and
// 0x400. A new table bit that is missing from its constant is cleared before the test and opens
// nothing.
constexpr uint32_t MISSION_RIGHTS_HIGH_BITS = 0x700;
constexpr uint32_t MISSION_RIGHTS_EX_LOW_BITS = 0x60000;
constexpr uint32_t MISSION_RIGHTS_EX_HIGH_BITS = 0x3;

// Fills every mask in one pass from a single reading of the rights, which is why one known mask
// can stand for the others in MissionCliChapterMask.
void MissionCliComputeChapterMasks(MissionContext* context) {
    const uint64_t rights = GcGetAccountRights(1);
    const uint64_t rightsEx = GcGetAccountRightsEx(1);
    const uint32_t low = (uint32_t)rights & MISSION_RIGHTS_LOW_BITS;
    const uint32_t high = (uint32_t)(rights >> 32) & MISSION_RIGHTS_HIGH_BITS;
    const uint32_t exLow = (uint32_t)rightsEx & MISSION_RIGHTS_EX_LOW_BITS;
    const uint32_t exHigh = (uint32_t)(rightsEx >> 32) & MISSION_RIGHTS_EX_HIGH_BITS;
    for (unsigned m = 0; m < MISSION_CHAPTER_MASKS; ++m) {
        uint32_t mask = 0;
        for (unsigned r = 0; r < MISSION_CHAPTER_ROWS; ++r) {
            const uint32_t* w = MISSION_CHAPTER_RIGHTS[r][m];
            // The single | binds tighter than ||, so a hit in any of the four words opens the
            // chapter. Row r is chapter r + 1 and sets bit r + 1, which leaves bit 0 free.
            if ((low & w[0]) | (high & w[1]) || (exLow & w[2]) | (exHigh & w[3])) mask |= 2u << r;
        }
        // Bit 0 is added when at least one chapter is open. With low rights 0x5, chapters 1 and 3
        // give 0x2 | 0x8 in the first mask, stored as 0xb; with no chapter open the mask stays 0.
        context->chapterMasks[m] = (int32_t)(mask ? mask | 1 : 0);
    }
}

// The mask, computed first when the one that decides it is still unknown; 0 with no state.
uint32_t MissionCliChapterMask(unsigned mask, unsigned decidingMask) {
    MissionContext* context = MissionCliGetContext();
    if (!context) return 0;
    // This test must come before the read below, or a caller could get the unknown marker back as
    // if it were chapter bits.
    if (context->chapterMasks[decidingMask] == MISSION_CHAPTER_MASK_UNKNOWN)
        MissionCliComputeChapterMasks(context);
    return (uint32_t)context->chapterMasks[mask];
}

// Looks the mission up again on each call, so the result follows the context's mission. Without a
// state the lookup is asked for MISSIONS.
const ConstMissionClientData& MissionCliCurrentData() {
    return ConstMissionGetClientData(MissionCliGetMission());
}

} // namespace

// ---- The current map

uint32_t MissionCliGetMap() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->map : MISSION_MAP_NONE;
}

uint32_t MissionCliGetMission() {
    const MissionContext* context = MissionCliGetContext();
    // MISSIONS, the count, stands for no mission here and in MissionCliGetOwnMission, so compare
    // with it before using the result as an index.
    return context ? context->mission : MISSIONS;
}

uint32_t MissionCliGetOwnMission() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->ownMission : MISSIONS;
}

int32_t MissionCliGetDistrictInstance() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->districtInstance : -1;
}

uint32_t MissionCliGetDistrictLanguage() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->districtLanguage : LANGUAGES;
}

uint32_t MissionCliGetPlayerId() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->playerId : 0;
}

// Brings the masked bit down to 0 or 1, so callers can compare results without knowing the flag's
// position. Without a state every flag reads as 0.
static uint32_t MissionCliPlayerFlag(uint32_t flag) {
    const MissionContext* context = MissionCliGetContext();
    return context && (context->playerFlags & flag) ? 1 : 0;
}

uint32_t MissionCliIsConnected() {
    return MissionCliPlayerFlag(PLAYER_FLAG_CONNECTED);
}

uint32_t MissionCliIsDeveloper() {
    return MissionCliPlayerFlag(PLAYER_FLAG_DEVELOPER);
}

uint32_t MissionCliIsGameMaster() {
    return MissionCliPlayerFlag(PLAYER_FLAG_GAME_MASTER);
}

uint32_t MissionCliIsObserver() {
    return MissionCliPlayerFlag(PLAYER_FLAG_OBSERVER);
}

uint32_t MissionCliIsPvpMode() {
    const MissionContext* context = MissionCliGetContext();
    return context && (context->stateFlags & MISSION_STATE_PVP) ? 1 : 0;
}

uint32_t MissionCliIsTravelPending() {
    const MissionContext* context = MissionCliGetContext();
    // Either bit is enough: a connection being made counts as pending travel too.
    return context && (context->stateFlags & (MISSION_STATE_TRAVEL_PENDING | MISSION_STATE_CONNECTING)) ? 1
                                                                                                        : 0;
}

uint32_t MissionCliGetMatchSetting() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->matchSetting : 0;
}

// Without a state the offset is 0 and the local time comes back unchanged.
uint64_t MissionCliGetServerTime() {
    const MissionContext* context = MissionCliGetContext();
    // Why: unsigned arithmetic wraps as the 64-bit subtraction with borrow that made the offset.
    return TimeGetFileTime() + (uint64_t)(context ? context->serverTimeOffset : 0);
}

// ---- The current mission's constant data

uint32_t MissionCliGetMissionFlags() {
    return MissionCliCurrentData().flags;
}

uint32_t MissionCliGetMissionType() {
    return MissionCliCurrentData().type;
}

uint32_t MissionCliGetGameMapValue() {
    const MissionContext* context = MissionCliGetContext();
    if (context->map != MISSION_MAP_GAME) ASSERT_TEXT("context->map == MISSION_MAP_GAME");
    return context->mapValue;
}

uint32_t MissionCliGetWorld() {
    return MissionCliCurrentData().world;
}

uint32_t MissionCliIsChapter5Mission() {
    return MissionCliCurrentData().chapter == 5 ? 1 : 0;
}

uint32_t MissionCliUseRegionalArt() {
    const uint32_t territory = GcGetAccountTerritory();
    // Decided by the account's territory, not by the current one that MissionCliIsInternationalMap
    // asks for.
    return territory == 5 || territory == 6 ? 1 : 0;
}

uint32_t MissionCliIsInternationalMap() {
    const ConstMissionClientData& data = MissionCliCurrentData();
    // Mission type 4 or the current territory -2 (0xfffffffe as unsigned) settles the answer on
    // any map, before the map is looked at.
    if (data.type == 4 || GcGetCurrentTerritory() == (uint32_t)-2) return 1;
    // Flag 0x40000 and type 6 count only while the map is MISSION_MAP_GAME. The && binds tighter
    // than ?:, so the whole condition chooses between 1 and 0.
    return MissionCliGetMap() == MISSION_MAP_GAME && ((data.flags & 0x40000) || data.type == 6) ? 1 : 0;
}

uint32_t MissionCliGetGameType(uint32_t mission, uint32_t mapFlag) {
    const uint32_t type = ConstMissionGetClientData(mission).type;
    // The rows hold exactly 0 or 1, so any other nonzero flag from the caller has to become 1
    // before the comparison.
    const uint32_t flag = mapFlag ? 1 : 0;
    for (const MissionGameTypeRow& row : MISSION_GAME_TYPE_TABLE)
        if (row.mapFlag == flag && row.missionType == type) return row.gameType;
    // No row fits, as with type 10 and the map flag set; callers must expect GAME_TYPES as well as
    // a real game type.
    return GAME_TYPES;
}

// ---- Chapter masks

uint32_t MissionCliGetChapterMaskPvm() {
    // A chapter open in either mask counts. Both calls name the base mask as the deciding one, so
    // whichever runs first computes both masks if needed, and the order of evaluation doesn't
    // matter.
    return MissionCliChapterMask(MISSION_CHAPTER_MASK_BASE, MISSION_CHAPTER_MASK_BASE) |
           MissionCliChapterMask(MISSION_CHAPTER_MASK_ADDED, MISSION_CHAPTER_MASK_BASE);
}

uint32_t MissionCliGetChapterMaskPvp() {
    return MissionCliChapterMask(MISSION_CHAPTER_MASK_PVP, MISSION_CHAPTER_MASK_PVP);
}

uint32_t MissionCliGetChapterMaskBase() {
    return MissionCliChapterMask(MISSION_CHAPTER_MASK_BASE, MISSION_CHAPTER_MASK_BASE);
}

// The getters keep using computed masks and don't notice changed account rights. After this reset
// the next getter reads the rights again.
void MissionCliResetChapterMasks() {
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    for (int32_t& mask : context->chapterMasks) mask = MISSION_CHAPTER_MASK_UNKNOWN;
}

// ---- The character in play and the login

const uint8_t* MissionCliGetCharacterId() {
    const MissionContext* context = MissionCliGetContext();
    // Points at the state's own bytes, not at a copy: a later MissionCliSetCharacterId changes
    // what the caller sees through it.
    return context ? context->characterId : nullptr;
}

// The array bound in the parameter isn't enforced by the language; the caller must supply
// MISSION_CHARACTER_ID_BYTES readable bytes.
void MissionCliSetCharacterId(const uint8_t id[MISSION_CHARACTER_ID_BYTES]) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context && id);
    memcpy(context->characterId, id, MISSION_CHARACTER_ID_BYTES);
}

const wchar* MissionCliGetPlayerName() {
    const MissionContext* context = MissionCliGetContext();
    return context ? context->playerName : nullptr;
}

void MissionCliSetPlayerName(const wchar* name) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context && name);
    // Copies into the state, with the field's size in characters as the bound, so the caller's
    // string needn't outlive the call.
    StrCopy(context->playerName, name, MISSION_PLAYER_NAME_CHARS);
}

const wchar* MissionCliGetAccountName() {
    const MissionContext* context = MissionCliGetContext();
    // Lent from the state like the player name; null means there is no state, so check before
    // reading the text.
    return context ? context->accountName : nullptr;
}

void MissionCliSetAccountName(const wchar* name) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context && name);
    StrCopy(context->accountName, name, MISSION_ACCOUNT_NAME_CHARS);
}
