// ChCliBuffTest.cpp: the buff store: both lists of an agent kept in buff-id order through adds and removals,
// the UI messages of each change and their records, the inconsistent server data the receivers log and
// drop with the state unchanged, an emptied state that waits for the agent's removal, and the reset.
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/Tests/ChCliTestContext.h"

#include "Base/Rtl/Time.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// The expected error lines in the tests below spell these ids out as 12 and 40, so changing either
// constant means changing those strings as well.
constexpr uint32_t CH_BUFF_AGENT = 12;
constexpr uint32_t CH_BUFF_OTHER = 40;

// Records are compared as lists of words, so a float goes in by its bit pattern. 2.5f then matches
// only the very same bits, with no rounding tolerance.
uint32_t ChBuffFloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Collects the ids in the order the enumeration returns them and does not sort, so a comparison
// with {2, 5, 9} tests the store's own ordering. The iterator starts at 0 and a null entry ends
// the walk. An agent without a state gives an empty vector.
std::vector<uint32_t> ChBuffSourceIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    unsigned iterator = 0;
    while (const CharBuffSource* entry = CharCliBuffEnumSources(agent, &iterator))
        ids.push_back(entry->buffId);
    return ids;
}

// The same walk over the list of buffs lying on the agent. Maintained and timed buffs share this
// list, so both kinds of id turn up here.
std::vector<uint32_t> ChBuffTargetIds(uint32_t agent) {
    std::vector<uint32_t> ids;
    unsigned iterator = 0;
    while (const CharBuffTarget* entry = CharCliBuffEnumTargets(agent, &iterator))
        ids.push_back(entry->buffId);
    return ids;
}

// Every entry of both lists of the agents as words, to show that a refused message changed nothing.
std::vector<uint32_t> ChBuffWords(std::initializer_list<uint32_t> agents) {
    // Each word group starts with its agent's id, so an entry that moved to another agent shows up
    // too. A source entry gives 5 words and a target entry 7, and an agent with no entries adds
    // nothing.
    std::vector<uint32_t> words;
    for (uint32_t agent : agents) {
        unsigned iterator = 0;
        while (const CharBuffSource* entry = CharCliBuffEnumSources(agent, &iterator))
            words.insert(words.end(), {agent, entry->skill, entry->value, entry->buffId, entry->targetAgent});
        // The first loop left the iterator at the end of the source list. The target list is a
        // separate walk and has to start from 0 again.
        iterator = 0;
        while (const CharBuffTarget* entry = CharCliBuffEnumTargets(agent, &iterator))
            words.insert(words.end(), {agent, entry->skill, entry->value, entry->buffId, entry->sourceAgent,
                                       ChBuffFloatBits(entry->duration), entry->startMs});
    }
    return words;
}

// The store's UI messages with their records as words (entries followed into).
class ChCliBuffTest : public ChCliTestContext {
protected:
    void SetUp() override {
        ChCliTestContext::SetUp();
        // A frame of its own receives the messages. The ids subscribed here and the cases in
        // BuffRecord belong together: a further id without its own case would fall into the
        // default and be read as a single word.
        const uint32_t frame = FrameCreate(0, 0, 0, BuffListener, 0, nullptr);
        for (unsigned id : {CHAR_UI_BUFF_TARGET_ADD, CHAR_UI_BUFF_TARGET_EXTEND, CHAR_UI_BUFF_TARGET_REMOVE,
                            CHAR_UI_BUFF_SOURCE_ADD, CHAR_UI_BUFF_SOURCE_REMOVE})
            FrameSubscribeMsg(frame, id);
        // The vector is static and outlives each fixture object, so without this a test would
        // start with the messages of the one before it.
        s_buffMessages.clear();
    }

