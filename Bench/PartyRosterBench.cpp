// PartyRosterBench.cpp: the party roster of a full party built as the party window gets it: 8 players with 7
// heroes each and 8 henchmen, listed and measured on the recording back end (target 3 ms); and one party UI
// message (the party lock released) handled by every subscribed party control among a roster, a join panel, the
// party buttons, a mode panel and a minion roster (target 50 us); and the party window made again as on a map
// change, over that party, in an outpost (the formation panel) and in a game map (target 5 ms); and a change
// of target reaching seven hero commanders and a pet commander (target 100 us). No peer: no standard
// component keeps the toolkit's frames.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Game/GmAgentCommander.h"
#include "Vq/Ui/Game/GmAgentDollLocal.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmHeroCommander.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/Party/PtButtons.h"
#include "Vq/Ui/Game/Party/PtEntry.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/Ui/Game/Party/PtMinionRoster.h"
#include "Vq/Ui/Game/Party/PtObserve.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Tests/GmFightHudQuiet.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The sizes serve twice: PartyBenchFill builds the party from them and BM_PartyRosterBuild checks
// the built roster against them, expecting 8 * 7 = 56 heroes. The text of that check's error
// spells the numbers out, so it has to be edited along with them.
constexpr unsigned PARTY_BENCH_PLAYERS = 8, PARTY_BENCH_HEROES = 7, PARTY_BENCH_NPCS = 8;

// The party that the replaced calls answer from. The accessors hand out pointers into these
// vectors, so refilling them while a window is alive would leave it with dangling pointers; the
// benchmarks that use this party fill it before they make their first frame.
struct PartyBenchWorld {
    std::vector<PartyPlayer> players;
    std::vector<PartyNpcMember> npcs;
    std::vector<PartyOwnedMember> owned;
    uint32_t extra = 0;
};
// It has static storage because the lambdas in the call tables capture nothing and can reach only
// such data.
PartyBenchWorld s_world;

// Starts from the default calls and replaces those that would need a running game with fixed
// answers. What is not set here keeps its default, so a benchmark that reaches further calls sets
// them on its own copy, as BM_PartyWindowRecreate does with ownPartyId and minPartySize.
PtCalls PartyBenchCalls() {
    PtCalls c = PtDefaultCalls();
    // Only party 0 has members. Another id gets a count of 0 and a null member, and so does an
    // index past the end: party 0 with i = 7 gives the eighth player, i = 8 gives nullptr.
    c.playerCount = [](uint32_t p) { return p ? 0u : (unsigned)s_world.players.size(); };
    c.player = [](uint32_t p, unsigned i) -> const PartyPlayer* { return !p && i < s_world.players.size() ? &s_world.players[i] : nullptr; };
    c.findPlayer = [](uint32_t, uint32_t) { return false; };
    c.npcCount = [](uint32_t p) { return p ? 0u : (unsigned)s_world.npcs.size(); };
    c.npc = [](uint32_t p, unsigned i) -> const PartyNpcMember* { return !p && i < s_world.npcs.size() ? &s_world.npcs[i] : nullptr; };
    c.findNpc = [](uint32_t, uint32_t) { return false; };
    c.ownedCount = [](uint32_t p) { return p ? 0u : (unsigned)s_world.owned.size(); };
    c.owned = [](uint32_t p, unsigned i) -> const PartyOwnedMember* { return !p && i < s_world.owned.size() ? &s_world.owned[i] : nullptr; };
    c.minionCount = [](uint32_t) { return 0u; };
    c.minion = [](uint32_t, unsigned) -> const uint32_t* { return nullptr; };
    c.extraCount = [](uint32_t) { return s_world.extra; };
    c.invitesReceived = [](TArray<uint32_t>*) {};
    c.invitesSent = [](TArray<uint32_t>*) {};
    c.isPlayerInvited = [](uint32_t) { return false; };
    c.isLeader = [] { return true; };
    c.isBusy = [] { return false; };
    c.modeFlag = [] { return false; };
    c.playerReady = [](uint32_t) { return false; };
    c.latestCaller = [] { return 0u; };
    // Player 1 is the first one PartyBenchFill adds, so the first seven heroes belong to the
    // player's own entry.
    c.playerId = [] { return 1u; };
    c.mapKind = [] { return 1u; };
    c.missionFlags = [] { return 0u; };
    c.missionType = [] { return 0u; };
    c.maxPartySize = [] { return 64u; };
    c.isObserver = [] { return false; };
    c.mobileHud = [] { return false; };
    c.teamName = [](uint32_t) -> const wchar* { return nullptr; };
    c.teamNumber = [](uint32_t) { return 0u; };
    c.controlledAgent = [] { return 0u; };
    c.playerAgent = [](uint32_t) { return 0u; };
    c.playerName = [](uint32_t) -> const wchar* { return nullptr; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.avPlayerId = [](uint32_t) { return 0u; };
    c.currentTarget = [] { return 0u; };
    c.professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 1, *s = 2; };
    c.monsterFlags = [](uint32_t) { return 0u; };
    c.isPet = [](uint32_t) { return false; };
    c.petPosition = [](uint32_t) { return 0u; };
    c.heroIdOfAgent = [](uint32_t) { return 0u; };
    // This hero list stays empty: the 56 heroes of the party reach the roster through ownedCount
    // and owned.
    c.heroCount = [] { return 0u; };
    c.heroMaxInParty = [] { return 7u; };
    c.heroAt = [](unsigned, PtHeroInfo*) { return false; };
    return c;
}

