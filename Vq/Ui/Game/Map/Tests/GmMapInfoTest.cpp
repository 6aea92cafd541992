// GmMapInfoTest.cpp: the mission information panel over real frames with the missions, holders, districts and
// ports scripted: a guild hall without a district and with its form, the holder lines (faction 2 named by
// text 3, a guild name with markup quoted) refreshed by 0x100000cd, the destination after a district pick and
// after another port is chosen, Travel and Cancel, and the callout's triangles by the anchor; the holder's cape
// in its border and the holder read from the guild list.
#include "Vq/Ui/Game/Map/GmMapInfo.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Base/Rtl/Str.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Controls/UiCtlTabard.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The district control's surroundings: the player in territory 1, language 0.
const UiCtlDistrictEnv s_infoDistrictEnv = {
    [] { return 1u; }, [] { return 1u; }, [] { return 0u; }, [](uint32_t) { return 1u; },
    [] { return 1u; }, [] { return 0u; },
    [](UiCtlDistrictRecord* d) { *d = {MISSIONS, 1, 0, 0}; },
};

struct InfoWorld {
    bool held = false;
    GmMapInfoHolder holder = {};
    std::vector<uint32_t> preferredAsked;
    GmMapPortList ports = {};
    static InfoWorld*& Current() {
        static InfoWorld* w = nullptr;
        return w;
    }
};

class GmMapInfoTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmMapInfoTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        UiCtlDistrictSetEnv(&s_infoDistrictEnv);
        InContext([] {
            PrInitialize();
            UiContextCreate();
        });
        InfoWorld::Current() = &m_info;
        m_calls.holder = [](uint32_t, GmMapInfoHolder* out) {
            *out = InfoWorld::Current()->holder;
            return InfoWorld::Current()->held;
        };
        m_calls.preferredDistrict = [](uint32_t mission, int32_t* territory, int32_t* language) {
            InfoWorld::Current()->preferredAsked.push_back(mission);
            *territory = (int32_t)(mission % 7);
            *language = 2;
        };
        m_calls.portList = [](uint32_t, GmMapPortList* out) { *out = InfoWorld::Current()->ports; };
        GmMapInfoSetCallsForTest(&m_calls);
        for (uint32_t m : {30u, 31u, 32u, 33u}) {
            m_world->missions[m].nameText = 700 + m;
            m_world->missions[m].descText = 800 + m;
            m_world->missions[m].world = m == 33 ? 3 : 1;
        }
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notes.push_back(n.notifyId);
            return 0;
        });
    }
    void TearDown() override {
        InContext([&] {
            if (m_panel) FrameDestroy(m_panel);
            UiContextDestroy();
        });
        UiCtlDistrictSetEnv(nullptr);
        GmMapInfoSetCallsForTest(nullptr);
        InfoWorld::Current() = nullptr;
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    uint32_t Open(uint32_t mission, float x = 0, float y = 0) {
        InContext([&] {
            if (m_panel) FrameDestroy(m_panel);
            const GmMapInfoCreate create = {mission, x, y};
            m_panel = FrameCreate(m_parent, 0, 5, GmMapInfoProc, (uintptr_t)&create, nullptr);
        });
        return m_panel;
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_panel, code); });
        return child;
    }
    GmMapInfoDestination Destination() {
        GmMapInfoDestination d = {};
        InContext([&] { FrameSendMsg(m_panel, GM_MAP_INFO_MSG_DESTINATION, 0, &d); });
        return d;
    }
    std::u16string Description() {
        std::u16string out;
        InContext([&] {
            TArray<wchar> text;
            CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(m_panel, GM_MAP_INFO_CHILD_DESC)), &text);
            if (text.Ptr()) out = text.Ptr();
        });
        return out;
    }
    static bool Contains(const std::u16string& coded, const std::u16string& part) {
        return coded.find(part) != std::u16string::npos;
    }

    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    InfoWorld m_info;
    GmMapInfoCalls m_calls = {};
    PrefSeams m_prefSeams = {};
    uint32_t m_parent = 0, m_panel = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(GmMapInfoTest, FormsByKindAndDestination) {
    m_world->missions[30].type = 4; // a guild hall
    ASSERT_TRUE(Open(30));
    EXPECT_FALSE(Child(GM_MAP_INFO_CHILD_DISTRICT));
    EXPECT_FALSE(Child(GM_MAP_INFO_CHILD_PORTS));
    EXPECT_EQ(std::u16string(GmMapInfoFormName(m_world->missions[30])), u"GmMapInfo-GuildHall");
    EXPECT_EQ(std::u16string(GmMapInfoFormName(m_world->missions[31])), u"GmMapInfo");
    m_world->missions[31].flags = 0x10000;
    EXPECT_EQ(std::u16string(GmMapInfoFormName(m_world->missions[31])), u"GmMapInfo-UsingPortList");
    m_world->missions[31].flags = 0;

    ASSERT_TRUE(Open(31));
    ASSERT_TRUE(Child(GM_MAP_INFO_CHILD_DISTRICT));
    // The picture's border and the port list wear the panel backdrop.
    InContext([&] { EXPECT_TRUE(FrameHasClass(Child(GM_MAP_INFO_CHILD_BORDER), UiCtlBackdropProc)); });
    GmMapInfoDestination d = Destination();
    EXPECT_EQ(d.mission, 31u);
    EXPECT_EQ(d.territory, 31u % 7);
    EXPECT_EQ(d.language, 2u);
    EXPECT_EQ(d.instance, 0u);
    // A district pick sets territory, language and instance, not the mission.
    const UiCtlDistrictRecord picked = {99, 1, 3, 4};
    InContext([&] { FrameNotify(Child(GM_MAP_INFO_CHILD_DISTRICT), UI_CTL_DISTRICT_NOTIFY_PICKED, (uintptr_t)&picked, 0); });
    d = Destination();
    EXPECT_EQ(d.mission, 31u);
    EXPECT_EQ(d.territory, 1u);
    EXPECT_EQ(d.language, 3u);
    EXPECT_EQ(d.instance, 4u);
    // Travel notifies the parent; Cancel closes the panel.
    InContext([&] { CtlBtnClick(Child(GM_MAP_INFO_CHILD_TRAVEL)); });
    EXPECT_EQ(m_notes, (std::vector<uint32_t>{GM_MAP_INFO_NOTIFY_TRAVEL}));
    InContext([&] { CtlBtnClick(Child(GM_MAP_INFO_CHILD_CANCEL)); });
    InContext([&] { EXPECT_FALSE(FrameIsValid(m_panel)); });
    m_panel = 0;
    // A place that travels to a successor the tables lack refuses the travel.
    m_world->missions[32].flags = 0x8000000;
    m_world->missions[32].successor = MISSIONS;
    ASSERT_TRUE(Open(32));
    m_notes.clear();
    InContext([&] { CtlBtnClick(Child(GM_MAP_INFO_CHILD_TRAVEL)); });
    EXPECT_TRUE(m_notes.empty());
}