    // Static because BuffListener is a plain frame procedure and has no fixture object to store
    // into.
    static std::vector<ChCliTestMsg> s_buffMessages;

private:
    // Turns a message into words while it is being delivered. The add messages only point at an
    // entry, and a later extension or removal may change or free it, so the contents are copied
    // now and the pointer is not kept.
    static ChCliTestMsg BuffRecord(unsigned id, uintptr_t msg) {
        ChCliTestMsg record = {id, {}, {}};
        switch (id) {
        case CHAR_UI_BUFF_SOURCE_ADD: {
            const auto* add = (const CharUiBuffSource*)msg;
            const CharBuffSource& e = *add->entry;
            record.words = {add->agent, e.skill, e.value, e.buffId, e.targetAgent};
            break;
        }
        case CHAR_UI_BUFF_TARGET_ADD: {
            const auto* add = (const CharUiBuffTarget*)msg;
            const CharBuffTarget& e = *add->entry;
            record.words = {add->agent, e.skill,       e.value,
                            e.buffId,   e.sourceAgent, ChBuffFloatBits(e.duration),
                            e.startMs};
            break;
        }
        case CHAR_UI_BUFF_TARGET_EXTEND: {
            // This message names no agent: it carries the value, the buff id and the new duration
            // only.
            const auto* extend = (const CharUiBuffExtend*)msg;
            record.words = {extend->value, extend->buffId, ChBuffFloatBits(extend->duration)};
            break;
        }
        case CHAR_UI_BUFF_SOURCE_REMOVE: {
            const auto* removed = (const CharUiBuffRemoved*)msg;
            record.words = {removed->agent, removed->buffId};
            break;
        }
        // Only the target removal gets here. Its message points at a bare buff id, whereas the
        // source removal has a record that names the agent as well.
        default: // the buff id
            record.words = {*(const uint32_t*)msg};
            break;
        }
        return record;
    }
    static int32_t BuffListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // Messages numbered below FRAME_MSG_EX are the frame's own and go to the base procedure,
        // so the vector holds nothing but the subscribed UI messages.
        if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
        s_buffMessages.push_back(BuffRecord(hdr->msgId, msg));
        return 0;
    }
};
std::vector<ChCliTestMsg> ChCliBuffTest::s_buffMessages;

// Both add calls take the buff's target first and its source second, but each fills one list only:
// the target add that of its first agent, the source add that of its second. All six calls here
// therefore land on agent 12, and agent 40 stays empty.
TEST_F(ChCliBuffTest, ListsKeepBuffIdOrderThroughAddsAndRemovals) {
    // After 5, the id 2 has to go in front and 9 at the end, so neither plain appending nor plain
    // prepending would give 2, 5, 9.
    for (uint32_t id : {5u, 2u, 9u}) {
        CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, 100 + id, 0, id);
        CharCliBuffSourceAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, 100 + id, 0, id);
    }
    EXPECT_EQ(ChBuffTargetIds(CH_BUFF_AGENT), (std::vector<uint32_t>{2, 5, 9}));
    EXPECT_EQ(ChBuffSourceIds(CH_BUFF_AGENT), (std::vector<uint32_t>{2, 5, 9}));

    // Taking out the middle entry checks that its neighbours, 2 and 9, stay joined and in order.
    CharCliBuffTargetRemove(CH_BUFF_AGENT, 5);
    CharCliBuffSourceRemove(CH_BUFF_AGENT, 5);
    EXPECT_EQ(ChBuffTargetIds(CH_BUFF_AGENT), (std::vector<uint32_t>{2, 9}));
    EXPECT_EQ(ChBuffSourceIds(CH_BUFF_AGENT), (std::vector<uint32_t>{2, 9}));
    // The other agent's lists are its own.
    EXPECT_TRUE(ChBuffTargetIds(CH_BUFF_OTHER).empty());
    EXPECT_TRUE(ChBuffSourceIds(CH_BUFF_OTHER).empty());
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliBuffTest, AgentsKeepTheirStatesApartInAnyOrder) {
    // The states are made in the order 30, 10, 20, and each buff id is its agent's id plus one
    // (31, 11, 21). A lookup that picked the wrong agent's state would show a wrong id.
    for (uint32_t agent : {30u, 10u, 20u}) CharCliBuffTargetAdd(agent, 0, 1, 0, agent + 1);
    // Removes the agent whose id lies between the other two, so both neighbours have to remain
    // reachable.
    CharCliBuffRemoveAgent(20);
    EXPECT_EQ(ChBuffTargetIds(10), (std::vector<uint32_t>{11}));
    EXPECT_TRUE(ChBuffTargetIds(20).empty());
    EXPECT_EQ(ChBuffTargetIds(30), (std::vector<uint32_t>{31}));
}

