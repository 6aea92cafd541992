// AtnPartyList.cpp: the parties view's categories, plain and paired fills, and row texts.
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"

#include <iterator>

namespace {

constexpr uint32_t ATN_STATUS_UNPAIRED = 5;
constexpr uint32_t ATN_TEXT_NO_DATA_STATE0 = 61758, ATN_TEXT_NO_DATA = 61759;
constexpr uint32_t ATN_TEXT_NONE = 100298;
// Indexed by status, 0 to 13; statuses 0 and 11 have no text of their own.
constexpr uint32_t s_atnStatusTexts[] = {ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126, 61764,
                                         61765, 63123, 63122, ATN_TEXT_NONE, 63125, 63247};

// Reads until the first null, so a party's position here equals its index in the instance, which
// is what lets opponent indexes be used directly. With the default calls the pointers lead into
// one shared array that the next instance read overwrites, so they must not be kept beyond the
// fill.
std::vector<const AtnParty*> AtnReadParties(uint32_t tournamentId, uint32_t instance) {
    std::vector<const AtnParty*> parties;
    const AtnCalls& calls = AtnCallsGet();
    for (unsigned i = 0;; ++i) {
        const AtnParty* party = calls.party(tournamentId, instance, i);
        if (!party) break;
        parties.push_back(party);
    }
    return parties;
}

// Category 1 holds the parties of group 1 only.
bool AtnSkips(uint32_t category, const AtnParty& party) {
    return category == 1 && !party.group;
}

void AtnFillPlain(uint32_t category, const std::vector<const AtnParty*>& parties, std::vector<AtnRow>* rows) {
    for (unsigned i = 0; i < parties.size(); ++i)
        if (!AtnSkips(category, *parties[i])) rows->push_back({category, ATN_SEQUENCE_SINGLE, i});
}

// Makes one pass that emits mutual pairs at once and holds everyone else back until the end. With
// opponents {2, -1, 0}, party 0 finds party 2 pointing back, giving rows 0 and 2 with sequences 0
// and 1; party 1 follows with sequence 4.
void AtnFillPaired(uint32_t category, const std::vector<const AtnParty*>& parties, std::vector<AtnRow>* rows) {
    std::vector<bool> placed(parties.size(), false);
    std::vector<unsigned> unpaired;
    uint32_t sequence = 0;
    for (unsigned i = 0; i < parties.size(); ++i) {
        // The second half of a pair was already listed when its partner was reached; without this
        // test it would be handled again.
        if (placed[i] || AtnSkips(category, *parties[i])) continue;
        const int32_t o = parties[i]->opponent;
        // Why checked: the opponent index comes from the server.
        if (o != -1 && (o < 0 || (size_t)o >= parties.size())) {
            LogMsg(LOG_ERROR, "AtnPartyList: party %u names opponent %d of %zu; listed unpaired", i, o, parties.size());
            unpaired.push_back(i);
            continue;
        }
        // For -1 this becomes a huge index, so the test for -1 has to stay ahead of any use of it
        // below.
        const unsigned other = (unsigned)o;
        // An opponent the category leaves out (group 2 in category 1) leaves the party unpaired.
        if (o != -1 && other != i && !placed[other] && !AtnSkips(category, *parties[other]) &&
            parties[other]->opponent == (int32_t)i &&
            !(parties[i]->status == ATN_STATUS_UNPAIRED && parties[other]->status == ATN_STATUS_UNPAIRED)) {
            rows->push_back({category, sequence, i});
            rows->push_back({category, sequence + 1, other});
            placed[i] = placed[other] = true;
            // Flips between 0 and 2, so successive pairs get 0 and 1, then 2 and 3, then 0 and 1
            // again.
            sequence ^= 2;
            continue;
        }
        unpaired.push_back(i);
    }
    for (unsigned i : unpaired) rows->push_back({category, ATN_SEQUENCE_SINGLE, i});
}

void AtnFill(uint32_t category, bool paired, const std::vector<const AtnParty*>& parties, std::vector<AtnRow>* rows) {
    if (paired)
        AtnFillPaired(category, parties, rows);
    else
        AtnFillPlain(category, parties, rows);
}

} // namespace

AtnPartyFill AtnFillParties(uint32_t tournamentId, uint32_t instance, uint32_t sortMode) {
    AtnPartyFill fill = {};
    const AtnCalls& calls = AtnCallsGet();
    const AtnTournament* tournament = calls.tournament(tournamentId);
    const uint32_t s = calls.instanceState(tournamentId, instance);
    // A tournament that is gone is treated as state 0, so its parties, if any arrived, are listed
    // plainly and without a header.
    const uint32_t state = tournament ? AtnGetTournamentState(*tournament) : 0;
    fill.hasData = s != 0;
    fill.headerShown = s != 0 && state != 0;
    fill.emptyText = state == 0 ? ATN_TEXT_NO_DATA_STATE0 : ATN_TEXT_NO_DATA;
    // The flags and the message are already set by now, so the caller gets a usable result with no
    // rows.
    if (!s) return fill;
    const std::vector<const AtnParty*> parties = AtnReadParties(tournamentId, instance);
    const bool paired = sortMode == ATN_SORT_PAIRED;
    // State 0 ignores the sort mode. State 2 shows two lists, and since only category 1 filters by
    // group, a party of group 1 appears in both; the second list is never paired. State 3 pairs
    // over all parties.
    switch (state) {
    case 0: AtnFillPlain(0, parties, &fill.rows); break;
    case 1: AtnFill(1, paired, parties, &fill.rows); break;
    case 2:
        AtnFill(1, paired, parties, &fill.rows);
        AtnFillPlain(2, parties, &fill.rows);
        break;
    default: AtnFill(2, paired, parties, &fill.rows); break;
    }
    return fill;
}

uint32_t AtnGetStatusText(uint32_t status) {
    return status < std::size(s_atnStatusTexts) ? s_atnStatusTexts[status] : ATN_TEXT_NONE;
}

// A bonus takes precedence over the state, so such a party gets 61757 even in state 0.
uint32_t AtnGetNameWrapText(const AtnParty& party, uint32_t state) {
    if (party.bonus) return 61757;
    return state ? 64873 : 0;
}

uint32_t AtnGetRowColour(uint32_t category, uint32_t state) {
    return state == 2 && category == 2 ? 0xFFA0A0A0 : 0xFFF0F0F0;
}

uint32_t AtnGetCategoryHeading(uint32_t category, uint32_t state) {
    if (category == 1) return 73507;
    if (category == 2) return state == 2 ? 73509 : 73508;
    return 0;
}

// The caller provides both arrays. For a set {10, 2, 3, 4, 5, 6}, X becomes {14, 2, 3} and Y {6,
// 5}, the last two values in reverse order.
void AtnGetScores(const AtnParty& party, uint32_t category, uint32_t x[3], uint32_t y[2]) {
    const uint32_t* s = category == 1 ? party.scoreB : party.scoreA;
    x[0] = s[3] + s[0], x[1] = s[1], x[2] = s[2];
    y[0] = s[5], y[1] = s[4];
}
