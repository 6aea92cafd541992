// GmViewFlowTest.cpp: the game view end to end against the game peer over loopback on the fixture map, drawn
// by the GL ES 3 back end without a window and read back: the map's name label comes with the view made in an
// outpost and goes by itself; the peer's cut-scene puts the bars over the picture with its subtitle in the
// bottom one, the camera stands where the script's key puts it and, once the script ends, the bars go and the
// HUD is back; the quest change's notify text, the hint and the dialogue line the peer sends each reach their
// queue in turn, the hint drawn over the world; a mission notice shows in its colour. Targeting the foe puts
// its name label over it, drawn over the world, and clearing the target takes the label away.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Text/Text.h"
#include "Engine/Text/TextLocal.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerNoticeScript.h"
#include "Tools/Pack/Pack.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/Game/GmView.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr unsigned GM_VIEW_FLOW_WIDTH = 640, GM_VIEW_FLOW_HEIGHT = 480;
// Why frames of 200 ms: the notices' times run to seconds, and a frame of the whole view costs much under the
// sanitizers.
constexpr uint32_t GM_VIEW_FLOW_MS = 200;
constexpr uint32_t GM_VIEW_FLOW_IMAGE_LABEL = 0x7000001; // a child code no HUD window takes

// The client's string files: English, GM_VIEW_FLOW_STRINGS_PER_FILE ids a file, written into the default
// archive when the text cache asks for one and held open, so that it is resident at the cache's next look.
// They hold the texts the notices decode: the peer's quest texts, hint and subtitle, and the quest's notify
// text (1735); and the name the foe's label shows (2729).
constexpr unsigned GM_VIEW_FLOW_STRINGS_PER_FILE = 256;
constexpr uint32_t GM_VIEW_FLOW_STRING_FILE = 0x6300; // file i is this id + i
constexpr uint32_t GM_VIEW_FLOW_TEXT_QUEST = 1735;
constexpr uint32_t GM_VIEW_FLOW_TEXT_NAME = 2729; // an agent's name: the server's literal
std::map<unsigned, std::u16string> s_gmViewFlowStrings;
std::vector<HFile> s_gmViewFlowHeld;

void GmViewFlowDownload(uint32_t fileId) {
    const unsigned index = fileId - GM_VIEW_FLOW_STRING_FILE;
    std::vector<PackString> strings(GM_VIEW_FLOW_STRINGS_PER_FILE);
    for (unsigned i = 0; i < GM_VIEW_FLOW_STRINGS_PER_FILE; ++i) {
        const auto found = s_gmViewFlowStrings.find(index * GM_VIEW_FLOW_STRINGS_PER_FILE + i);
        if (found != s_gmViewFlowStrings.end()) strings[i].text = found->second;
    }
    PackWriteArchiveFile(nullptr, fileId, PackStringFile(strings));
    if (const HFile held = FileOpenId(nullptr, fileId, 0, FILE_OPEN_READ, nullptr)) s_gmViewFlowHeld.push_back(held);
}

void GmViewFlowRegisterStrings() {
    s_gmViewFlowStrings = {{0x70, u"The lost ring"},
                           {0x71, u"Find the ring"},
                           {0x72, u"By the old well"},
                           {0x73, u"Press the map key to see where you are"},
                           {PEER_NOTICE_SUBTITLE_TEXT, u"The road goes on"},
                           {PEER_NOTICE_MISSION_TEXT, u"The gate is yours"},
                           {GM_VIEW_FLOW_TEXT_QUEST, u"A new quest"},
                           {GM_VIEW_FLOW_TEXT_NAME, u"%str1%"}};
    const unsigned files = s_gmViewFlowStrings.rbegin()->first / GM_VIEW_FLOW_STRINGS_PER_FILE + 1;
    std::vector<std::u16string> paths;
    for (unsigned i = 0; i < files; ++i) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_VIEW_FLOW_STRING_FILE + i, path);
        paths.emplace_back(path);
    }
    std::vector<const wchar*> pointers;
    for (const std::u16string& path : paths) pointers.push_back(path.c_str());
    TextSetDownloadFunc(GmViewFlowDownload, GM_VIEW_FLOW_STRINGS_PER_FILE);
    TextSetLanguageFiles(LANGUAGE_ENGLISH, files, pointers.data());
}