TEST_F(ChCliBuffTest, EachChangeBroadcastsItsRecord) {
    const uint32_t now = TimeGetMs();
    CharCliBuffSourceAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, 300, 4, 8);
    CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, 301, 5, 9);
    CharCliBuffTargetAddTimed(CH_BUFF_AGENT, 302, 6, 3, 2.5f);
    // The arguments after the agent are value 7, buff id 3 and duration 4.0, so this extends the
    // timed buff added one line above and not a buff with id 7.
    CharCliBuffTargetExtendTimed(CH_BUFF_AGENT, 7, 3, 4.0f);
    CharCliBuffTargetRemove(CH_BUFF_AGENT, 9);
    CharCliBuffSourceRemove(CH_BUFF_AGENT, 8);

    // In call order. The words of a target add end with source agent, duration and start time: a
    // maintained buff has source 40 and zeros for the other two, while a timed one has source 0,
    // its duration and the time it was added.
    const std::vector<std::pair<unsigned, std::vector<uint32_t>>> expected = {
        {CHAR_UI_BUFF_SOURCE_ADD, {CH_BUFF_AGENT, 300, 4, 8, CH_BUFF_OTHER}},
        {CHAR_UI_BUFF_TARGET_ADD, {CH_BUFF_AGENT, 301, 5, 9, CH_BUFF_OTHER, 0, 0}},
        {CHAR_UI_BUFF_TARGET_ADD, {CH_BUFF_AGENT, 302, 6, 3, 0, ChBuffFloatBits(2.5f), now}},
        {CHAR_UI_BUFF_TARGET_EXTEND, {7, 3, ChBuffFloatBits(4.0f)}},
        {CHAR_UI_BUFF_TARGET_REMOVE, {9}},
        {CHAR_UI_BUFF_SOURCE_REMOVE, {CH_BUFF_AGENT, 8}},
    };
    // Fatal on a mismatch, because the loop below indexes both vectors by the same count.
    ASSERT_EQ(s_buffMessages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s_buffMessages[i].id, expected[i].first);
        EXPECT_EQ(s_buffMessages[i].words, expected[i].second);
    }
    // The extension changes the duration only; the value travels to the windows.
    unsigned iterator = 0;
    // Buff 9 has been removed, so the timed buff 3 must be the first entry, and the second call
    // further down must reach the end.
    const CharBuffTarget* timed = CharCliBuffEnumTargets(CH_BUFF_AGENT, &iterator);
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(timed->buffId, 3u);
    EXPECT_EQ(timed->value, 6u);
    // The extension sets the duration, it does not add to it: 2.5 becomes 4.0 and not 6.5, and the
    // start time stays that of the add.
    EXPECT_EQ(timed->duration, 4.0f);
    EXPECT_EQ(timed->startMs, now);
    EXPECT_EQ(CharCliBuffEnumTargets(CH_BUFF_AGENT, &iterator), nullptr);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliBuffTest, DuplicateAddLogsOnceAndKeepsTheFirstEntry) {
    struct Case {
        const char* name;
        std::function<void(uint32_t skill, uint32_t value)> add;
        const char* text;
    };
    // Each function adds buff id 6. It is called first with skill 50 and then with skill 51, so
    // the expected lines name 51, the skill of the refused call. A timed add logs under the same
    // BuffTargetAdd name as a maintained one.
    const Case cases[] = {
        {"source",
         [](uint32_t s, uint32_t v) { CharCliBuffSourceAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, s, v, 6); },
         "BuffSourceAdd (agent 12, skill 51): BuffId exists on agent already"},
        {"target",
         [](uint32_t s, uint32_t v) { CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, s, v, 6); },
         "BuffTargetAdd (agent 12, skill 51, buffId 6): BuffId exists on agent already"},
        {"timed", [](uint32_t s, uint32_t v) { CharCliBuffTargetAddTimed(CH_BUFF_AGENT, s, v, 6, 3.0f); },
         "BuffTargetAdd (agent 12, skill 51, buffId 6): BuffId exists on agent already"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases all use id 6 on agent 12. Without the reset the timed case would meet the
        // target case's entry, and its first add would already be a duplicate.
        CharCliReset();
        c.add(50, 1);
        // Taken after the accepted add. With messages and errors cleared as well, what follows
        // measures the second add alone.
        const std::vector<uint32_t> before = ChBuffWords({CH_BUFF_AGENT});
        s_buffMessages.clear();
        g_chCliTestErrors.clear();
        c.add(51, 2);
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.text), 1u);
        EXPECT_TRUE(s_buffMessages.empty());
        EXPECT_EQ(ChBuffWords({CH_BUFF_AGENT}), before);
    }
    // A timed and a maintained buff of one id on one agent are one buff.
    CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, 52, 3, 6);
    // The log was last cleared before the timed case's second add, so the count is that line plus
    // the one from the maintained add just above.
    EXPECT_EQ(ChCliTestErrorCount("BuffId exists on agent already"), 2u);
}

