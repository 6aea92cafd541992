// GmMapWorldTest.cpp: the world map over a scripted world on the recording back end with a fake clock: a
// small world never zooms out and has no cursor; a 0.2 s hold zooms out while a 4-pixel move drags; a travel
// broadcasts its record (a guild hall its guild, a closed place nothing) and the map closes 0.5 s later;
// tags beyond the view grown by 200 and 100 pixels go while zoomed in and come back on the way out; the inset
// local map follows preference 70; the transition's blend; quest markers and a game master's teleport key; the
// player's marker turned to the camera's heading.
#include "Vq/Ui/Game/Map/GmMapWorld.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/UiCtlDistrict.h"
#include "Vq/Ui/Controls/UiCtlDistrictLocal.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Map/GmMapInfo.h"
#include "Vq/Ui/Game/Map/GmMapView.h"
#include "Vq/Ui/Game/Map/MapWindow.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"
#include "Vq/Ui/UiContext.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The information panel's district control: the player in territory 1, language 0.
const UiCtlDistrictEnv s_worldDistrictEnv = {
    [] { return 1u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t) { return 1u; },
    [] { return 1u; },
    [] { return 0u; },
    [](UiCtlDistrictRecord* d) {
        *d = {MISSIONS, 1, 0, 0};
    },
};