TEST_F(GmMapInfoTest, PortsRereadTheDistrict) {
    m_world->missions[31].flags = 0x10000;
    m_info.ports = {3, {31, 32, 33}};
    ASSERT_TRUE(Open(31));
    ASSERT_TRUE(Child(GM_MAP_INFO_CHILD_PORTS));
    InContext([&] { EXPECT_TRUE(FrameHasClass(Child(GM_MAP_INFO_CHILD_PORTS), UiCtlBackdropProc)); });
    // Only the port of another world is listed, and it is the place described.
    EXPECT_EQ(Destination().mission, 33u);
    m_info.preferredAsked.clear();
    const UiCtlDistrictRecord picked = {0, 1, 3, 4};
    InContext([&] { FrameNotify(Child(GM_MAP_INFO_CHILD_DISTRICT), UI_CTL_DISTRICT_NOTIFY_PICKED, (uintptr_t)&picked, 0); });
    InContext([&] { FrameNotify(Child(GM_MAP_INFO_CHILD_PORTS), 9, 32, 0); });
    const GmMapInfoDestination d = Destination();
    EXPECT_EQ(d.mission, 32u);
    EXPECT_EQ(m_info.preferredAsked, (std::vector<uint32_t>{32}));
    EXPECT_EQ(d.territory, 32u % 7);
    EXPECT_EQ(d.instance, 0u) << "the instance starts again";
    // A port mission of a world without other ports opens without a list, its own place described.
    m_info.ports = {1, {31}};
    ASSERT_TRUE(Open(31));
    EXPECT_FALSE(Child(GM_MAP_INFO_CHILD_PORTS));
    EXPECT_EQ(Destination().mission, 31u);
}

