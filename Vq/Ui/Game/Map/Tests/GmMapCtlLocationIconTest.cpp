// GmMapCtlLocationIconTest.cpp: a location tag and its icon frame over real frames with the mission scripted:
// the zoomed-out images with their pulse after message 86, only the changed image children set again, clicks
// reporting 7 or (modifier bit 0) 8 through the tag, no hit on a never-visited kind, the mission answered by
// message 85; the tag's icon and label by the travel flags and the label's quest colour; the holder's emblem
// on the faction plate.
#include "Vq/Ui/Game/Map/GmMapCtlLocation.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Event/Event.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Ui/Game/Map/GmMapHelpers.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <memory>

#include <gtest/gtest.h>

#include <vector>

namespace {

LocationTagInput s_input;
bool s_known = true;

class LocationIconTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_input = {};
        s_input.mission = 23;
        s_input.tagType = 5;
        s_input.faction = LOCATION_FACTION_NONE;
        s_known = true;
        m_calls.input = [](uint32_t mission, LocationTagInput* in) {
            *in = s_input;
            in->mission = mission;
            return s_known;
        };
        m_calls.travelFlags = [](uint32_t) { return (uint64_t)0; };
        GmMapCtlLocationSetCallsForTest(&m_calls);
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notes.push_back(n.notifyId);
            return 0;
        });
        InContext([&] { m_icon = FrameCreate(m_parent, 0x300, 0, GmMapCtlLocationIconProc, 23, nullptr); });
    }
    void TearDown() override {
        InContext([&] { FrameDestroy(m_icon); });
        GmMapCtlLocationSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    std::vector<ImageToken> Images(unsigned* sets = nullptr) {
        std::vector<ImageToken> out;
        InContext([&] {
            if (const std::vector<ImageToken>* images = GmMapCtlLocationIconImages(m_icon, sets)) out = *images;
        });
        return out;
    }
    uint32_t Child(unsigned i) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_icon, LOCATION_CHILD_IMAGE_FIRST + i); });
        return child;
    }
    void Broadcast(uint32_t id) {
        InContext([&] { FrameBroadcastMsg(id, 0, nullptr); });
    }

    GmMapCtlLocationCalls m_calls = {};
    uint32_t m_parent = 0, m_icon = 0;
    std::vector<uint32_t> m_notes;
};

TEST_F(LocationIconTest, ZoomedOutImagesAndOnlyChangedChildren) {
    // Zoomed in, kind 5 of world 0 not done: L(7) and the pending pulse.
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 7, 0, 0}, {3, 8, 0, 1}}));
    EXPECT_TRUE(Child(0) && Child(1) && !Child(2));
    InContext([&] { FrameSendMsg(m_icon, LOCATION_MSG_STATE, 1, nullptr); });
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 1, 3, 0}, {3, 2, 3, 1}}));

    // World 2, one step then two: the first two children stay and are not set again; one is added.
    InContext([&] { FrameSendMsg(m_icon, LOCATION_MSG_STATE, 0, nullptr); });
    s_input.world = 2;
    s_input.sd = true;
    Broadcast(0x1000011a);
    unsigned before = 0, after = 0;
    EXPECT_EQ(Images(&before), (std::vector<ImageToken>{{3, 16, 0, 0}, {3, 18, 0, 0}}));
    const uint32_t first = Child(0), second = Child(1);
    s_input.sd = false;
    s_input.sc = true; // a completion of 2
    Broadcast(0x1000011a);
    EXPECT_EQ(Images(&after), (std::vector<ImageToken>{{3, 16, 0, 0}, {3, 18, 0, 0}, {3, 19, 0, 0}}));
    EXPECT_EQ(after - before, 1u);
    EXPECT_EQ(Child(0), first);
    EXPECT_EQ(Child(1), second);
    // Back to none: the extra child goes.
    s_input.sc = false;
    s_input.world = 1;
    s_input.tagType = 10;
    Broadcast(0x1000011a);
    EXPECT_EQ(Images(), (std::vector<ImageToken>{{3, 12, 0, 0}}));
    EXPECT_FALSE(Child(1));
    // A mission without data shows nothing.
    s_known = false;
    Broadcast(0x1000011a);
    EXPECT_TRUE(Images().empty());
}

// A holdable place's faction plate: its background is list 14's plate in the controlling faction's tint
// (faction 0 tint 1, faction 1 tint 2), made again when the holders change.
TEST_F(LocationIconTest, TheFactionPlateTakesTheControllingFactionsTint) {
    GmMapTestWorld world;
    world.missions[23].world = 2;
    world.missions[23].value44 = 1; // held by faction 1
    world.missions[23].guildMap = 1; // a holdable place
    s_input.world = 2;
    s_input.tagType = 7;
    s_input.faction = 1;
    Broadcast(0x1000011a);
    const std::vector<ImageToken> images = Images();
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[1].imageTokenType, (uint32_t)IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND);
    EXPECT_EQ(world.tints, (std::vector<uint32_t>{2}));
    world.missions[23].value44 = 0;
    s_input.faction = 0;
    Broadcast(0x100000cd);
    EXPECT_EQ(world.tints, (std::vector<uint32_t>{2, 1}));
}

