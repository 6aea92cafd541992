// VnFlowTest.cpp: the vendor window against the game peer over loopback: the player's character enters, the
// peer plays the inventory and the visit to the fixture merchant, the game view opens the vendor window with a
// page per service, and the player buys three units (77 on the wire, gold and the new stack arrive, the
// purchase sound plays), moves the new stack within its bag (the inventory's answers know it), sells that
// stack whole on the sell page and learns the trainer's skill (59). The buy page with its detail panel drawn
// by the GL ES 3 back end without a window over the start-up content and the dialog chrome's flat art: the art
// where the page's layout puts it, a change of offer confined to the list and the detail, and the same
// picture when the visit's records are fed straight to the client's handlers.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Net/Msg/Msg.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerCompanyScript.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerOutpost.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Net/Peers/PeerVendorScript.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackSkill.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Vendor/VnBuy.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnGuild.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLearnSkill.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t>* s_vnFlowSounds;

class VnFlowTest : public GmFlowViewTest {
protected:
    VnFlowTest() { m_drawn = false; } // the fixture that draws says so
    void TearDown() override {
        VnSetCallsForTest(nullptr);
        GmFlowViewTest::TearDown();
    }
    void FramesGone() override { s_vnFlowSounds = nullptr; }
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
    uint32_t Page(int32_t index) {
        uint32_t page = 0;
        OnGameThread([&] {
            const uint32_t vendor = FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR);
            if (vendor) page = CtlPageGetPageFrame(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), index);
        });
        return page;
    }
    // The peer's nth 77 as {kind, gold given, items given, their quantities, gold received, items received}.
    std::vector<uint32_t> Deal(unsigned nth) {
        EXPECT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_TRANSACT_QUANTITIES) >= nth; }, GM_FLOW_FRAME_MS));
        const std::vector<uint32_t> w = Heard(CHAR_CLI_TRANSACT_QUANTITIES);
        std::vector<uint32_t> deal;
        if (w.size() < 46) return deal;
        deal = {w[0], w[1]};
        for (uint32_t i = 0; i < w[2]; ++i) deal.push_back(w[3 + i]);
        const uint8_t* given = (const uint8_t*)&w[20];
        for (uint32_t i = 0; i < w[19]; ++i) deal.push_back(given[i]);
        deal.push_back(w[24]);
        for (uint32_t i = 0; i < w[25]; ++i) deal.push_back(w[26 + i]);
        return deal;
    }

    std::vector<uint32_t> m_sounds;
};

