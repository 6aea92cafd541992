// AvSceneTest.cpp: the agent view in a scene drawn headless by the GL ES 3 back end. The game peer plays its
// scene over loopback to the client's game connection (three characters on the fixture map, one walking),
// and a stand-in for the character module gives each agent a character view of the fixture character. After
// 2 s of 16-ms frames the views' picture equals, within a small tolerance, the test's own: the same model
// file placed by hand where the agent engine shows each agent, facing its direction, standing on the ground,
// animated by the same steps with the sequences its view started (the walker's walk) and drawn from the same
// camera.
#include "Vq/Net/Cli/Tests/GcGameMapTest.h"

#include "Engine/Agent/Agent.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerAgentScript.h"
#include "Platform/Window/PlatWindow.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/AvShadow.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t AV_SCENE_MAP_ID = 0x6100;
constexpr uint32_t AV_SCENE_MODEL_FILE = 700001; // the fixture character
constexpr uint32_t AV_SCENE_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr uint32_t AV_SCENE_FRAME_MS = 16;
constexpr float AV_SCENE_FRAME_SECONDS = AV_SCENE_FRAME_MS / 1000.0f;
constexpr unsigned AV_SCENE_FRAMES = 125;     // 2 s
constexpr uint32_t AV_SCENE_START_MS = 50000; // the peer's clock when the scene starts

// The picture: no colour of the character (its body and limbs, lit or shaded) comes near the background.
constexpr unsigned AV_SCENE_WIDTH = 480, AV_SCENE_HEIGHT = 360;
constexpr uint32_t AV_SCENE_BACKGROUND = 0xFF183018;
// The camera: south of the scene's middle and above it, looking north and down at about 50 degrees.
constexpr float AV_SCENE_FOV = 0.65f; // radians, vertical
constexpr float AV_SCENE_DEPTH = 10000;
constexpr MathVec3 AV_SCENE_EYE_OFFSET = {0, -330, -400};
// A view stands one unit above the map's altitude (the agent view's ground rule, AvAgent.h), and so do the
// reference's models.
constexpr float AV_SCENE_GROUND_LIFT = 1;
// Both pictures come from the same inputs through the same back end; a channel may still round apart.
constexpr int AV_SCENE_TOLERANCE = 2;
constexpr unsigned AV_SCENE_MIN_COVERED = 1000; // the three characters cover a few thousand pixels
// The target ring's rim as a polygon of points, how far past it (in pixels) filtering and rounding may
// reach, and how many pixels of at least one full layer's strength it shows (its two bands, about 200).
constexpr unsigned AV_SCENE_RIM_POINTS = 64;
constexpr float AV_SCENE_RIM_MARGIN = 1.5f;
constexpr unsigned AV_SCENE_MIN_RING_PIXELS = 100;

// The character module's stand-in: every character agent gets a view of the fixture's class, as the
// module's agent listener makes them.
void AvSceneListener(const AgentNotification* notification) {
    if (notification->code == NOTIFY_CREATE)
        AvCharCreate(notification->agent, AV_SCENE_CLASS);
    else if (notification->code == NOTIFY_DESTROY)
        AvCharRemove(notification->agent);
}

void AvSceneFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    *func = AvSceneListener;
}

bool AvSceneNear(const uint8_t* a, const uint8_t* b) {
    for (unsigned c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > AV_SCENE_TOLERANCE) return false;
    return true;
}

// The pixels where a and b (of one size) differ beyond the tolerance, and the box they lie in.
unsigned AvSceneDiffering(const GlPicture& a, const GlPicture& b, GlBox* box) {
    unsigned count = 0;
    *box = {(int)a.width, (int)a.height, -1, -1};
    for (unsigned y = 0; y < a.height; ++y)
        for (unsigned x = 0; x < a.width; ++x) {
            if (AvSceneNear(a.At(x, y), b.At(x, y))) continue;
            ++count;
            box->x0 = std::min(box->x0, (int)x);
            box->y0 = std::min(box->y0, (int)y);
            box->x1 = std::max(box->x1, (int)x);
            box->y1 = std::max(box->y1, (int)y);
        }
    return count;
}

