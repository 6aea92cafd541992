// GuCliFlowTest.cpp: the guild protocol against the game peer over loopback: the peer plays the own guild's
// record, names it the player's guild with an officer's rank and adds the player as its member; a request the
// rank passes goes out as the client's description gives it and the peer's result reaches the windows with
// the caller's value, a request the rank does not pass is refused at home, and a refusal of the peer's
// reaches the windows likewise; the peer's guild list names the guilds holding places.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Net/Peers/PeerMapTravel.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"

#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GUILD_FLOW_INDEX = 3;
constexpr uint8_t GUILD_FLOW_GUID[GUILD_ID_BYTES] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                                                     0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
constexpr uint32_t GUILD_FLOW_REFUSED = 9; // a code of the peer's refusal

class GuCliFlowTest : public GameFlowTest {
protected:
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        switch (id) {
        case UI_MSG_GUILD_RECORD_ADDED: {
            const auto* record = (const GuildUiRecord*)msg;
            return {id, {record->guildIndex}, record->record ? record->record->name : u""};
        }
        case UI_MSG_GUILD_OWN:
            return {id, {}, ((const GuildUiOwn*)msg)->name};
        case UI_MSG_GUILD_MEMBER_ADDED:
            return {id, {}, ((const GuildUiMemberName*)msg)->name};
        case UI_MSG_GUILD_RESULT: {
            const auto* result = (const GuildUiWords2*)msg;
            return {id, {result->a, result->b}, {}};
        }
        default:
            return {id, {}, {}};
        }
    }

    // The own guild, GUILD_FLOW_INDEX, with the player an officer (rank 4) in it.
    void EnterWithGuild() {
        ASSERT_NO_FATAL_FAILURE(Enter(
            {UI_MSG_GUILD_RECORD_ADDED, UI_MSG_GUILD_OWN, UI_MSG_GUILD_MEMBER_ADDED, UI_MSG_GUILD_RESULT}));
        const std::vector<uint8_t> guid(GUILD_FLOW_GUID, GUILD_FLOW_GUID + GUILD_ID_BYTES);
        ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(GUILD_SRV_RECORD)
                                          .Word(GUILD_FLOW_INDEX)
                                          .Block(guid)
                                          .Text(u"Iron Wolves")
                                          .Text(u"IRW")
                                          .Word(GUILD_STATUS_CAPE)
                                          .Word(1)
                                          .Word(2)
                                          .Word(3)
                                          .Word(4)
                                          .Word(5)
                                          .Word(600)
                                          .Word(7)
                                          .Word(1)
                                          .Word(500)
                                          .Word(0)
                                          .Step(0),
                                      PeerCharRecord(GUILD_SRV_OWN)
                                          .Word(GUILD_FLOW_INDEX)
                                          .Block(guid)
                                          .Word(GUILD_RANK_OFFICER)
                                          .Step(0),
                                      PeerCharRecord(GUILD_SRV_MEMBER_ADD)
                                          .Text(u"Second Hero")
                                          .Text(u"")
                                          .Text(u"Old Hand")
                                          .Text(u"")
                                          .Word(0)
                                          .Word(0)
                                          .Word(0x01020304)
                                          .Word(1)
                                          .Word(GUILD_RANK_OFFICER)
                                          .Step(0)},
                                     3));
        const std::vector<GameFlowUi> shown = {
            {UI_MSG_GUILD_RECORD_ADDED, {GUILD_FLOW_INDEX}, u"Iron Wolves"},
            {UI_MSG_GUILD_OWN, {}, u"Iron Wolves"},
            {UI_MSG_GUILD_MEMBER_ADDED, {}, u"Second Hero"}};
        ASSERT_EQ(m_ui, shown);
        m_ui.clear();
    }
    // The results the windows got since the last clear, as {value, code}.
    std::vector<std::vector<uint32_t>> Results() const {
        std::vector<std::vector<uint32_t>> results;
        for (const GameFlowUi& ui : UiOf(UI_MSG_GUILD_RESULT)) results.push_back(ui.words);
        return results;
    }
};

