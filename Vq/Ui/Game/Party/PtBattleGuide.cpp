// PtBattleGuide.cpp: the battle guide's order, entry content, button and name-row rules, and requests.
#include "Vq/Ui/Game/Party/PtBattleGuide.h"

#include "Base/Rtl/Log.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns the battles offered to the party into a sorted list of ids and derives button, label and
// details rules from the selected one. Outside data and requests go through the table
// PtBattleGuideCallsGet returns, so a test can replace the party and mission modules together.
// Open comes first: it fills the list and restores selection and name; OnBattlesChanged rebuilds
// the list later and Close writes back what is remembered. The guide stores ids, not entry
// pointers, and looks an entry up again at each use, so a lookup may yield null. PressMain joins
// at once or leaves a tournament id for Confirm.
constexpr uint32_t PT_BATTLE_TYPES = 11; // 0..10
constexpr uint32_t PT_BATTLE_TYPE_NAMED = 3, PT_BATTLE_TYPE_CONFIRMED = 7;
constexpr uint32_t PT_BATTLE_TICKET_NO_JOIN = 1;
constexpr uint32_t PT_BATTLE_TEXT_NONE = 3;
constexpr uint32_t PT_BATTLE_TEXT_MAIN_NONE = 59780, PT_BATTLE_TEXT_MAIN_JOIN = 59871, PT_BATTLE_TEXT_MAIN_NAMED = 63140;
constexpr uint32_t PT_BATTLE_TEXT_MAIN_TOURNAMENT = 59783, PT_BATTLE_TEXT_MAIN_CONFIRMED = 59784;
constexpr uint32_t PT_BATTLE_TEXT_LABEL[PT_BATTLE_KINDS] = {59813, 59814};
constexpr unsigned PT_BATTLE_NAME_LIMIT_A = 32, PT_BATTLE_NAME_LIMIT_OTHER = 20;
constexpr uint32_t PT_BATTLE_MAP_OUTPOST = 0, PT_BATTLE_MISSION_A = 4, PT_BATTLE_MISSION_B = 15;

// Sort codes by type; types 8 and 9 are never listed.
constexpr uint32_t s_ptBattleSortCodes[] = {2, 3, 5, 4, 7, 6, 0, 1};

// Title, description and icon by type and map kind; a title of 0 is a type the kind does not show.
constexpr PtBattleContent s_ptBattleContent[PT_BATTLE_TYPES][PT_BATTLE_KINDS] = {
    {{59785, 59786, 1}, {59787, 59788, 1}},
    {{0, 0, 0}, {59892, 59893, 0}},
    {{59807, 59808, 0}, {59811, 59812, 0}},
    {{59805, 59806, 0}, {59809, 59810, 0}},
    {{59791, 59792, 0}, {59874, 59875, 0}},
    {{59789, 59790, 0}, {59872, 59873, 0}},
    {{59795, 59796, 2}, {59801, 59802, 2}},
    {{59797, 59798, 3}, {59803, 59804, 3}},
    {{0, 0, 0}, {0, 0, 0}},
    {{0, 0, 0}, {0, 0, 0}},
    {{63135, 63136, 2}, {63137, 63138, 2}},
};

const PtBattleGuideCalls* s_ptBattleCallsTest = nullptr;

// Fill drops these types before asking for a sort code, so they never reach the Error line there.
bool PtBattleIsListed(uint32_t type) {
    return type != 8 && type != 9;
}

// A zero title marks a gap in the table: type 1 has none in kind A but 59892 in kind B, so the
// same battle can be covered on one map and not on the other. The type is tested first, as it
// indexes the table.
bool PtBattleIsCovered(uint32_t type, uint32_t mapKind) {
    return type < PT_BATTLE_TYPES && s_ptBattleContent[type][mapKind < PT_BATTLE_KINDS ? mapKind : 0].title != 0;
}

// The result is always 0 or 1 and may index the two-element name and label arrays without a
// further check.
uint32_t PtBattleMapKind() {
    const uint32_t kind = PtBattleGuideCallsGet().mapKind();
    // Why: outside kinds A and B the guide speaks as in kind A.
    return kind < PT_BATTLE_KINDS ? kind : PT_BATTLE_KIND_A;
}

// PT_BATTLE_KINDS (2) stands for neither kind. PtBattleMapKind folds it to A, while GetNameLimit
// reads it unfolded, so elsewhere the texts are A's but the name limit is 20.
uint32_t PtBattleDefaultMapKind() {
    if (MissionCliGetMap() != PT_BATTLE_MAP_OUTPOST) return PT_BATTLE_KINDS;
    const uint32_t type = MissionCliGetMissionType();
    return type == PT_BATTLE_MISSION_A ? PT_BATTLE_KIND_A : type == PT_BATTLE_MISSION_B ? PT_BATTLE_KIND_B : PT_BATTLE_KINDS;
}