// The share of pixels of rows y0..y1 (top first) that are not the black the back buffer was cleared to.
double GmViewFlowLitRows(const GlPicture& picture, unsigned y0, unsigned y1) {
    unsigned lit = 0;
    for (unsigned y = y0; y <= y1; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            lit += (p[0] + p[1] + p[2]) > 24;
        }
    return (double)lit / (picture.width * (y1 - y0 + 1));
}

class GmViewFlowTest : public GmFlowViewTest {
protected:
    GmViewFlowTest() {
        m_width = GM_VIEW_FLOW_WIDTH;
        m_height = GM_VIEW_FLOW_HEIGHT;
        m_frameMs = GM_VIEW_FLOW_MS;
        m_world = true;
    }
    void FramesGone() override {
        if (m_context) OnGameThread([] { TextContextReset(); }); // the cache lets go of the string files
        for (HFile held : s_gmViewFlowHeld) HandleClose(held);
        s_gmViewFlowHeld.clear();
    }

    // The game view made over the GL ES 3 device as the UI shell makes it, its calls the real modules'.
    void MakeView() {
        OnGameThread([] { GmViewFlowRegisterStrings(); });
        ASSERT_NO_FATAL_FAILURE(GmFlowViewTest::MakeView());
        // The weapon bar where the view's form puts it (the form file is not loaded here): left as it is, it
        // would fill the view and cover the world this test looks at.
        OnGameThread([&] {
            if (const uint32_t bar = FrameGetChild(m_view, GM_HUD_WEAPON_BAR)) FrameSetRect(bar, {20, 40}, {240, 60});
        });
    }
    void Steps(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += GM_VIEW_FLOW_MS) Step();
    }
    // A frame drawn and read back.
    GlPicture Draw() {
        Step();
        return Render();
    }
    // The share of the picture that frame draws: pixels that change when it is hidden, nothing else moving.
    double DrawnBy(uint32_t frame) {
        const GlPicture with = Render();
        OnGameThread([&] { FrameShow(frame, 0); });
        const GlPicture without = Render();
        OnGameThread([&] { FrameShow(frame, 1); });
        unsigned changed = 0;
        for (unsigned y = 0; y < with.height; ++y)
            for (unsigned x = 0; x < with.width; ++x) {
                const uint8_t *a = with.At(x, y), *b = without.At(x, y);
                changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
            }
        return (double)changed / (with.width * with.height);
    }
    // The picture's rows under each bar (at least one).
    unsigned BarRows() {
        float rows = 0;
        OnGameThread([&] {
            MathVec2 root = {};
            FrameGetRootSize(&root);
            if (root.y > 0) rows = GmCinematicBarHeight(root) * GM_VIEW_FLOW_HEIGHT / root.y;
        });
        return rows >= 1 ? (unsigned)rows : 1;
    }
    // The first item of the view's HUD queue code, 0 while it holds none.
    uint32_t QueueItem(uint32_t code) {
        uint32_t item = 0;
        OnGameThread([&] {
            if (const uint32_t queue = FrameGetChild(m_view, code)) item = FrameGetRelated(queue, FRAME_REL_CHILD_FIRST, 0);
        });
        return item;
    }
    // Over the pixels frame draws (those that change when it is hidden), how much more green than red or blue
    // they hold with it than without it, on the scale of 255; 0 when it draws nothing.
    double GreenerBy(uint32_t frame) {
        const GlPicture with = Render();
        OnGameThread([&] { FrameShow(frame, 0); });
        const GlPicture without = Render();
        OnGameThread([&] { FrameShow(frame, 1); });
        double sum = 0;
        unsigned changed = 0;
        for (unsigned y = 0; y < with.height; ++y)
            for (unsigned x = 0; x < with.width; ++x) {
                const uint8_t *a = with.At(x, y), *b = without.At(x, y);
                if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) <= 24) continue;
                ++changed;
                sum += (a[1] - std::max(a[0], a[2])) - (b[1] - std::max(b[0], b[2]));
            }
        return changed ? sum / changed : 0;
    }
    bool Shown(uint32_t code) {
        bool shown = false;
        OnGameThread([&] { shown = FrameIsShown(FrameGetChild(m_view, code)) != 0; });
        return shown;
    }
};