TEST_F(VnFlowTest, ThePlayerBuysSellsAndLearnsAtTheMerchant) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    // The sounds go to the test; everything else is the real modules'.
    s_vnFlowSounds = &m_sounds;
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t fileId) { s_vnFlowSounds->push_back(fileId); };
    VnSetCallsForTest(&calls);

    // The map information names the player, whose character the requests go out for.
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";
    const std::vector<PeerGameStep> setup = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    ASSERT_TRUE(PeerGameScriptStart(m_game, setup, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] { return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD; }));

    // The character's stats: one skill point, level 1 (the trainer's lowest price, 50).
    PeerCharRecord stats(CHAR_SRV_STATS);
    for (uint32_t stat = 0; stat < 15; ++stat) stats.Word(stat == VN_LEARN_STAT_POINTS || stat == VN_LEARN_STAT_LEVEL ? 1 : 0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {stats.Step(0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();

    // The merchant's visit: the game view opens the vendor window: the buy page, the sell page, the trainer.
    const std::vector<PeerGameStep> visit = PeerVendorVisitScript({PACK_SKILL_SPELL});
    std::vector<PeerGameStep> played = setup;
    played.insert(played.end(), visit.begin(), visit.end());
    PeerVendorAnswersInstall(m_game, played);
    PeerItemAnswersInstall(m_game, played);
    ASSERT_TRUE(PeerGameScriptStart(m_game, visit, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([&] { return Page(2) != 0; })) << "the vendor window with its three pages";
    const uint32_t buy = Page(0), sell = Page(1), trainer = Page(2);
    OnGameThread([&] { EXPECT_EQ(GmViewGetLastInteractAgent(), PEER_VENDOR_MERCHANT); });

    // Three units of the first offer: 60 gold on the wire, the stack and the gold back from the peer.
    const uint32_t detail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
    ASSERT_TRUE(Until([&] { return VnItemGetItemId(detail) == PEER_VENDOR_OFFER_PLAIN; }));
    OnGameThread([&] {
        const uint32_t edit = FrameGetChild(FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY), VN_QUANTITY_CHILD_EDIT);
        CtlEditSetText(edit, u"3");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(buy, VN_BUY_CHILD_BUY));
    });
    EXPECT_EQ(Deal(1), (std::vector<uint32_t>{1, 60, 0, PEER_VENDOR_OFFER_PLAIN}));
    const uint32_t stack = PEER_VENDOR_NEW_FIRST;
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == PEER_ITEM_GOLD - 60 && ItemCliValidate(stack) && ItemCliGetQuantity(stack) == 3; }));
    ASSERT_TRUE(Until([&] { return !m_sounds.empty(); }));
    EXPECT_EQ(m_sounds, (std::vector<uint32_t>{VN_BUY_SOUND}));
    OnGameThread([&] { EXPECT_EQ(ItemCliGetBagSlot(stack), 0u) << "in the basic bag"; });
    OnGameThread([&] { EXPECT_TRUE(FrameIsEnabled(FrameGetChild(buy, VN_BUY_CHILD_BUY))); });

    // The inventory's answers know the new stack: it moves to an empty slot of its bag.
    uint32_t emptySlot = 0;
    OnGameThread([&] {
        TArray<uint32_t> items;
        ItemCliBagGetItems(0, &items);
        emptySlot = items.Count();
        for (uint32_t slot = 0; slot < items.Count() && emptySlot == items.Count(); ++slot)
            if (!items[slot]) emptySlot = slot;
        if (emptySlot < items.Count()) EXPECT_TRUE(ItemCliMoveItem(stack, 0, (uint8_t)emptySlot));
    });
    ASSERT_TRUE(Until([&] { return ItemCliGetSlot(stack) == emptySlot; })) << "the stack moved to slot " << emptySlot;

    // The new stack sold whole on the sell page: three units at its value.
    uint32_t element = 0;
    ASSERT_TRUE(Until([&] {
        FrameSendMsg(FrameGetChild(sell, VN_SELL_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, stack, &element);
        return element != 0;
    }));
    OnGameThread([&] {
        FrameNotify(element, VN_ITEM_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(VnQuantityGetValue(FrameGetChild(FrameGetChild(sell, VN_SELL_CHILD_DETAIL), VN_SELL_ITEM_CHILD_QUANTITY)),
                  3u);
        CtlBtnClick(FrameGetChild(sell, VN_SELL_CHILD_SELL));
    });
    // A whole stack goes without its quantity: 74 {11, 0, the stack, 30}, nothing received.
    const std::vector<uint32_t> sale = Heard(CHAR_CLI_TRANSACT);
    ASSERT_GE(sale.size(), 21u);
    EXPECT_EQ((std::vector<uint32_t>{sale[0], sale[1], sale[2], sale[3], sale[19], sale[20]}),
              (std::vector<uint32_t>{11, 0, 1, stack, 30, 0}));
    EXPECT_EQ(Count(CHAR_CLI_TRANSACT_QUANTITIES), 1u) << "only the purchase went with quantities";
    ASSERT_TRUE(Until([&] { return ItemCliGetGold() == PEER_ITEM_GOLD - 30 && !ItemCliValidate(stack); }));
    EXPECT_EQ(PeerVendorGold(), PEER_ITEM_GOLD - 30);
    ASSERT_TRUE(Until([&] { return m_sounds.size() == 2; })) << "the sale's sound";

    // The trainer's skill learned: 59 with the skill, and its arrival plays the learning sound.
    ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)) != 0; }));
    OnGameThread([&] { CtlBtnClick(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)); });
    EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_VENDOR_LEARN_TAG | PACK_SKILL_SPELL}));
    ASSERT_TRUE(Until([&] { return m_sounds.size() == 3; })) << "the learned skill";
    EXPECT_EQ(m_sounds.back(), VN_LEARN_SOUND);
}

