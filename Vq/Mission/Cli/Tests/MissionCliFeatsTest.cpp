// MissionCliFeatsTest.cpp: the feat lists: entries by position, completion and a fresh start, the answer from
// a completed list for a minute across the millisecond wrap, and the cap on the lists the server names.
#include "Vq/Mission/Cli/Tests/MissionCliMatchTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t FEATS_TEST_ID = 0x1234;
constexpr uint32_t FEATS_TEST_SUBKEY = 6;

std::string FeatsTestEntry(uint32_t position, const std::vector<std::u16string>& names = {},
                           uint32_t id = FEATS_TEST_ID, uint32_t subkey = FEATS_TEST_SUBKEY) {
    MsgTestWire wire(MISSION_SRV_FEAT_LIST);
    wire.U16(id).U8(2).U8(subkey).U8(position).U32(990 + position).Text(u"Title").U8((uint32_t)names.size());
    for (const std::u16string& name : names) wire.Text(name);
    return wire;
}
std::string FeatsTestDone(uint32_t id = FEATS_TEST_ID, uint32_t subkey = FEATS_TEST_SUBKEY) {
    return MsgTestWire(MISSION_SRV_FEAT_LIST_END).U16(id).U8(subkey);
}
const MissionCliFeatEntry* FeatsTestGet(unsigned position) {
    return MissionCliFeatGet(FEATS_TEST_ID, FEATS_TEST_SUBKEY, position);
}

} // namespace

using MissionFeatsTest = MissionMatchTest;

TEST_F(MissionFeatsTest, EntriesByPosition) {
    ASSERT_EQ(ServerSends(FeatsTestEntry(1, {u"Ann", u"Bo\x03"
                                                     u"b"})),
              1);
    const MissionCliFeatEntry* entry = FeatsTestGet(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(
                  {entry->id, entry->kind, entry->subkey, entry->position, entry->value, entry->nameCount}),
              (std::vector<uint32_t>{FEATS_TEST_ID, 2, FEATS_TEST_SUBKEY, 1, 991, 2}));
    EXPECT_EQ(std::u16string(entry->title), u"Title");
    EXPECT_EQ(std::u16string(entry->names[0]), u"Ann");
    EXPECT_EQ(std::u16string(entry->names[1]), u"Bob"); // kept as a literal
    for (unsigned i = 2; i < FEAT_NAMES; ++i) EXPECT_EQ(entry->names[i], nullptr);
    EXPECT_EQ(FeatsTestGet(0), nullptr); // no entry there
    EXPECT_EQ(FeatsTestGet(2), nullptr); // past the list
    EXPECT_EQ(MissionCliFeatGet(FEATS_TEST_ID, FEATS_TEST_SUBKEY + 1, 1), nullptr);

    ASSERT_EQ(ServerSends(FeatsTestEntry(1, {u"Cy"})), 1); // the position's entry is replaced
    ASSERT_NE(FeatsTestGet(1), nullptr);
    EXPECT_EQ(FeatsTestGet(1)->nameCount, 1u);
    EXPECT_EQ(UiCount(UI_MSG_FEAT_LIST), 0u);
}

TEST_F(MissionFeatsTest, CompletionAndAFreshStart) {
    // 403 for a list never started: nothing.
    ASSERT_EQ(ServerSends(FeatsTestDone()), 1);
    EXPECT_EQ(UiCount(UI_MSG_FEAT_LIST), 0u);

    ASSERT_EQ(ServerSends(FeatsTestEntry(0)), 1);
    ASSERT_EQ(ServerSends(FeatsTestDone()), 1);
    ASSERT_EQ(UiCount(UI_MSG_FEAT_LIST), 1u);
    EXPECT_EQ(Messages(UI_MSG_FEAT_LIST)[0].words, (std::vector<uint32_t>{FEATS_TEST_ID, FEATS_TEST_SUBKEY}));
    EXPECT_NE(FeatsTestGet(0), nullptr);

    // The first entry after completion starts the list afresh.
    ASSERT_EQ(ServerSends(FeatsTestEntry(2)), 1);
    EXPECT_EQ(FeatsTestGet(0), nullptr);
    EXPECT_NE(FeatsTestGet(2), nullptr);
    ASSERT_EQ(ServerSends(FeatsTestDone()), 1);

    // A second 403 with no 402 between empties the list and still tells the window.
    ASSERT_EQ(ServerSends(FeatsTestDone()), 1);
    EXPECT_EQ(FeatsTestGet(2), nullptr);
    EXPECT_EQ(UiCount(UI_MSG_FEAT_LIST), 3u);
}

// A completed list answers requests for 60 s; the millisecond tick wraps between.
TEST_F(MissionFeatsTest, RequestsAnsweredFromACompletedList) {
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY); // no list yet
    std::vector<MissionTestSent> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, MISSION_CLI_FEAT_REQUEST);
    EXPECT_EQ(sent[0].words, (std::vector<uint32_t>{FEATS_TEST_ID, FEATS_TEST_SUBKEY}));

    ASSERT_EQ(ServerSends(FeatsTestEntry(0)), 1);
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY); // incomplete, never completed
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_FEAT_REQUEST});

    ClockTo(10000);
    ASSERT_EQ(ServerSends(FeatsTestDone()), 1);
    Tick(5000); // before the wrap
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    EXPECT_TRUE(SentIds().empty());
    Tick(25000); // 30 s after completion, past the wrap
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    EXPECT_TRUE(SentIds().empty());
    EXPECT_EQ(UiCount(UI_MSG_FEAT_LIST), 4u); // the 403's and the three answers
    Tick(29999);
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    EXPECT_TRUE(SentIds().empty());
    Tick(1);
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_FEAT_REQUEST});
    Tick(1000);
    MissionCliFeatRequest(FEATS_TEST_ID, FEATS_TEST_SUBKEY);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{MISSION_CLI_FEAT_REQUEST});
}

// The server names the lists; at most FEAT_LISTS_MAX are kept.
TEST_F(MissionFeatsTest, ListsAreCapped) {
    for (uint32_t id = 0; id < 256; ++id) ASSERT_EQ(ServerSends(FeatsTestEntry(0, {}, id, 1)), 1);
    EXPECT_TRUE(g_missionTestErrors.empty());
    ASSERT_EQ(ServerSends(FeatsTestEntry(0, {}, 256, 1)), 1);
    EXPECT_EQ(Errors("MissionRecvFeatEntry"), 1u);
    EXPECT_EQ(MissionCliFeatGet(256, 1, 0), nullptr);
    ASSERT_EQ(ServerSends(FeatsTestEntry(1, {}, 255, 1)), 1); // a kept list still takes entries
    EXPECT_NE(MissionCliFeatGet(255, 1, 1), nullptr);
    EXPECT_EQ(Errors("MissionRecvFeatEntry"), 1u);
}
