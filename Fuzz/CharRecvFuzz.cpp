// CharRecvFuzz.cpp: the character client's receivers of the account, the accumulators, the players and the
// character agents called in the order and with the fields the input chooses (names of any units, coded
// strings, ids within and past every bound, value codes, NaN and infinite floats), on a fresh character
// state over the agent engine (the map fake) and a running agent view on the recording back end, with
// character agents of known, unknown and impossible classes and a gadget in the world, made and destroyed
// by the input too. After every call the state's tables keep their order and bounds and every text the
// interface shows is a valid coded string; the queries the interface makes on live characters answer.
// Leaving the map frees every character object.
//
// Input: operations of a byte each, with their fields in the bytes after it.
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzCharWorld.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliModules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Bounds the work of one input: after 512 operations the rest of the bytes is ignored.
constexpr unsigned CHAR_RECV_FUZZ_MAX_OPS = 512;
// Operations that make, remove or query an agent pick 1 + byte % 8, so they stay within 1 to 8 and
// the gadget lives until the world is closed. The receivers take their ids from the table below
// instead, which also names 9.
constexpr uint32_t CHAR_RECV_FUZZ_LIVE = 8; // agents 1 to 8 may live in the engine; 9 is a gadget

// Ids on both sides of the bound: AGENT_ID_LIMIT - 1 is the last one a table may hold,
// AGENT_ID_LIMIT the first it may not. 63 is in range but no agent with that id is ever created
// here, so a receiver given it works without a live character.
const uint32_t CHAR_RECV_FUZZ_AGENTS[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 63, AGENT_ID_LIMIT - 1, AGENT_ID_LIMIT, 0x10000, 0xFFFFFFFF};
const uint32_t CHAR_RECV_FUZZ_PLAYERS[] = {0,          1,         2, 3, 4, CHAR_ID_LIMIT - 1, CHAR_ID_LIMIT,
                                           0x30000001, 0xFFFFFFFF};
// Classes 1 and 2 are defined when the world opens. Index 77 is not among the indexes the class
// operations use, so it stays undefined for the whole run, and the index CHAR_ID_LIMIT is one past
// the last valid one.
const uint32_t CHAR_RECV_FUZZ_CLASSES[] = {CHAR_CLASS_MONSTER_BASE + 1,
                                           CHAR_CLASS_MONSTER_BASE + 2,
                                           CHAR_CLASS_PLAYER_BASE + 1,
                                           CHAR_CLASS_PLAYER_BASE + 2,
                                           CHAR_CLASS_MONSTER_BASE + 77,
                                           0x40000001,
                                           CHAR_CLASS_MONSTER_BASE + CHAR_ID_LIMIT,
                                           0};
const uint32_t CHAR_RECV_FUZZ_INDEXES[] = {0, 1, 2, 3, CHAR_ID_LIMIT - 1, CHAR_ID_LIMIT, 0xFFFFFFFF};
const uint32_t CHAR_RECV_FUZZ_TEAMS[] = {0, 7, CHAR_TEAM_ANIMAL, CHAR_TEAM_NEUTRAL_C, CHAR_TEAM_NEUTRAL_N, 9};
// 1e-40f is below the smallest normal float, so it is a subnormal. NaN compares false with
// everything, so a range test written as two comparisons can let it through.
const float CHAR_RECV_FUZZ_FLOATS[] = {0.0f,
                                       -0.0f,
                                       1.0f,
                                       -1.0f,
                                       0.5f,
                                       -0.25f,
                                       2.0f,
                                       1e30f,
                                       -1e30f,
                                       1e-40f,
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};

struct CharRecvFuzzInput : FuzzReader {
    // Text() returns a pointer into this string, so the pointer holds only until the next Text().
    // An operation may therefore read at most one text per receiver call.
    std::u16string text; // the last text read, kept for the call