unsigned AvSceneCovered(const GlPicture& picture) {
    const uint8_t background[3] = {(uint8_t)(AV_SCENE_BACKGROUND >> 16), (uint8_t)(AV_SCENE_BACKGROUND >> 8),
                                   (uint8_t)AV_SCENE_BACKGROUND};
    unsigned count = 0;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) count += !AvSceneNear(picture.At(x, y), background);
    return count;
}

std::u16string AvScenePath(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

// A frame of a view's model: the sequence started before it was animated, if any, and the speed.
struct AvSceneSequence {
    bool start;
    unsigned index;
    uint32_t flags;
    float scale;
};

class AvSceneTest : public GcGameMapTest {
protected:
    void SetUp() override {
        // Why: the device an earlier test closed after its contexts had ended left the window system's quit
        // message waiting, and the client's context would take it and end at once.
        PlatMsg waiting;
        while (PlatWindowPeek(&waiting, true)) {
        }
        GcGameMapTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_gl.Open(AV_SCENE_WIDTH, AV_SCENE_HEIGHT));
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([&] {
                for (HModel model : m_reference) HandleClose(model);
                AvShutdown();
            });
        }
        m_reference.clear();
        AvTestModulesRemove();
        GcGameMapTest::TearDown();
    }

    // In the game on the fixture map, with the character's files beside it, the character module's
    // stand-in and the agent view started.
    void Enter() {
        ASSERT_NO_FATAL_FAILURE(EnterGame(AV_SCENE_MAP_ID, [&] {
            std::string error;
            ASSERT_TRUE(PackCharacter(AV_SCENE_MODEL_FILE, &error)) << error;
            AvTestModulesInstall();
            g_avTestModules.classData[AV_SCENE_CLASS] = {AV_SCENE_MODEL_FILE, 0, 0, 0, 0, 0, 0, 1};
            AgentRegisterDef(VQ_AGENTDEF_CHAR, AvSceneFactory);
        }));
        // Why after the map's entry: a device that refuses the footprints' lit material has them fall back
        // to the plain prints at start with an Error line, and the entry counts none.
        OnGameThread([&] {
            AvStartup();
            const MapPoint middle = {0, 40, 0, 0};
            m_target = {middle.x, middle.y, MapGetAltitude(middle, 0)};
            m_eye = {m_target.x + AV_SCENE_EYE_OFFSET.x, m_target.y + AV_SCENE_EYE_OFFSET.y,
                     m_target.z + AV_SCENE_EYE_OFFSET.z};
            AvSetCamera(m_eye, m_target);
        });
    }

    // The scene's camera on the device: the game view's perspective, from the eye to the target.
    void Camera() const {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, AV_SCENE_FOV, AV_SCENE_DEPTH,
                               (float)AV_SCENE_WIDTH / AV_SCENE_HEIGHT, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        const MathVec3 up = {0, 0, -1};
        GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &up);
    }

    // A frame of the game view, on the game thread: the agent engine's step, the views' update, the map's
    // visibility grid from the camera (which the views' render pass reads) and the views' models drawn; the
    // last frame is read back into *picture. How many models the views added.
    unsigned Frame(bool last, GlPicture* picture) {
        AgentUpdate(AV_SCENE_FRAME_MS);
        AvUpdate(AV_SCENE_FRAME_SECONDS);
        NoteSequences();
        Camera();
        int changed = 0, belowVisible = 0;
        MapVisUpdate(m_eye.x, m_eye.y, m_eye.z, MapGetWaterHeight(), &changed, &belowVisible);
        TArray<HGrModel> models;
        unsigned before = 0, added = 0;
        AvPrepareRender(AV_SCENE_FRAME_SECONDS, &models, &before, &added);
        m_gl.Clear(AV_SCENE_BACKGROUND);
        m_gl.Draw(models.Count(), models.Ptr());
        if (last)
            *picture = m_gl.Capture();
        else
            GrDeviceEndFrame(m_gl.Device());
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        return added;
    }

    // What each view's model is told this frame before it is drawn (AvPrepareRender starts the sequence the
    // update chose, then animates by the frame times the sequence's speed), for the reference to do the same.
    void NoteSequences() {
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            const IAgentView::CChar* view = AvManagerFindChar(id);
            if (!view) continue;
            AvSceneSequence step = {false, 0, 0, view->m_animScale};
            if ((view->m_viewFlags & AV_CHAR_SEQ_RESTART) && view->m_seqIndex != SEQ_INDEX_UNDEFINED) {
                step.start = true;
                step.index = (unsigned)view->m_seqIndex;
                step.flags = AvCharAnimGetRow(view->m_animation).playFlags |
                             ((view->m_flags & AV_FLAG_ANIMATED) ? 0u : MODEL_PLAY_CUT);
            }
            m_sequences[id].push_back(step);
        }
    }

    // The test's own picture, on the game thread: for each agent the model file made by hand where the
    // agent engine shows the agent, facing its direction, on the ground there, animated the last frames steps
    // as its view was (the same sequences started at the same steps: the walker's walk, then its idle); drawn
    // as the frames are.
    GlPicture Reference(unsigned frames) {
        TArray<HGrModel> list;
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            MapPoint at;
            AgentGetPosition(&at, id);
            MathVec3 forward = {0, 0, 0};
            AgentGetDirection(&forward.x, &forward.y, id);
            float altitude = 0;
            EXPECT_EQ(MapQueryAltitude(at, 0, &altitude, nullptr), 1u) << "agent " << id;
            const MathVec3 position = {at.x, at.y, altitude - AV_SCENE_GROUND_LIFT}, up = {0, 0, -1};
            HModel model = ModelCreate(AvScenePath(AV_SCENE_MODEL_FILE).c_str(), &position, 0, nullptr);
            EXPECT_TRUE(model && ModelIsLoaded(model)) << "agent " << id;
            if (!model) continue;
            m_reference.push_back(model);
            ModelSetPosition(model, &position, &forward, &up);
            const unsigned first = list.Count();
            const std::vector<AvSceneSequence>& steps = m_sequences[id];
            EXPECT_GE(steps.size(), frames) << "agent " << id;
            for (size_t step = steps.size() - std::min<size_t>(frames, steps.size()); step < steps.size(); ++step) {
                list.Trim(first);
                if (steps[step].start) ModelPlaySequenceIndex(model, steps[step].index, steps[step].flags);
                ModelAnimate(model, AV_SCENE_FRAME_SECONDS * steps[step].scale, &list, 0);
            }
        }
        // The walker's footprints lie in both pictures (the agent view's own models, without references).
        AvFootprintDraw(&list);
        Camera();
        m_gl.Clear(AV_SCENE_BACKGROUND);
        m_gl.Draw(list.Count(), list.Ptr());
        return m_gl.Capture();
    }

    GlHeadless m_gl;
    MathVec3 m_eye = {}, m_target = {};
    std::vector<HModel> m_reference;
    std::map<uint32_t, std::vector<AvSceneSequence>> m_sequences; // by agent, a step each frame
};