// The status bars follow no agent view here.
void PartyBenchQuietNeighbours(GmAgentDollCalls* doll) {
    // Unlike the doll's table below, this one starts empty and not from defaults, so a status call
    // that the controls begin to use needs an entry here before the benchmarks can reach it.
    GmAgentStatusCalls status = {};
    status.validate = [](uint32_t) { return false; };
    status.charExists = [](uint32_t) { return false; };
    status.charFlags = [](uint32_t) { return 0u; };
    status.agentType = [](uint32_t) { return 0u; };
    status.allegiance = [](uint32_t) { return 7u; };
    // The record is cleared and not left alone, so the bars read zeros and not whatever the
    // caller's memory held.
    status.health = [](uint32_t, AvStatRecord* s) { *s = {}; };
    status.energy = [](uint32_t, AvStatRecord* s) { *s = {}; };
    status.colorIndex = [](uint32_t) { return 0u; };
    status.nameColor = [](uint32_t) { return 0xFFFFFFFFu; };
    status.teamToken = [](uint32_t) { return 0u; };
    status.selectTarget = [] { return 0u; };
    status.selectManual = [] { return 0u; };
    status.selectSetManual = [](uint32_t) {};
    status.mapKind = [] { return 1u; };
    status.missionFlags = [] { return 0u; };
    status.isObserver = [] { return false; };
    status.mobileHud = [] { return false; };
    status.controlledAgent = [] { return 0u; };
    status.playerAgent = [](uint32_t) { return 0u; };
    status.sendMsg35 = [](uint8_t, uint32_t) {};
    status.keyAction148Held = [] { return false; };
    status.partyHasPlayer = [](uint32_t) { return false; };
    status.partyPlayerReady = [](uint32_t) { return false; };
    GmAgentStatusSetCallsForTest(&status);
    *doll = GmAgentDollDefaultCalls();
    // These answers replace the defaults with "no agent, no name, no hero", so the dolls need no
    // agent data either.
    doll->controlled = [] { return 0u; };
    doll->agentName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->playerAgent = [](uint32_t) { return 0u; };
    doll->agentPlayer = [](uint32_t) { return 0u; };
    doll->playerRawName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->viewType = [](uint32_t) { return 0u; };
    doll->professions = [](uint32_t, uint32_t* p, uint32_t* s) { *p = 0, *s = 0; };
    doll->number = [](uint32_t) { return -1; };
    doll->gadgetName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->itemName = [](uint32_t) -> const wchar* { return nullptr; };
    doll->isHero = [](uint32_t) { return false; };
    // The table lies in the caller's storage, so a benchmark can change more entries after this
    // call and install it again, as BM_CommanderRefresh does.
    GmAgentDollSetCallsForTest(doll);
}