TEST_F(GmViewFlowTest, MapNameCutSceneAndNoticesFromThePeer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    // The server tells an outpost before the view is made: the view shows the map's name.
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerCharPartyScript(), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            uint32_t kind = 0;
            OnGameThread([&] { kind = MissionCliGetMap(); });
            return kind == (uint32_t)MISSION_MAP_OUTPOST;
        },
        0));
    ASSERT_NO_FATAL_FAILURE(MakeView());

    // The map's name: a label that holds, then fades by itself. (The fixture's missions name no text, so the
    // label's lines are empty and there is nothing to see of it.)
    unsigned labels = 0;
    OnGameThread([&] { labels = GmLabelCount(); });
    EXPECT_EQ(labels, 1u) << "the map's name";
    const GlPicture world = Draw();
    EXPECT_GT(GmViewFlowLitRows(world, 0, GM_VIEW_FLOW_HEIGHT - 1), 0.5) << "the fixture map under the camera";
    EXPECT_TRUE(StepUntil([] { return GmLabelCount() == 0; }, 8000)) << "the map's name fades and goes";

    // The cut-scene: the bars cover the top and bottom of the picture while it plays.
    const unsigned barRows = BarRows();
    const GlPicture before = Draw();
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerNoticeCutSceneScript(PEER_CHAR_AGENT, 0, 0),
                                    GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(StepUntilAnswered([] { return CinematicCliIsPlaying() != 0; })) << "the cut-scene starts";
    Steps(500);
    // The script's subtitle is drawn in the bottom bar; the bars without it are black.
    Step();
    uint32_t subtitle = 0;
    OnGameThread([&] { subtitle = FrameGetChild(FrameGetChild(m_view, GM_HUD_CUTSCENE), GM_CINEMATIC_CHILD_SUBTITLE); });
    ASSERT_NE(subtitle, 0u) << "the subtitle";
    EXPECT_GT(DrawnBy(subtitle), 0.001) << "the subtitle drawn";
    OnGameThread([&] { FrameShow(subtitle, 0); });
    const GlPicture playing = Render();
    OnGameThread([&] { FrameShow(subtitle, 1); });
    EXPECT_LT(GmViewFlowLitRows(playing, 0, barRows - 1), 0.01) << "the top bar";
    EXPECT_LT(GmViewFlowLitRows(playing, GM_VIEW_FLOW_HEIGHT - barRows, GM_VIEW_FLOW_HEIGHT - 1), 0.01)
        << "the bottom bar";
    EXPECT_GT(GmViewFlowLitRows(before, 0, barRows - 1), 0.5) << "the world where the top bar goes";
    EXPECT_FALSE(Shown(GM_HUD_CLOCK)) << "the HUD is hidden while the cut-scene plays";

    // Past the second camera key the camera stands where the script puts it: 300 away at yaw 90 and pitch
    // -10 around the player's spot.
    Steps(PEER_NOTICE_CUT_KEY_MS);
    MathVec3 eye = {}, target = {};
    float fov = 0;
    OnGameThread([&] { GmCamGetView(&eye, &target, &fov); });
    const double pitch = -10 * 3.14159265358979 / 180;
    EXPECT_NEAR(eye.x, 0, 1.0);
    EXPECT_NEAR(eye.y, 300 * std::cos(pitch), 1.0);
    EXPECT_NEAR(eye.z, -300 * std::sin(pitch), 1.0);
    EXPECT_NEAR(target.x, 0, 1.0);
    EXPECT_NEAR(target.y, 0, 1.0);

    // The server asks for the end; once the script's last event is done the bars go and the HUD is back.
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerNoticeCutSceneFinish(), GM_FLOW_START_MS + m_ms));
    EXPECT_TRUE(StepUntilAnswered([] { return CinematicCliIsPlaying() == 0; })) << "the cut-scene ends";
    Steps(1000);
    const GlPicture after = Draw();
    EXPECT_GT(GmViewFlowLitRows(after, 0, barRows - 1), 0.5) << "the top bar went";
    EXPECT_TRUE(Shown(GM_HUD_CLOCK)) << "the HUD is back";

    // A mission notice the server ends as a good one: a label over the world in green, the colour the mission
    // module gives it (the notice record is the same whichever module sends it).
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerNoticeMissionScript(true), GM_FLOW_START_MS + m_ms));
    uint32_t notice = 0;
    ASSERT_TRUE(StepUntilAnswered([&] {
        notice = FrameGetChild(m_view, 0);
        const uint32_t line = notice ? FrameGetChild(notice, GM_LABEL_CHILD_TEXT) : 0;
        return line && FrameGetOpacity(line) > 0.99f;
    })) << "the mission notice's label";
    EXPECT_GT(GreenerBy(notice), 64.0) << "drawn in green";

    // The quest change's notify text, the hint and the dialogue line, each reaching its queue when the peer
    // sends it. The notify text shows the quest text it was given, decoded; the hint is drawn over the world
    // (the pixels that change when it is hidden, nothing else moving). The dialogue queue's entry stays an
    // empty frame of its code until the dialogue bubble's procedure lands: it takes the queues' shared turn
    // and never gives it back, so it comes last.
    enum Shows { QUEUED, DECODED, DRAWN };
    struct Notice {
        const char* what;
        std::vector<PeerGameStep> script;
        uint32_t queue;
        Shows shows;
    };
    const Notice notices[] = {
        {"the quest's notify text", PeerNoticeQuestScript(PEER_CHAR_MAP, 50, 60), GM_HUD_NOTIFY_TEXT, DECODED},
        {"the hint", PeerNoticeHintScript(2), GM_HUD_HINT, DRAWN},
        {"the dialogue line", PeerNoticeNpcLineScript(), GM_HUD_NPC_DIALOGUE_2, QUEUED},
    };
    for (const Notice& notice : notices) {
        SCOPED_TRACE(notice.what);
        EXPECT_EQ(QueueItem(notice.queue), 0u) << "nothing before the server sends it";
        ASSERT_TRUE(PeerGameScriptStart(m_game, notice.script, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(StepUntilAnswered([&] {
            const uint32_t queue = FrameGetChild(m_view, notice.queue);
            const uint32_t item = queue ? FrameGetRelated(queue, FRAME_REL_CHILD_FIRST, 0) : 0;
            return item &&
                   (notice.shows == QUEUED || (FrameIsVisible(item) && FrameGetOpacity(item) > 0.99f));
        }));
        const uint32_t item = QueueItem(notice.queue);
        if (notice.shows == DECODED) {
            std::u16string text;
            OnGameThread([&] {
                TArray<wchar> decoded;
                CtlTextGetDecodedText(FrameGetChild(item, GM_NOTIFY_TEXT_CHILD_TEXT), &decoded);
                if (decoded.Count()) text = (const char16_t*)decoded.Ptr();
            });
            EXPECT_EQ(text, u"A new quest");
        }
        if (notice.shows == DRAWN) {
            EXPECT_GT(DrawnBy(item), 0.001) << "drawn over the world";
        }
    }
}

} // namespace

