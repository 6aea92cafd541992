// VnGuildTest.cpp: the guild service page (owned services, the add button against gold and its tooltip, the
// request and its outcomes) and the guild registration page (in a guild, the form, a refused name).
#include "Vq/Ui/Game/Vendor/VnGuild.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiNameCreator.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"

#include <algorithm>

namespace {

// Holds what the page is told and what it sends. The stubs are lambdas without captures, so they
// cannot hold the fixture and reach the running test's instance through Current instead.
struct VnGuildPageWorld {
    uint32_t guild = 0;
    std::vector<std::pair<uint32_t, uint32_t>> services; // {service, price}
    std::vector<std::u16string> registered;              // name, then tag
    std::vector<std::u16string> chat;
    // Returns a reference so that SetUp and TearDown can assign the pointer. It is null outside a
    // test, which means the stubs may run only between the two.
    static VnGuildPageWorld*& Current() {
        static VnGuildPageWorld* s_world;
        return s_world;
    }
};

class VnGuildTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        VnGuildPageWorld::Current() = &m_guild;
        // Starting from the default calls leaves every call that is not replaced below as it
        // normally is.
        m_guildCalls = VnGuildDefaultCalls();
        m_guildCalls.ownGuild = [] { return VnGuildPageWorld::Current()->guild; };
        m_guildCalls.ownGuildName = [] { return (const wchar*)u"Lions"; };
        // Returning true tells the page that the request went out. The outcome is not part of the
        // call: a test broadcasts VN_UI_TRANSACTION_DONE or VN_UI_TRANSACTION_FAILED when it wants
        // one.
        m_guildCalls.sendService = [](uint32_t service, uint32_t price) {
            VnGuildPageWorld::Current()->services.push_back({service, price});
            return true;
        };
        m_guildCalls.sendRegister = [](uint32_t, const wchar* name, const wchar* tag) {
            // The list is replaced and not extended, so it holds the last request only.
            VnGuildPageWorld::Current()->registered = {name, tag};
            return true;
        };
        // The page code is given the address of a fixture member, so TearDown has to take it back
        // before the fixture goes.
        VnGuildSetCallsForTest(&m_guildCalls);
        m_unlockCalls.chatLine = [](const wchar* coded) {
            VnGuildPageWorld::Current()->chat.push_back(coded);
        };
        // Enough for service 1 at 10000 but 40000 short of service 8 at 100000, so both states of
        // the add button can be reached.
        m_world.goldCarried = 60000;
    }
    void TearDown() override {
        // The base is torn down while the stubs and the world are still in place, so a call made
        // during it finds both. The pointer is cleared last because the stubs read it.
        VnUnlockTest::TearDown();
        VnGuildSetCallsForTest(nullptr);
        VnGuildPageWorld::Current() = nullptr;
    }
    void Open(uint32_t kind, const VnServiceRecord& record) {
        InContext([&] {
            // The record travels as the creation parameter, by address, so it has to live at least
            // until FrameCreate returns. The page's size of 600 by 500 is the source of the
            // numbers in the placement tests.
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(kind), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    // Services 1, 3 and 8 offered, 3 owned.
    void OpenServices() {
        // The offered mask is 2 + 8 + 256 = 266 and the owned mask 8. The record's three prices
        // are zero, so the prices seen on this page come from the service table.
        Open(CHAR_TRANSACTION_GUILD_ADD_SERVICE,
             {CHAR_TRANSACTION_GUILD_ADD_SERVICE, {0, 0, 0}, 1u << 1 | 1u << 3 | 1u << 8, 1u << 3, nullptr});
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    // A list item's child code is its service number, and a service that is not offered gives 0.
    uint32_t Item(uint32_t service) { return FrameGetChild(Child(VN_GUILD_SERVICE_CHILD_LIST), service); }
    // With twice set, only the double click is sent, with no single click before it.
    void Pick(uint32_t service, bool twice = false) {
        InContext([&] {
            FrameNotify(Item(service),
                        twice ? VN_GUILD_ELEMENT_NOTIFY_DOUBLE_CLICK : VN_GUILD_ELEMENT_NOTIFY_CLICK, 0, 0);
        });
    }
    bool Enabled(uint32_t code) { return FrameIsEnabled(Child(code)) != 0; }
    // A frame's rectangle in its parent's client coordinates.
    MathRect Rect(uint32_t frame) {
        MathVec2 position = {}, size = {};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    static void ExpectRect(const MathRect& got, const MathRect& want) {
        EXPECT_FLOAT_EQ(got.x0, want.x0);
        EXPECT_FLOAT_EQ(got.y0, want.y0);
        EXPECT_FLOAT_EQ(got.x1, want.x1);
        EXPECT_FLOAT_EQ(got.y1, want.y1);
    }
    bool Shown(uint32_t frame, uint32_t code) { return FrameIsShown(FrameGetChild(frame, code)) != 0; }
    // An empty result means that the function returned false, that is, that there is no tooltip to
    // show.
    std::u16string Tip(uint32_t service, bool owned, uint32_t gold) {
        std::u16string text;
        InContext([&] {
            TArray<wchar> coded;
            if (VnGuildAddServiceTip(service, owned, gold, &coded)) text = coded.Ptr();
        });
        return text;
    }

    VnGuildPageWorld m_guild;
    VnGuildCalls m_guildCalls = {};
    uint32_t m_page = 0;
};

} // namespace

// Icon -1 stands for none, and service 0 and numbers past the table share the fallback name.
// Service 0 still has a price of 1000, while 15 and 0xFFFFFFFF have 0. The icon is not always the
// service less one: 11 has 10, but 12 has 13 and 14 has 12.
TEST(VnGuildServiceTable, RowsAndOutsideTheTable) {
    struct Case {
        uint32_t service, name, description;
        int32_t icon;
        uint32_t price;
    } cases[] = {{0, 100298, 100298, -1, 1000}, {1, 986, 987, 0, 10000},
                 {2, 988, 989, 1, 100000},      {11, 1006, 1007, 10, 10000},
                 {12, 79112, 79113, 13, 10000}, {14, 79116, 79117, 12, 10000},
                 {15, 100298, 100298, -1, 0},   {0xFFFFFFFF, 100298, 100298, -1, 0}};
    for (const Case& c : cases) {
        const VnGuildServiceInfo info = VnGuildService(c.service);
        EXPECT_EQ(info.name, c.name) << c.service;
        EXPECT_EQ(info.description, c.description) << c.service;
        EXPECT_EQ(info.icon, c.icon) << c.service;
        EXPECT_EQ(info.price, c.price) << c.service;
    }
}

TEST_F(VnGuildTest, AnOwnedServiceShowsItsLabelAndCannotBeBought) {
    OpenServices();
    EXPECT_NE(Item(1), 0u);
    EXPECT_EQ(Item(2), 0u);
    EXPECT_TRUE(Shown(Item(3), VN_GUILD_ELEMENT_CHILD_OWNED));
    EXPECT_FALSE(Shown(Item(3), VN_GUILD_ELEMENT_CHILD_PRICE));
    EXPECT_FALSE(Shown(Item(1), VN_GUILD_ELEMENT_CHILD_OWNED));
    EXPECT_FALSE(Enabled(VN_GUILD_SERVICE_CHILD_ADD)) << "nothing selected";
    // A double click both selects and tries to buy, so it checks two things at once: the detail
    // must follow the selection, and no request may go out.
    Pick(3, true);
    EXPECT_TRUE(Shown(Child(VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ELEMENT_CHILD_OWNED));
    EXPECT_FALSE(Shown(Child(VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ELEMENT_CHILD_PRICE));
    EXPECT_FALSE(Enabled(VN_GUILD_SERVICE_CHILD_ADD));
    EXPECT_NE(FrameHasTooltip(Child(VN_GUILD_SERVICE_CHILD_ADD)), 0u);
    EXPECT_TRUE(m_guild.services.empty()) << "a double click on an owned service buys nothing";
    // Text 984 takes the service's name as a coded segment; 990 is the name of service 3.
    EXPECT_EQ(Tip(3, true, 60000),
              Coded([] { return std::u16string(TextFormat(984, TEXT_PARAM_SEGMENT1, TextGet(990))); }));
}

TEST_F(VnGuildTest, ShortGoldNamesTheMissingAmount) {
    OpenServices();
    Pick(8); // 100000
    EXPECT_FALSE(Enabled(VN_GUILD_SERVICE_CHILD_ADD));
    EXPECT_NE(FrameHasTooltip(Child(VN_GUILD_SERVICE_CHILD_ADD)), 0u);
    // The texts are nested: 100000 - 60000 = 40000 is first formatted through text 8, and the
    // result goes into text 983 next to the name of service 8.
    EXPECT_EQ(Tip(8, false, 60000), Coded([] {
                  TArray<wchar> missing;
                  TextFormatInto(&missing, 8, TEXT_PARAM_STR1, u"40000");
                  return std::u16string(TextFormat(983, TEXT_PARAM_SEGMENT1, TextGet(1000),
                                                   TEXT_PARAM_SEGMENT1 + 1, missing.Ptr()));
              }));
    // Gold equal to the price is enough, so the limit itself gives no tooltip.
    EXPECT_EQ(Tip(8, false, 100000), u"");
    // The world is changed before the message goes out, so the page finds the new amount whether
    // it reads the message or asks again.
    m_world.goldCarried = 100000;
    Broadcast(UI_MSG_ITEM_0EC, {1, 100000});
    EXPECT_TRUE(Enabled(VN_GUILD_SERVICE_CHILD_ADD));
    EXPECT_EQ(FrameHasTooltip(Child(VN_GUILD_SERVICE_CHILD_ADD)), 0u);
}

TEST_F(VnGuildTest, ServiceIconsAndTheListItemsHighlight) {
    // Services 1, 3 and 8 offered: cells 0, 2 and 7 of the icons; the detail without a selection shows none.
    OpenServices();
    const uint32_t detail = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
    for (const auto& [service, expected] : {std::pair{1u, 0}, std::pair{3u, 2}, std::pair{8u, 7}}) {
        SCOPED_TRACE(service);
        // A lambda cannot capture a structured binding before C++20, hence the plain copy.
        const int32_t cell = expected;
        const uint32_t icon = FrameGetChild(Item(service), VN_GUILD_ELEMENT_CHILD_ICON);
        InContext([&] { EXPECT_EQ(CtlImageListGetIndex(icon), cell); });
        EXPECT_TRUE(Shown(Item(service), VN_GUILD_ELEMENT_CHILD_ICON));
    }
    // Without a selection the detail stands for service 15, whose icon is -1, and so the image is
    // hidden.
    EXPECT_FALSE(Shown(detail, VN_GUILD_ELEMENT_CHILD_ICON)) << "service 15 has no icon";
    EXPECT_EQ(FrameGetChild(detail, VN_GUILD_ELEMENT_CHILD_HIGHLIGHT), 0u) << "list items only";
    // Service 12's icon is cell 13; selecting an item selects its highlight, the mouse over it lights it.
    InContext([&] { FrameSendMsg(Item(8), VN_GUILD_ELEMENT_MSG_SERVICE, 12, nullptr); });
    InContext(
        [&] { EXPECT_EQ(CtlImageListGetIndex(FrameGetChild(Item(8), VN_GUILD_ELEMENT_CHILD_ICON)), 13); });
    // The highlight control writes its state bits through the pointer. Zero means neither selected
    // nor highlighted.
    const auto state = [&](uint32_t service) {
        uint32_t bits = 0;
        InContext([&] {
            FrameSendMsg(FrameGetChild(Item(service), VN_GUILD_ELEMENT_CHILD_HIGHLIGHT),
                         GM_CTL_SELECTION_MSG_GET_STATE, 0, &bits);
        });
        return bits;
    };
    Pick(1);
    EXPECT_EQ(state(1), GM_CTL_SELECTION_SELECTED);
    Pick(3);
    // Only one item is selected at a time: picking 3 clears 1.
    EXPECT_EQ(state(1), 0u);
    EXPECT_EQ(state(3), GM_CTL_SELECTION_SELECTED);
    EXPECT_TRUE(Shown(detail, VN_GUILD_ELEMENT_CHILD_ICON));
    // The hover message goes straight to the frame, with 1 for entering and 0 for leaving. Item 1
    // is no longer selected, so its highlight bit must appear alone and then vanish.
    InContext([&] { FrameMsgSend(FrameFromId(Item(1)), FRAME_MSG_MOUSE_HOVER, 1, nullptr); });
    EXPECT_EQ(state(1), GM_CTL_SELECTION_HIGHLIGHTED);
    InContext([&] { FrameMsgSend(FrameFromId(Item(1)), FRAME_MSG_MOUSE_HOVER, 0, nullptr); });
    EXPECT_EQ(state(1), 0u);
}

// A list item is two text lines high (at least 24) and 4 more; the detail 150; both as wide as offered.
TEST_F(VnGuildTest, ServiceElementsMeasureByTheirStyle) {
    OpenServices();
    InContext([&] {
        const uint32_t item = Item(1), detail = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
        MathVec2 size = {};
        FrameMeasure(&size, item, {300, 500});
        EXPECT_FLOAT_EQ(size.x, 300);
        // The expectation is computed from the frame's own text height, so it holds for any font;
        // with lines of 12 or less the item is 24 + 4 = 28 high.
        EXPECT_FLOAT_EQ(size.y, std::max(2 * FrameGetTextHeight(item), 24.0f) + 4);
        FrameMeasure(&size, detail, {260, 500});
        EXPECT_FLOAT_EQ(size.x, 260);
        EXPECT_FLOAT_EQ(size.y, 150);
    });
}

TEST_F(VnGuildTest, BuyingAServiceAndItsOutcomes) {
    OpenServices();
    Pick(1);
    InContext([&] { CtlBtnClick(Child(VN_GUILD_SERVICE_CHILD_ADD)); });
    // The price sent is the table's 10000 for service 1.
    ASSERT_EQ(m_guild.services, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 10000}}));
    EXPECT_FALSE(Enabled(VN_GUILD_SERVICE_CHILD_ADD)) << "pending";
    // A failure ends the pending state: the message box appears, and the button works again
    // because the gold still covers the price.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_GUILD_ADD_SERVICE, 3});
    EXPECT_NE(Child(VN_GUILD_SERVICE_CHILD_MESSAGE), 0u);
    EXPECT_TRUE(Enabled(VN_GUILD_SERVICE_CHILD_ADD));
    InContext([&] { CtlBtnClick(Child(VN_GUILD_SERVICE_CHILD_ADD)); });
    // Success makes the page mark service 1 as owned by itself, in the list and in the detail,
    // without a new record being sent to it.
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_GUILD_ADD_SERVICE});
    EXPECT_TRUE(Shown(Item(1), VN_GUILD_ELEMENT_CHILD_OWNED));
    EXPECT_TRUE(Shown(Child(VN_GUILD_SERVICE_CHILD_DETAIL), VN_GUILD_ELEMENT_CHILD_OWNED));
    EXPECT_FALSE(Enabled(VN_GUILD_SERVICE_CHILD_ADD));
    // Exactly one line is expected although two requests were made, so the failed one must not
    // have written to the chat.
    EXPECT_EQ(m_guild.chat, std::vector<std::u16string>{Coded([] {
                  return std::u16string(TextFormat(1834, TEXT_PARAM_SEGMENT1, TextGet(986)));
              })});
    EXPECT_EQ(m_closes, 0u);
}