// The outpost's trainer and registrar: talking to each (51, as the player's click sends it) opens the vendor
// window named after it with its own pages, and the trainer's skill is learnt (59).
TEST_F(VnFlowTest, TalkingToTheTrainerOrTheRegistrarOpensItsPages) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    VnCalls calls = VnDefaultCalls();
    calls.playSound = [](uint32_t) {};
    VnSetCallsForTest(&calls);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";
    // The character's stats: one skill point, level 1, so that the trainer's skill can be learnt.
    PeerCharRecord stats(CHAR_SRV_STATS);
    for (uint32_t stat = 0; stat < 15; ++stat) stats.Word(stat == VN_LEARN_STAT_POINTS || stat == VN_LEARN_STAT_LEVEL ? 1 : 0);
    std::vector<PeerGameStep> setup = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    setup.push_back(stats.Step(0));
    for (PeerGameStep& step : PeerCompanyScript()) setup.push_back(std::move(step));
    ASSERT_TRUE(PeerGameScriptStart(m_game, setup, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] {
        return ItemCliHasInventory() && AvValidate(PEER_COMPANY_TRAINER) && AvValidate(PEER_COMPANY_REGISTRAR);
    }));

    PeerOutpost outpost;
    outpost.skills = {PACK_SKILL_SPELL};
    outpost.registrar.registerPrice = 100;
    outpost.registrar.tabardPrice = 50;
    PeerOutpostInstall(m_game, outpost);
    std::vector<PeerGameStep> played = setup;
    for (PeerGameStep& step : PeerOutpostVisit(PEER_COMPANY_TRAINER)) played.push_back(std::move(step));
    PeerVendorAnswersInstall(m_game, played);

    struct Npc {
        uint32_t agent, child; // the NPC, and a child its first page has
        size_t pages;
        bool big;
    };
    for (const Npc& npc : {Npc{PEER_COMPANY_TRAINER, VN_LEARN_CHILD_ACCEPT, 1, false},
                           Npc{PEER_COMPANY_REGISTRAR, VN_GUILD_REGISTER_CHILD_REGISTER, 2, true}}) {
        OnGameThread([&] { GmCoreActionRunWorld(WORLD_ACTION_INTERACT, npc.agent, 0); });
        ASSERT_TRUE(Until([&] {
            const uint32_t vendor = FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR);
            return vendor && GmViewGetLastInteractAgent() == npc.agent &&
                   CtlPageGetPageFrame(FrameGetChild(vendor, VN_FRAME_CHILD_PAGES), (int32_t)npc.pages - 1);
        })) << "the window of " << npc.agent;
        OnGameThread([&] {
            const uint32_t vendor = FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR);
            EXPECT_NE(FrameGetChild(Page(0), npc.child), 0u) << npc.agent;
            EXPECT_EQ(Page((int32_t)npc.pages), 0u) << npc.agent;
            EXPECT_EQ(FrameGetUserData(vendor) != 0, npc.big) << npc.agent;
        });
        if (npc.agent != PEER_COMPANY_TRAINER) continue;
        const uint32_t trainer = Page(0);
        ASSERT_TRUE(Until([&] { return FrameIsEnabled(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)) != 0; }));
        OnGameThread([&] { CtlBtnClick(FrameGetChild(trainer, VN_LEARN_CHILD_ACCEPT)); });
        EXPECT_EQ(Heard(CHAR_CLI_VENDOR_OPEN), (std::vector<uint32_t>{PEER_VENDOR_LEARN_TAG | PACK_SKILL_SPELL}));
    }
}

// ---- The buy page drawn