TEST_F(GmViewFlowTest, TheTargetedFoeCarriesItsNameLabelUntilTheTargetIsCleared) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    // The compass and the task tracker where their forms put them (the form file is not loaded here): left as
    // they are, they fill the view above the labels' depth layers and hide them.
    OnGameThread([&] {
        if (const uint32_t compass = FrameGetChild(m_view, GM_HUD_COMPASS))
            FrameSetRect(compass, {480, 320}, {140, 140});
        if (const uint32_t tracker = FrameGetChild(m_view, GM_HUD_TASK_TRACKER))
            FrameSetRect(tracker, {20, 320}, {160, 100});
    });
    const uint32_t code = GM_HUD_AGENT_MARKER + PEER_CHAR_FOE;
    const auto label = [&] { return FrameGetChild(m_view, code); };

    // The agent view shows the targeted agent's name tag; the view makes the label from it.
    OnGameThread([] { AvSelectSetManual(PEER_CHAR_FOE); });
    ASSERT_TRUE(StepUntil([&] { return label() != 0; })) << "the foe's name label";
    uint32_t frame = 0;
    OnGameThread([&] {
        frame = label();
        const AtBase* object = AtTextFind(frame);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->m_agent, PEER_CHAR_FOE);
        TArray<wchar> coded;
        FrameSendMsg(FrameGetChild(frame, 0), CTLTEXTML_MSG_GET_CODED_TEXT, 0, &coded);
        const wchar* name = CharCliAgentGetName(PEER_CHAR_FOE);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::u16string(coded.Count() ? coded.Ptr() : u""), std::u16string(name));
    });
    // Over the foe, which stands in front of the camera: the label is shown and draws over the world.
    EXPECT_TRUE(StepUntil([&] { return FrameIsShown(frame) != 0; })) << "laid out over the foe";
    EXPECT_GT(DrawnBy(frame), 0.0) << "the label draws over the world";
    // It fades with the foe's distance from the camera: opaque within 1,000 units, 0.55 from 3,000.
    OnGameThread([&] {
        MathVec3 eye = {}, target = {};
        float fov = 0;
        GmCamGetView(&eye, &target, &fov);
        const MathVec3 at = AvGetPosition(PEER_CHAR_FOE);
        const float d2 = (at.x - eye.x) * (at.x - eye.x) + (at.y - eye.y) * (at.y - eye.y) +
                         (at.z - eye.z) * (at.z - eye.z);
        const float t = std::clamp((d2 - 1000000.0f) / 8000000.0f, 0.0f, 1.0f);
        EXPECT_NEAR(FrameGetOpacity(frame), (1 - t) * 0.45f + 0.55f, 1e-4f) << "distance " << std::sqrt(d2);
    });

    OnGameThread([] { AvTargetClear(); });
    EXPECT_TRUE(StepUntil([&] { return label() == 0; })) << "the label goes with the target";
}