TEST_F(AvSceneTest, TheViewsOfTheScenesThreeCharactersDrawWhereTheAgentEngineShowsThem) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    CLogRecorder log;
    const std::vector<PeerGameStep> script = PeerAgentSceneScript();
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, AV_SCENE_START_MS));
    size_t next = 0;
    ASSERT_NO_FATAL_FAILURE(
        PlayDue(script, &next, AV_SCENE_START_MS, 0)); // the clock set and the agents created
    MapPoint start[3];
    OnGameThread([&] {
        for (unsigned i = 0; i < 3; ++i) AgentGetPosition(&start[i], PEER_AGENT_SCRIPT_IDS[i]);
    });

    // Each frame counts for the reference once every view exists: the views animate only from then on.
    GlPicture views;
    unsigned viewFrames = 0, added = 0;
    for (unsigned frame = 1; frame <= AV_SCENE_FRAMES; ++frame) {
        ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, frame * AV_SCENE_FRAME_MS));
        OnGameThread([&] {
            const bool last = frame == AV_SCENE_FRAMES;
            added = Frame(last, &views);
            bool all = true;
            for (uint32_t id : PEER_AGENT_SCRIPT_IDS) all &= AvCharExists(id);
            viewFrames += all;
        });
        Pump(1, AV_SCENE_FRAME_MS); // the client's pass: its flush queue sends what the engine queued
    }
    EXPECT_EQ(next, script.size());
    EXPECT_EQ(added, 3u) << "the last frame's models: one for each character in sight";
    // The views came with the agents' creation, before the first frame's render.
    EXPECT_EQ(viewFrames, AV_SCENE_FRAMES);

    // One of the three walked, far enough to be seen in another place; the others stood.
    unsigned walked = 0;
    OnGameThread([&] {
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t id = PEER_AGENT_SCRIPT_IDS[i];
            MapPoint end;
            AgentGetPosition(&end, id);
            const float moved = std::hypot(end.x - start[i].x, end.y - start[i].y);
            MathVec2 direction;
            AgentGetDirection(&direction.x, &direction.y, id);
            if (moved > 100) {
                ++walked;
                EXPECT_LT(direction.x, 0.5f) << "the walker turned from its first facing, +x";
                const std::vector<AvSceneSequence>& steps = m_sequences[id];
                EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [](const AvSceneSequence& step) {
                    return step.start;
                })) << "the walker's view started its walk";
            } else {
                EXPECT_EQ(moved, 0.0f) << "agent " << id;
            }
            // The view's place and facing are the agent engine's (the place on the ground within a unit).
            const MathVec3 shown = AvGetPosition(id);
            const MathVec2 facing = AvGetFacing(id);
            EXPECT_EQ(shown.x, end.x) << "agent " << id;
            EXPECT_EQ(shown.y, end.y) << "agent " << id;
            EXPECT_NEAR(shown.z, MapGetAltitude(end, 0), 1.0f) << "agent " << id;
            EXPECT_NEAR(facing.x, direction.x, 1e-4f) << "agent " << id;
            EXPECT_NEAR(facing.y, direction.y, 1e-4f) << "agent " << id;
        }
    });
    EXPECT_EQ(walked, 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u) << "the scene's frames";

    GlPicture reference;
    OnGameThread([&] { reference = Reference(viewFrames); });
    EXPECT_FALSE(views.SavePng("AvSceneViews").empty());
    EXPECT_FALSE(reference.SavePng("AvSceneReference").empty());
    EXPECT_GE(AvSceneCovered(reference), AV_SCENE_MIN_COVERED) << "the reference shows the characters";
    EXPECT_GE(AvSceneCovered(views), AV_SCENE_MIN_COVERED) << "the views show the characters";
    ASSERT_EQ(views.width, reference.width);
    ASSERT_EQ(views.height, reference.height);
    GlBox box;
    EXPECT_EQ(AvSceneDiffering(views, reference, &box), 0u)
        << "pixels where the views' picture differs from the reference, within x " << box.x0 << ".." << box.x1
        << ", y " << box.y0 << ".." << box.y1;
}

} // namespace

