// StoreDetailsTest.cpp: the start page's banners, the skill list and the product details panel over real
// frames on the fake clock, with skill and store rows the test writes into the constant tables.
#include "Vq/Ui/Store/StoreBanner.h"
#include "Vq/Ui/Store/StoreDetails.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreShopCart.h"
#include "Vq/Ui/Store/StoreSkillList.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/TextLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Tests/UiPlaceTestPref.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Banners --------------------------------------------------------------------------------------------

TEST(StoreBanner, WhatEachKindShows) {
    struct Case {
        uint32_t kind;
        uint32_t art, title, subtitle, colour;
        int32_t style;
        bool texts, buy;
    };
    const uint32_t W = STORE_BANNER_TITLE_COLOUR, G = STORE_BANNER_GOLD_COLOUR;
    const Case cases[] = {
        {0, 337049, 0, 0, W, 7, false, false},     // pictures only
        {1, 387420, 0, 0, W, 7, false, false},
        {2, 347722, 78769, 78771, W, 7, true, false},
        {4, 0, 78770, 78772, W, 7, true, true},    // texts and a button, no picture
        {5, 352364, 0, 88095, W, 9, true, false},  // the larger subtitle style
        {16, 369559, 0, 94706, G, 7, true, false}, // gold
        {19, 369561, 94705, 94699, G, 7, true, false},
        {22, 375812, 0, 97841, W, 7, true, false},
        {23, 0, 0, 0, W, 7, true, true},           // past the table: empty texts and a button
        {0xFFFFFFFF, 0, 0, 0, W, 7, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const StoreBannerLook look = StoreBannerGetLook(c.kind);
        EXPECT_EQ(look.art, c.art);
        EXPECT_EQ(look.title, c.title);
        EXPECT_EQ(look.subtitle, c.subtitle);
        EXPECT_EQ(look.subtitleColour, c.colour);
        EXPECT_EQ(look.subtitleStyle, c.style);
        EXPECT_EQ(look.texts, c.texts);
        EXPECT_EQ(look.buy, c.buy);
    }
}

// ---- The store's world for the panels --------------------------------------------------------------------

struct StoreDetailsWorld {
    uint32_t territory = 1;
    uint32_t language = 0;
    std::set<uint32_t> resident;
    std::vector<uint32_t> queued;
};
StoreDetailsWorld* s_detailsWorld;

const StoreCalls s_detailsCalls = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return s_detailsWorld->territory; },
    [] { return s_detailsWorld->language; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t fileId) { s_detailsWorld->queued.push_back(fileId); },
    [](uint32_t fileId) { return reinterpret_cast<HFile>((uintptr_t)fileId << 4); },
    [](HFile file) { return s_detailsWorld->resident.count((uint32_t)((uintptr_t)file >> 4)) != 0; },
    [](HFile) {},
};

// The test's skills: {id, chapter, profession, class, flags}; the rest stay placeholder rows (class 0).
struct StoreTestSkill {
    uint32_t id, chapter;
    uint8_t profession, skillClass;
    uint32_t flags;
};
constexpr uint32_t STORE_TEST_ICON = 0x18000; // + skill id
constexpr uint32_t STORE_TEST_NAME = 0;       // + skill id: the name's text id in the test's string file
const StoreTestSkill s_detailsSkills[] = {
    {200, 0, 1, 1, 0},               // "Zeta"
    {201, 0, 1, 1, 0},               // "alpha": after every capital
    {202, 0, 1, 1, SKILLFLAG_ELITE}, // "Beta"
    {203, 0, 1, 1, SKILLFLAG_LIMITED},
    {204, 0, 1, 0, 0},               // not a player's skill
    {205, 0, 1, 1, SKILLFLAG_MISSION_BARRED},
    {210, 1, 1, 1, 0},               // "Gamma"
    {211, 1, 1, 1, 0},               // "Delta"
    {220, 1, 2, 1, 0},               // "Echo"
};
// Store rows the test changes: {entry, kind}.
const uint32_t s_detailsKinds[][2] = {{27, 3}, {49, 3}, {19, 1}, {13, 2}};

