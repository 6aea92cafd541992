// GmUiEntry.cpp: the game windows' entry points for the UI shell: forwards, the game preference value
// lists and the mission display type.
#include "Vq/Ui/Game/GmUiEntry.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Attributes/Attrib.h"
#include "Vq/Ui/Game/Controls/GmCtlTextureCache.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmCam.h"

namespace {

// Answers calls from outside the game windows, mostly by passing the arguments straight on to the
// skill image, camera and skill text modules. Real decisions are made in two places:
// GmPrefGetGameValueList picks a static table of pairs for a preference row, and
// GmMissionGetDisplayType works out from completion bits and the mission's record which type code
// applies. The latter reaches the character and mission modules only through the table EntryCalls
// returns, so a table set by a test replaces all of those reads at once.
constexpr uint32_t ENTRY_LEVELS_ATTRIBUTE = 12, ENTRY_LEVELS_TITLE = 15;
constexpr uint32_t ENTRY_MISSION_GATED = 38;
constexpr uint32_t ENTRY_TYPE_OPEN = 5, ENTRY_TYPE_LOCKED = 10;
constexpr uint32_t ENTRY_WORLD_A = 4, ENTRY_WORLD_B = 5, ENTRY_FLAG_GATED = 0x100;
constexpr unsigned ENTRY_GATE_WORD = 3, ENTRY_GATE_WORDS_MIN = 4;
// Masks within word 3, which covers bits 96 to 127 of a set: 0x100000 is bit 116 (3 * 32 + 20),
// the other two are bits 117 and 118.
constexpr uint32_t ENTRY_GATE_BITS[] = {0x100000, 0x200000, 0x400000};

// The rows' value lists in their stored order.
constexpr PrValuePair ENTRY_LIST_16[] = {{2, 2}, {0, 0}, {1, 1}};
// Here value and stored code differ: value 3 is stored as 7, and values 4 to 7 as 3 to 6.
constexpr PrValuePair ENTRY_LIST_17[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
constexpr PrValuePair ENTRY_LIST_18[] = {{2, 2}, {0, 0}, {1, 1}};
constexpr PrValuePair ENTRY_LIST_43[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};

// The character module's sets as the display type names them: the further mission bit sets are the
// completion sets 6 and 5, the location tags set 3.
GmUiEntryCalls EntryRealCalls() {
    GmUiEntryCalls calls = {};
    calls.missionBits = CharCliGetCompletionSet6;
    calls.missionBits2 = CharCliGetCompletionSet5;
    calls.locationTags = CharCliGetCompletionSet3;
    calls.bonusCompletion = CharCliMissionGetBonusCompletion;
    calls.mission = ConstMissionGetClientData;
    return calls;
}

// Borrowed, not copied: a test's table must stay alive until null is set again.
const GmUiEntryCalls* s_entryTest;

const GmUiEntryCalls& EntryCalls() {
    static const GmUiEntryCalls s_real = EntryRealCalls();
    return s_entryTest ? *s_entryTest : s_real;
}

template <unsigned N> void EntryList(const PrValuePair (&list)[N], const PrValuePair** pairs, unsigned* count) {
    *pairs = list;
    *count = N;
}

// A set counts for the gated mission only with the word that holds its bits.
uint32_t EntryGateWord(const TArray<uint32_t>* set) {
    return set && set->Count() >= ENTRY_GATE_WORDS_MIN ? (*set)[ENTRY_GATE_WORD] : 0;
}

} // namespace

uint32_t GmBitSetTest(const TArray<uint32_t>* set, uint32_t bit) {
    // Bit 70 is word 2, position 6. The size check comes before the index, so a bit past the last
    // word answers 0 instead of reading outside the array.
    if (!set || bit / 32 >= set->Count()) return 0;
    return ((*set)[bit / 32] >> (bit % 32)) & 1;
}

void GmSkillImagePreloadIcons(unsigned count, const uint32_t* fileIds) {
    Controls::SkillImage::PreloadIcons(count, fileIds);
}

void GmSkillImageReleaseCacheReference() {
    Controls::SkillImage::ReleaseCacheReference();
}

void GmSetCameraFov(float degrees) {
    GmCamSetFov(degrees);
}

void GmSetCameraSpeed(float factor) {
    GmCamSetLookSensitivity(factor);
}

void GmPlaceCameraAtPoint(MathVec2 point, float angle, MathVec3* eye, MathVec3* target) {
    GmCamDefaultView(point, angle, eye, target);
}

const wchar* GmSkillGetTitleDescription(unsigned skill, uint32_t value) {
    if (skill >= SKILLS) ASSERT_TEXT("skill < SKILLS");
    // CONST_TITLES in the title field stands for no title, so such a skill takes the attribute
    // range.
    const bool title = ConstSkillGetData(skill)->title != CONST_TITLES;
    return GmSkillGetDescription(skill, 0, title ? ENTRY_LEVELS_TITLE : ENTRY_LEVELS_ATTRIBUTE, value != 0);
}

void GmPrefGetGameValueList(uint32_t list, const PrValuePair** pairs, unsigned* count) {
    *pairs = nullptr;
    *count = 0;
    switch (list) {
    case PREF_VALUE_AUTO_TOURN_PARTY_SORT: {
        // The attribute list's level table, copied into the store's pair records.
        static PrValuePair s_levels[2];
        const AttribValuePair* levels = nullptr;
        unsigned levelCount = 0;
        AttribLevelGetValueTable(0, &levels, &levelCount);
        if (!levels || levelCount > 2) ASSERT_TEXT("levelCount <= 2");
        // The array is static so that *pairs stays valid after the return; each call for this row
        // rewrites it. It holds two records, hence the check on levelCount before the copy.
        for (unsigned i = 0; i < levelCount; ++i) s_levels[i] = {(int32_t)levels[i].value, (int32_t)levels[i].code};
        *pairs = s_levels;
        *count = levelCount;
        return;
    }
    case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
        return EntryList(ENTRY_LIST_16, pairs, count);
    case PREF_VALUE_SKILL_LIST_SORT_METHOD:
        return EntryList(ENTRY_LIST_17, pairs, count);
    case PREF_VALUE_SKILL_LIST_VIEW_MODE:
        return EntryList(ENTRY_LIST_18, pairs, count);
    case PREF_VALUE_PREGAME_SCENE:
        return EntryList(ENTRY_LIST_43, pairs, count);
    default:
        return;
    }
}

void GmUiEntrySetCallsForTest(const GmUiEntryCalls* calls) {
    s_entryTest = calls;
}

uint32_t GmMissionGetDisplayType(uint32_t mission) {
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "GmMissionGetDisplayType: mission %u is past the mission table; shown as not open",
               mission);
        return ENTRY_TYPE_LOCKED;
    }
    const GmUiEntryCalls& calls = EntryCalls();
    // This mission is decided by the sets alone; its record is never read. The two words are
    // merged first, so the three bits may be spread over both sets: two in one and the third in
    // the other still opens it. A null or short set counts as no bits.
    if (mission == ENTRY_MISSION_GATED) {
        const uint32_t a = EntryGateWord(calls.missionBits2()), b = EntryGateWord(calls.locationTags());
        for (uint32_t bit : ENTRY_GATE_BITS)
            if (!((a | b) & bit)) return ENTRY_TYPE_LOCKED;
        return ENTRY_TYPE_OPEN;
    }
    const ConstMissionClientData& entry = calls.mission(mission);
    // Locked needs every condition at once: one of the two worlds, the gated flag, no bonus
    // completion, a quest number, and that quest's bit unset. If one fails, the record's own type
    // is shown. The quest is compared with CONST_MISSION_QUEST_NONE before it is used as a bit
    // number.
    if ((entry.world == ENTRY_WORLD_A || entry.world == ENTRY_WORLD_B) && (entry.flags & ENTRY_FLAG_GATED) &&
        !calls.bonusCompletion(mission) && entry.quest != CONST_MISSION_QUEST_NONE &&
        !GmBitSetTest(calls.missionBits(), entry.quest))
        return ENTRY_TYPE_LOCKED;
    return entry.type;
}