namespace {

// The map follows the camera at eye for a few frames, so that its terrain stands where the rings are cut from
// it; what it draws itself is left out of the pictures.
void AvSceneSettleMap(const MathVec3& eye, const MathVec3& target) {
    const MathVec3 up = {0, 0, -1};
    for (unsigned i = 0; i < 8; ++i) {
        MathVec3 direction;
        MapUpdate(0, eye, target, up, &direction);
        TArray<HGrModel> models; // the map's own: no references
        MapRender(0, &models, nullptr, nullptr, nullptr);
    }
}

// The views, and with overlays the map's overlays over them, as the game view draws them; no time passes,
// so the views keep their poses and the rings their pulse. How many overlay models were drawn.
GlPicture AvSceneDrawViews(GlHeadless* gl, bool overlays, unsigned* overlayModels) {
    TArray<HGrModel> models;
    unsigned before = 0, added = 0;
    AvPrepareRender(0, &models, &before, &added);
    const unsigned owned = models.Count();
    if (overlays) MapOverlaysRender(MapGetContext(), 0, &models); // the map's own models: no references
    *overlayModels = models.Count() - owned;
    gl->Clear(AV_SCENE_BACKGROUND);
    gl->Draw(models.Count(), models.Ptr());
    GlPicture picture = gl->Capture();
    for (unsigned i = 0; i < owned; ++i) HandleClose(models[i]);
    return picture;
}

// The pixel of a screen point (-1..1, +y up).
void AvScenePixel(const float* screen, float* x, float* y) {
    *x = (screen[0] + 1) * 0.5f * AV_SCENE_WIDTH;
    *y = (1 - screen[1]) * 0.5f * AV_SCENE_HEIGHT;
}

// Whether point lies within the convex outline (either winding) or at most margin outside it.
bool AvSceneInside(const std::vector<MathVec2>& outline, MathVec2 point, float margin) {
    float area = 0;
    for (size_t i = 0; i < outline.size(); ++i) {
        const MathVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        area += a.x * b.y - a.y * b.x;
    }
    const float sign = area < 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i < outline.size(); ++i) {
        const MathVec2 a = outline[i], b = outline[(i + 1) % outline.size()];
        const float ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
        if (length == 0) continue;
        if (sign * (ex * (point.y - a.y) - ey * (point.x - a.x)) / length < -margin) return false;
    }
    return true;
}