    uint32_t Agent() { return Pick(CHAR_RECV_FUZZ_AGENTS); }
    uint32_t Player() { return Pick(CHAR_RECV_FUZZ_PLAYERS); }
    uint32_t Class() { return Pick(CHAR_RECV_FUZZ_CLASSES); }
    uint32_t Index() { return Pick(CHAR_RECV_FUZZ_INDEXES); }
    uint32_t Team() { return Pick(CHAR_RECV_FUZZ_TEAMS); }
    float Float() {
        const uint8_t pick = Byte();
        // 255 takes the float's bits straight from the input, which reaches every value and NaN
        // payload; the other picks choose from the table.
        if (pick == 255) {
            const uint32_t bits = Word();
            float value;
            // Copying the bytes reinterprets the word without breaking the aliasing rules a
            // pointer cast would.
            memcpy(&value, &bits, sizeof value);
            return value;
        }
        return CHAR_RECV_FUZZ_FLOATS[pick % std::size(CHAR_RECV_FUZZ_FLOATS)];
    }
    // A name: null, empty, a coded string, units of the input (any value but 0), or a piece long enough to
    // reach the accumulators' bound in a few calls.
    const wchar* Text() {
        const uint8_t pick = Byte();
        // Remainders 4 and 5 both fall to the default, so a third of the picks give units of the
        // input.
        switch (pick % 6) {
        case 0:
            return nullptr;
        case 1:
            text.clear();
            break;
        case 2:
            // The id runs from 500 (pick 2) to 542 (pick 254, 254 / 6 = 42). Assigning to the
            // string copies the result, so it lasts as long as the other kinds of text.
            text = TextFormat(500 + pick / 6, 1u, Word(), TEXT_PARAM_STR1, u"[n]");
            break;
        case 3:
            // Pick 3 gives 20120 letters 'd', pick 255 gives 30200 letters 'v'.
            text.assign(20000 + pick * 40, (wchar)(u'a' + pick % 26));
            break;
        default: {
            text.clear();
            const unsigned length = Byte() % 40;
            for (unsigned i = 0; i < length; ++i) {
                const wchar unit = (wchar)(Byte() << 8 | Byte());
                // A zero unit would end the string early for a receiver that reads up to the
                // terminator, so it becomes 'x' and the length stays as chosen.
                text.push_back(unit ? unit : u'x');
            }
            break;
        }
        }
        // After the empty case this is a pointer to a terminator, not null, so receivers meet both
        // forms of no text.
        return text.c_str();
    }
    void Values(uint32_t* values, unsigned count) {
        // Two of three lead byte remainders give a small value of one byte, the third a whole
        // word, so small numbers are common and large ones still occur. The array must have room
        // for count values.
        for (unsigned i = 0; i < count; ++i) values[i] = Byte() % 3 ? Byte() : Word();
    }
};

// ---- The world

void CharRecvFuzzNoNotify(const AgentNotification*) {}
// Serves agents without a character object, here the gadget: their notifications go to a function
// that does nothing.
void CharRecvFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = CharRecvFuzzNoNotify;
    *object = nullptr;
}

// The hooks read these two at each call, so operation 37 can change the map kind and the local
// player in the middle of a run.
uint32_t s_charRecvFuzzMapKind;
uint32_t s_charRecvFuzzPlayer;

void CharRecvFuzzModules() {
    CharCliModuleHooks& h = g_charCliModuleHooks;
    h.missionGetMap = []() { return s_charRecvFuzzMapKind; };
    h.missionGetPlayerId = []() { return s_charRecvFuzzPlayer; };
    // Team 7 has two party records, the others none.
    h.missionFindTeam = [](uint32_t token, unsigned index) -> uint32_t {
        // For team 7, index 0 gives record 1, index 1 gives record 2 and index 2 gives 0, which
        // ends an enumeration.
        return token == 7 && index < 2 ? index + 1 : 0;
    };
    h.partyTeamAddAgent = [](uint32_t, uint32_t) {};
    h.partyTeamRemoveAgent = [](uint32_t, uint32_t) {};
    // The agent view gets the same functions, so it and the character client agree on the map and
    // the player even after operation 37.
    g_avModuleHooks.missionGetMap = h.missionGetMap;
    g_avModuleHooks.missionGetPlayerId = h.missionGetPlayerId;
}

void CharRecvFuzzRemoveAgent(uint32_t agent) {
    // The input may name an agent that was already removed or never made; there is nothing to
    // destroy then.
    if (!AgentExists(agent)) return;
    // Each agent exists once in both worlds, so both copies go. Delivering afterwards lets the
    // handlers act on what was posted before the next check looks at the tables.
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) AgWorldAgent(AgContextGet(), world, agent)->Destroy();
    AgNotifyDeliver(AgContextGet());
}

