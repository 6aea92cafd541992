// AutoTournFuzz.cpp: tournament party records of any content (opponent indexes in and out of range, pointing
// at themselves or one way, statuses, groups, counts) and tournaments of any period and schedule numbers,
// through the parties view's paired and plain fills. Nothing may assert; every row names a party of the
// instance, each party appears at most once per category, category 1 holds group-1 parties only, and every
// pair is two mutual opponents, not both of status 5, the first with sequence 0 or 2 and its partner one more.
//
// Input: the tournament's period and numbers, the sort mode, then the parties, five bytes each.
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"

#include <set>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("AutoTournFuzz", #ok, __LINE__, s_input, s_inputSize))

AtnTournament s_tournament;
std::vector<AtnParty> s_parties;
uint32_t s_instanceState = 0;

} // namespace

int AutoTournFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    s_tournament = {};
    s_tournament.id = 1;
    s_tournament.period = in.Byte() % 7;
    s_tournament.n1 = in.Byte() % 5;
    s_tournament.n2 = in.Byte() % 5;
    s_instanceState = in.Byte() % 3;
    const uint32_t sortMode = in.Byte() % 3;
    s_parties.clear();
    while (in.More() && s_parties.size() < 200) {
        AtnParty party = {};
        party.name = u"P", party.tag = u"";
        const uint8_t kind = in.Byte();
        party.opponent = kind == 0xFF ? (int32_t)in.Word() : kind == 0xFE ? -1 : (int32_t)(kind % 40);
        party.status = in.Byte() % 15;
        party.group = in.Byte() & 1;
        party.bonus = in.Byte();
        s_parties.push_back(party);
    }
    AtnCalls calls = AtnDefaultCalls();
    calls.tournament = [](uint32_t id) -> const AtnTournament* { return id == 1 ? &s_tournament : nullptr; };
    calls.instanceState = [](uint32_t, uint32_t) { return s_instanceState; };
    calls.party = [](uint32_t, uint32_t, unsigned i) -> const AtnParty* { return i < s_parties.size() ? &s_parties[i] : nullptr; };
    AtnSetCallsForTest(&calls);
    const AtnPartyFill fill = AtnFillParties(1, 1, sortMode);
    Check(fill.hasData == (s_instanceState != 0));
    std::set<std::pair<uint32_t, unsigned>> seen;
    for (size_t r = 0; r < fill.rows.size(); ++r) {
        const AtnRow& row = fill.rows[r];
        Check(row.party < s_parties.size() && row.category <= 2);
        Check(seen.insert({row.category, row.party}).second);
        if (row.category == 1) Check(s_parties[row.party].group != 0);
        Check(row.sequence <= ATN_SEQUENCE_SINGLE);
        if (row.sequence == 0 || row.sequence == 2) {
            Check(r + 1 < fill.rows.size());
            const AtnRow& partner = fill.rows[r + 1];
            Check(partner.sequence == row.sequence + 1 && partner.category == row.category);
            const AtnParty& a = s_parties[row.party];
            const AtnParty& b = s_parties[partner.party];
            Check(a.opponent == (int32_t)partner.party && b.opponent == (int32_t)row.party && row.party != partner.party);
            Check(!(a.status == 5 && b.status == 5));
        }
        AtnGetStatusText(s_parties[row.party].status);
        uint32_t x[3], y[2];
        AtnGetScores(s_parties[row.party], row.category, x, y);
    }
    AtnSetCallsForTest(nullptr);
    return 0;
}
