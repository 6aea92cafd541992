// UiCtlLinkTest.cpp: the link, icon, header and effect controls over real frames: the URL button's rows, the
// web link's addresses (page names, outposts, escaped guild names, refused links), its availability and
// notifications, the mode icon's image and tooltip, the group header's notifications, the shy label's fades
// as the mouse moves, and the selection border's texture offset.
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlLinkLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/UrlLocal.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextBtn.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Tests/UiArtTest.h"
#include "Vq/UiMsg/UiMsg.h"

#include <string>
#include <vector>

namespace {

// The 256 x 64 entry is the strip read in the mode icon test: four cells of 64, so a cell's left
// texture coordinate times 4 gives its index.
constexpr UiArtTestFile UI_LINK_TEST_ARTS[] = {{386816, 256, 64}, {990101, 64, 64}};
// The length matters to the address limit test: these 22 characters plus "/wiki/" and "Guild:"
// make the 34 counted there, so a longer host would shift its 221 and 222.
const char UI_LINK_TEST_WIKI[] = "https://wiki.site.test";

// Filled by the log handler and emptied in SetUp, so the counts the tests expect start from zero
// each time.
std::vector<std::string> s_uiLinkErrors;
// Keeps error lines only. Each character is narrowed to a char, which is lossless for ASCII and
// enough for the prefix test and for counting.
unsigned UiLinkTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    // Why only the controls' own: the test string files hold few of the captions' texts.
    if (line.rfind("Ui", 0) == 0) s_uiLinkErrors.push_back(line);
    return 0;
}

// The missions of the tests: 300 is explorable (type 2), 400 another kind (type 1).
constexpr unsigned UI_LINK_TEST_EXPLORABLE = 300, UI_LINK_TEST_MISSION = 400;
// Stands in for the mission lookup while a fixture test runs, so the expected Explorable and
// Mission addresses depend on these two ids alone.
uint32_t UiLinkTestMissionType(unsigned mission) {
    return mission == UI_LINK_TEST_EXPLORABLE ? 2 : 1;
}

// One notification as the owner got it. {3, 7, 1} reads: from the child with code 3 (the default
// of Make), id 7, parameter 1.
struct UiLinkTestNotify {
    uint32_t childCode, notifyId;
    uintptr_t wparam;
    bool operator==(const UiLinkTestNotify&) const = default;
};