constexpr unsigned VN_CAPTURE_WIDTH = 640, VN_CAPTURE_HEIGHT = 480;
constexpr uint32_t VN_CAPTURE_MS = 50;
constexpr uint32_t VN_CAPTURE_BACKGROUND = 0xFF000000;
constexpr unsigned VN_CAPTURE_TOLERANCE = 12;
constexpr uint32_t VN_CAPTURE_GOLD_ART = 122674, VN_CAPTURE_EDIT_ART = 134716; // a coin; an edit field without focus
// The client's string files: the fixture's English game texts, this many ids a file, written into the default
// archive when the text cache asks for one and held open so that it is resident at the cache's next look.
constexpr unsigned VN_CAPTURE_STRINGS_PER_FILE = 4096;
constexpr uint32_t VN_CAPTURE_STRING_FILE = 0x6400; // file i is this id + i
std::vector<HFile> s_vnCaptureHeld;

void VnCaptureDownload(uint32_t fileId) {
    PackWriteArchiveFile(nullptr, fileId,
                         PackStringFile(PackEnglishGameTextFile(fileId - VN_CAPTURE_STRING_FILE, VN_CAPTURE_STRINGS_PER_FILE)));
    if (const HFile held = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr)) s_vnCaptureHeld.push_back(held);
}

void VnCaptureRegisterStrings() {
    const unsigned files = PackEnglishGameTexts().rbegin()->first / VN_CAPTURE_STRINGS_PER_FILE + 1;
    std::vector<std::u16string> paths;
    for (unsigned i = 0; i < files; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(VN_CAPTURE_STRING_FILE + i, path);
        paths.emplace_back(path);
    }
    std::vector<const wchar*> pointers;
    for (const std::u16string& path : paths) pointers.push_back(path.c_str());
    TextSetDownloadFunc(VnCaptureDownload, VN_CAPTURE_STRINGS_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, files, pointers.data());
}

class VnCaptureFlowTest : public VnFlowTest {
protected:
    VnCaptureFlowTest() {
        m_drawn = true;
        m_width = VN_CAPTURE_WIDTH;
        m_height = VN_CAPTURE_HEIGHT;
        m_frameMs = VN_CAPTURE_MS;
        m_background = VN_CAPTURE_BACKGROUND;
        m_drawSteps = true; // the device loads the art over its frames
        m_forms = true;
    }
    void FramesGone() override {
        if (m_context) OnGameThread([] { TextContextReset(); }); // the cache lets go of the string files
        for (HFile held : s_vnCaptureHeld) HandleClose(held);
        s_vnCaptureHeld.clear();
        VnFlowTest::FramesGone();
    }

    // The game view over the GL ES 3 device with the start-up content a log-in brings (glyph files, the form
    // file, the bars' art), the dialog chrome's art and the English string files.
    void MakeView() {
        OnGameThread([&] {
            std::string error;
            for (const PackFlatArtDesc& art : UI_CTL_CAPTURE_ART)
                ASSERT_TRUE(PackWriteFlatArt(nullptr, art, &error)) << error;
            VnCaptureRegisterStrings();
        });
        ASSERT_NO_FATAL_FAILURE(VnFlowTest::MakeView());
    }
    // The texts frame shows, decoded (the game thread).
    static std::u16string Shown(uint32_t frame) {
        TArray<wchar> decoded;
        CtlTextMlGetDecodedText(frame, &decoded);
        return decoded.Count() ? std::u16string(decoded.Ptr()) : std::u16string();
    }
    // The pixels of picture inside the frame's rectangle (root units, y up) that show argb.
    static unsigned Showing(const GlPicture& picture, const MathRect& r, uint32_t argb) {
        const GlBox box = Box(picture, r);
        const int want[3] = {(int)(argb >> 16 & 0xFF), (int)(argb >> 8 & 0xFF), (int)(argb & 0xFF)};
        unsigned count = 0;
        for (int y = box.y0; y <= box.y1; ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const uint8_t* p = picture.At((unsigned)x, (unsigned)y);
                bool near = true;
                for (unsigned c = 0; c < 3; ++c) near = near && std::abs(p[c] - want[c]) <= (int)VN_CAPTURE_TOLERANCE;
                count += near;
            }
        return count;
    }
    // The pixels of the picture that r (root units, y up) covers, rows top first.
    static GlBox Box(const GlPicture& picture, const MathRect& r) {
        MathVec2 root;
        FrameGetRootSize(&root);
        const float scale = (float)picture.width / root.x;
        const int h = (int)picture.height;
        GlBox box = {(int)(r.x0 * scale), h - (int)(r.y1 * scale), (int)(r.x1 * scale) - 1, h - 1 - (int)(r.y0 * scale)};
        box.x0 = std::max(box.x0, 0), box.y0 = std::max(box.y0, 0);
        box.x1 = std::min(box.x1, (int)picture.width - 1), box.y1 = std::min(box.y1, h - 1);
        return box;
    }
};