struct WorldMapCalls {
    uint32_t hall = MISSIONS;
    uint8_t guild[16] = {7, 7};
    bool hasGuild = true;
    uint32_t gameMaster = 0;
    std::vector<MathVec2> mapClicks;
    static WorldMapCalls*& Current() {
        static WorldMapCalls* c = nullptr;
        return c;
    }
    MapWorldCalls calls = {};
    MapWindowCalls window = {};
    GmMapInfoCalls info = {};
    WorldMapCalls() {
        Current() = this;
        calls.isGameMaster = [] { return Current()->gameMaster; };
        calls.guildHallMission = [] { return Current()->hall; };
        calls.ownGuildId = [] { return Current()->hasGuild ? (const uint8_t*)Current()->guild : nullptr; };
        calls.sendMapClick = [](MathVec2 p) { Current()->mapClicks.push_back(p); };
        calls.cameraView = [](MathVec3* eye, MathVec3* target) {
            *eye = {0, 0, 0};
            *target = {0, 1, 0};
        };
        calls.preferredDistrict = [](uint32_t, int32_t* territory, int32_t* language) {
            *territory = 2;
            *language = 3;
        };
        calls.activeQuest = [](uint32_t*, MathVec2*, uint32_t*) { return false; };
        MapWorldSetCallsForTest(&calls);
        // The inset is a map window: its own surroundings scripted quietly.
        window.isDeveloper = [] { return 0u; };
        window.sendMapClick = [](MathVec2) {};
        window.leadsNpcParty = [] { return false; };
        window.activeQuestMarker = [](uint32_t*, MathVec2*) { return false; };
        window.cameraView = [](MathVec3* eye, MathVec3* target) {
            *eye = {0, 0, 0};
            *target = {0, 1, 0};
        };
        MapWindowSetCallsForTest(&window);
        info.holder = [](uint32_t, GmMapInfoHolder*) { return false; };
        info.preferredDistrict = [](uint32_t, int32_t* territory, int32_t* language) {
            *territory = 4;
            *language = 5;
        };
        info.portList = [](uint32_t, GmMapPortList* out) { *out = {}; };
        GmMapInfoSetCallsForTest(&info);
    }
    ~WorldMapCalls() {
        MapWorldSetCallsForTest(nullptr);
        MapWindowSetCallsForTest(nullptr);
        GmMapInfoSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};

class GmMapWorldTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmMapWorldTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        UiCtlDistrictSetEnv(&s_worldDistrictEnv);
        InContext([] {
            PrInitialize();
            UiContextCreate();
        });
        // World 1: 4096 map units a side (large). Mission 5, the current one, covers 1000..1100 on both axes
        // and its map 9600 world units a side; the player stands in its middle, at (1050, 1050).
        SetWorldSize(4096);
        m_map->mission = 5;
        m_map->Place(5, 1, 0, 0).rect2 = {1000, 1000, 1100, 1100};
        m_map->mapRect = {0, 0, 9600, 9600};
        m_map->focus = 1;
        m_map->focusPosition = {4800, 4800};
        m_parent = Create();
        On(m_parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId >= FRAME_NOTIFY_EX) m_notes.push_back(n.notifyId);
            return 0;
        });
        for (uint32_t id : {UI_MSG_DISTRICT_TRAVEL, UI_MSG_TRAVEL_PLACE}) {
            InContext([&] { FrameSubscribeMsg(m_parent, id); });
            On(m_parent, id, [this, id](const FrameMsgHdr*, uintptr_t msg, void*) {
                std::vector<uint32_t> words(4);
                memcpy(words.data(), (const void*)msg, 16);
                m_travels.push_back({id, words});
                return 0;
            });
        }
    }
    void TearDown() override {
        InContext([&] {
            if (m_frame && FrameIsValid(m_frame)) FrameDestroy(m_frame);
            UiContextDestroy();
        });
        UiCtlDistrictSetEnv(nullptr);
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    void SetWorldSize(uint32_t side) {
        ConstWorldData& w = m_map->worlds[1];
        w.pixelWidth = w.pixelHeight = side;
        w.chunkCX = w.chunkCY = side / 512;
    }
    // A place of world 1 the player may travel to.
    void AddPlace(uint32_t m, uint32_t x, uint32_t y, uint32_t type = 5, uint32_t flags = 0) {
        ConstMissionClientData& d = m_map->Place(m, 1, x, y);
        d.type = type;
        d.flags = flags;
        m_map->Unlock(m);
    }
    // Opens an 800 x 600 world map of world 1.
    MapWorldState* Open() {
        InContext([&] {
            m_frame = FrameCreate(m_parent, 0xa0, 146, GmMapWorldProc, 1, nullptr);
            const FrameMsgLayout layout = {800, 600, {0, 0, 800, 600}};
            FrameMsgSend(FrameArg(m_frame), FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
        });
        return MapWorldGetState(m_frame);
    }
    template <class T> void Send(uint32_t msgId, const T& record) {
        InContext([&] { FrameMsgSend(FrameArg(m_frame), msgId, (uintptr_t)&record, nullptr); });
    }
    // A mouse message at frame units (x, y) of the 800 x 600 frame.
    void Mouse(uint32_t msgId, float x, float y, uint32_t button, uint32_t held) {
        FrameMsgMouse m = {};
        m.button = button;
        m.x = x / 400 - 1;
        m.y = y / 300 - 1;
        m.over = 1;
        m.buttonState = held;
        Send(msgId, m);
    }
    void Key(uint32_t key) { Send(FRAME_MSG_KEY_DOWN, FrameMsgKey{key, 0, 0}); }
    void Step(MapWorldState* s, float dt) {
        InContext([&] { MapWorldStep(s, dt); });
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_frame, code); });
        return child;
    }
    bool HasTag(uint32_t mission) { return Child(MAP_WORLD_CHILD_TAG_FIRST + mission) != 0; }
    bool HasCursor() {
        bool has = false;
        InContext([&] { has = FrameFromId(m_frame)->cursor.m_art != nullptr; });
        return has;
    }
    void Notify(uint32_t code, uint32_t notifyId) {
        InContext([&] { FrameNotify(FrameGetChild(m_frame, code), notifyId, 0, 0); });
    }

    std::unique_ptr<GmMapTestWorld> m_map = std::make_unique<GmMapTestWorld>();
    WorldMapCalls m_calls;
    PrefSeams m_prefSeams = {};
    uint32_t m_frame = 0, m_parent = 0;
    std::vector<uint32_t> m_notes;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> m_travels;
};

TEST_F(GmMapWorldTest, SmallWorldNeverZoomsOutAndHasNoCursor) {
    SetWorldSize(2048);
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->large);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    EXPECT_FALSE(HasCursor());
    EXPECT_FALSE(Child(MAP_WORLD_CHILD_GUIDE));
    bool tipLook = false;
    InContext(
        [&] { tipLook = FrameHasClass(FrameGetChild(m_frame, MAP_WORLD_CHILD_TITLE), UiCtlTipProc) != 0; });
    EXPECT_TRUE(tipLook) << "the title in the tip look";
    // Neither the key nor a held button zooms out.
    Key(MAP_WORLD_KEY_ZOOM);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    RunPass(300);
    Step(s, 0.5f);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    EXPECT_FALSE(HasCursor());

    // A large world opens zoomed in on the player with the zoom-out cursor and the input guide.
    InContext([&] { FrameDestroy(m_frame); });
    SetWorldSize(4096);
    s = Open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->large);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    EXPECT_FLOAT_EQ(s->camera.spring.valueX, 1050);
    EXPECT_TRUE(HasCursor());
    EXPECT_TRUE(Child(MAP_WORLD_CHILD_GUIDE));
    // Without a usable player point it opens zoomed out instead.
    InContext([&] { FrameDestroy(m_frame); });
    m_map->observer = 1;
    s = Open();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_OUT);
    EXPECT_FLOAT_EQ(s->camera.blend, 0);
}