// The mission module keeps its tournaments at their ids. The ticket type is the field the tournament window
// reads as well (the score's kind is the schedule's period kind).
bool PtBattleDefaultTournament(uint32_t tournamentId, PtBattleTournament* out) {
    // On an unknown id the output is left untouched; callers start from a zeroed struct and look
    // at the return value.
    const MissionCliTournRecord* record = MissionCliTournGet(tournamentId);
    if (!record) return false;
    *out = {record->nameText, record->score.number1, record->score.number2, record->field20};
    return true;
}

} // namespace

PtBattleGuideCalls PtBattleGuideDefaultCalls() {
    PtBattleGuideCalls calls = {};
    calls.next = PartyCliNextBattle;
    calls.battle = PartyCliGetBattle;
    calls.tournament = PtBattleDefaultTournament;
    calls.mapKind = PtBattleDefaultMapKind;
    calls.join = PartyCliJoinBattle;
    calls.leave = PartyCliSendLeave;
    return calls;
}

void PtBattleGuideSetCallsForTest(const PtBattleGuideCalls* calls) {
    // Only the pointer is kept, so the table must stay alive until it is replaced or reset with
    // null.
    s_ptBattleCallsTest = calls;
}

const PtBattleGuideCalls& PtBattleGuideCallsGet() {
    // Built on the first call and kept from then on; the test table, when set, is chosen anew on
    // every call.
    static const PtBattleGuideCalls s_default = PtBattleGuideDefaultCalls();
    return s_ptBattleCallsTest ? *s_ptBattleCallsTest : s_default;
}

uint32_t PtBattleGuideSortCode(uint32_t type) {
    // The table ends at type 7. Type 10 is listed but lies past it, so it gets code 0 and ties
    // with type 6.
    if (type < std::size(s_ptBattleSortCodes)) return s_ptBattleSortCodes[type];
    LogMsg(LOG_ERROR, "Battle type %u is not being handled by CBattleGuideFrame::BattleTypeToSortCodeLut()!", type);
    return 0;
}

PtBattleContent PtBattleGuideGetContent(uint32_t type, uint32_t mapKind) {
    // Folded before both the cover test and the table read, so that the two look at the same
    // column.
    const uint32_t kind = mapKind < PT_BATTLE_KINDS ? mapKind : PT_BATTLE_KIND_A;
    // Why: a type the tables do not cover shows the empty text rather than another type's.
    if (!PtBattleIsCovered(type, kind)) return {PT_BATTLE_TEXT_NONE, PT_BATTLE_TEXT_NONE, 0};
    return s_ptBattleContent[type][kind];
}

// Takes the battles from the source in its own order, then sorts by code. Types arriving as 4, 0,
// 6 have codes 7, 2, 0 and are listed as 6, 0, 4. The selection is not touched here; callers must
// settle it afterwards, since its id may have gone.
void CPtBattleGuide::Fill() {
    const PtBattleGuideCalls& calls = PtBattleGuideCallsGet();
    struct Sorted {
        uint32_t code, battleId;
    };
    std::vector<Sorted> sorted;
    // The cursor belongs to the source, which moves it on; 0 starts the walk and null ends it.
    unsigned cursor = 0;
    while (const PartyBattleEntry* battle = calls.next(&cursor)) {
        if (PtBattleIsListed(battle->type)) sorted.push_back({PtBattleGuideSortCode(battle->type), battle->battleId});
    }
    // An entry whose code equals an earlier one's goes after it.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted& a, const Sorted& b) { return a.code < b.code; });
    m_battles.clear();
    for (const Sorted& each : sorted) m_battles.push_back(each.battleId);
}

// Fill must run first, because the remembered type is looked for in the sorted list. The initial
// lastType of 11 lies past types 0 to 10 and so matches none of them, leaving nothing selected.
void CPtBattleGuide::Open(const PtBattleGuideMemory& memory) {
    Fill();
    m_selection = 0;
    m_confirm = 0;
    m_name = memory.names[PtBattleMapKind()];
    const PtBattleGuideCalls& calls = PtBattleGuideCallsGet();
    for (uint32_t battleId : m_battles) {
        const PartyBattleEntry* battle = calls.battle(battleId);
        if (battle && battle->type == memory.lastType) {
            m_selection = battleId;
            break;
        }
    }
}

void CPtBattleGuide::OnBattlesChanged() {
    const uint32_t kept = m_selection;
    Fill();
    // Select checks the id against the new list, so a battle that was withdrawn leaves the
    // selection at 0.
    Select(kept);
    if (!m_confirm) return;
    const PtBattleGuideCalls& calls = PtBattleGuideCallsGet();
    for (uint32_t battleId : m_battles) {
        const PartyBattleEntry* battle = calls.battle(battleId);
        // One listed battle of the tournament is enough to keep the question open, whichever
        // battle raised it.
        if (battle && battle->tournamentId == m_confirm) return;
    }
    m_confirm = 0;
}