// Whether shown is below moved towards tint in every channel by one strength (into *strength, 0 or more),
// within the channels' rounding.
bool AvSceneFaded(const uint8_t* below, const uint8_t* shown, const int* tint, float* strength) {
    unsigned widest = 0;
    for (unsigned c = 1; c < 3; ++c)
        if (std::abs(tint[c] - below[c]) > std::abs(tint[widest] - below[widest])) widest = c;
    if (tint[widest] == below[widest]) return false;
    *strength = (float)(shown[widest] - below[widest]) / (float)(tint[widest] - below[widest]);
    if (*strength < 0) return false;
    for (unsigned c = 0; c < 3; ++c)
        if (std::fabs(below[c] + *strength * (float)(tint[c] - below[c]) - shown[c]) > AV_SCENE_TOLERANCE + 2)
            return false;
    return true;
}

} // namespace

TEST_F(AvSceneTest, EachCharacterIsPickedAtItsPixelAndItsRingDrawsOnlyUnderIt) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::vector<PeerGameStep> script = PeerAgentSceneScript();
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, AV_SCENE_START_MS));
    size_t next = 0;
    ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, 0));
    constexpr unsigned frames = 5;
    for (unsigned frame = 1; frame <= frames; ++frame) {
        ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, frame * AV_SCENE_FRAME_MS));
        GlPicture unused;
        OnGameThread([&] { Frame(false, &unused); });
        Pump(1, AV_SCENE_FRAME_MS);
    }

    GlPicture plain, ringed;
    MathVec3 ringCentre = {};
    float ringRadius = 0;
    AvRingStyle style = {};
    OnGameThread([&] {
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) ASSERT_TRUE(AvCharExists(id)) << "agent " << id;
        // Without a focus, hits nearer than 500 units are cut: the camera steps back to twice its distance.
        m_eye = {m_target.x + 2 * AV_SCENE_EYE_OFFSET.x, m_target.y + 2 * AV_SCENE_EYE_OFFSET.y,
                 m_target.z + 2 * AV_SCENE_EYE_OFFSET.z};
        AvSetCamera(m_eye, m_target);
        Camera();
        GlPicture unused;
        Frame(false, &unused); // the views seen from there
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS)
            ASSERT_GT(AvGetCameraDistance(AvGetPosition(id)), 500) << "agent " << id;
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            MathVec3 body = AvGetPosition(id);
            body.z -= AvGetHeight(id) / 2;
            float screen[2];
            GrTransformProjectPoint(screen, &body);
            EXPECT_EQ(AvPickAgent(AV_VIEW_CHAR, {screen[0], screen[1]}), id)
                << "agent " << id << " at " << screen[0] << ", " << screen[1];
        }
        // The ground near the bottom edge, well before the characters.
        EXPECT_EQ(AvPickAgent(AV_VIEW_CHAR, {0, -0.9f}), 0u);

        // Untargeted, no ring lies on the ground (the overlays are the characters' shadows); targeted, one
        // does. The view's own marks (its outline and bar) belong to the character's display: both pictures
        // show the targeted view and the shadows, one with its ring drawn over them.
        const uint32_t target = PEER_AGENT_SCRIPT_IDS[0];
        AvSceneSettleMap(m_eye, m_target);
        Camera();
        unsigned shadows = 0, rings = 0;
        AvSceneDrawViews(&m_gl, true, &shadows);
        EXPECT_EQ(shadows, std::size(PEER_AGENT_SCRIPT_IDS));
        AvSelectSetTargetedMark(target);
        ASSERT_EQ(AvSelectGetMarked(), target);
        ringCentre = AvGetPosition(target);
        // Why the pulse's reach: the shadows kept the overlays' clock running before the ring came, and the
        // targeted ring's picture swells by up to 1 / (1 - 0.25) as its scale pulses.
        ringRadius = std::max(ManagerFindAgent(target)->Radius(), 1.0f) / (1 - 0.25f);
        ManagerFindAgent(target)->GetRingStyle(false, &style); // targeted, not shown

        HMapOverlay ring = ManagerFindAgent(target)->m_targetRing;
        ASSERT_TRUE(ring);
        ringed = AvSceneDrawViews(&m_gl, true, &rings);
        EXPECT_EQ(rings, shadows + 1);
        MapOverlayHide(ring);
        plain = AvSceneDrawViews(&m_gl, true, &rings);
        MapOverlayShow(ring);
    });
    EXPECT_FALSE(ringed.SavePng("AvSceneRing").empty());
    ASSERT_EQ(plain.width, ringed.width);

    // The ring's rim on the ground as the camera projects it: a convex outline in pixels.
    std::vector<MathVec2> rim;
    OnGameThread([&] {
        Camera();
        for (unsigned k = 0; k < AV_SCENE_RIM_POINTS; ++k) {
            const float angle = k * 6.2831853f / AV_SCENE_RIM_POINTS;
            const MathVec3 point = {ringCentre.x + ringRadius * cosf(angle),
                                    ringCentre.y + ringRadius * sinf(angle), ringCentre.z};
            float screen[2];
            MathVec2 pixel;
            GrTransformProjectPoint(screen, &point);
            AvScenePixel(screen, &pixel.x, &pixel.y);
            rim.push_back(pixel);
        }
    });
    // Every pixel the ring changes lies within its rim (or within the margin past it) and is the picture
    // below faded towards the ring's colour by at most its two layers' opacity; enough of them carry the full
    // strength of one layer: the ring itself, not a trace of it.
    const float alpha = (float)(style.color >> 24) / 255;
    const int tint[3] = {(int)(style.color >> 16 & 0xFF), (int)(style.color >> 8 & 0xFF),
                         (int)(style.color & 0xFF)};
    unsigned changed = 0, wrong = 0, full = 0;
    for (unsigned y = 0; y < plain.height && wrong < 5; ++y)
        for (unsigned x = 0; x < plain.width && wrong < 5; ++x) {
            const uint8_t *below = plain.At(x, y), *shown = ringed.At(x, y);
            if (AvSceneNear(below, shown)) continue;
            ++changed;
            float strength = 0;
            const bool inside = AvSceneInside(rim, {x + 0.5f, y + 0.5f}, AV_SCENE_RIM_MARGIN);
            const bool faded = AvSceneFaded(below, shown, tint, &strength) &&
                               strength <= 1 - (1 - alpha) * (1 - alpha) + 0.05f;
            if (!inside || !faded) {
                ++wrong;
                ADD_FAILURE() << "pixel " << x << ", " << y << (inside ? "" : " outside the rim") << ": ("
                              << (int)shown[0] << ", " << (int)shown[1] << ", " << (int)shown[2] << ") over ("
                              << (int)below[0] << ", " << (int)below[1] << ", " << (int)below[2]
                              << "), the ring's colour (" << tint[0] << ", " << tint[1] << ", " << tint[2]
                              << ") at alpha " << alpha;
                continue;
            }
            full += std::fabs(strength - alpha) <= 0.04f;
        }
    EXPECT_GE(full, AV_SCENE_MIN_RING_PIXELS) << changed << " pixels changed";
}