TEST_F(GmMapWorldTest, HoldZoomsOutAndAMoveDrags) {
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    // Held 0.2 s without moving: the zoom out, which blends for 0.4 s and ends zoomed out.
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    RunPass(150);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    RunPass(100);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMING_OUT);
    Mouse(FRAME_MSG_MOUSE_UP, 400, 300, 0, 0);
    Step(s, 0.5f);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_OUT);
    EXPECT_FLOAT_EQ(s->camera.blend, 0);
    EXPECT_FLOAT_EQ(s->view->detail, 0);
    // A click zoomed out zooms in on that point.
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMING_IN);
    Mouse(FRAME_MSG_MOUSE_UP, 400, 300, 0, 0);
    Step(s, 0.5f);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    EXPECT_FLOAT_EQ(s->camera.blend, 1);

    // A move within 3 pixels is not yet a drag; 4 are, and the hold no longer zooms out.
    Mouse(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 0);
    Mouse(FRAME_MSG_MOUSE_DOWN, 400, 300, 0, 1);
    Mouse(FRAME_MSG_MOUSE_MOVE, 402.5f, 301, 0, 1);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    Mouse(FRAME_MSG_MOUSE_MOVE, 404, 300, 0, 1);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_DRAGGING);
    const float x = s->camera.spring.valueX;
    // The map follows the pointer: 10 pixels right moves the centre 10 units left at full detail.
    Mouse(FRAME_MSG_MOUSE_MOVE, 414, 300, 0, 1);
    EXPECT_NEAR(s->camera.spring.valueX, x - 10, 1e-3);
    RunPass(300);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_DRAGGING);
    Mouse(FRAME_MSG_MOUSE_UP, 414, 300, 0, 0);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
}

TEST_F(GmMapWorldTest, TravelBroadcastsAndClosesHalfASecondLater) {
    AddPlace(10, 1060, 1060);
    AddPlace(11, 1070, 1070, 5, 0x10000);   // never travelled to from the world map
    AddPlace(12, 1080, 1080, 4);            // the own guild's hall
    AddPlace(13, 1090, 1090, 5, 0x8000000); // travels to its successor
    m_map->missions[13].successor = 10;
    m_calls.hall = 12;
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    ASSERT_TRUE(HasTag(10));
    ASSERT_TRUE(HasTag(12));
    EXPECT_FALSE(HasTag(11)); // no ports: a closed place shows no tag

    // An activated tag travels to the preferred district (a place with a successor to that).
    Notify(MAP_WORLD_CHILD_TAG_FIRST + 10, 8);
    ASSERT_EQ(m_travels.size(), 1u);
    EXPECT_EQ(m_travels[0].first, UI_MSG_DISTRICT_TRAVEL);
    EXPECT_EQ(m_travels[0].second, (std::vector<uint32_t>{10, 2, 3, 0}));
    Notify(MAP_WORLD_CHILD_TAG_FIRST + 13, 8);
    ASSERT_EQ(m_travels.size(), 2u);
    EXPECT_EQ(m_travels[1].second, (std::vector<uint32_t>{10, 2, 3, 0}));
    m_travels.pop_back();
    RunPass(400);
    EXPECT_TRUE(m_notes.empty());
    RunPass(150);
    EXPECT_EQ(m_notes, std::vector<uint32_t>{MAP_WORLD_NOTIFY_CLOSE});

    // A guild hall sends the own guild's id; without a guild nothing goes and nothing closes.
    Notify(MAP_WORLD_CHILD_TAG_FIRST + 12, 8);
    ASSERT_EQ(m_travels.size(), 2u);
    EXPECT_EQ(m_travels[1].first, UI_MSG_TRAVEL_PLACE);
    EXPECT_EQ(m_travels[1].second[0], 0x0707u);
    m_calls.hasGuild = false;
    m_notes.clear();
    RunPass(600);
    m_notes.clear();
    Notify(MAP_WORLD_CHILD_TAG_FIRST + 12, 8);
    RunPass(600);
    EXPECT_EQ(m_travels.size(), 2u);
    EXPECT_TRUE(m_notes.empty());

    // A clicked tag opens the information panel beside it; its Travel reads the panel's destination.
    Notify(MAP_WORLD_CHILD_TAG_FIRST + 10, 7);
    const uint32_t info = Child(MAP_WORLD_CHILD_INFO);
    ASSERT_TRUE(info);
    InContext([&] { FrameNotify(info, 7, 0, 0); });
    ASSERT_EQ(m_travels.size(), 3u);
    EXPECT_EQ(m_travels[2].second, (std::vector<uint32_t>{10, 4, 5, 0}));
    EXPECT_FALSE(Child(MAP_WORLD_CHILD_INFO));
}