TEST_F(ChCliBuffTest, RefusedMessagesLogTheirLineAndChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // The adds use buff id 7, which is on neither list, so only the duration or the agent id can
    // be the reason for the refusal. Where the text is a fragment such as "duration", any line
    // containing it counts.
    const Case cases[] = {
        // An agent with no state at all.
        {"source remove, no state", [] { CharCliBuffSourceRemove(CH_BUFF_OTHER, 2); },
         "BuffSourceRemove (agent 40, buffId 2): No BuffState exists for agent"},
        {"target remove, no state", [] { CharCliBuffTargetRemove(CH_BUFF_OTHER, 2); },
         "BuffTargetRemove (agent 40, buffId 2): No BuffState exists for agent"},
        {"extend, no state", [] { CharCliBuffTargetExtendTimed(CH_BUFF_OTHER, 0, 2, 1.0f); },
         "BuffTargetExtendTimed (agent 40, buffId 2): No BuffState exists for agent"},
        // Ids the agent's lists do not hold (each list has its own ids).
        {"source remove, no id", [] { CharCliBuffSourceRemove(CH_BUFF_AGENT, 4); },
         "BuffSourceRemove (agent 12, buffId 4): BuffId is not on agent"},
        {"target remove, no id", [] { CharCliBuffTargetRemove(CH_BUFF_AGENT, 1); },
         "BuffTargetRemove (agent 12, buffId 1): BuffId is not on agent"},
        {"extend, no id", [] { CharCliBuffTargetExtendTimed(CH_BUFF_AGENT, 0, 1, 1.0f); },
         "BuffTargetExtendTimed (agent 12, buffId 1): BuffId not found for agent"},
        // A maintained buff has no duration to extend.
        {"extend maintained", [] { CharCliBuffTargetExtendTimed(CH_BUFF_AGENT, 0, 4, 1.0f); },
         "BuffTargetExtendTimed (agent 12, buffId 4): buff maintained by agent 40"},
        // Durations that are no number of seconds, and agent ids the engine cannot hold.
        {"timed add NaN", [=] { CharCliBuffTargetAddTimed(CH_BUFF_AGENT, 1, 0, 7, nan); }, "duration"},
        {"timed add negative", [] { CharCliBuffTargetAddTimed(CH_BUFF_AGENT, 1, 0, 7, -1.0f); }, "duration"},
        {"extend infinite", [=] { CharCliBuffTargetExtendTimed(CH_BUFF_AGENT, 0, 2, inf); }, "duration"},
        {"source add agent", [] { CharCliBuffSourceAdd(1, AGENT_ID_LIMIT, 1, 0, 7); }, "agent 8192"},
        {"target add agent", [] { CharCliBuffTargetAdd(AGENT_ID_LIMIT, 1, 1, 0, 7); }, "agent 8192"},
        {"timed add agent", [] { CharCliBuffTargetAddTimed(AGENT_ID_LIMIT, 1, 0, 7, 1.0f); }, "agent 8192"},
    };
    // Agent 12 now has source id 1, target id 4 maintained by agent 40, and timed target id 2. The
    // cases depend on this: removing source 4 or target 1 asks for an id that exists only in the
    // other list. Agent 40 is merely named in the entries and gets no state of its own.
    CharCliBuffSourceAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, 1, 0, 1);
    CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, 1, 0, 4);
    CharCliBuffTargetAddTimed(CH_BUFF_AGENT, 1, 0, 2, 5.0f);
    // The limit id is included so that an add wrongly stored under it would show in the
    // comparison.
    const std::vector<uint32_t> before = ChBuffWords({CH_BUFF_AGENT, CH_BUFF_OTHER, AGENT_ID_LIMIT});
    // The state is not rebuilt between cases, since each call must leave it as it was. A case that
    // does change it will make later ones fail too, so look at the first failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_buffMessages.clear();
        g_chCliTestErrors.clear();
        c.call();
        // The total of one and the match on the text together mean that the expected line is the
        // only one logged.
        EXPECT_EQ(g_chCliTestErrors.size(), 1u);
        EXPECT_EQ(ChCliTestErrorCount(c.text), 1u);
        EXPECT_TRUE(s_buffMessages.empty());
        EXPECT_EQ(ChBuffWords({CH_BUFF_AGENT, CH_BUFF_OTHER, AGENT_ID_LIMIT}), before);
    }
}