// Builds the party with ids that never collide. Players are 1 to 8; a hero's agent is 1000 + 16 *
// p + h, where the step of 16 leaves room for the seven heroes of each player: p = 2, h = 3 gives
// agent 1035, owner 3, hero 4. The last hero agent is 1118, well below the henchmen at 2000 to
// 2007.
void PartyBenchFill() {
    // Assigning an empty world also sets extra back to 0 and drops what an earlier benchmark
    // filled in, so the benchmarks can run in any order or alone.
    s_world = {};
    s_world.players.reserve(PARTY_BENCH_PLAYERS), s_world.owned.reserve(PARTY_BENCH_PLAYERS * PARTY_BENCH_HEROES);
    for (uint32_t p = 0; p < PARTY_BENCH_PLAYERS; ++p) {
        s_world.players.push_back({p + 1, 0, 1});
        for (uint32_t h = 0; h < PARTY_BENCH_HEROES; ++h)
            s_world.owned.push_back({1000 + p * 16 + h, p + 1, h + 1, {0, 0}, 0});
    }
    for (uint32_t n = 0; n < PARTY_BENCH_NPCS; ++n) s_world.npcs.push_back({2000 + n, {}, 0, 0});
}

// Counts the heroes from the state of the built player entries, not from s_world, so the result
// shows what the roster really made. A missing list or entry adds nothing, and the total then
// falls short of 56 and fails the caller's check.
unsigned PartyBenchHeroes(uint32_t roster) {
    unsigned heroes = 0;
    const uint32_t list = FrameGetChild(roster, PT_ROSTER_CHILD_PLAYERS);
    for (uint32_t p = 0; p < PARTY_BENCH_PLAYERS; ++p) {
        // The list is asked by p + 1, which is the player id PartyBenchFill gave to player p.
        const uint32_t entry = list ? CtlFrameListGetItemFrameId(list, p + 1) : 0;
        PtPlayerState state;
        // The state is not initialised, so it may be read only after PtPlayerGetState has
        // succeeded. Empty hero places hold agent 0 and are not counted.
        if (entry && PtPlayerGetState(entry, &state))
            for (uint32_t agent : state.heroAgent) heroes += agent != 0;
    }
    return heroes;
}