namespace {

// Pixels whose channels all fall below those of the picture without shadows (beyond rounding), and whether
// any rose above it.
struct AvSceneShade {
    std::vector<bool> darker;
    unsigned count = 0, lighter = 0;
    int right = -1; // the rightmost darkened column
};

AvSceneShade AvSceneShaded(const GlPicture& plain, const GlPicture& shaded) {
    AvSceneShade shade;
    shade.darker.assign(plain.width * plain.height, false);
    for (unsigned y = 0; y < plain.height; ++y)
        for (unsigned x = 0; x < plain.width; ++x) {
            const uint8_t *below = plain.At(x, y), *shown = shaded.At(x, y);
            if (AvSceneNear(below, shown)) continue;
            bool down = true;
            for (unsigned c = 0; c < 3; ++c) down = down && shown[c] <= below[c];
            if (!down) {
                ++shade.lighter;
                continue;
            }
            shade.darker[y * plain.width + x] = true;
            ++shade.count;
            shade.right = std::max(shade.right, (int)x);
        }
    return shade;
}

} // namespace

TEST_F(AvSceneTest, TheTopQualityCastsTextureShadowsAndQualityOneBlobs) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::vector<PeerGameStep> script = PeerAgentSceneScript();
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, AV_SCENE_START_MS));
    size_t next = 0;
    ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, 0));
    constexpr unsigned frames = 20; // the walker under way
    for (unsigned frame = 1; frame <= frames; ++frame) {
        ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, frame * AV_SCENE_FRAME_MS));
        GlPicture unused;
        OnGameThread([&] { Frame(false, &unused); });
        Pump(1, AV_SCENE_FRAME_MS);
    }
    // Per quality, the views with and without the map's overlays (the shadows: nothing is targeted), the
    // agents held where they are and the shadows settled by frames of the views alone.
    struct Shot {
        uint32_t quality;
        AvSceneShade shade;
        unsigned textured;
    } shots[] = {{1, {}, 0}, {AV_SHADOW_QUALITY_TOP, {}, 0}};
    for (Shot& shot : shots) {
        OnGameThread([&] {
            AvShadowSetQuality(shot.quality);
            AvSceneSettleMap(m_eye, m_target);
            for (unsigned frame = 0; frame < 40; ++frame) {
                AvUpdate(AV_SCENE_FRAME_SECONDS);
                Camera();
                int changed = 0, belowVisible = 0;
                MapVisUpdate(m_eye.x, m_eye.y, m_eye.z, MapGetWaterHeight(), &changed, &belowVisible);
                TArray<HGrModel> models;
                unsigned before = 0, added = 0;
                AvPrepareRender(AV_SCENE_FRAME_SECONDS, &models, &before, &added);
                m_gl.Clear(AV_SCENE_BACKGROUND);
                m_gl.Draw(models.Count(), models.Ptr());
                GrDeviceEndFrame(m_gl.Device());
                for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
            }
            for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
                const IAgentView::CChar* view = AvManagerFindChar(id);
                ASSERT_TRUE(view && view->m_shadow) << "agent " << id;
                AvShadowInfo info;
                AvShadowGetInfo(view->m_shadow, &info);
                shot.textured += info.textureIndex >= 0;
            }
            Camera();
            unsigned overlays = 0;
            const GlPicture plain = AvSceneDrawViews(&m_gl, false, &overlays);
            const GlPicture shaded = AvSceneDrawViews(&m_gl, true, &overlays);
            EXPECT_EQ(overlays, 3u); // one shadow a character
            shot.shade = AvSceneShaded(plain, shaded);
            EXPECT_FALSE(shaded.SavePng(shot.quality == 1 ? "AvSceneBlobShadows" : "AvSceneTextureShadows").empty());
        });
    }
    OnGameThread([] { AvShadowSetQuality(0); });
    const AvSceneShade& blobs = shots[0].shade;
    const AvSceneShade& textures = shots[1].shade;
    EXPECT_EQ(shots[0].textured, 0u);
    EXPECT_EQ(shots[1].textured, 3u);
    // Both darken the ground under the characters and nothing lightens it.
    EXPECT_GT(blobs.count, 100u);
    EXPECT_GT(textures.count, 100u);
    EXPECT_EQ(blobs.lighter, 0u);
    EXPECT_EQ(textures.lighter, 0u);
    // In shapes of their own: the silhouettes are not the round blobs.
    unsigned differing = 0;
    for (size_t i = 0; i < blobs.darker.size(); ++i) differing += blobs.darker[i] != textures.darker[i];
    EXPECT_GT(differing, std::min(blobs.count, textures.count) / 4);
    // The silhouettes stretch away from the sun, along +x: to the right of this camera, past the blobs.
    EXPECT_GT(textures.right, blobs.right + 20);
}