// Skill record offsets: chapter the third word, flags the fifth, the profession the byte after ten words,
// the class the 51st byte, the icon the 35th word, the name text the 38th.
constexpr unsigned SKILL_CHAPTER = 8, SKILL_FLAGS = 16, SKILL_PROFESSION = 40, SKILL_CLASS = 50, SKILL_ICON = 136,
                   SKILL_NAME = 148;
// Store record offsets: the kind the sixth word.
constexpr unsigned STORE_KIND = 20;

void StoreDetailsLoadTables(bool rows) {
    for (const ConstTableList list : {ConstSkillTables(), ConstTextTables()}) {
        for (unsigned n = 0; n < list.count; ++n) {
            const ConstTable& table = list.tables[n];
            const bool skills = table.chunkId == CONST_CHUNK_SKILL, store = table.chunkId == CONST_CHUNK_TEXT + 6;
            if (!skills && !store) continue;
            TArray<uint8_t> bytes;
            ConstWriter writer(&bytes);
            table.writePlaceholder(writer);
            if (rows && skills) {
                ASSERT_EQ(table.recordBytes, 160u);
                // The placeholder's own players' skills are set aside: the test's rows are the only ones.
                for (uint32_t id = CONST_SKILL_FIXTURE_FIRST; id <= CONST_SKILL_FIXTURE_LAST; ++id)
                    bytes.Ptr()[id * table.recordBytes + SKILL_CLASS] = 0;
                for (const StoreTestSkill& s : s_detailsSkills) {
                    uint8_t* record = bytes.Ptr() + s.id * table.recordBytes;
                    const uint32_t icon = STORE_TEST_ICON + s.id, name = STORE_TEST_NAME + s.id;
                    memcpy(record + SKILL_CHAPTER, &s.chapter, 4);
                    memcpy(record + SKILL_FLAGS, &s.flags, 4);
                    memcpy(record + SKILL_ICON, &icon, 4);
                    memcpy(record + SKILL_NAME, &name, 4);
                    record[SKILL_PROFESSION] = s.profession;
                    record[SKILL_CLASS] = s.skillClass;
                }
            }
            if (rows && store)
                for (const auto& row : s_detailsKinds) memcpy(bytes.Ptr() + row[0] * table.recordBytes + STORE_KIND, &row[1], 4);
            ConstReader reader(bytes.Ptr(), bytes.Count());
            ASSERT_TRUE(table.read(reader));
            table.commit();
        }
    }
}

class StoreDetailsTest : public UiPlacePrefTest {
protected:
    // Why: writing and reading the skill table is most of a case's time; each suite does it once.
    static void SetUpTestSuite() { StoreDetailsLoadTables(true); }
    static void TearDownTestSuite() { StoreDetailsLoadTables(false); }
    void SetUp() override {
        UiPlacePrefTest::SetUp();
        ASSERT_EQ(ConstSkillGetData(202)->flags, SKILLFLAG_ELITE);
        ASSERT_EQ(ConstStoreGetEntry(27)->kind, 3u);
        s_detailsWorld = &m_world;
        StoreTestSetCalls(&s_detailsCalls);
    }
    void TearDown() override {
        InContext([] { StoreFileReleaseAll(); });
        UiPlacePrefTest::TearDown();
        StoreTestSetCalls(nullptr);
        s_detailsWorld = nullptr;
    }
    uint32_t Make(FrameProc proc, uintptr_t param = 0, uint32_t parent = 0) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(parent, 0, 7, proc, param, nullptr);
            FrameSetRect(frame, {0, 0}, {800, 600});
        });
        return frame;
    }
    void Send(uint32_t frame, unsigned msgId, uintptr_t msg, void* result = nullptr) {
        InContext([&] { FrameMsgSend(FrameFromId(frame), msgId, msg, result); });
    }
    void Broadcast(uint32_t msgId, uintptr_t value) {
        InContext([&] { FrameBroadcastMsg(msgId, value, nullptr); });
    }
    MathVec2 Position(uint32_t frame) {
        MathVec2 position = {0, 0};
        InContext([&] { FrameGetGeometry(frame, &position, nullptr, nullptr, nullptr); });
        return position;
    }
    MathVec2 Size(uint32_t frame) {
        MathVec2 size = {0, 0};
        InContext([&] { FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr); });
        return size;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(frame); });
        return shown != 0;
    }

    StoreDetailsWorld m_world;
    std::vector<std::pair<uint32_t, uintptr_t>> m_notified; // the parent's notifications from 7 up
};