// A fresh property context with the character state, the map, the engine and the agent view; classes 1 and
// 2, players 1 and 2, characters 1 to 4 and the gadget 9.
PropContext* CharRecvFuzzOpen() {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    // The calls below work on the current context, so it is set before any of them.
    PropContextSet(prop);
    // Model files released when the views' ghosts go read the context's clock.
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    CharRecvFuzzModules();
    AgTestLoadWorld(CharRecvFuzzFactory);
    // Registered after the world is loaded with the plain factory, so that character agents get
    // real character objects while other agents keep the plain one.
    AgentRegisterDef(VQ_AGENTDEF_CHAR, CharCliCharFactory);
    MapVisSetAllVisible();
    AvStartup();
    const uint32_t data[CHAR_DATA_WORDS] = {0, 0, 0x64000000, 0, 0x110, 1, 2, 5};
    // Classes, players and the team token come before the agents, so the characters find them
    // defined when they are created. Class 1 has no name and class 2 a coded one, which covers
    // both cases of the name queries.
    CharCliNpcClassSet(1, data, nullptr);
    CharCliNpcClassSet(2, data, TextFormat(501));
    CharCliSetPlayerTeamToken(7);
    CharCliPlayerSet(1, 3, data, u"Ann");
    CharCliPlayerSet(2, 4, data, u"Bob");
    // Agents 2 and 3 share the player's team 7, agents 1 and 4 are on team 9. Agents 3 and 4 match
    // the character ids given to players 1 and 2 above.
    FuzzCharAddAgent(1, VQ_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 1, 9);
    FuzzCharAddAgent(2, VQ_AGENTDEF_CHAR, CHAR_CLASS_MONSTER_BASE + 2, 7);
    FuzzCharAddAgent(3, VQ_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 1, 7);
    FuzzCharAddAgent(4, VQ_AGENTDEF_CHAR, CHAR_CLASS_PLAYER_BASE + 2, 9);
    FuzzCharAddAgent(9, VQ_AGENTDEF_GADGET, 0, 0);
    return prop;
}

// ---- The checks

void CharRecvFuzzCheck() {
    // Only reads the state, and aborts on a broken rule so that the fuzzer records the input.
    const CharCliContext* c = CharCliGetContext();
    FuzzCharCheckSorted(c->displayList);
    FuzzCharCheckSorted(c->listedAgents);
    if (c->codedText.Count() > CHAR_ACCUM_LIMIT || c->codedText2.Count() > CHAR_ACCUM_LIMIT) abort();
    for (const TArray<uint32_t>& list : c->accumIntList)
        if (list.Count() > CHAR_ACCUM_LIMIT) abort();
    if (c->players.Count() > CHAR_ID_LIMIT || c->npcClasses.Count() > CHAR_ID_LIMIT) abort();
    // These counts may equal the limit, since the last index is then AGENT_ID_LIMIT - 1.
    if (c->agentRecords.Count() > AGENT_ID_LIMIT || c->agentPools.Count() > AGENT_ID_LIMIT) abort();
    FuzzCharCheckCoded(c->playerNameOverride);
    for (unsigned i = 0; i < c->players.Count(); ++i) {
        FuzzCharCheckCoded(c->players[i].displayName);
        // Operation 19 passes ids such as AGENT_ID_LIMIT and 0xFFFFFFFF; none of them may remain
        // in a player's entry.
        if (c->players[i].agent >= AGENT_ID_LIMIT) abort();
    }
    for (unsigned i = 0; i < c->npcClasses.Count(); ++i) FuzzCharCheckCoded(c->npcClasses[i].name);
    for (unsigned i = 0; i < c->agentRecords.Count(); ++i)
        FuzzCharCheckCoded(c->agentRecords[i].nameOverride);
    // An override of 0 means none. Otherwise the part below the base bits is a class index and
    // must be under CHAR_ID_LIMIT.
    for (const ChCliBase* o = c->charList.Head(); o; o = c->charList.Next(o))
        if (o->m_classOverride && (o->m_classOverride & ~CHAR_CLASS_BASE_MASK) >= CHAR_ID_LIMIT) abort();
}

