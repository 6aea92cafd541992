// AttribPeerTest.cpp: the game-server peer's attribute answers as the attribute list's clicks meet them: a raise
// granted while the points last, refused past them, a lowering refunding its rank's price, the rank limits, an
// agent the peer was not seeded with, and a record too short.
#include "Net/Peers/PeerAttribAnswers.h"

#include "Vq/Char/CharMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using AttribPeerWords = std::vector<uint32_t>;

std::string AttribPeerRequest(uint32_t id, uint32_t agent, uint32_t change, uint32_t attribute) {
    const uint32_t words[4] = {id, agent, change, attribute};
    return std::string((const char*)words, sizeof words);
}

// Each answer step's id and first fields.
std::vector<AttribPeerWords> AttribPeerAnswer(const std::string& request) {
    std::vector<AttribPeerWords> steps;
    for (const PeerGameStep& step : PeerAttribAnswer(request)) {
        AttribPeerWords words(step.record.size() / 4);
        if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
        steps.push_back(words);
    }
    return steps;
}

} // namespace

TEST(AttribPeerAnswers, RaisesAreGrantedWhilePointsLastAndLoweringsRefund) {
    const std::vector<PeerGameStep> seed = PeerAttribSeed(41, 3, 30, {{4, 2}, {7, 12}, {9, 0}});
    ASSERT_EQ(seed.size(), 2u);
    EXPECT_FALSE(seed[0].record.empty());
    EXPECT_FALSE(seed[1].record.empty());

    const uint32_t raise = CHAR_CLI_ATTRIB_INCREASE, lower = CHAR_CLI_ATTRIB_DECREASE;
    const uint32_t reply = CHAR_SRV_ATTRIB_REPLY, set = CHAR_SRV_ATTRIB_SET, points = CHAR_SRV_ATTRIB_POINTS;
    // Rank 2 to 3 costs 3: granted, nothing left.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 77, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 77}, {set, 41, 4, 3, 3}, {points, 41, 0}}));
    // Rank 4 costs 4: refused, the truth told again.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 78, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 78}, {set, 41, 4, 3, 3}, {points, 41, 0}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(lower, 41, 79, 4)),
              (std::vector<AttribPeerWords>{{reply, 41, 79}, {set, 41, 4, 2, 2}, {points, 41, 3}}));
    // The top rank does not rise; rank 0 does not fall.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 80, 7)),
              (std::vector<AttribPeerWords>{{reply, 41, 80}, {set, 41, 7, 12, 12}, {points, 41, 3}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(lower, 41, 81, 9)),
              (std::vector<AttribPeerWords>{{reply, 41, 81}, {set, 41, 9, 0, 0}, {points, 41, 3}}));
    // An attribute or agent the peer does not keep: the change is taken back alone.
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 41, 82, 5)), (std::vector<AttribPeerWords>{{reply, 41, 82}}));
    EXPECT_EQ(AttribPeerAnswer(AttribPeerRequest(raise, 42, 83, 4)), (std::vector<AttribPeerWords>{{reply, 42, 83}}));
    EXPECT_TRUE(AttribPeerAnswer(std::string(12, '\0')).empty());
    EXPECT_TRUE(AttribPeerAnswer(AttribPeerRequest(16, 41, 84, 4)).empty());
}
