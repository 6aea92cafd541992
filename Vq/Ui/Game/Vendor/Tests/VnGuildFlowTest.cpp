// VnGuildFlowTest.cpp: the guild pages against the game peer over loopback: at the guild vendor the player
// founds a guild from a typed name and tag (54 on the wire, byte for byte; the peer's 289, 280 and 204 make
// him its leader and close the window), then on a second visit buys a guild service (52), donates 5000
// faction points in the faction window after typing his name (53) and buys the cape the designer composed
// (56), each request as the peer receives it and each answer's change in the client's guild and character
// state.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Frame/Frame.h"
#include "Net/Peers/PeerGuildAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Vendor/VnFaction.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnGuild.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnTabard.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t VN_GF_REGISTER_PRICE = 100, VN_GF_TABARD_PRICE = 200, VN_GF_SERVICE = 1,
                   VN_GF_SERVICE_PRICE = 10000, VN_GF_GOLD = 20000, VN_GF_GUILD = 9;

uint32_t s_vnGfRandom;

// The decoded record of words, little-endian.
std::string VnGfBytes(const std::vector<uint32_t>& words) {
    std::string bytes;
    for (uint32_t w : words) bytes += {(char)w, (char)(w >> 8), (char)(w >> 16), (char)(w >> 24)};
    return bytes;
}

class VnGuildFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        VnSetCallsForTest(nullptr);
        VnUnlockSetCallsForTest(nullptr);
        VnGuildSetCallsForTest(nullptr);
        if (m_frames) {
            OnGameThread([&] {
                if (m_view) FrameDestroy(m_view);
                FrameSystemShutdown();
            });
        }
        GmFlowTest::TearDown();
    }
    template <class F> bool Until(F ready) {
        return PumpUntil(
            [&] {
                bool done = false;
                OnGameThread([&] { done = ready(); });
                if (!done) Frame();
                return done;
            },
            0);
    }
    // A page of the vendor window, or of the faction window (child).
    uint32_t Page(int32_t index, uint32_t child = GM_VIEW_CHILD_VENDOR) {
        uint32_t page = 0;
        OnGameThread([&] {
            const uint32_t vendor = FrameGetChild(m_view, child);
            if (vendor) page = CtlPageGetPageFrame(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), index);
        });
        return page;
    }
    bool Enabled(uint32_t page, uint32_t code) {
        bool enabled = false;
        OnGameThread([&] { enabled = FrameIsEnabled(FrameGetChild(page, code)) != 0; });
        return enabled;
    }
    void Type(uint32_t edit, const wchar* text) {
        OnGameThread([&] {
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    // The merchant's visit with the guild vendor's pages of kinds, from the vendor window's third page on
    // (the faction donation's in a window of its own).
    void Visit(const std::vector<uint32_t>& kinds) {
        std::vector<PeerGameStep> visit = PeerVendorVisitScript({});
        for (PeerGameStep& step : PeerGuildVendorPages(kinds)) visit.push_back(std::move(step));
        ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
        const int32_t last =
            1 + (int32_t)std::count_if(kinds.begin(), kinds.end(), [](uint32_t k) { return k != 6; });
        ASSERT_TRUE(Until([&] { return Page(last) != 0; })) << "the vendor window";
    }

    uint32_t m_view = 0;
    bool m_frames = false;
};

} // namespace

TEST_F(VnGuildFlowTest, ThePlayerFoundsAGuildBuysAServiceDonatesAndBuysTheCape) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, GmViewProc, 0, nullptr);
    });
    ASSERT_NE(m_view, 0u);
    // The sounds, the player's name and the designer's random numbers (1, 2, 3, ...) come from the test;
    // everything else is the real modules'.
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    VnUnlockCalls unlockCalls = VnUnlockDefaultCalls();
    unlockCalls.playingName = []() -> const wchar* { return u"Second Hero"; };
    VnUnlockSetCallsForTest(&unlockCalls);
    VnGuildCalls guildCalls = VnGuildDefaultCalls();
    s_vnGfRandom = 0;
    guildCalls.random = [] { return ++s_vnGfRandom; };
    VnGuildSetCallsForTest(&guildCalls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; }))
        << "the player's character";

    // The inventory with the gold the guild vendor's prices need, which the peer's vendor model learns; the
    // guild vendor and the character's 6000 points of faction 1.
    std::vector<PeerGameStep> setup = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    setup.push_back(PeerCharRecord(ITEM_SRV_GOLD).Word(PEER_ITEM_INVENTORY).Word(VN_GF_GOLD).Step(0));
    PeerVendorLearn(setup, true);
    PeerGuildKeep({});
    PeerGuildVendor vendor = {};
    vendor.registerPrice = VN_GF_REGISTER_PRICE;
    vendor.tabardPrice = VN_GF_TABARD_PRICE;
    vendor.services = {{VN_GF_SERVICE, VN_GF_SERVICE_PRICE}};
    vendor.faction = 1;
    vendor.points = 6000;
    vendor.founded.index = VN_GF_GUILD;
    memset(vendor.founded.guid, 0x47, sizeof vendor.founded.guid);
    vendor.founded.player = u"Second Hero";
    vendor.founded.faction = 1;
    setup.push_back(PeerGuildVendorLearn(vendor));
    PeerGuildVendorInstall(m_game);
    ASSERT_TRUE(PeerGameScriptStart(m_game, setup, GM_FLOW_START_MS + m_ms));
    const uint32_t gold = PEER_ITEM_GOLD + VN_GF_GOLD;
    ASSERT_TRUE(Until([] {
        return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD + VN_GF_GOLD &&
               CharCliGetStat(3) == 6000;
    }));

    // ---- The registration page: name and tag typed, Register: 54 {100, "Ember Court", "EC"}.
    ASSERT_NO_FATAL_FAILURE(Visit({8}));
    uint32_t page = Page(2);
    uint32_t editor = 0;
    OnGameThread([&] { editor = FrameGetChild(page, VN_GUILD_REGISTER_CHILD_EDITOR); });
    ASSERT_NE(editor, 0u) << "the registration form";
    for (const auto& typed : {std::pair{VN_GUILD_EDITOR_CHILD_NAME, u"Ember Court"},
                              std::pair{VN_GUILD_EDITOR_CHILD_TAG, u"EC"}}) {
        uint32_t edit = 0;
        OnGameThread(
            [&] { edit = FrameGetChild(FrameGetChild(editor, typed.first), UI_NAME_CREATOR_CHILD_EDIT); });
        Type(edit, typed.second);
    }
    ASSERT_TRUE(
        Until([&] { return FrameIsEnabled(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_REGISTER)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(page, VN_GUILD_REGISTER_CHILD_REGISTER)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_GUILD_REGISTER) >= 1; }, GM_FLOW_FRAME_MS));
    std::string golden = VnGfBytes({CHAR_CLI_TRANSACT_GUILD_REGISTER, VN_GF_REGISTER_PRICE});
    golden += std::string("E\0m\0b\0e\0r\0 \0C\0o\0u\0r\0t\0", 22) + std::string(64 - 22, '\0');
    golden += std::string("E\0C\0", 4) + std::string(12 - 4, '\0');
    EXPECT_EQ(PeerGameLast(m_game, CHAR_CLI_TRANSACT_GUILD_REGISTER), golden);
    // The peer's answer: the player leads guild 9, the price is paid, the window closed.
    ASSERT_TRUE(Until([] { return GuildCliGetOwnGuildIndex() == VN_GF_GUILD && GuildCliGetOwnRank() == 5; }));
    OnGameThread([&] {
        EXPECT_EQ(std::u16string(GuildCliGetGuildName(VN_GF_GUILD)), u"Ember Court");
        EXPECT_EQ(std::u16string(GuildCliGetGuildTag(VN_GF_GUILD)), u"EC");
    });
    ASSERT_TRUE(Until([&] { return !FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR); })) << "closed";
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == gold - VN_GF_REGISTER_PRICE; }));

    // ---- The second visit: the service, donation and tabard pages.
    ASSERT_NO_FATAL_FAILURE(Visit({5, 6, 9}));
    const uint32_t services = Page(2), tabard = Page(3), donation = Page(0, GM_VIEW_CHILD_NPC_VENDOR);
    ASSERT_NE(donation, 0u) << "the faction window";

    // Service 1 chosen and added: 52 {10000, 1, no items}; the peer's 204 marks it owned.
    uint32_t item = 0;
    OnGameThread([&] {
        item = FrameGetChild(FrameGetChild(services, VN_GUILD_SERVICE_CHILD_LIST), VN_GF_SERVICE);
        FrameNotify(item, VN_GUILD_ELEMENT_NOTIFY_CLICK, 0, 0);
    });
    ASSERT_NE(item, 0u);
    ASSERT_TRUE(Enabled(services, VN_GUILD_SERVICE_CHILD_ADD));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(services, VN_GUILD_SERVICE_CHILD_ADD)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_GUILD_SERVICE) >= 1; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(
        PeerGameLast(m_game, CHAR_CLI_TRANSACT_GUILD_SERVICE),
        VnGfBytes({CHAR_CLI_TRANSACT_GUILD_SERVICE, VN_GF_SERVICE_PRICE, VN_GF_SERVICE, 0, 0, 0, 0, 0}));
    ASSERT_TRUE(Until([&] { return FrameIsShown(FrameGetChild(item, VN_GUILD_ELEMENT_CHILD_OWNED)) != 0; }))
        << "owned";
    EXPECT_FALSE(Enabled(services, VN_GUILD_SERVICE_CHILD_ADD));
    EXPECT_EQ(PeerGuildVendorOwned(), 1u << VN_GF_SERVICE);
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == gold - VN_GF_REGISTER_PRICE - VN_GF_SERVICE_PRICE; }));

    // The donation: the player's name typed, Donate: 53 {0, 1, 5000}; the guild's points grow by 5000 and the
    // character's shrink; the page stays with the donate button hidden (1000 points left).
    uint32_t edit = 0;
    OnGameThread([&] {
        edit = FrameGetChild(FrameGetChild(donation, VN_FACTION_CHILD_PROMPT), VN_FACTION_PROMPT_CHILD_EDIT);
    });
    ASSERT_NE(edit, 0u) << "the name prompt";
    EXPECT_FALSE(Enabled(donation, VN_FACTION_CHILD_DONATE)) << "no name typed yet";
    Type(edit, u"Second Hero");
    ASSERT_TRUE(Enabled(donation, VN_FACTION_CHILD_DONATE));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(donation, VN_FACTION_CHILD_DONATE)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_GUILD_FACTION) >= 1; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(PeerGameLast(m_game, CHAR_CLI_TRANSACT_GUILD_FACTION),
              VnGfBytes({CHAR_CLI_TRANSACT_GUILD_FACTION, 0, 1, 5000}));
    ASSERT_TRUE(Until([] {
        uint32_t faction = 0, points = 0;
        GuildCliGetGuildFaction(VN_GF_GUILD, &faction, &points);
        return faction == 1 && points == 5000 && CharCliGetStat(3) == 1000;
    })) << "the points given";
    ASSERT_TRUE(Until([&] { return !FrameIsShown(FrameGetChild(donation, VN_FACTION_CHILD_DONATE)); }));

    // The cape the designer made at its creation from the random numbers: background colour 2 brightness 1,
    // emblem colour 4 brightness 3, pattern colour 6 brightness 5, pattern 7, variant 8, emblem 9: Accept
    // sends 56 {200, 0x21, 0x65, 0x43, 7, 8, 9, 0}; the peer's 288 gives the guild that cape, the window
    // closes.
    ASSERT_TRUE(Enabled(tabard, VN_TABARD_CHILD_ACCEPT));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(tabard, VN_TABARD_CHILD_ACCEPT)); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_GUILD_TABARD) >= 1; }, GM_FLOW_FRAME_MS));
    EXPECT_EQ(PeerGameLast(m_game, CHAR_CLI_TRANSACT_GUILD_TABARD),
              VnGfBytes({CHAR_CLI_TRANSACT_GUILD_TABARD, VN_GF_TABARD_PRICE, 0x21, 0x65, 0x43, 7, 8, 9, 0}));
    ASSERT_TRUE(Until([] { return GuildCliGetGuildCape(VN_GF_GUILD) != nullptr; })) << "the guild's cape";
    OnGameThread([&] {
        const GuildCape* cape = GuildCliGetGuildCape(VN_GF_GUILD);
        EXPECT_EQ(std::vector<uint32_t>(cape->values, cape->values + GUILD_CAPE_VALUES),
                  (std::vector<uint32_t>{0x21, 0x65, 0x43, 7, 8, 9, 0}));
    });
    ASSERT_TRUE(Until([&] { return !FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR); })) << "closed";
    ASSERT_TRUE(Until([&] {
        return ItemCliGetGold() == gold - VN_GF_REGISTER_PRICE - VN_GF_SERVICE_PRICE - VN_GF_TABARD_PRICE;
    }));
}