// The faction plate's emblem: the holder guild's emblem drawn turned a quarter turn; without a holder the
// emblem's child draws nothing; a child that showed the emblem and then shows another image loses the turn.
TEST_F(LocationIconTest, TheHoldersEmblemIsDrawnTurned) {
    GmMapTestWorld world;
    world.missions[23].world = 2;
    world.missions[23].guildMap = 1;
    GuildListEntry holder = {};
    holder.cape.values[GUILD_CAPE_EMBLEM] = 12;
    m_files.Put(CGrTestFiles::IdPath(GM_MAP_TEST_EMBLEM_ART + 12), CGrTestFiles::Image(32, 32, 0xFF806040, 0));
    s_input.world = 2;
    s_input.tagType = 7;
    s_input.faction = 1;
    OpenWindow(400, 400);
    InContext([&] {
        FrameSetRect(m_parent, {0, 0}, {400, 400});
        FrameSetRect(m_icon, {100, 100}, {128, 128});
    });
    // The drawn models of the next pass: how many, and how many of them are turned (their texture transform
    // the quarter turn: u' = -v, v' = u).
    const auto drawn = [&](unsigned* turned) {
        GrNullDeviceClearDraws(m_device);
        RunPass(16);
        std::vector<HGrModel> models(GrNullDeviceGetDrawnModels(m_device, nullptr, 0));
        GrNullDeviceGetDrawnModels(m_device, models.data(), (unsigned)models.size());
        *turned = 0;
        for (HGrModel model : models) {
            const CIGrModel* object = IGrModelFromHandle(model);
            if (!object->m_texTransform.Count()) continue;
            const GrMatrix& m = object->m_texTransform[0];
            EXPECT_EQ(m.m[0][1], -1.0f);
            EXPECT_EQ(m.m[1][0], 1.0f);
            EXPECT_EQ(m.m[0][0], 0.0f);
            ++*turned;
        }
        return (unsigned)models.size();
    };
    unsigned turned = 0;
    Broadcast(0x1000011a);
    ASSERT_EQ(Images().size(), 3u);
    EXPECT_EQ(drawn(&turned), 2u) << "the image and the plate; no holder, no emblem";
    EXPECT_EQ(turned, 0u);

    world.holders.push_back({23, holder});
    Broadcast(0x100000cd);
    EXPECT_EQ(drawn(&turned), 3u);
    EXPECT_EQ(turned, 1u) << "the emblem";

    // Kind 5 of world 2 without a faction: the third child now shows a completion step, unturned.
    s_input.tagType = 5;
    s_input.faction = LOCATION_FACTION_NONE;
    s_input.sc = s_input.sd = true;
    Broadcast(0x1000011a);
    ASSERT_EQ(Images().size(), 4u);
    EXPECT_EQ(Images()[2].imageTokenType, (uint32_t)IMAGE_TOKEN_TYPE_IMAGE_LIST);
    EXPECT_EQ(drawn(&turned), 4u);
    EXPECT_EQ(turned, 0u);
}