TEST_F(GmMapWorldTest, TagsBeyondTheGrownViewGoZoomedInAndReturnZoomedOut) {
    // Zoomed in on (1050, 1050) an 800 x 600 view shows 650..1450 by 750..1350; grown by 200 units on the
    // sides and 100 above and below it reaches 450..1650 by 650..1450.
    AddPlace(10, 1500, 1000); // beyond the view, inside the grown one
    AddPlace(11, 1700, 1000); // beyond the grown view
    AddPlace(12, 1000, 1460); // below it
    AddPlace(13, 3000, 3000);
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(HasTag(10));
    EXPECT_FALSE(HasTag(11));
    EXPECT_FALSE(HasTag(12));
    EXPECT_FALSE(HasTag(13));
    // On the way out every tag is made.
    Key(MAP_WORLD_KEY_ZOOM);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMING_OUT);
    for (uint32_t m : {10u, 11u, 12u, 13u}) EXPECT_TRUE(HasTag(m)) << m;
    Step(s, 0.5f);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_OUT);
    for (uint32_t m : {10u, 11u, 12u, 13u}) EXPECT_TRUE(HasTag(m)) << m;
    // Zooming in on the player's place again drops those beyond the grown view.
    const float u = (1050 - s->camera.visible.x0) / (s->camera.visible.x1 - s->camera.visible.x0) * 800;
    const float v = (1 - (1050 - s->camera.visible.y0) / (s->camera.visible.y1 - s->camera.visible.y0)) * 600;
    Mouse(FRAME_MSG_MOUSE_DOWN, u, v, 0, 1);
    Step(s, 0.5f);
    Step(s, 0);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_IN);
    EXPECT_TRUE(HasTag(10));
    EXPECT_FALSE(HasTag(11));
    EXPECT_FALSE(HasTag(12));
    EXPECT_FALSE(HasTag(13));
}