TEST_F(StoreDetailsTest, ABannerPlacesItsTextsByKindAndTellsItsKindWhenClicked) {
    const uint32_t parent = Create();
    std::vector<std::pair<uint32_t, uintptr_t>>& notified = m_notified;
    On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        if (n.notifyId >= FRAME_NOTIFY_EX) m_notified.push_back({n.notifyId, n.wparam});
        return 0;
    });
    // Kinds 0 and 1: the three pictures only.
    const uint32_t plain = Make(StoreBannerProc, 1, parent);
    for (uint32_t code = 0; code <= STORE_BANNER_CHILD_SUBTITLE; ++code)
        EXPECT_EQ(FrameGetChild(plain, code) != 0,
                  code == STORE_BANNER_CHILD_PICTURE || code == STORE_BANNER_CHILD_LEFT || code == STORE_BANNER_CHILD_RIGHT)
            << code;
    // Kind 4 has no art but its texts and a buy button; a kind past the table as well.
    for (uintptr_t kind : {4u, 40u}) {
        const uint32_t banner = Make(StoreBannerProc, kind, parent);
        for (uint32_t code = 0; code <= STORE_BANNER_CHILD_SUBTITLE; ++code)
            EXPECT_NE(FrameGetChild(banner, code), 0u) << kind << " " << code;
    }
    InjectSize(1280, 720);
    RunPass(16);
    MathVec2 root = {0, 0};
    InContext([&] { FrameGetRootSize(&root); });
    ASSERT_EQ(root.x, 1280);
    // Kind 2 on a 1280-wide root: the 1024 x 256 picture centred (x0 = 128); the subtitle at
    // x0 + w - g - e with g = 0.375 w and e = 0.95 w - g, and y = 0.85 h - its height.
    const uint32_t banner = Make(StoreBannerProc, 2, parent);
    RunPass(16);
    EXPECT_EQ(Position(FrameGetChild(banner, STORE_BANNER_CHILD_PICTURE)).x, 128);
    EXPECT_EQ(Size(FrameGetChild(banner, STORE_BANNER_CHILD_PICTURE)).x, 1024);
    EXPECT_EQ(Position(FrameGetChild(banner, STORE_BANNER_CHILD_RIGHT)).x, 128 + 1024);
    EXPECT_EQ(Size(FrameGetChild(banner, STORE_BANNER_CHILD_LEFT)).x, 128);
    const uint32_t subtitle = FrameGetChild(banner, STORE_BANNER_CHILD_SUBTITLE);
    const float w = 1024, h = 256, g = 0.375f * w, e = 0.95f * w - g;
    EXPECT_NEAR(Position(subtitle).x, 128 + w - g - e, 1);
    EXPECT_NEAR(Size(subtitle).x, g, 1);
    EXPECT_NEAR(Position(subtitle).y, 0.85f * h - Size(subtitle).y, 1);
    // A left press notifies 7 with the kind; another button nothing.
    for (uint32_t button : {2u, 0u}) {
        FrameMsgMouse press = {};
        press.button = button;
        Send(banner, FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press);
    }
    EXPECT_EQ(notified, (std::vector<std::pair<uint32_t, uintptr_t>>{{STORE_BANNER_NOTIFY_CLICK, 2}}));
    // A press on a buy button, which takes its own presses, is its banner's click.
    notified.clear();
    const uint32_t buyer = Make(StoreBannerProc, 3, parent);
    FrameMsgMouse press = {};
    Send(FrameGetChild(buyer, STORE_BANNER_CHILD_BUY), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press);
    EXPECT_EQ(notified, (std::vector<std::pair<uint32_t, uintptr_t>>{{STORE_BANNER_NOTIFY_CLICK, 3}}));
}

