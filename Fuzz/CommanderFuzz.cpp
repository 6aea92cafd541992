// CommanderFuzz.cpp: hero add and remove sequences of any order into the hero commander slots (heroes of the
// local player and of others joining and leaving the party, additions and removals told twice, never or out of
// order, heroes without data, more than seven heroes, syncs between). Nothing may assert; at most seven
// records, each in the slot it names, slots and records agreeing, and after a sync every live hero of the
// local player among the first seven in exactly one slot, numbered by party order.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Base/Rtl/StandIn.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmHeroCommander.h"

#include <algorithm>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("CommanderFuzz", #ok, __LINE__, s_input, s_inputSize))

constexpr uint32_t FUZZ_PLAYER = 3;
std::vector<PartyOwnedMember> s_owned;
std::vector<uint32_t> s_noData; // heroes whose data is gone

void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

GmCommanderCalls FuzzCalls() {
    GmCommanderCalls c = {};
    c.playerId = [] { return FUZZ_PLAYER; };
    c.ownedCount = [] { return (unsigned)s_owned.size(); };
    c.owned = [](unsigned i) -> const PartyOwnedMember* { return i < s_owned.size() ? &s_owned[i] : nullptr; };
    c.heroAgent = [](uint32_t hero) {
        return std::find(s_noData.begin(), s_noData.end(), hero) == s_noData.end() ? 1000 + hero : 0u;
    };
    c.windowVisible = [](uint32_t pref) { return (pref & 1) != 0; };
    return c;
}

// The local player's heroes in party order, as the slots must hold them after a sync.
std::vector<uint32_t> LiveHeroes() {
    std::vector<uint32_t> heroes;
    for (const PartyOwnedMember& m : s_owned)
        if (m.ownerId == FUZZ_PLAYER && m.hero && heroes.size() < DLG_AGENT_COMMANDERS) heroes.push_back(m.hero);
    return heroes;
}

void CheckSlots() {
    const GmContext& context = *GmContextGet();
    Check(context.commanders.Count() <= DLG_AGENT_COMMANDERS);
    for (unsigned i = 0; i < context.commanders.Count(); ++i) {
        const GmCommanderRecord& record = context.commanders[i];
        Check(record.slotIndex < DLG_AGENT_COMMANDERS);
        Check(context.commanderSlots[record.slotIndex] == record.heroId);
        Check(i == 0 || context.commanders[i - 1].heroId < record.heroId);
    }
    for (uint32_t slot = 0; slot < DLG_AGENT_COMMANDERS; ++slot) {
        const uint32_t hero = context.commanderSlots[slot];
        if (!hero) continue;
        const GmCommanderRecord* record = GmHeroCommanderGet(hero);
        Check(record && record->slotIndex == slot);
    }
}

void CheckSynced() {
    const std::vector<uint32_t> live = LiveHeroes();
    std::vector<uint32_t> unique = live;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    Check(GmContextGet()->commanders.Count() == unique.size());
    for (uint32_t i = 0; i < live.size(); ++i) {
        const GmCommanderRecord* record = GmHeroCommanderGet(live[i]);
        Check(record && record->rosterIndex < live.size());
        // Without a hero listed twice, the numbers are the party's order.
        Check(unique.size() != live.size() || record->rosterIndex == i);
    }
}

} // namespace

int CommanderFuzzOneInput(const uint8_t* data, size_t size) {
    s_input = data, s_inputSize = size;
    s_owned.clear();
    s_noData.clear();
    StandInSetRecorder([](const char*, const char*) {});
    const GmCommanderCalls calls = FuzzCalls();
    GmCommanderSetCallsForTest(&calls);
    FuzzFrameStart(StartHandler);
    GmContextCreate();
    FuzzReader in = {data, size, 0};
    static const uint32_t heroes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 37, 0xFFFFFFFF};
    for (unsigned steps = 0; in.More() && steps < 256; ++steps) {
        const uint8_t op = in.Byte();
        const uint32_t hero = in.Pick(heroes);
        switch (op % 6) {
        case 0: // a hero joins the party (the local player's or another's), maybe told
            s_owned.push_back({1000 + hero, in.Byte() & 1 ? FUZZ_PLAYER : FUZZ_PLAYER + 1, hero, {0, 0}, 0});
            if (in.Byte() & 1) GmHeroCommanderOnHeroAdded(hero);
            break;
        case 1: { // a hero leaves, maybe told
            auto it = std::find_if(s_owned.begin(), s_owned.end(), [&](const PartyOwnedMember& m) { return m.hero == hero; });
            if (it != s_owned.end()) s_owned.erase(it);
            if (in.Byte() & 1) GmHeroCommanderOnHeroRemoved(hero);
            break;
        }
        case 2: GmHeroCommanderOnHeroAdded(hero); break;
        case 3: GmHeroCommanderOnHeroRemoved(hero); break;
        case 4: s_noData.push_back(hero); break;
        default:
            GmHeroCommanderSync();
            CheckSynced();
            break;
        }
        CheckSlots();
        unsigned it = 0, enumerated = 0;
        while (GmHeroCommanderEnum(&it)) ++enumerated;
        Check(enumerated == GmContextGet()->commanders.Count());
    }
    GmContextDestroy();
    FuzzFrameQuit();
    FuzzFrameClose();
    GmCommanderSetCallsForTest(nullptr);
    StandInSetRecorder(nullptr);
    return 0;
}
