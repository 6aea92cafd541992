// MissionCliConfigTest.cpp: the server's settings and the client features over them: defaults, the value
// table as the only one read, case-sensitive names, names cut to 127 characters, the bound on the tables.
#include "Vq/Mission/Cli/Tests/MissionCliTestContext.h"

namespace {

using MissionCliConfigTest = MissionCliTestContext;

// Sends settings to the client as server messages and reads them back by name, either directly or
// through the client features they switch. Integers, texts and values go into separate tables, and
// the lookups here answer from the value table alone. The helper builds the message for a numeric
// setting, the name first and then the number, and the message id decides which table it lands in.
MsgTestWire Setting(uint32_t id, const std::u16string& name, uint32_t value) {
    return std::move(MsgTestWire((uint16_t)id).Text(name).U32(value));
}

TEST_F(MissionCliConfigTest, GamepadFollowsTheValueTableOnly) {
    // Nothing has been sent yet, so these are the defaults: gamepad on, mobile HUD off.
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 1u);
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_MOBILE_HUD), 0u);
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_INT, u"Gamepad", 0)), 1);
    ASSERT_EQ(ServerSends(MsgTestWire(MISSION_SRV_CONFIG_TEXT).Text(u"Gamepad").Text(u"0")), 1);
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 1u);
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, u"Gamepad", 0)), 1);
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 0u);
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, u"Gamepad", 5)), 1);
    // Any value other than 0 is meant to switch the feature on; 5 does so here and is kept as 5.
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 1u);
    EXPECT_EQ(MissionCliConfigGetInt("Gamepad", 0), 5u);
    // Settings survive the connection's reset.
    MissionCliResetState();
    EXPECT_EQ(MissionCliConfigGetInt("Gamepad", 0), 5u);
    EXPECT_TRUE(g_missionTestErrors.empty());
}

TEST_F(MissionCliConfigTest, NamesAreCaseSensitiveAndCutTo127Characters) {
    EXPECT_EQ(MissionCliConfigGetInt("MsgQueueFlushMs", 16), 16u);
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, u"gamepad", 0)), 1);
    // "gamepad" is stored as a setting of its own and leaves "Gamepad" at its default.
    EXPECT_EQ(ClientFeatureIsEnabled(CLIENT_FEATURE_GAMEPAD), 1u);
    EXPECT_EQ(MissionCliConfigGetInt("gamepad", 9), 0u);
    // The wire carries at most 127 characters; a longer name asked for is cut to them.
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, std::u16string(127, u'x'), 7)), 1);
    EXPECT_EQ(MissionCliConfigGetInt(std::string(130, 'x').c_str(), 0), 7u);
    EXPECT_EQ(MissionCliConfigGetInt((std::string(127, 'x') + "yz").c_str(), 0), 7u);
    // One character short of the stored name finds nothing, so the default 0 comes back: names are
    // compared whole, not by prefix.
    EXPECT_EQ(MissionCliConfigGetInt(std::string(126, 'x').c_str(), 0), 0u);
}

TEST_F(MissionCliConfigTest, ATableHoldsAtMost1024SettingsAndKeepsUpdatingThem) {
    auto name = [](unsigned i) {
        const std::string text = "s" + std::to_string(i);
        return std::u16string(text.begin(), text.end());
    };
    for (unsigned i = 0; i < MISSION_CONFIG_SETTINGS; ++i)
        ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, name(i), i)), 1);
    EXPECT_TRUE(g_missionTestErrors.empty());
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, u"one more", 1)), 1);
    EXPECT_EQ(MissionTestErrorCount("1024 settings already"), 1u);
    // The refused setting wasn't stored, so the caller's default 99 comes back.
    EXPECT_EQ(MissionCliConfigGetInt("one more", 99), 99u);
    // A full table still takes new values for names it already holds.
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_VALUE, name(5), 555)), 1);
    EXPECT_EQ(MissionCliConfigGetInt("s5", 0), 555u);
    EXPECT_EQ(MissionCliConfigGetInt("s1023", 0), 1023u);
    // The other tables count their own.
    ASSERT_EQ(ServerSends(Setting(MISSION_SRV_CONFIG_INT, u"one more", 1)), 1);
    EXPECT_EQ(MissionTestErrorCount("1024 settings already"), 1u);
}

} // namespace