TEST_F(GmMapWorldTest, InsetLocalMapFollowsPreference70) {
    // Mission 6 lies below the world picture (its map starts at y 5000) and is marked at (500, 3900).
    m_map->mission = 6;
    m_map->Place(6, 1, 500, 3900).rect2 = {100, 5000, 200, 5100};
    InContext([] { PrSetFlag(MAP_WORLD_PREF_LOCAL_MAP, 1); });
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->offWorld);
    EXPECT_TRUE(Child(MAP_WORLD_CHILD_LOCAL_BUTTON));
    EXPECT_TRUE(Child(MAP_WORLD_CHILD_LOCAL_MAP));
    bool markerShown = true;
    InContext([&] { markerShown = FrameIsShown(FrameGetChild(m_frame, MAP_WORLD_CHILD_PLAYER)) != 0; });
    EXPECT_FALSE(markerShown);
    // The key closes it and clears the preference; the button opens it again and sets it.
    Key(MAP_WORLD_KEY_LOCAL_MAP);
    EXPECT_FALSE(Child(MAP_WORLD_CHILD_LOCAL_MAP));
    uint32_t flag = 1;
    InContext([&] {
        flag = PrGetFlag(MAP_WORLD_PREF_LOCAL_MAP);
        markerShown = FrameIsShown(FrameGetChild(m_frame, MAP_WORLD_CHILD_PLAYER)) != 0;
    });
    EXPECT_EQ(flag, 0u);
    EXPECT_TRUE(markerShown);
    Notify(MAP_WORLD_CHILD_LOCAL_BUTTON, 7);
    EXPECT_TRUE(Child(MAP_WORLD_CHILD_LOCAL_MAP));
    InContext([&] { flag = PrGetFlag(MAP_WORLD_PREF_LOCAL_MAP); });
    EXPECT_EQ(flag, 1u);
    // A map on the world picture has neither the button nor the inset, whatever the preference says.
    InContext([&] { FrameDestroy(m_frame); });
    m_map->mission = 5;
    s = Open();
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->offWorld);
    EXPECT_FALSE(Child(MAP_WORLD_CHILD_LOCAL_BUTTON));
    EXPECT_FALSE(Child(MAP_WORLD_CHILD_LOCAL_MAP));

    // The inset's rectangle: the map's size in map units, 28 units off the point toward the middle.
    const MathRect extents = {0, 0, 4096, 4096}, map = {0, 0, 9600, 4800};
    const MathRect a = MapWorldGetLocalMapRect(extents, map, {500, 3900});
    EXPECT_FLOAT_EQ(a.x0, 528);
    EXPECT_FLOAT_EQ(a.x1, 628);
    EXPECT_FLOAT_EQ(a.y1, 3872);
    EXPECT_FLOAT_EQ(a.y0, 3822);
}

TEST_F(GmMapWorldTest, TransitionBlendsBySmoothStep) {
    const float cases[][2] = {{0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(MapWorldEase(c[0]), c[1]) << c[0];

    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    Key(MAP_WORLD_KEY_ZOOM);
    // A quarter of the way out the blend is s(0.75); half way in from there s(0.5).
    Step(s, 0.1f);
    EXPECT_FLOAT_EQ(s->camera.blend, 0.84375f);
    EXPECT_FLOAT_EQ(s->view->detail, 0.84375f);
    Step(s, 0.35f);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_OUT);
    // Zoomed out the whole world fits: 4096 units over the 600-unit height, centred.
    const MathRect r = MapWorldCameraGetRect(s->camera);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 4096);
    EXPECT_FLOAT_EQ((r.x0 + r.x1) / 2, 2048);
    Key(MAP_WORLD_KEY_ZOOM); // zooms in at the last mouse position, none yet: nothing
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMED_OUT);
    Mouse(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 0);
    Key(MAP_WORLD_KEY_ZOOM);
    EXPECT_EQ(s->mode, (uint32_t)MAP_WORLD_MODE_ZOOMING_IN);
    Step(s, 0.2f);
    EXPECT_FLOAT_EQ(s->camera.blend, 0.5f);
}

TEST_F(GmMapWorldTest, QuestMarkersAndGameMasterTeleport) {
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    // A quest marker on the current map: the marker at its point in map units, (1050, 1050).
    CharUiQuest quest = {};
    quest.id = 44;
    quest.marker = {4800, 4800, 0, 0};
    quest.map = 5;
    InContext([&] { FrameBroadcastMsg(CHAR_UI_QUEST_MARKER, (uintptr_t)&quest, nullptr); });
    EXPECT_EQ(s->view->markerMode, 44);
    EXPECT_FLOAT_EQ(s->view->markers[1].position.x, 1050);
    EXPECT_FLOAT_EQ(s->view->markers[1].position.y, 1050);
    // Removing another quest keeps it; removing this one clears it.
    uint32_t removed = 45;
    InContext([&] { FrameBroadcastMsg(CHAR_UI_QUEST_REMOVE, (uintptr_t)&removed, nullptr); });
    EXPECT_EQ(s->view->markerMode, 44);
    removed = 44;
    InContext([&] { FrameBroadcastMsg(CHAR_UI_QUEST_REMOVE, (uintptr_t)&removed, nullptr); });
    EXPECT_NE(s->view->markerMode, 44);

    // Key 84 with modifier bits 0x2 and 0x4 sends a game master's click at the pointer in world units;
    // for anyone else, or without both bits, nothing goes.
    Mouse(FRAME_MSG_MOUSE_MOVE, 400, 300, 0, 0);
    Send(FRAME_MSG_KEY_DOWN, FrameMsgKey{MAP_WORLD_KEY_TELEPORT, 0, 0x6});
    EXPECT_TRUE(m_calls.mapClicks.empty());
    m_calls.gameMaster = 1;
    Send(FRAME_MSG_KEY_DOWN, FrameMsgKey{MAP_WORLD_KEY_TELEPORT, 0, 0x2});
    EXPECT_TRUE(m_calls.mapClicks.empty());
    Send(FRAME_MSG_KEY_DOWN, FrameMsgKey{MAP_WORLD_KEY_TELEPORT, 0, 0x6});
    ASSERT_EQ(m_calls.mapClicks.size(), 1u);
    EXPECT_NEAR(m_calls.mapClicks[0].x, 4800, 0.5f);
    EXPECT_NEAR(m_calls.mapClicks[0].y, 4800, 0.5f);
}

} // namespace