TEST_F(VnGuildTest, RegistrationInAGuildAndTheForm) {
    m_guild.guild = 4;
    const VnServiceRecord record = {CHAR_TRANSACTION_GUILD_REGISTER, {0, 5000, 0}, 0, 0, nullptr};
    Open(CHAR_TRANSACTION_GUILD_REGISTER, record);
    EXPECT_EQ(TextOf(Child(VN_GUILD_REGISTER_CHILD_TEXT)),
              Coded([] { return std::u16string(TextFormat(1032, TEXT_PARAM_STR1, u"Lions")); }));
    EXPECT_EQ(Child(VN_GUILD_REGISTER_CHILD_REGISTER), 0u);
    // Leaving the guild brings the form; joining one closes the page.
    m_guild.guild = 0;
    // The guild is cleared first because the page asks ownGuild when it hears of the reset. It
    // then swaps the text for the form in place.
    Broadcast(UI_MSG_GUILD_RESET, {});
    EXPECT_EQ(Child(VN_GUILD_REGISTER_CHILD_TEXT), 0u);
    ASSERT_NE(Child(VN_GUILD_REGISTER_CHILD_EDITOR), 0u);
    EXPECT_FALSE(Enabled(VN_GUILD_REGISTER_CHILD_REGISTER)) << "no name yet";
    // The stub still answers 0 here, so it is the message itself that closes the page and not a
    // new look at the guild.
    Broadcast(UI_MSG_GUILD_OWN, {0, 0});
    EXPECT_EQ(m_closes, 1u);
}