// The queries the interface and the agent view make on a live character.
void CharRecvFuzzQuery(CharRecvFuzzInput& in) {
    const uint32_t agent = 1 + in.Byte() % CHAR_RECV_FUZZ_LIVE;
    // The queries are made only on an agent that has a character object; a removed one ends the
    // operation here.
    if (!CharCliAgentGetObject(agent)) return;
    CharCliCodedTextTake(&CharCliGetContext()->codedText); // a dialogue message in between
    FuzzCharCheckCoded(CharCliAgentGetName(agent));
    // The results of this and similar calls are dropped: the point is that they return without a
    // fault on whatever state the receivers left.
    CharCliAgentGetClassData(agent);
    CharCliAgentGetOwnClassData(agent);
    CharCliAgentGetLevel(agent);
    CharCliAgentGetModelAdjust(agent);
    // Accepts 1 to 6: 6 - 1 = 5 passes and 7 - 1 = 6 aborts. With an unsigned result, 0 wraps to
    // the largest value and aborts too.
    if (CharCliAgentGetAllegiance(agent) - 1 > 5) abort();
    CharCliAgentGetEquipProp(agent, in.Byte() % CHAR_EQUIP_PROPS);
    CharCliAgentGetBundle(agent);
    CharCliAgentGetNpcClass(agent);
    unsigned iterator = 0;
    uint32_t id;
    // The iterator must start at 0. Nine ids (n from 0 to 8) are accepted and a tenth aborts,
    // which also stops an enumeration that would never end.
    for (unsigned n = 0; CharCliCharacterEnumCompositeData(agent, &iterator, &id); ++n)
        if (n > 8) abort();
    FuzzCharCheckCoded(CharCliPlayerGetName(in.Player()));
    CharCliPlayerFindByName(in.Text());
    CharCliPlayerGetGroup(in.Player());
    CharCliAgentGetControlled();
}

// ---- The operations