// ---- Skill list -------------------------------------------------------------------------------------------

// The skills' names in one English string file that arrives only when the test completes its download, so
// every name stays undecoded until then.
class StoreSkillListTest : public StoreDetailsTest {
protected:
    void SetUp() override {
        StoreDetailsTest::SetUp();
        if (HasFatalFailure()) return;
        m_pack = std::make_unique<CTextTestPack>(1000, 1000);
        std::vector<PackString> strings(1000);
        const std::pair<uint32_t, const char16_t*> names[] = {{200, u"Zeta"},  {201, u"alpha"}, {202, u"Beta"},
                                                              {210, u"Gamma"}, {211, u"Delta"}, {220, u"Echo"}};
        for (const auto& [skill, name] : names) strings[STORE_TEST_NAME + skill].text = name;
        m_pack->AddFile(LANGUAGE_ENGLISH, strings);
        InContext([this] {
            TextContextReset();
            m_pack->Register();
        });
        m_list = Make(StoreSkillListProc);
        Send(m_list, STORE_SKILL_LIST_MSG_GET_PAGE, 0, &m_page);
    }
    void TearDown() override {
        InContext([this] { FrameDestroy(m_list); });
        InContext([] { TextContextReset(); });
        m_pack.reset();
        StoreDetailsTest::TearDown();
    }
    // The string file arrives and the text service answers on the next passes.
    void Arrive() {
        m_pack->CompleteDownloads();
        for (int i = 0; i < 4; ++i) RunPass(16);
    }
    StoreSkillCounts Fill(uint32_t entry) {
        StoreSkillCounts counts = {99, 99};
        Send(m_list, STORE_SKILL_LIST_MSG_FILL, entry, &counts);
        return counts;
    }
    void Decode(uint32_t chapter, uint32_t profession, uint32_t skill, const wchar* name) {
        const FrameMsgTextDecoded decoded = {StoreSkillNameCode(chapter, profession, skill), name};
        Send(m_list, FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded);
    }
    // Each row in order: "H" for a shown header, "h" for a hidden one, else "left|right" names.
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        InContext([&] {
            uint32_t code = 0, frame = 0;
            CtlFrameListGetRelatedItem(m_page, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            while (frame) {
                StoreSkillPairView view = {};
                FrameSendMsg(frame, STORE_SKILL_PAIR_MSG_GET, 0, &view);
                if (!view.names[0]) {
                    rows.push_back(CtlFrameListIsItemShown(m_page, code) ? "H" : "h");
                } else {
                    std::string text;
                    for (unsigned i = 0; i < 2; ++i) {
                        if (i) text += "|";
                        for (const wchar* c = view.names[i]; *c; ++c) text += (char)*c;
                    }
                    rows.push_back(text);
                }
                CtlFrameListGetRelatedItem(m_page, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return rows;
    }
    StoreSkillPairView Pair(uint32_t code) {
        StoreSkillPairView view = {};
        InContext([&] { FrameSendMsg(CtlFrameListGetItemFrameId(m_page, code), STORE_SKILL_PAIR_MSG_GET, 0, &view); });
        return view;
    }

    std::unique_ptr<CTextTestPack> m_pack;
    uint32_t m_list = 0, m_page = 0;
};

TEST_F(StoreSkillListTest, EachStoreEntryBuildsItsGroupsAndCounts) {
    struct Case {
        uint32_t entry;
        uint32_t core, total;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Not a skill product: nothing.
        {19, 0, 0, {}},
        // Chapter 1 with chapter 0's skills: profession 1 holds 200-202 (a = 3) and 210-211, profession 2 220;
        // the limited, mission-barred and non-player skills are left out; empty groups hide their headers.
        {27, 3, 3, {"h", "H", "|", "|", "|", "H", "|", "h", "h", "h", "h"}},
        // Chapter 0 only.
        {49, 0, 3, {"h", "H", "|", "|", "h", "h", "h", "h", "h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const StoreSkillCounts counts = Fill(c.entry);
        EXPECT_EQ(counts.core, c.core);
        EXPECT_EQ(counts.total, c.total);
        EXPECT_EQ(Rows(), c.rows);
    }
}

TEST_F(StoreSkillListTest, AGroupFillsSortedOnceEveryNameIsDecoded) {
    Fill(27);
    RunPass(16);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"h", "H", "|", "|", "|", "H", "|", "h", "h", "h", "h"}));
    Decode(1, 1, 200, u"Zeta");
    Decode(1, 1, 201, u"alpha");
    Decode(1, 1, 202, u"Beta");
    Decode(1, 1, 210, u"Gamma");
    Decode(1, 2, 220, u"Echo"); // the other group completes on its own
    // Codes out of the groups' range and names of skills not listed change nothing.
    const FrameMsgTextDecoded wild[] = {{0xFF010000u | 200, u"x"}, {StoreSkillNameCode(1, 11, 1), u"x"},
                                        {StoreSkillNameCode(1, 1, 0xFFFF), u"x"}, {StoreSkillNameCode(1, 1, 203), u"x"},
                                        {StoreSkillNameCode(2, 1, 200), u"x"}};
    for (const FrameMsgTextDecoded& decoded : wild) Send(m_list, FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"h", "H", "|", "|", "|", "H", "Echo|", "h", "h", "h", "h"}));
    // The last name: sorted by code unit, capitals first; the odd fifth leaves its right cell empty.
    Decode(1, 1, 211, u"Delta");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"h", "H", "Beta|Delta", "Gamma|Zeta", "alpha|", "H", "Echo|", "h",
                                                "h", "h", "h"}));
    const StoreSkillPairView first = Pair(2), last = Pair(4);
    EXPECT_EQ(first.skills[0], 202u);
    EXPECT_EQ(first.colours[0], STORE_SKILL_ELITE_COLOUR);
    EXPECT_EQ(first.colours[1], STORE_SKILL_NAME_COLOUR);
    EXPECT_EQ(last.skills[1], 0u);
    // A name decoded again after the fill is not taken twice; a new fill starts over, and the text service's
    // own answers fill it.
    Decode(1, 1, 211, u"Again");
    EXPECT_EQ(Rows()[2], "Beta|Delta");
    Fill(27);
    EXPECT_EQ(Rows()[2], "|");
    Arrive();
    EXPECT_EQ(Rows(), (std::vector<std::string>{"h", "H", "Beta|Delta", "Gamma|Zeta", "alpha|", "H", "Echo|", "h",
                                                "h", "h", "h"}));
}