namespace {

// The footprints on the picture: enough pixels that change, and each one inside a recorded print's triangle
// as the camera projects it (or within a pixel and a half of one).
constexpr float AV_SCENE_PRINT_MARGIN = 1.5f;
constexpr unsigned AV_SCENE_MIN_PRINT_PIXELS = 20;

} // namespace

TEST_F(AvSceneTest, TheWalkersFootprintsShowWhereTheRecordedPrintsProject) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    // On a game map allies make footsteps: the character module shows the scene's characters.
    OnGameThread([&] {
        g_avTestModules.displayed.insert(std::begin(PEER_AGENT_SCRIPT_IDS), std::end(PEER_AGENT_SCRIPT_IDS));
    });
    const std::vector<PeerGameStep> script = PeerAgentSceneScript();
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, AV_SCENE_START_MS));
    size_t next = 0;
    ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, 0));
    // The walker's walk marks its footfalls, left and right; the views step there (the foot's action point
    // on the real terrain). The others stand and leave none.
    for (unsigned frame = 1; frame <= AV_SCENE_FRAMES; ++frame) {
        ASSERT_NO_FATAL_FAILURE(PlayDue(script, &next, AV_SCENE_START_MS, frame * AV_SCENE_FRAME_MS));
        GlPicture unused;
        OnGameThread([&] { Frame(false, &unused); });
        Pump(1, AV_SCENE_FRAME_MS);
    }

    // The recorded prints of the regions around the camera, as pixel triangles; the picture of their draw
    // models alone over the background, and the background alone.
    std::vector<std::vector<MathVec2>> triangles;
    unsigned prints = 0;
    GlPicture bare, printed;
    OnGameThread([&] {
        Camera();
        const int cx = (int)floorf(m_eye.x / FOOTPRINT_REGION_SIZE), cy = (int)floorf(m_eye.y / FOOTPRINT_REGION_SIZE);
        for (int row = cy - 1; row <= cy + 1; ++row)
            for (int column = cx - 1; column <= cx + 1; ++column) {
                const AvFootprintRegionInfo info = AvFootprintGetRegion(column, row);
                prints += info.prints;
                for (unsigned k = 0; k + 2 < info.indexCount; k += 3) {
                    std::vector<MathVec2> triangle;
                    for (unsigned corner = 0; corner < 3; ++corner) {
                        const float* v = info.vertices + info.indices[k + corner] * info.vertexFloats;
                        const MathVec3 point = {v[0], v[1], v[2]};
                        float screen[2];
                        MathVec2 pixel;
                        GrTransformProjectPoint(screen, &point);
                        AvScenePixel(screen, &pixel.x, &pixel.y);
                        triangle.push_back(pixel);
                    }
                    triangles.push_back(triangle);
                }
            }
        TArray<HGrModel> regions; // the agent view's own: no references
        AvFootprintDraw(&regions);
        m_gl.Clear(AV_SCENE_BACKGROUND);
        bare = m_gl.Capture();
        m_gl.Clear(AV_SCENE_BACKGROUND);
        m_gl.Draw(regions.Count(), regions.Ptr());
        printed = m_gl.Capture();
    });
    EXPECT_GE(prints, 4u) << "a print for each of the walker's steps";
    bool lit = false;
    OnGameThread([&] { lit = AvFootprintIsLit(); });
    EXPECT_TRUE(lit) << "GL ES 3's capabilities select the lit prints, and it takes their material";
    EXPECT_FALSE(printed.SavePng("AvSceneFootprints").empty());
    ASSERT_EQ(bare.width, printed.width);
    unsigned changed = 0, outside = 0;
    for (unsigned y = 0; y < printed.height; ++y)
        for (unsigned x = 0; x < printed.width; ++x) {
            if (AvSceneNear(bare.At(x, y), printed.At(x, y))) continue;
            ++changed;
            bool inside = false;
            for (const std::vector<MathVec2>& triangle : triangles)
                if ((inside = AvSceneInside(triangle, {x + 0.5f, y + 0.5f}, AV_SCENE_PRINT_MARGIN))) break;
            if (!inside && ++outside <= 5) ADD_FAILURE() << "pixel " << x << ", " << y << " outside every print";
        }
    EXPECT_GE(changed, AV_SCENE_MIN_PRINT_PIXELS);
    EXPECT_EQ(outside, 0u);
}