TEST_F(LocationIconTest, ClicksHitsAndMission) {
    struct Click {
        uint32_t button, modifiers, notify;
    };
    for (const Click& c : {Click{0, 0, LOCATION_NOTIFY_CLICK}, Click{0, EVENT_MOD_ALT, LOCATION_NOTIFY_CLICK_MODIFIED},
                           Click{2, 0, 0}}) {
        m_notes.clear();
        FrameMsgMouse mouse = {};
        mouse.button = c.button;
        mouse.modifiers = c.modifiers;
        InContext([&] { FrameMsgSend(FrameArg(m_icon), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
        if (c.notify)
            EXPECT_EQ(m_notes, (std::vector<uint32_t>{c.notify}));
        else
            EXPECT_TRUE(m_notes.empty());
    }
    struct Hit {
        uint32_t tagType, state, flags, result;
    };
    for (const Hit& h : {Hit{5, 0, 0, 1}, Hit{2, 0, 0, 0}, Hit{5, 1, 0, 0}, Hit{5, 1, 0x10000, 1}}) {
        s_input.tagType = h.tagType;
        s_input.flags = h.flags;
        uint32_t result = 1;
        const FrameMsgHitTest hit = {{1, 1}, {2, 2}, &result};
        InContext([&] {
            FrameSendMsg(m_icon, LOCATION_MSG_STATE, h.state, nullptr);
            FrameMsgSend(FrameArg(m_icon), FRAME_MSG_HIT_TEST, (uintptr_t)&hit, nullptr);
        });
        EXPECT_EQ(result, h.result) << h.tagType << " " << h.state << " " << h.flags;
    }
    int32_t mission = 0;
    InContext([&] { mission = FrameSendMsg(m_icon, LOCATION_MSG_MISSION, 0, nullptr); });
    EXPECT_EQ(mission, 23);
}

uint64_t s_travel = 0;

TEST_F(LocationIconTest, TagIconLabelAndQuestColour) {
    GmMapTestWorld world;
    world.missions[17].nameText = 600;
    world.missions[23].nameText = 601;
    m_calls.travelFlags = [](uint32_t) { return s_travel; };
    struct Case {
        const char* name;
        uint64_t travel;
        uint32_t mission, questMap;
        bool icon, label;
        uint32_t colour;
    };
    const Case cases[] = {
        {"clickable and named", GM_MAP_TRAVEL_NAMED | GM_MAP_TRAVEL_SHOWN, 23, MISSIONS, true, true, 0},
        {"shown only", GM_MAP_TRAVEL_SHOWN, 23, MISSIONS, false, true, 0},
        {"the active quest's place", GM_MAP_TRAVEL_SHOWN, 23, 23, false, true, LOCATION_LABEL_QUEST},
        {"place 17 for quest map 837", GM_MAP_TRAVEL_SHOWN, 17, 837, false, true, LOCATION_LABEL_QUEST},
        {"hidden", 0, 23, MISSIONS, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_travel = c.travel;
        world.activeQuestMap = c.questMap;
        uint32_t tag = 0, icon = 0, label = 0;
        InContext([&] {
            tag = FrameCreate(m_parent, 0, 5, GmMapCtlLocationTagProc, c.mission, nullptr);
            icon = FrameGetChild(tag, LOCATION_TAG_CHILD_ICON);
            label = FrameGetChild(tag, LOCATION_TAG_CHILD_LABEL);
        });
        EXPECT_EQ(icon != 0, c.icon);
        EXPECT_EQ(label != 0, c.label);
        if (label) InContext([&] { EXPECT_EQ(CtlTextGetColor(label), c.colour); });
        if (icon) {
            // The icon's click goes on as the tag's; zoomed out the label hides and the icon hears of it.
            m_notes.clear();
            FrameMsgMouse mouse = {};
            mouse.modifiers = EVENT_MOD_ALT;
            InContext([&] { FrameMsgSend(FrameArg(icon), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
            EXPECT_EQ(m_notes, (std::vector<uint32_t>{LOCATION_NOTIFY_CLICK_MODIFIED}));
            InContext([&] {
                FrameSendMsg(tag, LOCATION_MSG_STATE, 1, nullptr);
                EXPECT_FALSE(FrameIsShown(label));
            });
            unsigned sets = 0;
            const std::vector<ImageToken>* images = nullptr;
            InContext([&] { images = GmMapCtlLocationIconImages(icon, &sets); });
            ASSERT_TRUE(images);
            EXPECT_EQ(*images, (std::vector<ImageToken>{{3, 1, 3, 0}, {3, 2, 3, 1}})) << "zoomed out";
        }
        InContext([&] { FrameDestroy(tag); });
    }
}

} // namespace

// The icon's own reading of a place: its world and flags from the mission table, the effective tag type, and
// each of the five location bit sets Sa to Se as its own flag (the others stay clear).
TEST(LocationIconInput, TheFiveSetsAndTheTagTypeReachTheInput) {
    GmMapTestWorld world;
    ConstMissionClientData& d = world.Place(40, 2, 100, 100);
    d.type = 5;
    d.flags = 0x100;
    world.tagTypes.assign(MISSIONS, MISSIONS);
    world.tagTypes[40] = 10;
    const GmMapCtlLocationCalls calls = GmMapCtlLocationDefaultCalls();
    LocationTagInput in = {};
    ASSERT_TRUE(calls.input(40, &in));
    EXPECT_EQ(in.mission, 40u);
    EXPECT_EQ(in.world, 2u);
    EXPECT_EQ(in.tagType, 10u);
    EXPECT_EQ(in.flags, 0x100u);
    EXPECT_FALSE(in.sa || in.sb || in.sc || in.sd || in.se);
    for (unsigned set = 0; set < 5; ++set) {
        SCOPED_TRACE(set);
        for (TArray<uint32_t>& tags : world.locationTags) tags.Clear();
        GmMapTestWorld::SetBit(&world.locationTags[set], 40);
        GmMapTestWorld::SetBit(&world.locationTags[(set + 1) % 5], 41); // another place's bit
        ASSERT_TRUE(calls.input(40, &in));
        const bool got[5] = {in.sa, in.sb, in.sc, in.sd, in.se};
        for (unsigned each = 0; each < 5; ++each) EXPECT_EQ(got[each], each == set) << each;
    }
    EXPECT_FALSE(calls.input(MISSIONS, &in));
}