void CharRecvFuzzOp(uint8_t op, CharRecvFuzzInput& in) {
    uint32_t values[CHAR_DATA_WORDS + 1];
    // Cases 0 to 40 are spelled out and 41 is the default, the query. A new operation needs a
    // higher modulus as well as its own case.
    switch (op % 42) {
    case 0:
        // The values are read in a statement of their own, so their bytes come before those of the
        // call's arguments.
        in.Values(values, CHAR_ACCT_VALUES);
        CharCliAcctNameSet(in.Text(), values);
        return;
    case 1:
        CharCliAcctNameRename(in.Text());
        return;
    case 2:
        in.Values(values, CHAR_ACCT_VALUES);
        CharCliAcctNameUpdate(values);
        return;
    case 3:
        CharCliCodedTextAppend(in.Text());
        return;
    case 4:
        CharCliCodedText2Append(in.Text());
        return;
    case 5:
    case 6: {
        static uint32_t s_many[CHAR_ACCUM_LIMIT];
        const uint8_t pick = in.Byte();
        // 255 asks for nearly the whole bound, from CHAR_ACCUM_LIMIT - 255 up to CHAR_ACCUM_LIMIT,
        // so two such calls can try to pass it; the others append 0 to 16 values. The count never
        // exceeds the array.
        const unsigned count = pick == 255 ? CHAR_ACCUM_LIMIT - in.Byte() : pick % 17;
        (op % 42 == 5 ? CharCliIntListAppend : CharCliIntList2Append)(count, s_many);
        return;
    }
    case 7:
        CharCliIntListDeliver(in.Word());
        return;
    case 8:
        CharCliIntListDeliverPairs(in.Word());
        return;
    case 9:
        CharCliPendingRecordAdd(in.Word(), in.Byte(), in.Byte(), in.Word());
        return;
    case 10:
        CharCliPendingRecordDeliver(in.Byte(), in.Text());
        return;
    case 11:
        CharCliMapReady();
        return;
    case 12:
        // Empties the tables in the middle of a run while the engine still has its agents, so
        // later operations must cope with classes and players that are gone.
        CharCliReset();
        return;
    case 13: {
        // Operation 4 appends pieces of any units; joined together they must still be a valid
        // coded string when taken.
        const wchar* text = CharCliCodedTextTake(&CharCliGetContext()->codedText2);
        FuzzCharCheckCoded(text);
        return;
    }
    case 14:
        CharCliPlayerSetFlags(in.Player(), in.Word(), in.Word());
        return;
    case 15:
        CharCliAgentRemove(in.Agent());
        return;
    case 16:
        in.Values(values, CHAR_DATA_WORDS);
        CharCliNpcClassSet(in.Index(), values, in.Text());
        return;
    case 17:
        in.Values(values, CHAR_DATA_WORDS);
        // At most 8 composites are passed, which the array holds, and 0 gives an empty list.
        CharCliNpcClassSetComposites(in.Index(), in.Byte() % 9, values);
        return;
    case 18:
        CharCliPlayerSetName(in.Player(), in.Text());
        return;
    case 19:
        in.Values(values, CHAR_DATA_WORDS);
        CharCliPlayerSet(in.Player(), in.Agent(), values, in.Text());
        return;
    case 20:
        CharCliPlayerRemove(in.Player());
        return;
    case 21:
        CharCliListedAgentAdd(in.Agent());
        return;
    case 22:
        CharCliAgentSetModelAdjust(in.Agent(), in.Word());
        return;
    case 23:
        CharCliAgentSetName(in.Agent(), in.Text());
        return;
    case 24:
        CharCliAgentAdd(in.Agent(), in.Team(), in.Class());
        return;
    case 25:
        CharCliAgentSetOverride(in.Agent(), in.Index());
        return;
    case 26:
        CharCliSetPlayerNameOverride(in.Text());
        return;
    case 27:
        CharCliPlayerSetGroup(in.Player(), in.Word());
        return;
    case 28:
        // Both ids come from the same table, so a player can be named as its own owner.
        CharCliPlayerSetGroupOwner(in.Player(), in.Player());
        return;
    case 29:
        CharCliSetPlayerTeamToken(in.Team());
        return;
    case 30:
        CharCliPlayerSetValue(in.Player(), in.Word());
        return;
    case 31:
        CharCliAgentPoolsSet(in.Agent(), in.Float(), in.Float());
        return;
    case 32:
        CharCliAgentStatusSet(in.Agent(), in.Byte() % 2 ? 0x10 : in.Word());
        return;
    // Two cases share this body, so integer events come twice as often as most operations. Types
    // run from 0 to 71.
    case 33:
    case 34: {
        const uint32_t type = in.Byte() % 72;
        CharCliAgentEvent(type, in.Agent(), in.Agent(), in.Byte() % 4 ? in.Byte() : in.Word());
        return;
    }
    case 35: {
        const uint32_t type = in.Byte() % 72;
        CharCliAgentEventFloat(type, in.Agent(), in.Agent(), in.Float());
        return;
    }
    case 36: {
        in.Values(values, CHAR_DATA_WORDS + 1);
        // Start and count each run from 0 to 10, so a call can name no slot at all or, with 10 and
        // 10, slots 10 to 19.
        const unsigned first = in.Byte() % 11, count = in.Byte() % 11;
        CharCliAgentSetEquipment(in.Agent(), first, count, values);
        return;
    }
    case 37:
        CharCliGetContext()->clientFlags = in.Byte() % 2 ? CHAR_CLIENT_FLAG_SYNTH : 0;
        s_charRecvFuzzMapKind = in.Byte() % 3;
        // Gives 0 to 3, while only players 1 and 2 are set when the world opens, so the local
        // player can be one without an entry.
        s_charRecvFuzzPlayer = in.Byte() % 4;
        return;
    case 38: {
        const uint32_t agent = 1 + in.Byte() % CHAR_RECV_FUZZ_LIVE;
        // The class may be undefined or impossible, so this tests creating the object itself and
        // not just the receivers.
        FuzzCharAddAgent(agent, VQ_AGENTDEF_CHAR, in.Class(), in.Team());
        return;
    }
    case 39:
        CharRecvFuzzRemoveAgent(1 + in.Byte() % CHAR_RECV_FUZZ_LIVE);
        return;
    case 40: {
        const wchar* text = CharCliCodedTextTake(&CharCliGetContext()->codedText);
        FuzzCharCheckCoded(text);
        return;
    }
    default:
        CharRecvFuzzQuery(in);
        return;
    }
}

} // namespace

int CharRecvFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Runs once per process, on the first input that is not empty; later inputs reuse the
    // recording world.
    static const bool s_ready = (FuzzRecordWorldOpen("CharRecvFuzz"), ModelSetKeepUnusedFiles(0), true);
    (void)s_ready;
    // Kept because opening the world makes another context current; closing needs both.
    PropContext* process = PropContextGet();
    // Both are static and operation 37 changes them, so without this an input's result would
    // depend on the inputs before it. It comes before the world opens, since the hooks may be
    // asked while agents are created.
    s_charRecvFuzzMapKind = MISSION_MAP_GAME;
    s_charRecvFuzzPlayer = 1;
    PropContext* prop = CharRecvFuzzOpen();
    CharRecvFuzzInput in{{data, size, 0}, {}};
    // Checks the opened world itself, so a later abort points to an operation.
    CharRecvFuzzCheck();
    for (unsigned op = 0; in.More() && op < CHAR_RECV_FUZZ_MAX_OPS; ++op) {
        CharRecvFuzzOp(in.Byte(), in);
        CharRecvFuzzCheck();
    }
    // No CharCliReset comes first, so closing has to free whatever state the last operation left.
    FuzzCharClose(prop, process);
    return 0;
}
