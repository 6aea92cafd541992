// ScorePeerTest.cpp: the game peer's score records byte for byte as the client's descriptions carry them:
// score boxes (422 to 425), the history's values in pieces of 64 before 193 or 194, and the summary (192).
#include "Net/Peers/PeerScore.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes of a decoded record: the id and one word per field, texts in their full blocks, lists as their
// count and room.
class ScorePeerBytes {
public:
    // The record id is the first word, so a chain of W, T and L calls follows in the record's
    // field order.
    explicit ScorePeerBytes(uint32_t id) { W(id); }
    // Appends the word's four bytes as they lie in memory. Returning the object lets one
    // expression spell out a whole record.
    ScorePeerBytes& W(uint32_t value) {
        m_bytes.append((const char*)&value, 4);
        return *this;
    }
    // A text takes its full room whatever its length: resize pads with zero units, or cuts a
    // longer text. Room 122 is 244 bytes.
    ScorePeerBytes& T(const std::u16string& text, size_t room) {
        std::u16string block = text;
        block.resize(room, u'\0');
        m_bytes.append((const char*)block.data(), room * 2);
        return *this;
    }
    // The count comes first, then as many words as the room, zeros after the last value. Values
    // past the room would be left out, though the count would still include them.
    ScorePeerBytes& L(const std::vector<uint32_t>& values, size_t room) {
        W((uint32_t)values.size());
        for (size_t i = 0; i < room; ++i) W(i < values.size() ? values[i] : 0);
        return *this;
    }
    operator std::string() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace

TEST(ScorePeer, ScoreBoxesAsTheMissionModuleReadsThem) {
    const PeerScoreBox box = {3, 0x6, 60000, u"\u0150", 0xFFFFEAB8, u"12", 0xFF80FF80, 16, 2};
    // Comparing whole strings checks length and padding as well as values: id and three words (16
    // bytes), text (244), colour (4), text (244) and three words (12) make 520 bytes.
    EXPECT_EQ(PeerScoreBoxSet(box).record, (std::string)ScorePeerBytes(MISSION_SRV_SCORE_SET)
                                               .W(3)
                                               .W(0x6)
                                               .W(60000)
                                               .T(u"\u0150", 122)
                                               .W(0xFFFFEAB8)
                                               .T(u"12", 122)
                                               .W(0xFF80FF80)
                                               .W(16)
                                               .W(2));
    EXPECT_EQ(PeerScoreBoxRemove(3).record, (std::string)ScorePeerBytes(MISSION_SRV_SCORE_REMOVE).W(3));
    // A resume carries a zero word after the box id.
    EXPECT_EQ(PeerScoreBoxResume(3).record, (std::string)ScorePeerBytes(MISSION_SRV_SCORE_RESUME).W(3).W(0));
    // The 40 is absent from the record; it is the time of the script step, checked separately
    // below.
    EXPECT_EQ(PeerScoreBoxStop(3, 20000, 40).record,
              (std::string)ScorePeerBytes(MISSION_SRV_SCORE_STOP).W(3).W(20000));
    EXPECT_EQ(PeerScoreBoxStop(3, 20000, 40).timeMs, 40u);
}

TEST(ScorePeer, HistoryValuesGoInPiecesOfSixtyFourBeforeTheReplacementOrTheSlice) {
    // Two series (bits 1 and 4) of 23 slices: 138 values in pieces of 64, 64 and 10.
    std::vector<uint32_t> values(138);
    // Multiples of 3 modulo 256 do not repeat within 138 entries, so a swapped or shifted piece
    // cannot match.
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 3 % 256;
    // Mask 0x12 has two bits set; 2 series of 3 values over 23 slices give the 138 values.
    const std::vector<PeerGameStep> history = PeerScoreHistory(23, 0x12, values, 5);
    ASSERT_EQ(history.size(), 4u);
    const std::vector<uint32_t> first(values.begin(), values.begin() + 64),
        second(values.begin() + 64, values.begin() + 128), third(values.begin() + 128, values.end());
    EXPECT_EQ(history[0].record, (std::string)ScorePeerBytes(CHAR_SRV_LIST2_APPEND).L(first, 64));
    EXPECT_EQ(history[1].record, (std::string)ScorePeerBytes(CHAR_SRV_LIST2_APPEND).L(second, 64));
    // The last piece has count 10, ten values and 54 zero words, so it is as long as a full one.
    EXPECT_EQ(history[2].record, (std::string)ScorePeerBytes(CHAR_SRV_LIST2_APPEND).L(third, 64));
    EXPECT_EQ(history[3].record, (std::string)ScorePeerBytes(CHAR_SRV_SCORE_SET).W(23).W(0x12));
    for (const PeerGameStep& step : history) EXPECT_EQ(step.timeMs, 5u);

    // Six values are one slice of both series, sent as a single piece; only the closing record's
    // id tells an added slice from a replacement.
    const std::vector<PeerGameStep> slice = PeerScoreSlice(23, 0x12, {1, 2, 3, 4, 5, 6});
    ASSERT_EQ(slice.size(), 2u);
    EXPECT_EQ(slice[0].record, (std::string)ScorePeerBytes(CHAR_SRV_LIST2_APPEND).L({1, 2, 3, 4, 5, 6}, 64));
    EXPECT_EQ(slice[1].record, (std::string)ScorePeerBytes(CHAR_SRV_SCORE_UPDATE).W(23).W(0x12));
    // An empty history is the replacement alone.
    EXPECT_EQ(PeerScoreHistory(0, 0, {}).size(), 1u);
}

TEST(ScorePeer, TheSummaryCarriesBothColoursBeforeItsTexts) {
    // The last argument, 9, lands in the record as its third word, ahead of both texts.
    EXPECT_EQ(
        PeerScoreSummary(1, u"Blue 3", 2, u"Red 4", 9).record,
        (std::string)ScorePeerBytes(CHAR_SRV_SCORE_TEXT).W(1).W(2).W(9).T(u"Blue 3", 128).T(u"Red 4", 128));
}