TEST_F(VnGuildTest, ARefusedNameIsRepeatedInTheMessage) {
    const VnServiceRecord record = {CHAR_TRANSACTION_GUILD_REGISTER, {0, 5000, 0}, 0, 0, nullptr};
    Open(CHAR_TRANSACTION_GUILD_REGISTER, record);
    const uint32_t editor = Child(VN_GUILD_REGISTER_CHILD_EDITOR);
    for (const auto& typed : {std::pair{VN_GUILD_EDITOR_CHILD_NAME, u"Iron Lions"},
                              std::pair{VN_GUILD_EDITOR_CHILD_TAG, u"IRL"}}) {
        // The edit box lies two levels down: the editor holds a name creator for each field, and
        // that holds the edit.
        const uint32_t edit = FrameGetChild(FrameGetChild(editor, typed.first), UI_NAME_CREATOR_CHILD_EDIT);
        InContext([&] {
            CtlEditSetText(edit, typed.second);
            // The change notification is sent by hand after the text is set, so that the form
            // takes note of the new text and can enable its button.
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    ASSERT_TRUE(Enabled(VN_GUILD_REGISTER_CHILD_REGISTER));
    InContext([&] { CtlBtnClick(Child(VN_GUILD_REGISTER_CHILD_REGISTER)); });
    EXPECT_EQ(m_guild.registered, (std::vector<std::u16string>{u"Iron Lions", u"IRL"}));
    // One request is pending, so the button stays off until an outcome arrives.
    EXPECT_FALSE(Enabled(VN_GUILD_REGISTER_CHILD_REGISTER));
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_GUILD_REGISTER, 14});
    const uint32_t box = Child(VN_GUILD_REGISTER_CHILD_MESSAGE);
    ASSERT_NE(box, 0u);
    // Both readings of the box's text are joined and compared as one string, so together they must
    // hold the message exactly once.
    const std::u16string shown =
        TextOf(FrameGetChild(box, DLG_MSG_TEXT)) + MarkupOf(FrameGetChild(box, DLG_MSG_TEXT));
    // The broadcast carries only the transaction and error 14, so the name in the message has to
    // come from what was typed.
    EXPECT_EQ(shown, Coded([] {
                  return std::u16string(
                      TextFormat(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_REGISTER, 14), TEXT_PARAM_STR1,
                                 u"Iron Lions"));
              }));
    // The form stays open and usable after a refusal, so another name can be tried.
    EXPECT_TRUE(Enabled(VN_GUILD_REGISTER_CHILD_REGISTER));
    EXPECT_EQ(m_closes, 0u);
}