// Each round makes a roster, sizes and measures it, and destroys it, so the figure includes the
// teardown. The call tables have to be in place before the first FrameCreate, because the roster
// asks them for its members while it is built.
void BM_PartyRosterBuild(benchmark::State& state) {
    // The controls' art is absent, as before its download.
    CBenchArtArchive archive("PartyRosterBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmAgentDollCalls doll;
    PartyBenchQuietNeighbours(&doll);
    PartyBenchFill();
    const PtCalls calls = PartyBenchCalls();
    PtSetCallsForTest(&calls);
    unsigned heroes = 0, npcs = 0;
    for (auto _ : state) {
        const uint32_t roster = FrameCreate(0, 0x300, 1, PtRosterProc, 0, nullptr);
        FrameSetRect(roster, {0, 0}, {300, 800});
        MathVec2 size = {0, 0};
        // Measuring is part of what is timed: it makes the roster work out its size for a width of
        // 300, and DoNotOptimize keeps the result from being dropped as unused.
        FrameMeasure(&size, roster, {300, 0});
        benchmark::DoNotOptimize(size);
        // The counting walks all the entries and would distort the figure, so the clock stands
        // still for it. It has to come before FrameDestroy, while the roster can still be asked.
        state.PauseTiming();
        heroes = PartyBenchHeroes(roster);
        PtRosterCounts counts;
        PtRosterGetCounts(roster, &counts);
        npcs = counts.count[PT_MEMBER_HENCHMAN];
        state.ResumeTiming();
        FrameDestroy(roster);
    }
    // The tables are withdrawn after the last roster is gone and before the locals they were set
    // from go out of scope.
    PtSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    // The values are those of the last round. A roster that came out incomplete would be quicker
    // to build, so the run is reported as an error and not as a good time.
    if (heroes != PARTY_BENCH_PLAYERS * PARTY_BENCH_HEROES || npcs != PARTY_BENCH_NPCS)
        state.SkipWithError("the roster does not hold 8 players with 7 heroes each and 8 henchmen");
    // The target in microseconds, 3 ms here. It is only printed beside the measured time; nothing
    // in the benchmark compares the two.
    state.counters["target_us"] = 3000;
}
BENCHMARK(BM_PartyRosterBuild)->Unit(benchmark::kMicrosecond);

// The frames are made once, before the loop, and only the broadcast is timed.
void BM_PartyUiMessage(benchmark::State& state) {
    CBenchArtArchive archive("PartyRosterBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmAgentDollCalls doll;
    PartyBenchQuietNeighbours(&doll);
    PartyBenchFill();
    const PtCalls calls = PartyBenchCalls();
    PtSetCallsForTest(&calls);
    // The six controls stand side by side under codes 1 to 6. The two PtButtonsProc frames differ
    // in their create parameter, which selects the remove or the leave button.
    std::vector<uint32_t> frames = {
        FrameCreate(0, 0x300, 1, PtRosterProc, 0, nullptr),
        FrameCreate(0, 0x300, 2, PtJoinProc, 0, nullptr),
        FrameCreate(0, 0x300, 3, PtButtonsProc, PARTY_BUTTON_REMOVE, nullptr),
        FrameCreate(0, 0x300, 4, PtButtonsProc, PARTY_BUTTON_LEAVE, nullptr),
        FrameCreate(0, 0x300, 5, PtModePanelProc, 0, nullptr),
        FrameCreate(0, 0x300, 6, PtMinionRosterProc, 0, nullptr),
    };
    for (uint32_t frame : frames) FrameSetRect(frame, {0, 0}, {300, 800});
    // The party's lock is released: the buttons redo their state, the mode buttons redraw.
    for (auto _ : state) {
        // The message carries the record's address, and the record lives only for the round, so it
        // may be read during the broadcast but not kept.
        const PartyUiWord record = {0};
        FrameBroadcastMsg(UI_MSG_PARTY_LOCK, (uintptr_t)&record, nullptr);
    }
    for (uint32_t frame : frames) FrameDestroy(frame);
    PtSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_PartyUiMessage)->Unit(benchmark::kMicrosecond);

// The mapKind lambda captures nothing, so the benchmark's argument reaches it through this
// variable, which is set before the first window is made.
uint32_t s_benchMapKind;

// Arg 0: an outpost, 1: a game map.
void BM_PartyWindowRecreate(benchmark::State& state) {
    CBenchArtArchive archive("PartyRosterBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    // The window's dialog class reads the close-key preference.
    static const bool prefsReady = (PrInitialize(), true);
    (void)prefsReady;
    GmAgentDollCalls doll;
    PartyBenchQuietNeighbours(&doll);
    PartyBenchFill();
    s_benchMapKind = (uint32_t)state.range(0);
    // A copy of the shared table that can still be changed: its fixed mapKind of 1 gives way to
    // the argument, and the further calls the whole window makes get answers that need no running
    // game.
    PtCalls calls = PartyBenchCalls();
    calls.mapKind = [] { return s_benchMapKind; };
    calls.ownPartyId = [] { return 1u; };
    calls.minPartySize = [] { return 1u; };
    calls.missionNameText = [] { return 0u; };
    calls.testFlag40 = calls.hasMissionList = [] { return false; };
    calls.startMenuAvailable = [](uint32_t) { return true; };
    PtSetCallsForTest(&calls);
    // One window exists before the loop, so every round, the first included, takes an old one down
    // and puts a new one up, as a map change does. At the start and end of each round exactly one
    // window is alive, and the last is destroyed after the loop.
    uint32_t window = FrameCreate(0, 0x20, 100, PtFrameProc, 0, nullptr);
    bool content = true;
    for (auto _ : state) {
        FrameDestroy(window);
        window = FrameCreate(0, 0x20, 100, PtFrameProc, 0, nullptr);
        FrameSetRect(window, {0, 0}, {300, 800});
        MathVec2 size = {0, 0};
        FrameMeasure(&size, window, {300, 0});
        benchmark::DoNotOptimize(size);
        // Map kind 0 must show the formation panel, any other kind the roster view. Once a round
        // has failed, content stays false, so one bad window among many is enough to report the
        // error.
        content = content && FrameGetChild(window, s_benchMapKind ? PT_FRAME_CHILD_ROSTER_VIEW : PT_FRAME_CHILD_FORMATION);
    }
    FrameDestroy(window);
    PtSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    if (!content) state.SkipWithError("the party window has no content for its map");
    state.counters["target_us"] = 5000;
}
BENCHMARK(BM_PartyWindowRecreate)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The observed-parties panel of an observer following 8 parties of 8 players, 8 columns wide. Arg 0: the
// panel made, told of its parties and laid out (each column a roster built for its party); 1: the made
// panel told of the same parties in another order and laid out again (the rosters kept).
constexpr uint32_t OBSERVED_BENCH_PARTIES = 8, OBSERVED_BENCH_PLAYERS = 8, OBSERVED_BENCH_FIRST = 20;
// Row p holds the players of party 20 + p. Their ids are 100 + 16 * p + i, so the last one, p = 7
// and i = 7, is 219 and no two parties share a player.
PartyPlayer s_observedPlayers[OBSERVED_BENCH_PARTIES][OBSERVED_BENCH_PLAYERS];

// The range is 20 to 27. The player call relies on this test before it subtracts
// OBSERVED_BENCH_FIRST: for party 19 the unsigned difference would wrap round to a huge index.
bool ObservedBenchParty(uint32_t party) {
    return party >= OBSERVED_BENCH_FIRST && party < OBSERVED_BENCH_FIRST + OBSERVED_BENCH_PARTIES;
}

void BM_ObservedPartiesLayout(benchmark::State& state) {
    CBenchArtArchive archive("PartyRosterBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmAgentDollCalls doll;
    PartyBenchQuietNeighbours(&doll);
    for (uint32_t p = 0; p < OBSERVED_BENCH_PARTIES; ++p)
        for (uint32_t i = 0; i < OBSERVED_BENCH_PLAYERS; ++i) s_observedPlayers[p][i] = {100 + p * 16 + i, 0, 1};
    // s_world is not filled here and may still hold another benchmark's party, so the calls that
    // count players, henchmen, owned members and extras are all replaced.
    PtCalls calls = PartyBenchCalls();
    calls.isObserver = [] { return true; };
    calls.playerCount = [](uint32_t p) { return ObservedBenchParty(p) ? OBSERVED_BENCH_PLAYERS : 0u; };
    calls.player = [](uint32_t p, unsigned i) -> const PartyPlayer* {
        return ObservedBenchParty(p) && i < OBSERVED_BENCH_PLAYERS ? &s_observedPlayers[p - OBSERVED_BENCH_FIRST][i]
                                                                    : nullptr;
    };
    calls.npcCount = calls.ownedCount = [](uint32_t) { return 0u; };
    calls.extraCount = [](uint32_t) { return 0u; };
    calls.findTeam = [](uint32_t token) { return token; }; // a party's token is its id
    calls.observerUpdateParties = [] {};
    PtSetCallsForTest(&calls);
    // The list in two orders: the second one's change of order makes the panel lay its columns out again.
    uint32_t tokens[2][OBSERVED_BENCH_PARTIES];
    // The second list is the first one moved on by one place: 20, 21, ... 27 becomes 21, 22, ...
    // 27, 20. The parties are the same, but each stands in a new position.
    for (uint32_t p = 0; p < OBSERVED_BENCH_PARTIES; ++p) {
        tokens[0][p] = OBSERVED_BENCH_FIRST + p;
        tokens[1][p] = OBSERVED_BENCH_FIRST + (p + 1) % OBSERVED_BENCH_PARTIES;
    }
    // The two records point into the rows of tokens and do not hold the ids themselves, so tokens
    // has to outlive every broadcast that carries them.
    const CharUiObserverTeams teams[2] = {{OBSERVED_BENCH_PARTIES, tokens[0]}, {OBSERVED_BENCH_PARTIES, tokens[1]}};
    // Makes the panel wide enough for eight columns of the greatest width, so all the rosters have
    // room to be shown. The panel has no parties until the caller broadcasts a team list, and the
    // caller must destroy it.
    auto make = [] {
        const uint32_t hud = FrameCreate(0, 0, 99, PtObservedPartiesHudProc, 0, nullptr);
        FrameSetRect(hud, {0, 0}, {PT_COLUMNS_MAX_WIDTH * OBSERVED_BENCH_PARTIES, 600});
        FrameBroadcastMsg(UI_MSG_PARTY_MARKED, 0, nullptr);
        return hud;
    };
    // Counts a party only if its column exists, is shown and holds all 8 players. The tests run
    // from left to right, so counts is read only after PtRosterGetCounts has filled it.
    auto countShown = [](uint32_t hud) {
        unsigned shown = 0;
        const uint32_t columns = FrameGetChild(hud, PT_OBSERVED_CHILD_COLUMNS);
        for (uint32_t p = 0; p < OBSERVED_BENCH_PARTIES; ++p) {
            const uint32_t roster = columns ? FrameGetChild(columns, OBSERVED_BENCH_FIRST + p + PT_COLUMNS_CODE_BASE) : 0;
            PtRosterCounts counts;
            if (roster && FrameIsShown(roster) && PtRosterGetCounts(roster, &counts) &&
                counts.count[PT_MEMBER_PLAYER] == OBSERVED_BENCH_PLAYERS)
                ++shown;
        }
        return shown;
    };
    const bool fresh = state.range(0) == 0;
    unsigned shown = 0, turn = 0;
    // The kept panel gets the first order and a layout before the clock starts, so that its
    // rosters are already built and the loop times only the reordering.
    uint32_t hud = fresh ? 0 : make();
    if (hud) {
        FrameBroadcastMsg(UI_MSG_CHAR_10E, (uintptr_t)&teams[0], nullptr);
        FrameRectLayoutPass();
    }
    for (auto _ : state) {
        if (fresh) hud = make();
        // The turn runs 1, 0, 1, ..., so the first timed round already differs from the order set
        // before the loop and each later one differs from the round before. A fresh panel takes
        // the first list every time, as it has no earlier order to change.
        turn ^= 1;
        FrameBroadcastMsg(UI_MSG_CHAR_10E, (uintptr_t)&teams[fresh ? 0 : turn], nullptr);
        // No game loop runs here, so the layout is called by hand, after the broadcast that gives
        // it something to lay out.
        FrameRectLayoutPass();
        // Why: the game view's frame hands the texts' scratch buffers back; without it they pile up from
        // one round to the next and each new one costs more.
        TextReleaseBuffers();
        // The check and the teardown are left out of the time, unlike in BM_PartyRosterBuild,
        // where destroying the roster counts.
        state.PauseTiming();
        shown = countShown(hud);
        if (fresh) {
            FrameDestroy(hud);
            // Why: the next time step frees the gone frames' ids; without it the id table only grows.
            FrameIdsRecycle();
        }
        state.ResumeTiming();
    }
    // A fresh panel was destroyed in its own round and hud holds only its old id; the kept one is
    // still alive and goes here.
    if (!fresh) FrameDestroy(hud);
    PtSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    if (shown != OBSERVED_BENCH_PARTIES) state.SkipWithError("the panel does not show 8 rosters of 8 players");
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_ObservedPartiesLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The pet's and the target's ids lie above the agents of PartyBenchFill, which end at 2007, so
// neither can be mistaken for a hero or a henchman.
constexpr uint32_t COMMANDER_BENCH_HEROES = DLG_AGENT_COMMANDERS, COMMANDER_BENCH_PET = 3000;
constexpr uint32_t COMMANDER_BENCH_TARGET = 3001;
CharCliHeroActive s_commanderHeroes[COMMANDER_BENCH_HEROES];

// The table starts empty and not from defaults, so every call the commanders make in this
// benchmark needs an answer here.
GmCommanderCalls CommanderBenchCalls() {
    GmCommanderCalls c = {};
    c.playerId = [] { return 1u; };
    c.ownedCount = [] { return (unsigned)s_world.owned.size(); };
    c.owned = [](unsigned i) -> const PartyOwnedMember* { return i < s_world.owned.size() ? &s_world.owned[i] : nullptr; };
    c.mapKind = [] { return 1u; };
    // Hero ids count from 1 and the array from 0: hero 3 is entry 2, with agent 1002. Id 0 and ids
    // past the last commander give agent 0.
    c.heroAgent = [](uint32_t hero) { return hero && hero <= COMMANDER_BENCH_HEROES ? s_commanderHeroes[hero - 1].agent : 0u; };
    c.heroActive = [](uint32_t agent) -> const CharCliHeroActive* {
        for (const CharCliHeroActive& hero : s_commanderHeroes)
            if (hero.agent == agent) return &hero;
        return nullptr;
    };
    // Only the pet's agent has a record; for others the answer is false and *out stays untouched.
    c.petInfo = [](uint32_t agent, CharCliPetRecord* out) {
        if (agent != COMMANDER_BENCH_PET) return false;
        *out = {COMMANDER_BENCH_PET, 1, u"Pet", 0, 0, 1, 0};
        return true;
    };
    c.bundle = [](uint32_t) { return 0u; };
    c.controlledAgent = [] { return 1u; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.itemName = [](uint32_t) -> const wchar* { return nullptr; };
    c.professions = [](uint32_t) { return TextGet(1); };
    c.setAiMode = [](uint32_t, uint32_t) {};
    c.setTarget = [](uint32_t, uint32_t) {};
    c.heroDropBundle = [](uint32_t) {};
    c.dropBundle = [] {};
    // The target is fixed and is the one agent that isEnemy accepts, so the commanders' target
    // buttons should end up enabled, which the check after the loop relies on.
    c.currentTarget = [] { return COMMANDER_BENCH_TARGET; };
    c.agentExists = [](uint32_t) { return true; };
    c.isEnemy = [](uint32_t agent) { return agent == COMMANDER_BENCH_TARGET; };
    c.windowVisible = [](uint32_t) { return false; };
    return c;
}

// Seven hero commanders and the player's pet commander open: one change of target reaching them all, each
// target button and the pet's aggressive button redoing their state, image and tooltip (target 100 us).
void BM_CommanderRefresh(benchmark::State& state) {
    CBenchArtArchive archive("PartyRosterBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    GmAgentDollCalls doll;
    PartyBenchQuietNeighbours(&doll);
    // The commanders' dolls show no figure here.
    doll.dollProc = [](const FrameMsgHdr*, uintptr_t, void*) { return 0; };
    doll.charRecord = [](uint32_t) { return 0u; };
    doll.heroModel = [](uint32_t, uint32_t* hero) {
        *hero = 0;
        return (HComposite) nullptr;
    };
    doll.petModel = doll.viewModel = [](uint32_t) { return (HComposite) nullptr; };
    doll.mapKind = [] { return 1u; };
    doll.controlledAppearance = doll.displayFlags = doll.missionFlags = [] { return 0u; };
    doll.ownGuildCape = []() -> const GmDollDyeRecord* { return nullptr; };
    doll.inventory = [](uint32_t) { return 0u; };
    // PartyBenchQuietNeighbours has already installed this table once; it is installed again to
    // bring in the entries changed since.
    GmAgentDollSetCallsForTest(&doll);
    GmFightHudQuietCalls(); // the commanders' effects strips and skill bar follow no agent here
    PartyBenchFill();
    // The agents and hero ids repeat those PartyBenchFill gave player 1, agent 1000 + h with hero
    // h + 1, so the owned list and the active heroes describe the same seven.
    for (uint32_t h = 0; h < COMMANDER_BENCH_HEROES; ++h) s_commanderHeroes[h] = {1000 + h, h + 1, 0, 0, 0, 0, 0, 0, 0};
    const GmCommanderCalls calls = CommanderBenchCalls();
    GmCommanderSetCallsForTest(&calls);
    // The context is created after the call tables are set and before the first hero is announced,
    // and it is destroyed only after the last dialog.
    GmContextCreate();
    std::vector<uint32_t> dialogs;
    for (uint32_t h = 0; h < COMMANDER_BENCH_HEROES; ++h) {
        GmHeroCommanderOnHeroAdded(h + 1);
        const uint32_t dialog = FrameCreate(0, 0x20, 19 + h, GmAgentCommanderProc, 0, nullptr);
        FrameSetRect(dialog, {0, 0}, {300, 90});
        // The message passes the address of the agent id, not the id. It points into the static
        // array and so stays valid as long as the dialogs live.
        FrameSendMsg(dialog, GM_COMMANDER_MSG_AGENT, (uintptr_t)&s_commanderHeroes[h].agent, nullptr);
        dialogs.push_back(dialog);
    }
    const uint32_t pet = COMMANDER_BENCH_PET;
    dialogs.push_back(FrameCreate(0, 0x20, 50, GmPetCommanderProc, (uintptr_t)&pet, nullptr));
    for (auto _ : state) {
        // Every round announces the same hostile target, so the rounds are alike and the time is
        // that of the refresh.
        const AvMsgSelect select = {COMMANDER_BENCH_TARGET, 1, 0, 0, COMMANDER_BENCH_TARGET, 1};
        FrameBroadcastMsg(UI_MSG_AGENT_020, (uintptr_t)&select, nullptr);
    }
    GmCommanderButtonState button = {};
    // The state is cleared first, so a button that does not answer counts as not enabled. Only the
    // first hero commander is asked, and it has to be before the dialogs are destroyed.
    FrameSendMsg(FrameGetChild(dialogs[0], GM_AGENT_COMMANDER_CHILD_TARGET), GM_COMMANDER_BTN_MSG_GET_STATE, 0, &button);
    for (uint32_t dialog : dialogs) FrameDestroy(dialog);
    GmContextDestroy();
    GmCommanderSetCallsForTest(nullptr);
    // This table and the skill bar's are cleared only in this benchmark, the one that calls
    // GmFightHudQuietCalls.
    GmEffectSetCallsForTest(nullptr);
    GmSkSetCallsForTest(nullptr);
    GmAgentDollSetCallsForTest(nullptr);
    GmAgentStatusSetCallsForTest(nullptr);
    if (!button.enabled) state.SkipWithError("the target button is not enabled on a hostile target");
    state.counters["target_us"] = 100;
}
BENCHMARK(BM_CommanderRefresh)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