TEST_F(GmViewFlowTest, ThePointerOverAnAgentTakesItsCursorArtAndLosesItOverTheGround) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    Steps(4 * GM_VIEW_FLOW_MS); // the camera on the player, the foe's view drawn
    // Why normalized: the frame layer gives a 3D frame's mouse positions as -1..1 of its area.
    const auto pointAt = [&](MathVec2 normalized) {
        OnGameThread([&] {
            FrameMsgMouse move = {};
            move.x = normalized.x;
            move.y = normalized.y;
            move.over = 1;
            FrameMsgSend(FrameArg(m_view), FRAME_MSG_MOUSE_MOVE, (uintptr_t)&move, nullptr);
        });
    };
    const auto hasArt = [&] { return FrameFromId(m_view)->cursor.m_art != nullptr; }; // on the game thread
    MathVec2 foe = {};
    OnGameThread([&] {
        EXPECT_EQ(AvGetAllegiance(PEER_CHAR_FOE), (uint32_t)CHAR_ALLEGIANCE_HOSTILE);
        MathVec3 eye = {}, target = {};
        float fov = 0;
        GmCamGetView(&eye, &target, &fov);
        GmViewSetProjection(m_view, eye, target, fov);
        MathVec3 body = AvGetPosition(PEER_CHAR_FOE);
        body.z -= AvGetHeight(PEER_CHAR_FOE) / 2;
        GrTransformProjectPoint(&foe.x, &body);
    });
    OnGameThread([&] { EXPECT_FALSE(hasArt()) << "the plain cursor before the pointer comes"; });
    pointAt(foe);
    EXPECT_TRUE(StepUntil(hasArt)) << "over the foe at " << foe.x << ", " << foe.y;
    pointAt({0, 0.95f}); // the sky over the map, far from every agent
    EXPECT_TRUE(StepUntil([&] { return !hasArt(); })) << "over no agent the view's art goes";
}

// An image label stands high above its agent's head, and higher while the agent view shows the foe's overhead
// marker (its view flag 1), so that the two do not overlap.
TEST_F(GmViewFlowTest, AnImageLabelRisesOverTheFoesOverheadMarker) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeView());
    HFrameImageList list = nullptr;
    uint32_t label = 0;
    OnGameThread([&] {
        list = FrameImageListCreateEmpty(17, 7, 0, {16, 16});
        const AtImageCreate create = {PEER_CHAR_FOE, list, FrameImageListAllocIndex(list), 0, 0, 16, 16};
        label = FrameCreate(m_view, 0, GM_VIEW_FLOW_IMAGE_LABEL, AtImageFrameProc, (uintptr_t)&create, nullptr);
    });
    // The label's anchor on the screen once laid out with the marker on or off.
    const auto anchorY = [&](bool marker) {
        float y = 0;
        OnGameThread([&] {
            if (marker)
                AvCharSetOverheadMarker(PEER_CHAR_FOE, 1);
            else
                AvCharClearOverheadMarker(PEER_CHAR_FOE);
        });
        Steps(4 * GM_VIEW_FLOW_MS);
        OnGameThread([&] {
            const AtBase* text = AtTextFind(label);
            ASSERT_NE(text, nullptr);
            y = text->m_anchor.y;
        });
        return y;
    };
    const float plain = anchorY(false), marked = anchorY(true);
    EXPECT_GT(marked, plain) << "higher on the screen over the marker";
    EXPECT_EQ(anchorY(false), plain) << "back down once the marker goes";
    OnGameThread([&] { HandleClose(list); });
}