// The pages and elements place their parts by margins (y grows upward): the service page's title across the
// top and a line under it, the buttons 120 wide at the bottom right, the detail above them while it takes at
// most half of what is left, the list in the rest with its items one under the other as high as they
// measure; an item's icon in a 24-unit cell inside 4 and 2 unit edges, the price or owned label at the right,
// the name between; the detail's row in a strip 64 high with 10 more at the right, its description under a
// line.
TEST_F(VnGuildTest, TheServicePageAndItsElementsArePlacedByTheirMargins) {
    OpenServices();
    InContext([&] { FrameSetRect(m_parent, {0, 0}, {1024, 768}); });
    // The rectangles are read only after a pass has run, so that the layout reflects the new
    // sizes.
    RunPass(100);
    float line = 0;
    InContext([&] { line = FrameGetTextHeight(m_page); });
    const MathRect title = Rect(Child(VN_GUILD_SERVICE_CHILD_TITLE)), exit = Rect(Child(VN_GUILD_SERVICE_CHILD_EXIT)),
                   add = Rect(Child(VN_GUILD_SERVICE_CHILD_ADD)), list = Rect(Child(VN_GUILD_SERVICE_CHILD_LIST)),
                   detail = Rect(Child(VN_GUILD_SERVICE_CHILD_DETAIL));
    // An edge taken from the measured rectangle itself, such as title.y0, is not being checked;
    // the other three are.
    ExpectRect(title, {0, title.y0, 600, 500});
    ExpectRect(exit, {480, 0, 600, exit.y1});
    ExpectRect(add, {360, 0, 480, add.y1});
    EXPECT_TRUE(Shown(m_page, VN_GUILD_SERVICE_CHILD_DETAIL));
    // The detail sits on the taller of the two buttons and is 150 high, its measured height.
    ExpectRect(detail, {0, std::max(exit.y1, add.y1), 600, std::max(exit.y1, add.y1) + 150});
    ExpectRect(list, {0, detail.y1, 600, title.y0 - line});
    // Items 1, 3 and 8 from the list's top, each two lines (at least 24) and 4 high.
    const float itemHeight = std::max(2 * line, 24.0f) + 4;
    // Item rectangles are relative to the list, so the running top starts at the list's height and
    // goes down, since y grows upward.
    float top = list.y1 - list.y0;
    for (const uint32_t service : {1u, 3u, 8u}) {
        SCOPED_TRACE(service);
        ExpectRect(Rect(Item(service)), {0, top - itemHeight, 600, top});
        top -= itemHeight;
        const MathRect icon = Rect(FrameGetChild(Item(service), VN_GUILD_ELEMENT_CHILD_ICON));
        // The icon is centred in the item's height: an item 28 high would have it from 2 to 26.
        ExpectRect(icon, {4, (itemHeight - 24) / 2, 28, (itemHeight + 24) / 2});
        const uint32_t trailing = service == 3 ? VN_GUILD_ELEMENT_CHILD_OWNED : VN_GUILD_ELEMENT_CHILD_PRICE;
        const MathRect right = Rect(FrameGetChild(Item(service), trailing));
        EXPECT_FLOAT_EQ(right.x1, 596);
        const MathRect name = Rect(FrameGetChild(Item(service), VN_GUILD_ELEMENT_CHILD_NAME));
        // The name starts 4 after the icon's right edge at 28 and ends 4 before the price or owned
        // label, whose width depends on its text.
        ExpectRect(name, {32, (itemHeight - 2 * line) / 2, right.x0 - 4, (itemHeight + 2 * line) / 2});
    }
    const uint32_t detailFrame = Child(VN_GUILD_SERVICE_CHILD_DETAIL);
    // The 64 high strip is at the top of the 150 high detail, hence 150 - 64 = 86 for its lower
    // edge.
    ExpectRect(Rect(FrameGetChild(detailFrame, VN_GUILD_ELEMENT_CHILD_ICON)), {0, 86, 64, 150});
    const MathRect price = Rect(FrameGetChild(detailFrame, VN_GUILD_ELEMENT_CHILD_PRICE));
    // The detail keeps 10 free at the right where a list item keeps 4, so 600 - 10 = 590.
    EXPECT_FLOAT_EQ(price.x1, 590);
    EXPECT_FLOAT_EQ(Rect(FrameGetChild(detailFrame, VN_GUILD_ELEMENT_CHILD_NAME)).x0, 68);
    EXPECT_FLOAT_EQ(Rect(FrameGetChild(detailFrame, VN_GUILD_ELEMENT_CHILD_NAME)).x1, price.x0 - 4);
    ExpectRect(Rect(FrameGetChild(detailFrame, VN_GUILD_ELEMENT_CHILD_DESCRIPTION)), {0, 0, 600, 150 - 64 - line});
    // A page too low for the detail: the list reaches the buttons.
    InContext([&] { FrameSetRect(m_page, {0, 0}, {600, 250}); });
    RunPass(100);
    EXPECT_FALSE(Shown(m_page, VN_GUILD_SERVICE_CHILD_DETAIL));
    EXPECT_FLOAT_EQ(Rect(Child(VN_GUILD_SERVICE_CHILD_LIST)).y0, std::max(exit.y1, add.y1));
}