// A travel dialog (child 3, made by other code) asking for travel (its notification 12): the world map reads
// the dialog's choice (message 95) and travels there; the dialog's other notifications travel nowhere.
TEST_F(GmMapWorldTest, TheTravelDialogsChoiceIsTravelledTo) {
    AddPlace(10, 1060, 1060);
    MapWorldState* s = Open();
    ASSERT_TRUE(s);
    const uint32_t dialog = Create(m_frame, 0, MAP_WORLD_CHILD_TRAVEL_DIALOG);
    ASSERT_NE(dialog, 0u);
    On(dialog, 95, [](const FrameMsgHdr*, uintptr_t, void* result) {
        const uint32_t choice[4] = {10, 6, 7, 8}; // mission, territory, language, district
        memcpy(result, choice, sizeof choice);
        return 1;
    });
    Notify(MAP_WORLD_CHILD_TRAVEL_DIALOG, 7);
    EXPECT_TRUE(m_travels.empty());
    Notify(MAP_WORLD_CHILD_TRAVEL_DIALOG, 12);
    ASSERT_EQ(m_travels.size(), 1u);
    EXPECT_EQ(m_travels[0].first, UI_MSG_DISTRICT_TRAVEL);
    EXPECT_EQ(m_travels[0].second, (std::vector<uint32_t>{10, 6, 7, 8}));
    RunPass(600);
    EXPECT_EQ(m_notes, std::vector<uint32_t>{MAP_WORLD_NOTIFY_CLOSE});
}

// The player's marker turns with the camera: the point of the marker's image in the heading's direction
// (v grows down the image) shows the art's tip at the top middle (0.5, 0), and the centre stays put; a camera
// looking straight down, or one without a finite heading, leaves the art pointing up.
TEST(MapWorldMarker, TurnsToTheCamerasHeading) {
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* name;
        MathVec3 eye, target;
        float u, v; // the image point in the heading's direction
    } cases[] = {
        {"north", {0, 0, 0}, {0, 7, -3}, 0.5f, 0},
        {"east", {10, 10, 5}, {17, 10, 0}, 1, 0.5f},
        {"south", {0, 0, 0}, {0, -2, 0}, 0.5f, 1},
        {"west", {0, 0, 0}, {-0.25f, 0, 0}, 0, 0.5f},
        {"north-east", {0, 0, 0}, {5, 5, 0}, 0.5f + 0.5f * s, 0.5f - 0.5f * s},
        {"straight down", {3, 4, 100}, {3, 4, 0}, 0.5f, 0},
        {"no finite heading", {0, 0, 0}, {INFINITY, 1, 0}, 0.5f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlImgTexTransform t = MapWorldMarkerTurn(c.eye, c.target);
        EXPECT_EQ(t.stage, 0u);
        // Texture coordinates as a row (u, v, 1) times the rows a, b, c.
        const auto apply = [&](float u, float v) {
            return std::pair<float, float>{u * t.a[0] + v * t.b[0] + t.c[0], u * t.a[1] + v * t.b[1] + t.c[1]};
        };
        const auto tip = apply(c.u, c.v);
        EXPECT_NEAR(tip.first, 0.5f, 1e-5f);
        EXPECT_NEAR(tip.second, 0, 1e-5f);
        const auto centre = apply(0.5f, 0.5f);
        EXPECT_NEAR(centre.first, 0.5f, 1e-5f);
        EXPECT_NEAR(centre.second, 0.5f, 1e-5f);
    }
}