TEST_F(StoreSkillListTest, ACellShowsItsIconOnceTheFileIsResident) {
    Fill(49);
    m_world.resident.insert(STORE_TEST_ICON + 202);
    Arrive();
    EXPECT_EQ(Pair(2).resident[0], 1u); // Beta's icon was resident
    EXPECT_EQ(Pair(2).resident[1], 0u); // Zeta's not yet
    m_world.resident.insert(STORE_TEST_ICON + 200);
    RunPass(16); // each time step looks again
    EXPECT_EQ(Pair(2).resident[1], 1u);
}

TEST(StoreSkillSort, ComparesCodeUnitsAsUnsignedValues) {
    const std::vector<std::u16string> names = {u"b", u"\u00e9", u"B", u"", u"ab", u"a", u"\uffff", u"Z"};
    std::vector<StoreSkillEntry> entries(names.size());
    for (unsigned i = 0; i < names.size(); ++i) {
        entries[i] = {};
        entries[i].skill = i + 1;
        for (unsigned c = 0; c < names[i].size(); ++c) entries[i].name[c] = names[i][c];
    }
    StoreSkillSortGroup(entries.data(), (unsigned)entries.size());
    std::vector<std::u16string> sorted;
    for (const StoreSkillEntry& e : entries) sorted.push_back(e.name);
    EXPECT_EQ(sorted, (std::vector<std::u16string>{u"", u"B", u"Z", u"a", u"ab", u"b", u"\u00e9", u"\uffff"}));
}