// The registration form: the buttons 100 wide at the bottom right, the price above them at the right, the
// editor in the rest with the name's label, the name, the tag's label and the tag from its top, half a line,
// two lines and half a line apart.
TEST_F(VnGuildTest, TheRegistrationFormIsPlacedByItsMargins) {
    const VnServiceRecord record = {CHAR_TRANSACTION_GUILD_REGISTER, {0, 5000, 0}, 0, 0, nullptr};
    Open(CHAR_TRANSACTION_GUILD_REGISTER, record);
    InContext([&] { FrameSetRect(m_parent, {0, 0}, {1024, 768}); });
    RunPass(100);
    const MathRect exit = Rect(Child(VN_GUILD_REGISTER_CHILD_EXIT)),
                   registerButton = Rect(Child(VN_GUILD_REGISTER_CHILD_REGISTER)),
                   price = Rect(Child(VN_GUILD_REGISTER_CHILD_PRICE)), editor = Rect(Child(VN_GUILD_REGISTER_CHILD_EDITOR));
    ExpectRect(exit, {500, 0, 600, exit.y1});
    ExpectRect(registerButton, {400, 0, 500, registerButton.y1});
    // The buttons may differ in height, so the price rests on the taller one.
    const float buttons = std::max(exit.y1, registerButton.y1);
    EXPECT_FLOAT_EQ(price.x1, 600);
    EXPECT_FLOAT_EQ(price.y0, buttons);
    ExpectRect(editor, {0, price.y1, 600, 500});
    float line = 0;
    InContext([&] { line = FrameGetTextHeight(Child(VN_GUILD_REGISTER_CHILD_EDITOR)); });
    // The editor's parts are relative to the editor, so the walk starts at its height and not at
    // the page's 500.
    float top = editor.y1 - editor.y0;
    // Each gap is the space below its part. The tag is the last one, so its 0 is never used for a
    // check.
    const std::pair<uint32_t, float> stack[] = {{VN_GUILD_EDITOR_CHILD_NAME_LABEL, line / 2},
                                                {VN_GUILD_EDITOR_CHILD_NAME, 2 * line},
                                                {VN_GUILD_EDITOR_CHILD_TAG_LABEL, line / 2},
                                                {VN_GUILD_EDITOR_CHILD_TAG, 0}};
    for (const auto& [code, gap] : stack) {
        SCOPED_TRACE(code);
        const MathRect part = Rect(FrameGetChild(Child(VN_GUILD_REGISTER_CHILD_EDITOR), code));
        EXPECT_FLOAT_EQ(part.x0, 0);
        EXPECT_FLOAT_EQ(part.y1, top);
        // The next part hangs from this one's measured lower edge, so the heights of the labels
        // and edits need not be known here.
        top = part.y0 - gap;
    }
}