TEST_F(GuCliFlowTest, AnOfficersRequestGoesOutAndThePeersResultReachesTheWindows) {
    ASSERT_NO_FATAL_FAILURE(EnterWithGuild());
    OnGameThread([] {
        EXPECT_EQ(GuildCliGetOwnGuildIndex(), GUILD_FLOW_INDEX);
        EXPECT_EQ(GuildCliGetOwnRank(), GUILD_RANK_OFFICER);
        ASSERT_NE(GuildCliGetOwnGuildGuid(), nullptr);
        EXPECT_EQ(memcmp(GuildCliGetOwnGuildGuid(), GUILD_FLOW_GUID, GUILD_ID_BYTES), 0);
        EXPECT_EQ(std::u16string(GuildCliGetGuildTag(GUILD_FLOW_INDEX)), u"IRW");
        EXPECT_EQ(GuildCliCountOfficers(), 1u);
        uint32_t cursor = 0;
        const wchar* member = GuildCliNextMember(&cursor);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(std::u16string(member), u"Second Hero");
        EXPECT_EQ(GuildCliNextMember(&cursor), nullptr);
    });

    // An officer invites a member: 181 {value, name in its block, kind 2}, answered by 306 {value, 0}.
    OnGameThread([] { GuildCliInviteMember(u"Third Hero", 77); });
    ASSERT_TRUE(SawUi(UI_MSG_GUILD_RESULT));
    EXPECT_EQ(Heard(GUILD_CLI_INVITE), Words({GUILD_CLI_INVITE, 77}) +
                                           TextBlock(u"Third Hero", GUILD_NAME_CHARS) +
                                           Words({GUILD_INVITE_MEMBER}));
    EXPECT_EQ(Results(), (std::vector<std::vector<uint32_t>>{{77, 0}}));

    // A leader's request is refused at home: the rank code with the caller's value, and the peer hears
    // nothing of it.
    m_ui.clear();
    OnGameThread([] { GuildCliSend179(u"Third Hero", 78); });
    ASSERT_TRUE(SawUi(UI_MSG_GUILD_RESULT));
    EXPECT_EQ(Results(), (std::vector<std::vector<uint32_t>>{{78, GUILD_RESULT_RANK}}));
    // Why: the connection keeps the order, so once a later request arrived an earlier one would have too.
    OnGameThread([] { GuildCliSend187(79); });
    EXPECT_EQ(Heard(GUILD_CLI_187), Words({GUILD_CLI_187, 79}));
    EXPECT_EQ(HeardCount(GUILD_CLI_MEMBER_179), 0u);
    ASSERT_TRUE(SawUi(UI_MSG_GUILD_RESULT, 2));
    EXPECT_EQ(Results(), (std::vector<std::vector<uint32_t>>{{78, GUILD_RESULT_RANK}, {79, 0}}));
}

TEST_F(GuCliFlowTest, ThePeersRefusalReachesTheWindowsWithTheCallersValue) {
    ASSERT_NO_FATAL_FAILURE(EnterWithGuild());
    PeerGameSetGuildResult(m_game, GUILD_FLOW_REFUSED);

    OnGameThread([] { GuildCliSetMessage(u"Meet at the hall", 0x12345678); });
    ASSERT_TRUE(SawUi(UI_MSG_GUILD_RESULT));
    EXPECT_EQ(Heard(GUILD_CLI_SET_MESSAGE), Words({GUILD_CLI_SET_MESSAGE, 0x12345678}) +
                                                TextBlock(u"Meet at the hall", GUILD_MESSAGE_CHARS));
    EXPECT_EQ(Results(), (std::vector<std::vector<uint32_t>>{{0x12345678, GUILD_FLOW_REFUSED}}));
    // The request is answered once: no other result came.
    Pump(8, FRAME_MS);
    EXPECT_EQ(UiCount(UI_MSG_GUILD_RESULT), 1u);
    EXPECT_EQ(HeardCount(GUILD_CLI_SET_MESSAGE), 1u);
}

// The game peer's guild list names who holds the places guilds can hold: each holder reaches the client as
// the holder of the places whose holdable-location value is its key, with its name, tag, faction, value and
// cape, and the completed list tells the map windows (UI_MSG_GUILD_LIST_DONE).
TEST_F(GuCliFlowTest, ThePeersGuildListNamesTheHoldersOfPlaces) {
    const size_t field = offsetof(ConstMissionClientData, guildMap);
    ASSERT_NO_FATAL_FAILURE(ConstTestLoadMissionWords({{60, field, 2}, {61, field, 4}, {62, field, 9}}));
    ASSERT_NO_FATAL_FAILURE(Enter({UI_MSG_GUILD_LIST_DONE}));
    const std::vector<PeerMapHolder> holders = {
        {4, 3, 1, 900, u"Ember Court", u"EMBR", {10, 20, 30, 2, 5, 171, 1}},
        {2, 1, 0, 800, u"<b>Stone", u"STN", {1, 2, 3, 4, 5, 6, 7}},
    };
    ASSERT_NO_FATAL_FAILURE(Play(PeerMapHolderScript(holders, 12, 7), 1));
    ASSERT_EQ(UiCount(UI_MSG_GUILD_LIST_DONE), 1u);
    OnGameThread([] {
        const GuildListEntry* ember = GuildCliGetLocationHolder(61);
        ASSERT_NE(ember, nullptr);
        EXPECT_EQ(std::u16string(ember->name), u"Ember Court");
        EXPECT_EQ(std::u16string(ember->tag), u"EMBR");
        EXPECT_EQ(ember->kind, 1u);
        EXPECT_EQ(ember->value, 3u);
        EXPECT_EQ(ember->number, 900u);
        EXPECT_EQ(std::vector<uint32_t>(ember->cape.values, ember->cape.values + GUILD_CAPE_VALUES),
                  (std::vector<uint32_t>{10, 20, 30, 2, 5, 171, 1}));
        const GuildListEntry* stone = GuildCliGetLocationHolder(60);
        ASSERT_NE(stone, nullptr);
        EXPECT_EQ(std::u16string(stone->name), u"<b>Stone");
        EXPECT_EQ(stone->kind, 0u);
        EXPECT_EQ(GuildCliGetLocationHolder(62), nullptr); // nobody holds value 9
        EXPECT_EQ(GuildCliGetListValue(), 7u);
    });
    ASSERT_NO_FATAL_FAILURE(ConstTestLoadMissionWords({}));
}

} // namespace