// ---- Details panel --------------------------------------------------------------------------------------

class StoreDetailsPanelTest : public StoreDetailsTest {
protected:
    void SetUp() override {
        StoreDetailsTest::SetUp();
        if (HasFatalFailure()) return;
        m_panel = Make(StoreDetailsProc);
    }
    StoreDetailsView View() {
        StoreDetailsView view = {};
        Send(m_panel, STORE_DETAILS_MSG_GET_VIEW, 0, &view);
        return view;
    }
    std::u16string Coded() {
        TArray<wchar> text;
        InContext([&] { CtlTextMlGetCodedText(FrameGetChild(m_panel, STORE_DETAILS_CHILD_TEXT), &text); });
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_panel, code); }

    uint32_t m_panel = 0;
};

TEST_F(StoreDetailsPanelTest, EachKindShowsItsDescriptionButtonAndPicture) {
    // Cart broadcasts before any entry change nothing.
    for (uint32_t msgId : {(uint32_t)STORE_MSG_ADD_TO_CART, (uint32_t)STORE_MSG_REMOVE_TO_CART})
        Broadcast(msgId, 27);
    Broadcast(STORE_MSG_CART_LOCALIZED, 0);
    EXPECT_EQ(View().entry, STORE_DETAILS_NONE);
    EXPECT_TRUE(m_world.queued.empty());

    // A skill product: its counts in the description, the button released, the picture shown.
    const ConstStoreEntry& skills = *ConstStoreGetEntry(27);
    m_world.resident.insert(skills.iconFile);
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 27);
    EXPECT_EQ(View().entry, 27u);
    EXPECT_EQ(View().resident, skills.iconFile ? 1u : 0u);
    std::u16string expected = TextFormat(skills.thirdText, 1u, skills.iconFile, 2u, skills.secondFile, 3u, 6u, 4u, 3u,
                                         5u, 3u, 6u, skills.sharedFile, 10u, TextGet(skills.nameText));
    EXPECT_EQ(Coded(), expected);
    EXPECT_TRUE(Shown(Child(STORE_DETAILS_CHILD_SKILL_BUTTON)));
    EXPECT_TRUE(Shown(Child(STORE_DETAILS_CHILD_PICTURE)));
    EXPECT_FALSE(Shown(Child(STORE_DETAILS_CHILD_SKILL_LIST)));
    EXPECT_FALSE(Shown(Child(STORE_DETAILS_CHILD_BADGE_A)));

    // Another kind leaves the description, the button and the picture as they were; the list is hidden.
    InContext([&] { CtlBtnClick(Child(STORE_DETAILS_CHILD_SKILL_BUTTON)); });
    EXPECT_TRUE(Shown(Child(STORE_DETAILS_CHILD_SKILL_LIST)));
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 13);
    EXPECT_EQ(View().entry, 13u);
    EXPECT_EQ(Coded(), expected);
    EXPECT_TRUE(Shown(Child(STORE_DETAILS_CHILD_SKILL_BUTTON)));
    EXPECT_TRUE(Shown(Child(STORE_DETAILS_CHILD_PICTURE)));
    EXPECT_FALSE(Shown(Child(STORE_DETAILS_CHILD_SKILL_LIST)));

    // Kind 1: its three pictures and name in the description; no button and no picture of its own.
    const ConstStoreEntry& addOn = *ConstStoreGetEntry(19);
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 19);
    expected = TextFormat(addOn.thirdText, 1u, addOn.iconFile, 2u, addOn.secondFile, 3u, addOn.sharedFile, 10u,
                          TextGet(addOn.nameText));
    EXPECT_EQ(Coded(), expected);
    EXPECT_FALSE(Shown(Child(STORE_DETAILS_CHILD_SKILL_BUTTON)));
    EXPECT_FALSE(Shown(Child(STORE_DETAILS_CHILD_PICTURE)));

    // An entry past the table is refused and the panel stays.
    Send(m_panel, STORE_DETAILS_MSG_SHOW, STORE_ENTRIES);
    EXPECT_EQ(View().entry, 19u);
}