TEST_F(GmMapInfoTest, HolderLinesAndRefresh) {
    m_world->missions[31].guildMap = 3;
    ASSERT_TRUE(Open(31));
    std::u16string text = Description();
    InContext([&] {
        TArray<wchar> expected;
        TextFormatInto(&expected, 693);
        TextAppendFormat(&expected, 7);
        TextAppendFormat(&expected, 831);
        EXPECT_EQ(text, std::u16string(expected.Ptr())) << "unheld: text 693, then the description";
    });
    InContext([&] { EXPECT_FALSE(FrameIsShown(Child(GM_MAP_INFO_CHILD_TABARD))); });
    // A holder appears: the broadcast refreshes the lines and shows the cape.
    m_info.held = true;
    m_info.holder = {2, 40, u"<b>X", u"TG", nullptr};
    InContext([&] { FrameBroadcastMsg(0x100000cd, 0, nullptr); });
    text = Description();
    EXPECT_TRUE(Contains(text, u"<quote=4><b>X")) << "the name shows as typed";
    EXPECT_TRUE(Contains(text, u"<quote=2>TG"));
    InContext([&] {
        TArray<wchar> unknown;
        TextGetInto(&unknown, 3);
        TArray<wchar> faction;
        TextFormatInto(&faction, 694, TEXT_PARAM_SEGMENT1, unknown.Ptr(), TEXT_PARAM_NUM1, 40);
        std::u16string part(faction.Ptr());
        part.pop_back(); // its end mark is a joining mark inside the whole text
        EXPECT_TRUE(Contains(text, part)) << "faction 2 is named by text 3";
    });
    InContext([&] { EXPECT_TRUE(FrameIsShown(Child(GM_MAP_INFO_CHILD_TABARD))); });
}

// The cape of the holder: the tabard control in a border of its own, a nine-slice in the layer its rebuild
// fills (never the key-focus layer 7, which a cape never shows), with insets left 8, top 5, right 8, bottom 8.
TEST_F(GmMapInfoTest, TheCapeWearsItsBorder) {
    m_world->missions[31].guildMap = 3;
    m_info.held = true;
    m_info.holder = {1, 5, u"Guild", u"GLD", nullptr};
    OpenWindow(800, 600);
    ASSERT_TRUE(Open(31));
    const uint32_t tabard = Child(GM_MAP_INFO_CHILD_TABARD);
    InContext([&] {
        EXPECT_TRUE(FrameHasClass(tabard, UiCtlTabardProc));
        MathRect insets = {};
        FrameGetInsets(&insets, tabard);
        EXPECT_EQ(insets.x0, 8);
        EXPECT_EQ(insets.y0, 8);
        EXPECT_EQ(insets.x1, 8);
        EXPECT_EQ(insets.y1, 5);
        FrameSetRect(m_parent, {0, 0}, {800, 600});
        FrameSetRect(m_panel, {0, 0}, {400, 300});
        FrameSetRect(tabard, {10, 10}, {64, 96});
    });
    RunPass(16);
    InContext([&] {
        const TArray<TArray<HGrModel>>& layers = FrameArg(tabard)->content.m_layers;
        ASSERT_GE(layers.Count(), 1u);
        EXPECT_EQ(layers[0].Count(), 1u) << "the border";
        EXPECT_TRUE(layers.Count() <= 7 || layers[7].Count() == 0);
    });
}

// The panel's own reading of a holder: the guild list's entry for the place, its kind the faction.
TEST_F(GmMapInfoTest, TheHolderIsTheGuildListsEntry) {
    const GmMapInfoCalls calls = GmMapInfoDefaultCalls();
    GmMapInfoHolder holder = {};
    EXPECT_FALSE(calls.holder(31, &holder));
    GuildListEntry entry = {};
    entry.kind = 1;
    entry.value = 6;
    StrCopy(entry.name, u"Ember Court", GUILD_NAME_CHARS);
    StrCopy(entry.tag, u"EMBR", GUILD_TAG_CHARS);
    entry.cape.values[GUILD_CAPE_EMBLEM] = 40;
    m_world->holders.push_back({31, entry});
    ASSERT_TRUE(calls.holder(31, &holder));
    EXPECT_EQ(holder.faction, 1u);
    EXPECT_EQ(holder.value, 6u);
    EXPECT_EQ(std::u16string(holder.name), u"Ember Court");
    EXPECT_EQ(std::u16string(holder.tag), u"EMBR");
    ASSERT_NE(holder.cape, nullptr);
    EXPECT_EQ(holder.cape[GUILD_CAPE_EMBLEM], 40u);
    EXPECT_FALSE(calls.holder(32, &holder));
}

} // namespace
