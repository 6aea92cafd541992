// QuestPeerTest.cpp: the game peer's mission clock, progress bars, quests and objectives byte for byte as the
// client's descriptions carry them, and the fixture mission's opening as records the peer can play.
#include "Net/Peers/PeerQuest.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The bytes of a decoded record: the id and one word per field, texts in their full blocks.
class QuestPeerBytes {
public:
    // The id goes in as an ordinary word, so an expected record always starts with four id bytes
    // and its fields follow in the order of the chained calls.
    explicit QuestPeerBytes(uint32_t id) { W(id); }
    QuestPeerBytes& W(uint32_t value) {
        m_bytes.append((const char*)&value, 4);
        return *this;
    }
    // The float's bits are copied, not its value: 0.5f becomes the word 0x3F000000, where a plain
    // conversion to an integer would give 0.
    QuestPeerBytes& F(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return W(bits);
    }
    // The room counts UTF-16 units, not bytes: T(text, 122) adds 244 bytes whatever the text's
    // length. A shorter text is filled up with zeros and a longer one is cut at the room.
    QuestPeerBytes& T(const std::u16string& text, size_t room) {
        std::u16string block = text;
        block.resize(room, u'\0');
        m_bytes.append((const char*)block.data(), room * 2);
        return *this;
    }
    // The expectations spell out the cast to std::string because the string's templated == does
    // not convert a builder by itself.
    operator std::string() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace

TEST(QuestPeer, ClockBarsQuestsAndObjectivesAsTheModulesReadThem) {
    EXPECT_EQ(PeerQuestClockCreate(u"\u0150", 1, 2000, 60000, 30).record,
              (std::string)QuestPeerBytes(MISSION_SRV_CLOCK_CREATE).T(u"\u0150", 122).W(1).W(2000).W(60000));
    // The last argument is the step's time. It is checked apart from the bytes because the record
    // above has no word for it.
    EXPECT_EQ(PeerQuestClockCreate(u"\u0150", 1, 2000, 60000, 30).timeMs, 30u);
    EXPECT_EQ(PeerQuestClockElapsed(500).record, (std::string)QuestPeerBytes(MISSION_SRV_CLOCK_ELAPSED).W(500));
    // The value -2 is expected below as 0xFE: only its low byte is kept and widened with zeros,
    // not the full word 0xFFFFFFFE.
    const PeerQuestBar bar = {4, u"\u0151", u"", -2, 0.5f, 0.25f, 0xFF00FF00, 0xFFFFFFFF};
    EXPECT_EQ(PeerQuestBarCreate(bar).record, (std::string)QuestPeerBytes(MISSION_SRV_BAR_CREATE)
                                                  .W(4)
                                                  .T(u"\u0151", 122)
                                                  .T(u"", 122)
                                                  .W(0xFE)
                                                  .F(0.5f)
                                                  .F(0.25f)
                                                  .W(0xFF00FF00)
                                                  .W(0xFFFFFFFF));
    EXPECT_EQ(PeerQuestBarRemove(4).record, (std::string)QuestPeerBytes(MISSION_SRV_BAR_REMOVE).W(4));
    // The missing mission is expected as the word 880, and the empty third text still takes its
    // full block of 8 units.
    const PeerQuest brief = {7, 0x10, u"\u0152", u"\u0153", u"", PEER_QUEST_NO_MISSION};
    EXPECT_EQ(PeerQuestAdd(brief).record, (std::string)QuestPeerBytes(CHAR_SRV_CHALLENGE_ADD_BRIEF)
                                              .W(7)
                                              .W(0x10)
                                              .T(u"\u0152", 8)
                                              .T(u"\u0153", 8)
                                              .T(u"", 8)
                                              .W(880));
    EXPECT_EQ(PeerQuestObjectiveAdd(2, 1, u"\u0154").record,
              (std::string)QuestPeerBytes(CHAR_SRV_QUEST_ADD).W(2).W(1).T(u"\u0154", 128));
    EXPECT_EQ(PeerQuestObjectiveDone(2).record, (std::string)QuestPeerBytes(CHAR_SRV_QUEST_FLAG).W(2));
}

TEST(QuestPeer, CompletionNoticesCarryTheirValuesInTheOrderTheCharacterModuleReads) {
    // The character module reads 78 as (value 1, value 3, value 2) and 150 as (gained, held, value 1,
    // value 3, value 2).
    EXPECT_EQ(PeerQuestCompleted(1, 0, 3, 20).record, (std::string)QuestPeerBytes(CHAR_SRV_CHALLENGE_NOTICE).W(1).W(3).W(0));
    EXPECT_EQ(PeerQuestCompleted(1, 0, 3, 20).timeMs, 20u);
    // The last two arguments change places, so 6 and 7 come out as 7 and 6. Different numbers make
    // a missed swap visible.
    EXPECT_EQ(PeerQuestMissionCompleted(2, 0, 5, 6, 7).record,
              (std::string)QuestPeerBytes(CHAR_SRV_MISSION_NOTICE).W(2).W(0).W(5).W(7).W(6));
}

TEST(QuestPeer, TheFixtureMissionOpensWithRecordsThePeerPlays) {
    const std::vector<PeerGameStep> steps = PeerQuestFixtureMission(100);
    // The count is asserted first because the loop below would pass on an empty list.
    ASSERT_EQ(steps.size(), 9u);
    for (const PeerGameStep& step : steps) {
        EXPECT_FALSE(step.record.empty()) << "a record its description carries";
        EXPECT_EQ(step.timeMs, 100u);
    }
}