TEST_F(StoreDetailsPanelTest, ClosingTheSkillListOnlyHidesItAndReleasesItsButton) {
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 27);
    const uint32_t button = Child(STORE_DETAILS_CHILD_SKILL_BUTTON), list = Child(STORE_DETAILS_CHILD_SKILL_LIST);
    InContext([&] { CtlBtnClick(button); });
    EXPECT_TRUE(Shown(list));
    unsigned checked = 0;
    InContext([&] { checked = CtlBtnIsChecked(button); });
    EXPECT_EQ(checked, 1u);
    InContext([&] { FrameClose(list); });
    RunPass(16);
    EXPECT_EQ(Child(STORE_DETAILS_CHILD_SKILL_LIST), list);
    EXPECT_FALSE(Shown(list));
    InContext([&] { checked = CtlBtnIsChecked(button); });
    EXPECT_EQ(checked, 0u);
    // The button opens it again.
    InContext([&] { CtlBtnClick(button); });
    EXPECT_TRUE(Shown(list));
}

TEST_F(StoreDetailsPanelTest, ANewTextLanguageShowsTheSameProductOfTheNewRegion) {
    // Entries 7 to 12 are one product in regions 1 to 6.
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 7);
    Broadcast(STORE_MSG_CART_LOCALIZED, 0);
    EXPECT_EQ(View().entry, 7u); // already the account's region
    m_world.territory = 2;
    m_world.language = 3; // region 5
    Broadcast(STORE_MSG_CART_LOCALIZED, 0);
    EXPECT_EQ(View().entry, 11u);
    // A cart row moved to another product takes the panel along when it showed the old one.
    const StoreCartReplaced replaced = {ConstStoreGetEntry(11), ConstStoreGetEntry(9)};
    Broadcast(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)&replaced);
    EXPECT_EQ(View().entry, 9u);
    const StoreCartReplaced other = {ConstStoreGetEntry(3), ConstStoreGetEntry(4)};
    Broadcast(STORE_MSG_CART_ITEM_REPLACED, (uintptr_t)&other);
    EXPECT_EQ(View().entry, 9u);
}

TEST_F(StoreDetailsPanelTest, AKindOnePictureSlidesOneHundredthPerSecond) {
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 19);
    const float before = View().textureOffset;
    const FrameMsgTimeStep step = {2.0f, 2.0f};
    Send(m_panel, FRAME_MSG_TIME_STEP, (uintptr_t)&step);
    EXPECT_NEAR(View().textureOffset, std::fmod(before + 0.02f, 1.0f), 1e-5f);
    // Not for another kind, nor for a clock that is not a number.
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 27);
    Send(m_panel, FRAME_MSG_TIME_STEP, (uintptr_t)&step);
    Send(m_panel, STORE_DETAILS_MSG_SHOW, 19);
    const FrameMsgTimeStep bad = {NAN, NAN};
    Send(m_panel, FRAME_MSG_TIME_STEP, (uintptr_t)&bad);
    EXPECT_NEAR(View().textureOffset, std::fmod(before + 0.02f, 1.0f), 1e-5f);
}

TEST(StoreDetailsLinks, LinksOpenTheirUrls) {
    struct Case {
        uint32_t entry, link, territory, url;
    };
    const Case cases[] = {
        {5, 1, 2, 49}, {5, 1, 1, 48}, {58, 1, 2, 49}, // link 1 by territory, any entry
        {58, 2, 1, 41}, {58, 3, 1, 46}, {60, 3, 1, 45}, {61, 2, 1, 40}, {61, 3, 1, 0},
        {63, 3, 1, 47}, {69, 2, 1, 50}, {87, 2, 1, 50}, {88, 2, 1, 51}, {90, 2, 1, 51},
        {91, 2, 1, 50}, {100, 2, 1, 50}, {62, 2, 1, 0}, {5, 2, 1, 0}, {58, 4, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoreDetailsLinkUrl(c.entry, c.link, c.territory), c.url) << c.entry << " " << c.link;
}

} // namespace