// Every control is made as a child of m_owner, which collects what comes out of it: addresses to
// open go to m_opened, notifications to m_notified.
class UiCtlLinkTest : public UiArtTest {
public:
    UiCtlLinkTest() : UiArtTest(UI_LINK_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        s_uiLinkErrors.clear();
        LogAddHandler(UiLinkTestLog);
        // Starts from no sites at all, so only the three set below are configured. The tests of
        // refused pages rely on the others staying unset.
        UrlResetSites();
        UrlSetLanguage(URL_LANGUAGE_ENGLISH);
        UrlSetSite(URL_SITE_WIKI, UI_LINK_TEST_WIKI);
        UrlSetSite(URL_SITE_WEB, "https://www.site.test");
        UrlSetSite(URL_SITE_HELP, "https://help.site.test");
        UiCtlWebLinkSetMissionTypeForTest(UiLinkTestMissionType);
        InContext([&] {
            m_owner = Create();
            // A broadcast reaches only frames that subscribed to it, so the owner has to subscribe
            // before the handler below can record addresses.
            FrameSubscribeMsg(m_owner, UI_MSG_OPEN_URL);
        });
        FrameSetRect(m_owner, {0, 0}, {800, 600});
        On(m_owner, UI_MSG_OPEN_URL, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            // The address is stored as a std::string, so the entry stays valid after the message
            // record is gone.
            m_opened.push_back(((const UiMsgOpenUrl*)msg)->url);
            return 0;
        });
        On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& r = *(const FrameNotifyRecord*)msg;
            // Ids below FRAME_NOTIFY_EX are the toolkit's own. Dropping them lets a test expect
            // m_notified to be empty when the control itself said nothing.
            if (r.notifyId >= FRAME_NOTIFY_EX) m_notified.push_back({r.childCode, r.notifyId, r.wparam});
            return 0;
        });
    }
    // The lookup, sites, language and log handler outlive a single test, so they are undone here,
    // before the base fixture comes down.
    void TearDown() override {
        UiCtlWebLinkSetMissionTypeForTest(nullptr);
        UrlResetSites();
        UrlClearLanguage();
        LogRemoveHandler(UiLinkTestLog);
        UiArtTest::TearDown();
    }
    // The code becomes childCode in the owner's notifications. The rectangle, 160 x 40 at (100,
    // 100), is what the mouse positions in the group header test count on.
    uint32_t Make(FrameProc proc, uintptr_t createParam, uint32_t style = 0, uint32_t code = 3) {
        uint32_t frameId = 0;
        InContext([&] { frameId = FrameCreate(m_owner, style, code, proc, createParam, nullptr); });
        FrameSetRect(frameId, {100, 100}, {160, 40});
        Pass();
        return frameId;
    }
    // Passes no result pointer and drops the answer; a message that reports something writes it
    // through the pointer given in msg.
    void Send(uint32_t frameId, unsigned msgId, uintptr_t msg) {
        InContext([&] { FrameSendMsg(frameId, msgId, msg, nullptr); });
    }
    uint32_t Available(uint32_t link) {
        // 7 is neither answer, so a message that nobody handles cannot pass for 0 or 1.
        uint32_t available = 7;
        Send(link, UI_CTL_WEB_LINK_MSG_GET_AVAILABLE, (uintptr_t)&available);
        return available;
    }
    // A web link is clicked through its child 0, the caption button, whereas the URL button takes
    // the click message itself.
    void ClickCaption(uint32_t frameId) {
        InContext([&] { FrameSendMsg(FrameGetChild(frameId, 0), CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    }
    static std::string Wiki(const std::string& page) {
        return std::string(UI_LINK_TEST_WIKI) + "/wiki/" + page;
    }
    // Turns a refusal into a text that no address can equal, so one comparison covers both
    // outcomes. The target only points to its name, which must live until the call returns.
    static std::string Built(const UiCtlWebLinkTarget& target) {
        char url[UI_CTL_WEB_LINK_URL_CHARS];
        return UiCtlWebLinkBuildUrl(target, url) ? url : "(refused)";
    }

    uint32_t m_owner = 0;
    std::vector<std::string> m_opened;
    std::vector<UiLinkTestNotify> m_notified;
};

// ---- URL button

TEST_F(UiCtlLinkTest, TheUrlButtonOpensItsRowsPage) {
    const uint32_t button = Make(UiCtlUrlProc, 12); // URL 8
    InContext([&] { FrameSendMsg(button, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    // The row is changed on the existing button, so the second click shows that the address is
    // looked up for the current row, not kept from creation.
    Send(button, UI_CTL_URL_MSG_SET_ROW, 13); // URL 17
    InContext([&] { FrameSendMsg(button, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    // The expected addresses are asked from the URL table instead of being written out: what is
    // tested is which URL id a row leads to.
    char help8[256], help17[256];
    UrlGet(8, sizeof(help8), help8);
    UrlGet(17, sizeof(help17), help17);
    EXPECT_EQ(m_opened, std::vector<std::string>({help8, help17}));
    EXPECT_EQ(UiCtlUrlGetRow(0).urlId, 26u);
    EXPECT_EQ(UiCtlUrlGetRow(25).textId, 87523u);
    // The owner hears the clicks too.
    unsigned clicks = 0;
    // The comparison adds 1 for a click and 0 for other notifications, which may be in the list
    // too.
    for (const UiLinkTestNotify& n : m_notified) clicks += n.notifyId == CTLTEXTBTN_NOTIFY_CLICK;
    EXPECT_EQ(clicks, 2u);
    // A row whose site is not configured opens nothing.
    Send(button, UI_CTL_URL_MSG_SET_ROW, 0); // URL 26, the account site
    // The two addresses opened above have to go first, or the check for an empty list would fail.
    m_opened.clear();
    InContext([&] { FrameSendMsg(button, CTLTEXTBTN_MSG_CLICK, 0, nullptr); });
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(s_uiLinkErrors.size(), 1u);
}

TEST(UiCtlLinkAssert, RowsAndLinkValuesOutOfRange) {
    // The row count itself is the first index out of range. The parentheses are escaped because
    // the expected text is a regular expression.
    EXPECT_DEATH(UiCtlUrlGetRow(UI_CTL_URL_ROWS), "url < arrsize\\(s_urlInfo\\)");
}

// ---- Web link addresses

TEST_F(UiCtlLinkTest, WebLinkAddressesByType) {
    // For a mission the target's third value decides first: with 0 both missions give an Outpost
    // page; with 1 the mission type picks Explorable for 300 and Mission for 400.
    const unsigned explorable = UI_LINK_TEST_EXPLORABLE, other = UI_LINK_TEST_MISSION;
    // In the guild case the name is turned into UTF-8 and then escaped byte by byte: U+00C6 is C3
    // 86 and becomes %C3%86, a space becomes + and & becomes %26.
    const struct {
        const char* what;
        UiCtlWebLinkTarget target;
        std::string url;
    } cases[] = {
        {"quest", {UI_LINK_TYPE_QUEST, 77, 0, u""}, Wiki("Game_link:Quest_77")},
        {"outpost of an explorable",
         {UI_LINK_TYPE_MISSION, explorable, 0, u""},
         Wiki("Game_link:Outpost_" + std::to_string(explorable))},
        {"outpost of another mission",
         {UI_LINK_TYPE_MISSION, other, 0, u""},
         Wiki("Game_link:Outpost_" + std::to_string(other))},
        {"explorable game map",
         {UI_LINK_TYPE_MISSION, explorable, 1, u""},
         Wiki("Game_link:Explorable_" + std::to_string(explorable))},
        {"mission game map",
         {UI_LINK_TYPE_MISSION, other, 1, u""},
         Wiki("Game_link:Mission_" + std::to_string(other))},
        {"skill", {UI_LINK_TYPE_SKILL, 1234, 0, u""}, Wiki("Game_link:Skill_1234")},
        {"profession", {UI_LINK_TYPE_PROFESSION, 7, 0, u""}, Wiki("Game_link:Skills_for_profession_7")},
        {"guild, escaped UTF-8",
         {UI_LINK_TYPE_GUILD, 0, 0, u"\u00c6ther Guild & Co"},
         Wiki("Guild:%C3%86ther+Guild+%26+Co")},
        {"a page of the URL table", {UI_LINK_TYPE_URL, 4, 0, u""}, "https://www.site.test/en"},
        {"a page whose site is not configured", {UI_LINK_TYPE_URL, 48, 0, u""}, "(refused)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Built(c.target), c.url);
    }
}

// The limit applies to the escaped length. For the accented name, 34 + 36 x 6 = 250 characters
// fit, and the 37th escape would end at 256, one past the limit, so the whole address is refused
// and no part of an escape is left at the end.
TEST_F(UiCtlLinkTest, AGuildAddressOver255CharactersIsRefusedNotCut) {
    // "https://wiki.site.test/wiki/Guild:" is 34 characters: 221 plain characters fill 255.
    const std::u16string fits(221, u'a'), over(222, u'a');
    // A length of 255 also proves that the address was built, since the refusal text has only 9
    // characters.
    EXPECT_EQ(Built({UI_LINK_TYPE_GUILD, 0, 0, fits.c_str()}).size(), 255u);
    s_uiLinkErrors.clear();
    EXPECT_EQ(Built({UI_LINK_TYPE_GUILD, 0, 0, over.c_str()}), "(refused)");
    EXPECT_EQ(s_uiLinkErrors.size(), 1u);
    // An escape that would straddle the limit refuses too: 73 x "é" is 73 x 6 = 438 characters.
    EXPECT_EQ(Built({UI_LINK_TYPE_GUILD, 0, 0, std::u16string(73, u'\u00e9').c_str()}), "(refused)");
}

// The cases cover a wiki address losing its path, another site keeping it, and a scheme in
// capitals being removed like one in small letters.
TEST(UiCtlLinkTooltip, TheAddressShownWithoutSchemeAndAWikisOnlyToItsHost) {
    const struct {
        const char* url;
        std::u16string shown;
    } cases[] = {
        {"https://wiki.site.test/wiki/Game_link:Skill_5", u"wiki.site.test"},
        {"http://www.site.test/en", u"www.site.test/en"},
        {"HTTPS://help.site.test/hc/en-us/", u"help.site.test/hc/en-us/"},
    };
    for (const auto& c : cases) {
        TArray<wchar> text;
        UiCtlWebLinkTooltipText(c.url, &text);
        EXPECT_EQ(std::u16string(text.Ptr()), c.shown) << c.url;
    }
}

// ---- Web link control

TEST_F(UiCtlLinkTest, AWebLinkOpensItsPageAndStartsOnTheWebSite) {
    // No link is set before the first click, so the first address expected below is the one a new
    // link starts with.
    const uint32_t link = Make(UiCtlWebLinkProc, 0);
    const uint32_t caption = FrameGetChild(link, 0);
    ASSERT_NE(caption, 0u);
    EXPECT_TRUE(FrameHasTooltip(caption));
    ClickCaption(link);
    // The message takes a pointer to two words, the mission and the value that selects the game
    // map; 0 here leads to the Outpost page.
    const uint32_t mission[2] = {UI_LINK_TEST_EXPLORABLE, 0};
    Send(link, UI_CTL_WEB_LINK_MSG_SET_MISSION, (uintptr_t)mission);
    ClickCaption(link);
    Send(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, (uintptr_t)u"Night Owls");
    ClickCaption(link);
    EXPECT_EQ(m_opened, std::vector<std::string>({"https://www.site.test/en",
                                                  Wiki("Game_link:Outpost_" + std::to_string(mission[0])),
                                                  Wiki("Guild:Night+Owls")}));
    EXPECT_TRUE(m_notified.empty()); // the page was available throughout
    EXPECT_TRUE(s_uiLinkErrors.empty());
}

TEST_F(UiCtlLinkTest, SettingTheSameLinkRebuildsTheTooltipAndNotifiesOnlyAfterUnavailable) {
    const uint32_t link = Make(UiCtlWebLinkProc, 0);
    const uint32_t caption = FrameGetChild(link, 0);
    Send(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, 5);
    // Removing the tooltip by hand is what makes the next check meaningful: it can only be back if
    // setting the same skill built it again.
    InContext([&] { FrameClearTooltip(caption); });
    Send(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, 5);
    EXPECT_TRUE(FrameHasTooltip(caption)); // rebuilt
    EXPECT_TRUE(m_notified.empty());

    // A refused link: its page is unavailable, the old one is not opened.
    const std::u16string huge(300, u'x');
    // 34 + 300 characters exceed the limit of 255, so no address can be built for this name.
    Send(link, UI_CTL_WEB_LINK_MSG_SET_GUILD, (uintptr_t)huge.c_str());
    EXPECT_EQ(Available(link), 0u);
    ClickCaption(link);
    EXPECT_TRUE(m_opened.empty());
    EXPECT_EQ(s_uiLinkErrors.size(), 3u); // the address, the refused link, the click
    // Becoming unavailable is silent; the owner is told only when a page is available again, as
    // the next step shows.
    EXPECT_TRUE(m_notified.empty());

    // The same skill as before the refusal, yet it counts as a change, because the link was
    // unavailable in between.
    Send(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, 5);
    EXPECT_EQ(Available(link), 1u);
    EXPECT_EQ(m_notified, std::vector<UiLinkTestNotify>({{3, 7, 1}}));
    Send(link, UI_CTL_WEB_LINK_MSG_SET_SKILL, 5);
    EXPECT_EQ(m_notified.size(), 1u);
    ClickCaption(link);
    EXPECT_EQ(m_opened, std::vector<std::string>({Wiki("Game_link:Skill_5")}));
    // A change of language rebuilds the tooltip as well.
    InContext([&] { FrameClearTooltip(caption); });
    InContext([] { FrameSetLanguage(0, 1); });
    EXPECT_TRUE(FrameHasTooltip(caption));
}

// Both links have the same caption, so comparing them with each other isolates what the style
// adds, without fixing a size that depends on the font.
TEST_F(UiCtlLinkTest, TheWebLinksPreferredSize) {
    const uint32_t plain = Make(UiCtlWebLinkProc, 0),
                   tall = Make(UiCtlWebLinkProc, 0, UI_CTL_WEB_LINK_STYLE_TALL);
    MathVec2 a, b;
    FrameGetPreferredSize(&a, plain);
    FrameGetPreferredSize(&b, tall);
    EXPECT_FLOAT_EQ(b.x, a.x);
    EXPECT_FLOAT_EQ(b.y, a.y + 8);
}

// ---- Mode icon

TEST_F(UiCtlLinkTest, TheModeIconsImageAndTooltip) {
    const uint32_t icon = Make(UiCtlModeIconProc, 0);
    // Wider than the image on purpose: a 64 wide image centred in 100 leaves (100 - 64) / 2 = 18
    // on each side, hence the bounds 18 to 82 below.
    FrameSetRect(icon, {100, 100}, {100, 64});
    Pass();
    // The image shown: its cell of the 256 x 64 art, and where.
    const auto image = [&] {
        const HGrModel model = LayerModel(icon, 4);
        if (!model) return -1;
        const std::vector<float> v = Vertices(model);
        // A vertex is five floats with u at index 3, so the loop starts at 3 and steps by 5. The
        // smallest u is the cell's left edge: 0.5 x 4 gives cell 2. Without a model the result is
        // -1.
        float u = 1;
        for (size_t k = 3; k < v.size(); k += 5) u = std::min(u, v[k]);
        return (int)std::floor(u * 4);
    };
    // Icon numbers are not cell numbers: icon 0 shows cell 2, and icon 3 further down shows cell
    // 1.
    EXPECT_EQ(image(), 2);
    EXPECT_UI_ART_RECT(Bounds(LayerModel(icon, 4)), 18, 0, 82, 64);
    EXPECT_FALSE(FrameHasTooltip(icon));
    Send(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, 1);
    EXPECT_TRUE(FrameHasTooltip(icon));
    Send(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, 4); // none: nothing drawn, no tooltip
    Pass();
    EXPECT_EQ(image(), -1);
    EXPECT_FALSE(FrameHasTooltip(icon));
    // No new tooltip message is sent: the setting made for icon 0 survived the icon without an
    // image, so the tooltip returns with this one.
    Send(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, 3);
    Pass();
    EXPECT_EQ(image(), 1);
    EXPECT_TRUE(FrameHasTooltip(icon));
    InContext([&] { FrameClearTooltip(icon); });
    Send(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, 3); // the same icon: nothing happens
    EXPECT_FALSE(FrameHasTooltip(icon));
    // Switches the tooltip on again, so that its absence after the next message is due to icon 2
    // and not to the setting.
    Send(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, 1);
    Send(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, 2); // an icon without a tooltip text
    EXPECT_FALSE(FrameHasTooltip(icon));
    // The reverse case: icon 0 had a tooltip above, so here its absence comes from the setting
    // alone.
    Send(icon, UI_CTL_MODE_ICON_MSG_TOOLTIP, 0);
    Send(icon, UI_CTL_MODE_ICON_MSG_SET_ICON, 0);
    EXPECT_FALSE(FrameHasTooltip(icon));
    MathVec2 size;
    // The offered width of 40 is less than the image's 64 and is taken whole; of the offered
    // height of 100 only 64 is used.
    FrameMeasure(&size, icon, {40, 100});
    EXPECT_FLOAT_EQ(size.x, 40);
    EXPECT_FLOAT_EQ(size.y, 64);
}

// ---- Group header

TEST_F(UiCtlLinkTest, TheGroupHeaderTellsItsOwnerWhenTheButtonTurns) {
    const uint32_t header = Make(UiCtlGroupHeaderProc, (uintptr_t)u"");
    const uint32_t button = UiCtlGroupHeaderGetExpandButton(header);
    ASSERT_NE(button, 0u);
    uint32_t open = 7;
    // A new header is closed, so the first click opens it and the second closes it. The message
    // after that opens it silently, which is why three changes leave only two notifications.
    InContext([&] { CtlBtnClick(button); });
    Send(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, (uintptr_t)&open);
    EXPECT_EQ(open, 1u);
    InContext([&] { CtlBtnClick(button); });
    Send(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, 1); // no notification
    Send(header, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, (uintptr_t)&open);
    EXPECT_EQ(open, 1u);
    std::vector<UiLinkTestNotify> turns;
    for (const UiLinkTestNotify& n : m_notified)
        if (n.notifyId == 7) turns.push_back(n);
    EXPECT_EQ(turns, std::vector<UiLinkTestNotify>({{3, 7, 1}, {3, 7, 0}}));

    // A left press on the name presses the button; a right press does not.
    const uint32_t name = FrameGetChild(header, UI_CTL_GROUP_HEADER_CHILD_NAME);
    // With the header at (100, 100) the name covers 120 to 220 across and 100 to 140 down, so the
    // presses at (150, 120) land on it.
    FrameSetRect(name, {20, 0}, {100, 40});
    Pass();
    m_notified.clear();
    Down(0, 150, 120, 1); // left
    Up(0, 150, 120, 0);
    Down(2, 150, 120, 4); // right
    Up(2, 150, 120, 0);
    Pass();
    turns.clear();
    for (const UiLinkTestNotify& n : m_notified)
        if (n.notifyId == 7) turns.push_back(n);
    // Had the right press counted as well, a second entry with parameter 1 would follow.
    EXPECT_EQ(turns, std::vector<UiLinkTestNotify>({{3, 7, 0}})); // it was open

    const uint32_t fixed = Make(UiCtlGroupHeaderProc, (uintptr_t)u"", UI_CTL_GROUP_HEADER_STYLE_FIXED);
    // The fixed style still creates the button but hides it, and the name is disabled, so neither
    // offers a way to turn the group.
    EXPECT_FALSE(FrameIsShown(UiCtlGroupHeaderGetExpandButton(fixed)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(fixed, UI_CTL_GROUP_HEADER_CHILD_NAME)));
}

// ---- Shy label

TEST_F(UiCtlLinkTest, TheShyLabelFadesOnlyWhenTheMouseEntersOrLeavesTheSibling) {
    // The watched sibling (code 5) with two children side by side; the label elsewhere.
    uint32_t watched = 0, label = 0;
    InContext([&] {
        watched = Create(m_owner, 0, 5);
        label = FrameCreate(m_owner, 0, 6, UiCtlTextShyProc, 0, nullptr);
    });
    FrameSetRect(watched, {400, 300}, {200, 100});
    FrameSetRect(label, {400, 100}, {200, 40});
    // The two boxes cover the watched frame completely, so the mouse is over one of its children
    // wherever it is inside. Moving between them must not count as leaving.
    Box(watched, 0, 0, 100, 100);
    Box(watched, 100, 0, 100, 100);
    Pass();
    // The sibling is named by its child code, not by its frame id; both frames are children of
    // m_owner.
    Send(label, UI_CTL_TEXT_SHY_MSG_WATCH, 5);
    Move(50, 50); // nowhere near
    for (int i = 0; i < 5; ++i) Pass(100);
    EXPECT_FLOAT_EQ(FrameGetOpacity(label), 1.0f);
    Move(450, 350); // into the left child
    for (int i = 0; i < 5; ++i) Pass(100);
    EXPECT_NEAR(FrameGetOpacity(label), 0.2f, 1e-4);
    Move(550, 350); // into the right child: still inside, no fade
    // As many passes as the way back to full opacity gets below, so a fade started by mistake
    // would show.
    for (int i = 0; i < 10; ++i) Pass(100);
    EXPECT_NEAR(FrameGetOpacity(label), 0.2f, 1e-4);
    Move(50, 50); // out
    for (int i = 0; i < 10; ++i) Pass(100);
    EXPECT_NEAR(FrameGetOpacity(label), 1.0f, 1e-4);
    // Watching another sibling while the mouse is over it fades at once; watching none brings it back.
    Move(450, 350);
    // A single pass, so the watch is taken away soon after the mouse enters; the label must still
    // come back to full opacity.
    Pass(100);
    Send(label, UI_CTL_TEXT_SHY_MSG_WATCH, 0xFFFFFFFF);
    for (int i = 0; i < 10; ++i) Pass(100);
    EXPECT_NEAR(FrameGetOpacity(label), 1.0f, 1e-4);
    // The mouse has not moved since it entered, so this fade can only come from the message itself
    // checking where the mouse is.
    Send(label, UI_CTL_TEXT_SHY_MSG_WATCH, 5);
    for (int i = 0; i < 10; ++i) Pass(100);
    EXPECT_NEAR(FrameGetOpacity(label), 0.2f, 1e-4);
}

// ---- Animated selection

TEST_F(UiCtlLinkTest, TheSelectionTextureRunsAtItsSpeed) {
    // The offset is what one second adds, as a fraction of the texture: 60 ticks of 1/60 are sent
    // below.
    const struct {
        uint32_t style;
        float offset;
    } cases[] = {{0, 0.5f}, {UI_CTL_ANIM_SELECTION_STYLE_THIN, 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        const uint32_t frameId = Make(UiCtlAnimSelectionProc, 0, c.style);
        // Finds the control's own entry in the frame's class list, whose param is its instance
        // word. If the class is missing, -1 results and the check on start fails.
        const auto offset = [frameId] {
            const TArray<FrameClassEntry>& classes = FrameFromId(frameId)->msg.m_classes;
            for (unsigned i = 0; i < classes.Count(); ++i)
                if (classes[i].proc == UiCtlAnimSelectionProc)
                    return UiCtlAnimSelectionGetOffset(classes[i].param);
            return -1.0f;
        };
        // Read instead of assumed to be zero, since Make has already run a pass over the frame.
        const float start = offset();
        EXPECT_GE(start, 0.0f);
        for (int tick = 0; tick < 60; ++tick) {
            const FrameMsgTimer timer = {0, 1.0f / 60};
            InContext(
                [&] { FrameMsgSend(FrameFromId(frameId), FRAME_MSG_TIMER, (uintptr_t)&timer, nullptr); });
        }
        // The offset wraps at 1, so the difference can be negative: from 0.7 a step of 0.5 ends at
        // 0.2, and 0.2 - 0.7 + 1 gives 0.5 again. The fmod takes the added 1 off when there was no
        // wrap.
        EXPECT_NEAR(std::fmod(offset() - start + 1.0f, 1.0f), c.offset, 1e-4);
        Pass();
        const HGrModel model = LayerModel(frameId, 9);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(Info(model).submodels, 2u);
        EXPECT_EQ(GrNullModelGetVertices(model, 0, nullptr, 0), 10u);
        EXPECT_EQ(GrNullModelGetIndices(model, 1, nullptr, 0), 24u);
        // Make gives each control code 3, so this one goes before the next case creates its own
        // under the same owner.
        FrameDestroy(frameId);
    }
}

} // namespace