TEST_F(VnCaptureFlowTest, TheBuyPageDrawsItsOffersAndTheChosenOneInDetail) {
    ItemMsgRegister();
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerSkillMapKindStep(0, 0)}, GM_FLOW_START_MS + m_ms));
    for (int i = 0; i < 4; ++i) Frame();
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_TRUE(Until([] { return CharCliAgentGetControlled() == PEER_CHAR_AGENT; })) << "the player's character";
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerItemScript(PEER_ITEM_PHASE_SETUP), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] { return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD; }));
    ASSERT_NO_FATAL_FAILURE(MakeView());

    // The merchant's visit opens the window on its buy page with the first offer in detail.
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerVendorVisitScript({PACK_SKILL_SPELL}), GM_FLOW_START_MS + m_ms));
    uint32_t buy = 0, detail = 0, list = 0, plain = 0, weapon = 0;
    ASSERT_TRUE(StepUntilAnswered([&] {
        buy = Page(0);
        if (!buy) return false;
        detail = FrameGetChild(buy, VN_BUY_CHILD_DETAIL);
        list = CtlViewGetPage(FrameGetChild(buy, VN_BUY_CHILD_LIST));
        plain = CtlFrameListGetItemFrameId(list, PEER_VENDOR_OFFER_PLAIN);
        weapon = CtlFrameListGetItemFrameId(list, PEER_VENDOR_OFFER_WEAPON);
        return VnItemGetItemId(detail) == PEER_VENDOR_OFFER_PLAIN && weapon &&
               Shown(FrameGetChild(detail, VN_ITEM_CHILD_NAME)) == u"Iron Ore";
    })) << "the buy page with the first offer's name in detail";
    OnGameThread([&] {
        EXPECT_TRUE(FrameIsShown(detail));
        EXPECT_EQ(Shown(FrameGetChild(plain, VN_ITEM_CHILD_NAME)), u"Iron Ore");
        EXPECT_EQ(Shown(FrameGetChild(weapon, VN_ITEM_CHILD_NAME)), u"Iron Sword");
    });

    // Where the page's own layout put what the picture must show: the chosen offer's row highlighted (its
    // left edge, beside its picture), the other's not; each price's coin; the quantity's edit field (its right
    // end, past the digit); the player's gold with its coin.
    const uint32_t highlight = PackFlatArtColor(UI_ART_HIGHLIGHT_SELECTED, 0);
    const uint32_t coin = PackFlatArtColor(VN_CAPTURE_GOLD_ART, 0), field = PackFlatArtColor(VN_CAPTURE_EDIT_ART, 0);
    struct Place {
        const char* what;
        std::function<uint32_t()> frame;
        uint32_t argb;
        bool shown;
    };
    const auto edge = [](uint32_t element) { return FrameGetChild(element, VN_ITEM_CHILD_SELECTION); };
    const auto edit = [&] {
        return FrameGetChild(FrameGetChild(detail, VN_BUY_ITEM_CHILD_QUANTITY), VN_QUANTITY_CHILD_EDIT);
    };
    // The pixels of the place showing its art (the game thread).
    const auto count = [&](const GlPicture& picture, const Place& place) {
        MathRect r = UiCaptureFrameRect(place.frame());
        // The row's left edge, clear of its picture and of the next row; the field past the digits.
        if (place.argb == highlight) r = {r.x0, r.y0 + 2, r.x0 + 3, r.y1 - 2};
        if (place.argb == field) r.x0 = r.x1 - 12;
        return Showing(picture, r, place.argb);
    };
    const auto check = [&](const GlPicture& picture, const std::vector<Place>& places) {
        OnGameThread([&] {
            for (const Place& place : places) {
                SCOPED_TRACE(place.what);
                if (place.shown) EXPECT_GT(count(picture, place), 0u);
                else EXPECT_EQ(count(picture, place), 0u);
            }
        });
    };
    const auto gold = [](uint32_t parent, uint32_t code) { return [=] { return FrameGetChild(parent, code); }; };
    // Why drawn until then: the device loads each art file in the background over its frames.
    GlPicture first;
    ASSERT_TRUE(StepUntilAnswered([&] {
        first = Render();
        return count(first, {"", gold(buy, VN_BUY_CHILD_GOLD), coin, true}) && count(first, {"", edit, field, true}) &&
               count(first, {"", [&] { return edge(plain); }, highlight, true});
    })) << "the art loaded";
    check(first, {{"the chosen row", [&] { return edge(plain); }, highlight, true},
                  {"the other row", [&] { return edge(weapon); }, highlight, false},
                  {"the chosen row's price", gold(plain, VN_BUY_ITEM_CHILD_GOLD), coin, true},
                  {"the other row's price", gold(weapon, VN_BUY_ITEM_CHILD_GOLD), coin, true},
                  {"the detail's total", gold(detail, VN_BUY_ITEM_CHILD_GOLD), coin, true},
                  {"the quantity", edit, field, true},
                  {"the player's gold", gold(buy, VN_BUY_CHILD_GOLD), coin, true}});

    // The other offer chosen: the highlight moves to its row and the detail shows it; nothing outside the
    // list and the detail changes.
    OnGameThread([&] { FrameNotify(weapon, VN_ITEM_NOTIFY_CLICK, 0, 0); });
    ASSERT_TRUE(StepUntil([&] { return Shown(FrameGetChild(detail, VN_ITEM_CHILD_NAME)) == u"Iron Sword"; }));
    const GlPicture second = Render();
    check(second, {{"the chosen row", [&] { return edge(weapon); }, highlight, true},
                   {"the row chosen before", [&] { return edge(plain); }, highlight, false},
                   {"the detail's total", gold(detail, VN_BUY_ITEM_CHILD_GOLD), coin, true},
                   {"the quantity", edit, field, true}});
    GlBox listBox, detailBox;
    OnGameThread([&] {
        listBox = Box(second, UiCaptureFrameRect(FrameGetChild(buy, VN_BUY_CHILD_LIST)));
        detailBox = Box(second, UiCaptureFrameRect(detail));
    });
    const auto inside = [](const GlBox& b, int x, int y) {
        return x >= b.x0 - 1 && x <= b.x1 + 1 && y >= b.y0 - 1 && y <= b.y1 + 1;
    };
    unsigned changed = 0, changedOutside = 0;
    for (unsigned y = 0; y < second.height; ++y)
        for (unsigned x = 0; x < second.width; ++x) {
            if (!memcmp(first.At(x, y), second.At(x, y), 3)) continue;
            ++changed;
            changedOutside += !inside(listBox, (int)x, (int)y) && !inside(detailBox, (int)x, (int)y);
        }
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(changedOutside, 0u);

    // The window closed and the visit's records handed straight to the client's handlers: the window opens
    // again with its first offer in detail and draws as it did from the peer.
    OnGameThread([&] { FrameDestroy(FrameGetChild(m_view, GM_VIEW_CHILD_VENDOR)); });
    ASSERT_EQ(Page(0), 0u);
    Feed(PeerVendorVisitScript({PACK_SKILL_SPELL}));
    ASSERT_TRUE(StepUntil([&] {
        const uint32_t page = Page(0);
        return page && Shown(FrameGetChild(FrameGetChild(page, VN_BUY_CHILD_DETAIL), VN_ITEM_CHILD_NAME)) == u"Iron Ore";
    }));
    const GlPicture direct = Render();
    ASSERT_EQ(direct.width, first.width);
    EXPECT_TRUE(direct.rgba == first.rgba);
    if (HasFailure()) {
        first.SavePng("VnCaptureFlow-first");
        second.SavePng("VnCaptureFlow-second");
        direct.SavePng("VnCaptureFlow-direct");
    }
}

} // namespace