// Only the current map kind's name is written. The caller must pass memory already loaded, or the
// other kind's name is lost when it is stored.
void CPtBattleGuide::Close(PtBattleGuideMemory* memory) const {
    const PartyBattleEntry* battle = Selected();
    memory->lastType = battle ? battle->type : PT_BATTLE_TYPE_NONE;
    memory->names[PtBattleMapKind()] = m_name;
}

void CPtBattleGuide::Select(uint32_t battleId) {
    m_selection = std::find(m_battles.begin(), m_battles.end(), battleId) != m_battles.end() ? battleId : 0;
}

const PartyBattleEntry* CPtBattleGuide::Selected() const {
    // Null has two causes, no selection or a battle no longer known, and the rule methods treat
    // both alike.
    return m_selection ? PtBattleGuideCallsGet().battle(m_selection) : nullptr;
}

unsigned CPtBattleGuide::GetNameLimit() const {
    return PtBattleGuideCallsGet().mapKind() == PT_BATTLE_KIND_A ? PT_BATTLE_NAME_LIMIT_A : PT_BATTLE_NAME_LIMIT_OTHER;
}

// Types 0, 1, 2 and 4 reach the default and can be joined at once; type 3 waits for a name and
// type 10 is never enabled. Type 1 in kind A has no content and is turned away before the switch.
PtBattleMainButton CPtBattleGuide::GetMainButton() const {
    const PartyBattleEntry* battle = Selected();
    if (!battle || !PtBattleIsCovered(battle->type, PtBattleMapKind())) return {false, PT_BATTLE_TEXT_MAIN_NONE};
    switch (battle->type) {
    case PT_BATTLE_TYPE_NAMED: return {!m_name.empty(), PT_BATTLE_TEXT_MAIN_NAMED};
    case 5: return {true, PT_BATTLE_TEXT_MAIN_NAMED};
    case 6: return {true, PT_BATTLE_TEXT_MAIN_TOURNAMENT};
    case PT_BATTLE_TYPE_CONFIRMED: {
        PtBattleTournament tournament = {};
        const bool known = PtBattleGuideCallsGet().tournament(battle->tournamentId, &tournament);
        // An unknown tournament keeps the button enabled; only a known one with ticket type 1
        // disables it.
        return {!known || tournament.ticket != PT_BATTLE_TICKET_NO_JOIN, PT_BATTLE_TEXT_MAIN_CONFIRMED};
    }
    case 10: return {false, PT_BATTLE_TEXT_MAIN_TOURNAMENT};
    default: return {true, PT_BATTLE_TEXT_MAIN_JOIN};
    }
}

bool CPtBattleGuide::IsDetailsShown() const {
    const PartyBattleEntry* battle = Selected();
    return battle && battle->type >= 6 && battle->type <= 10;
}

bool CPtBattleGuide::IsNameRowShown() const {
    const PartyBattleEntry* battle = Selected();
    return battle && battle->type == PT_BATTLE_TYPE_NAMED;
}

uint32_t CPtBattleGuide::GetNameLabel() const {
    return IsNameRowShown() ? PT_BATTLE_TEXT_LABEL[PtBattleMapKind()] : PT_BATTLE_TEXT_NONE;
}

bool CPtBattleGuide::PressMain() {
    const PartyBattleEntry* battle = Selected();
    // The rule is asked again here, so a press that arrives by another way than the button, such
    // as Enter in the name field, cannot join what the button would refuse.
    if (!battle || !GetMainButton().enabled) return false;
    if (battle->type == PT_BATTLE_TYPE_CONFIRMED) {
        m_confirm = battle->tournamentId;
        // False means both "nothing done" and "confirmation needed"; the window tells them apart
        // through GetConfirmation.
        return false;
    }
    PtBattleGuideCallsGet().join(battle->battleId, battle->type == PT_BATTLE_TYPE_NAMED ? m_name.c_str() : u"");
    return true;
}

bool CPtBattleGuide::Confirm() {
    const uint32_t tournament = m_confirm;
    // Cleared before the search, so each confirmation is used up by one call whether or not a
    // battle is found.
    m_confirm = 0;
    if (!tournament) return false;
    const PtBattleGuideCalls& calls = PtBattleGuideCallsGet();
    // Searches by tournament, not by the battle first pressed, so a battle of the same tournament
    // listed under a new id is still joined.
    for (uint32_t battleId : m_battles) {
        const PartyBattleEntry* battle = calls.battle(battleId);
        if (!battle || battle->tournamentId != tournament) continue;
        calls.join(battle->battleId, u"");
        return true;
    }
    // Why checked: the server may have withdrawn the tournament's battles while the question was open.
    LogMsg(LOG_ERROR, "PtBattleGuide: no battle of tournament %u is listed; nothing joined", tournament);
    return false;
}

void CPtBattleGuide::Leave() {
    PtBattleGuideCallsGet().leave();
}