TEST_F(ChCliBuffTest, EmptiedStateStaysUntilTheAgentIsRemoved) {
    CharCliBuffTargetAdd(CH_BUFF_AGENT, CH_BUFF_OTHER, 1, 0, 7);
    CharCliBuffTargetRemove(CH_BUFF_AGENT, 7);
    EXPECT_TRUE(ChBuffTargetIds(CH_BUFF_AGENT).empty());

    // The state is still there: a second removal finds the state but not the id.
    g_chCliTestErrors.clear();
    // The wording of the error tells the two situations apart: "not on agent" means a state with
    // no such id, "No BuffState" means no state at all.
    CharCliBuffTargetRemove(CH_BUFF_AGENT, 7);
    EXPECT_EQ(ChCliTestErrorCount("BuffId is not on agent"), 1u);
    EXPECT_EQ(ChCliTestErrorCount("No BuffState"), 0u);

    // The same removal is repeated after this call, and the change in its error line shows that
    // the state itself has gone.
    CharCliBuffRemoveAgent(CH_BUFF_AGENT);
    g_chCliTestErrors.clear();
    CharCliBuffTargetRemove(CH_BUFF_AGENT, 7);
    EXPECT_EQ(ChCliTestErrorCount("No BuffState exists for agent"), 1u);
    // Removing an agent without a state is no fault.
    g_chCliTestErrors.clear();
    CharCliBuffRemoveAgent(CH_BUFF_AGENT);
    EXPECT_TRUE(g_chCliTestErrors.empty());
}

TEST_F(ChCliBuffTest, ResetFreesEveryState) {
    // These two adds create two states, a source entry on agent 12 and a target entry on agent 40,
    // so the reset has more than one to free.
    CharCliBuffSourceAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, 1, 0, 1);
    CharCliBuffTargetAdd(CH_BUFF_OTHER, CH_BUFF_AGENT, 1, 0, 1);
    CharCliReset();
    EXPECT_TRUE(ChBuffSourceIds(CH_BUFF_AGENT).empty());
    EXPECT_TRUE(ChBuffTargetIds(CH_BUFF_OTHER).empty());
    g_chCliTestErrors.clear();
    // Empty lists alone could also come from a state that was merely emptied. The "No BuffState"
    // line shows that it no longer exists.
    CharCliBuffSourceRemove(CH_BUFF_AGENT, 1);
    EXPECT_EQ(ChCliTestErrorCount("No BuffState exists for agent"), 1u);
}

} // namespace
