// GmView.cpp: the game view's frame procedure: creation and reset of its state, the per-frame work (update,
// time step, prepare, render), the projection, the layout and the mouse, and the leave.
#include "Vq/Ui/Game/GmView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Dialog/DlgCustomize.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmPerson.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHelpGuide.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmMatch.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmMobileLayout.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t GM_VIEW_CLASS_STYLE = 0x40;
constexpr uint32_t GM_VIEW_CONNECT_CINEMATIC = 0x1;
constexpr uint32_t GM_VIEW_FLUSH_DEFAULT_MS = 16;
constexpr float GM_VIEW_FAR = 48000;
constexpr float GM_VIEW_FRUSTUM_LIMIT = 1000000;
constexpr unsigned GM_VIEW_PERSPECTIVE = 2;
constexpr float GM_VIEW_TOP_MARGIN = 95;
constexpr float GM_VIEW_CINEMATIC_MARGIN = 100;
constexpr float GM_VIEW_SCORE_WIDTH = 0.4f;
constexpr uint32_t GM_VIEW_TRADE_IDLE_MS = 60000;
constexpr float GM_VIEW_WHEEL_STEP = 120;
constexpr uint32_t GM_VIEW_CHILD_WORLD_MAP = 146;
constexpr uint32_t GM_VIEW_WORLD_MAP_FULL = 2; // the world map's user data while full-screen
constexpr uint32_t GM_VIEW_STICK_WALK = 1;
constexpr uint32_t GM_VIEW_STICK_LOOK = 2;
constexpr uint32_t GM_VIEW_PICK_MASK = 0x40026DB;
constexpr uint32_t GM_VIEW_PICK_NOT_OBSERVING = 0x2000000;
constexpr uint32_t GM_VIEW_PICK_DRAG = 0xFBFFDB25;
// The pointer over an agent: a foe's character (allegiance 3) shows the first art, any other agent the second.
constexpr uint32_t GM_VIEW_AGENT_CHARACTER = 219, GM_VIEW_ALLEGIANCE_FOE = 3;
constexpr uint32_t GM_VIEW_CURSOR_ART_FOE = 293040, GM_VIEW_CURSOR_ART_AGENT = 293041;
constexpr uint32_t GM_MAP_OUTPOST = 0;
constexpr uint32_t GM_MAP_EXPLORABLE = 1;
constexpr uint32_t GM_MISSION_FLAG_MAP_OVERLAY = 0x20000;
constexpr MathVec3 GM_VIEW_UP = {0, 0, -1};
// Flag preferences the view reads.
enum : uint32_t {
    GM_PREF_CLICK_INTERACT = 21,
    GM_PREF_INVERT_LOOK = 22,
    GM_PREF_CLICK_MOVE = 23,
    GM_PREF_OBSERVE_CROWD = 24,
    GM_PREF_WALK_OPTION = 66,
    GM_PREF_SHOW_NAMES_A = 89,
    GM_PREF_SHOW_NAMES_B = 90,
};
// Chat channels and texts of the start-up lines.
constexpr uint32_t GM_CHAT_HERO_WARNING = 11;
constexpr uint32_t GM_TEXT_HERO_LINE = 1643;
constexpr uint32_t GM_TEXT_HERO_POINTS = 56362;
constexpr uint32_t GM_TEXT_HERO_NO_SKILLS = 56560;
constexpr uint32_t GM_TEXT_HERO_NO_WEAPON = 56561;
constexpr uint32_t GM_KEY_ACTION_ATTRIBUTES = 143;
constexpr uint32_t GM_KEY_ACTION_INVENTORY = 139;
constexpr int32_t GM_HERO_WARN_POINTS = 10;
// Hero 16 has a line of its own in missions with flag 0x40000, on the notice channel.
constexpr uint32_t GM_HERO_WITH_LINE = 16, GM_MISSION_FLAG_HERO_LINE = 0x40000, GM_CHAT_NOTICE = 10;
constexpr uint32_t GM_TEXT_HERO_16_LINE = 82876, GM_TEXT_HERO_16_DETAIL = 82779;
constexpr unsigned GM_VIEW_NAME_CHARS = 20; // a hero's name with its terminator

struct GmViewState {
    uint32_t frame;
    uint32_t flags;
    MathVec2 cursor;
    MathVec3 eye, target;
    float fov;
    MathVec2 size;
    uint64_t lastUpdate;
    uint32_t mobileHud;
    uint32_t frameCounter;
    uint32_t cursorAgentType; // the type under the cursor at the last pick; its art shows
    uint32_t followed; // the agent the camera was told to follow
};
GmViewState s_view;

UiCustomizeQuery s_gmViewPlaceQuery;
bool s_gmViewPlaceScripted;

bool GmViewObserving() {
    return GmCallsGet().isObserver() != 0;
}

bool GmViewFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The world map is in its full-screen state or a cut-scene plays: the view takes no mouse input.
bool GmViewInputBlocked(uint32_t frame) {
    const uint32_t worldMap = FrameGetChild(frame, GM_VIEW_CHILD_WORLD_MAP);
    if (worldMap && FrameGetUserData(worldMap) == GM_VIEW_WORLD_MAP_FULL) return true;
    return GmCallsGet().cutscene();
}

void GmViewApplyProjection(uint32_t frame) {
    // Why the checks: before the camera has a controller its outputs are unset, and the projection asserts.
    if (s_view.fov > 0 && std::isfinite(s_view.fov) && GmViewFinite(s_view.eye) && GmViewFinite(s_view.target) &&
        (s_view.eye.x != s_view.target.x || s_view.eye.y != s_view.target.y || s_view.eye.z != s_view.target.z))
        GmViewSetProjection(frame, s_view.eye, s_view.target, s_view.fov);
}

// A coded text, or a literal empty text when there is none: what a parameter stands for.
void GmViewAddParam(std::vector<TextArg>* args, const wchar* coded) {
    const bool has = coded && *coded;
    args->push_back(has ? TEXT_PARAM_SEGMENT1 : TEXT_PARAM_STR1);
    args->push_back(has ? coded : u"");
}

// A warning line about one of the player's heroes: the hero's line with the detail text inside.
void GmViewHeroLine(const GmViewHero& hero, uint32_t detailText, bool withPoints, uint32_t keyAction) {
    const GmCalls& calls = GmCallsGet();
    TArray<wchar> detail, line;
    std::vector<TextArg> args;
    if (withPoints) {
        args.push_back(TEXT_PARAM_NUM1);
        args.push_back((uint32_t)hero.unspentPoints);
    }
    GmViewAddParam(&args, calls.keyName(keyAction));
    args.push_back(0u);
    TextFormatIntoList(&detail, detailText, args.data());
    args.clear();
    // Why quoted: a custom name is written by players; as a literal none of its characters is read as markup.
    wchar quoted[GM_VIEW_NAME_CHARS + 16];
    if (hero.customName && hero.customName[0]) {
        wchar literal[GM_VIEW_NAME_CHARS];
        const unsigned chars = TextCopyLiteral(literal, hero.customName, GM_VIEW_NAME_CHARS);
        const int prefix = StrPrintf(quoted, GM_VIEW_NAME_CHARS + 16, u"<quote=%u>", chars);
        StrCopy(quoted + prefix, literal, GM_VIEW_NAME_CHARS + 16 - prefix);
        args.push_back(TEXT_PARAM_STR1);
        args.push_back((const wchar*)quoted);
    } else {
        GmViewAddParam(&args, hero.codedName);
    }
    args.push_back(TEXT_PARAM_SEGMENT1);
    args.push_back((const wchar*)detail.Ptr());
    args.push_back(0u);
    TextFormatIntoList(&line, GM_TEXT_HERO_LINE, args.data());
    calls.chatLine(GM_CHAT_HERO_WARNING, line.Ptr());
}

// A hero with at least 10 unspent points, more than half of its attribute total, is named in chat.
void GmViewWarnHeroAttributes(const GmViewHero& hero) {
    if (hero.unspentPoints >= GM_HERO_WARN_POINTS && 2 * (int64_t)hero.unspentPoints > hero.attributeTotal)
        GmViewHeroLine(hero, GM_TEXT_HERO_POINTS, true, GM_KEY_ACTION_ATTRIBUTES);
}

void GmViewHero16Line(uint32_t heroId) {
    const GmCalls& calls = GmCallsGet();
    if (heroId != GM_HERO_WITH_LINE || !(calls.missionFlags() & GM_MISSION_FLAG_HERO_LINE)) return;
    TArray<wchar> detail, line;
    TextFormatIntoList(&detail, GM_TEXT_HERO_16_DETAIL, nullptr);
    const TextArg args[] = {TEXT_PARAM_SEGMENT1, (const wchar*)detail.Ptr(), 0u};
    TextFormatIntoList(&line, GM_TEXT_HERO_16_LINE, args);
    calls.chatLine(GM_CHAT_NOTICE, line.Ptr());
}

void GmViewHeroWarnings() {
    const GmCalls& calls = GmCallsGet();
    const bool explorable = calls.mapKind() == GM_MAP_EXPLORABLE;
    unsigned iterator = 0;
    GmViewHero hero;
    while (calls.heroNext(&iterator, &hero)) {
        GmViewWarnHeroAttributes(hero);
        if (explorable && hero.skillsEmpty)
            GmViewHeroLine(hero, GM_TEXT_HERO_NO_SKILLS, false, GM_KEY_ACTION_ATTRIBUTES);
        if (explorable && hero.weaponEmpty)
            GmViewHeroLine(hero, GM_TEXT_HERO_NO_WEAPON, false, GM_KEY_ACTION_INVENTORY);
        GmViewHero16Line(hero.hero);
    }
}

void GmViewResetState() {
    const GmCalls& calls = GmCallsGet();
    s_view.flags = 0;
    GmViewTradeSetActivity(TimeGetMs() - GM_VIEW_TRADE_IDLE_MS);
    const bool observing = GmViewObserving();
    // Why the reset first: it lets go of the followed agent, which the view names right after.
    calls.camReset();
    calls.camSetMode(GM_CAM_MODE_OBSERVE, observing);
    calls.camSetMode(GM_CAM_MODE_CROWD, observing && calls.prefFlag(GM_PREF_OBSERVE_CROWD));
    calls.camSetMode(GM_CAM_MODE_OUTPOST, calls.mapKind() == GM_MAP_OUTPOST);
    s_view.followed = calls.avFocusAgent();
    calls.camSetAgent(s_view.followed);
    calls.camSetInvertLook(calls.prefFlag(GM_PREF_INVERT_LOOK) != 0);
    // The skill lists' attribute groups follow the attributes the character and heroes have in this map.
    calls.skillListSync();
    // Walking starts afresh for the new map, with the local player unless the player observes.
    GmWalkShutdown();
    if (!observing) GmWalkSetPlayer(calls.playerId());
    GmWalkEnableDoubleTap(calls.prefFlag(GM_PREF_WALK_OPTION) != 0);
    if (!calls.prefFlag(GM_PREF_CLICK_MOVE)) s_view.flags |= GM_VIEW_FLAG_NO_CLICK_MOVE;
    if (!calls.prefFlag(GM_PREF_CLICK_INTERACT)) s_view.flags |= GM_VIEW_FLAG_NO_CLICK_INTERACT;
    if (calls.mapKind() == GM_MAP_EXPLORABLE && (calls.missionFlags() & GM_MISSION_FLAG_MAP_OVERLAY))
        s_view.flags |= GM_VIEW_FLAG_MAP_OVERLAY;
}

void GmViewCreate(uint32_t frame, uintptr_t msg) {
    const GmCalls& calls = GmCallsGet();
    const uint32_t connectFlags = msg ? (uint32_t)*(const uintptr_t*)msg : 0;
    s_view = GmViewState{};
    s_view.frame = frame;
    // The connect flags stay readable on the view, as the game frame handed them.
    FrameSetUserData(frame, connectFlags);
    // The world stays drawn while the player hides the interface; only the HUD goes.
    FrameSetCacheExclude(frame, 0);
    // Why: a new frame is hit only by the primary button and moves; the view also takes the look buttons and
    // the wheel's zoom, which would otherwise find no frame under the cursor.
    FrameSetMouseMask(frame, FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL, 0);
    s_view.mobileHud = calls.clientFeature(CLIENT_FEATURE_MOBILE_HUD);
    UiCtlSetLook(s_view.mobileHud ? UI_CTL_LOOK_MOBILE : 0, UI_CTL_LOOK_MOBILE);
    GmViewResetState();
    GmViewUiMsgCreate(frame);
    for (uint32_t id : {UI_MSG_PLACE_QUERY, UI_MSG_CINEMATIC_BEGIN, UI_MSG_CINEMATIC_END}) FrameSubscribeMsg(frame, id);
    for (uint32_t id : {UI_MSG_WINDOW_PLACED, UI_MSG_PREF_WINDOW_CHANGED, (uint32_t)AV_MSG_SELECT, UI_MSG_CHAR_021,
                        (uint32_t)AV_MSG_FOCUS_AGENT})
        FrameSubscribeMsg(frame, id);
    for (unsigned broadcast : {FRAME_MSG_TIME_STEP, FRAME_MSG_UPDATE, FRAME_MSG_INPUT_DEVICE, FRAME_MSG_GAMEPAD_MODE,
                               FRAME_MSG_CURSOR_SHOW, FRAME_MSG_PREPARE, FRAME_MSG_KEY_REMAP})
        FrameSubscribeMsg(frame, broadcast);
    GmViewRegisterKeys(frame);
    // Why: the skill icons' overlays live while a game view does.
    UiIconInit();
    AtInitialize();
    if (connectFlags & GM_VIEW_CONNECT_CINEMATIC) {
        s_view.flags |= GM_VIEW_FLAG_CINEMATIC_START | GM_VIEW_FLAG_MAP_NAME_DEFERRED;
    } else if (!(s_view.flags & GM_VIEW_FLAG_MATCH_PANEL)) {
        // A cinematic start presents the match's teams when its cut-scene ends instead.
        GmMatchShowTeams(frame);
        s_view.flags |= GM_VIEW_FLAG_MATCH_PANEL;
    }
    if (calls.prefFlag(GM_PREF_SHOW_NAMES_A)) s_view.flags |= GM_VIEW_FLAG_SHOW_NAMES_A;
    if (calls.prefFlag(GM_PREF_SHOW_NAMES_B)) s_view.flags |= GM_VIEW_FLAG_SHOW_NAMES_B;
    // The cut-scene effects over the picture, black from the start with the cinematic start.
    const uint32_t effectsStyle = (s_view.flags & GM_VIEW_FLAG_CINEMATIC_START) ? GM_CINEMATIC_STYLE_BLACK | 0x80 : 0x80;
    if (const uint32_t effects = FrameCreate(frame, effectsStyle, GM_HUD_CUTSCENE, GmCinematicEffectsProc, 0, nullptr))
        FrameSetDepthLayer(effects, 5);
    GmViewHeroWarnings();
    GmHelpGuideViewEntered();
    // The HUD over clear show masks, the dialogs that were open when the player last left a map, the stored
    // placements of the customisable windows; a cinematic start hides the HUD until its cut-scene ends.
    GmViewHudReset(frame);
    GmViewNotifyReset();
    GmViewCreateHud(frame);
    GmViewDialogsRestore(frame);
    FrameApplyForm(frame, u"GmView");
    GmViewHudApplyAllWindowPrefs(frame);
    if (s_view.flags & GM_VIEW_FLAG_CINEMATIC_START) GmViewSetAllShown(frame, GM_SHOW_TYPE_CINEMATIC, false);
    if (!(s_view.flags & (GM_VIEW_FLAG_NO_MAP_NAME | GM_VIEW_FLAG_MAP_NAME_DEFERRED))) GmLabelShowMapName(frame);
    s_view.lastUpdate = TimeGetFileTime();
    LogMsg(LOG_DEBUG, "GmViewCreate: the game view (connect flags %u)", connectFlags);
}

void GmViewDestroy() {
    const GmCalls& calls = GmCallsGet();
    if (!GmViewObserving()) calls.playLeaveSound();
    GmViewKeysViewDestroyed();
    GmProximityTracker::Clear();
    GmWalkShutdown();
    calls.camReset();
    calls.releaseWorld();
    AtShutdown();
    UiIconShutdown();
    const uint32_t leave[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)leave, nullptr);
    s_view.size = {0, 0};
    s_view.frame = 0;
}

void GmViewUpdate(uint32_t frame, const FrameMsgUpdate* update) {
    const GmCalls& calls = GmCallsGet();
    const float elapsed = update ? update->smoothed : 0.0f;
    // The handheld platform's suspend check has no such platform here: the time is only kept.
    s_view.lastUpdate = TimeGetFileTime();
    calls.downloadPoll();
    TextUpdate(elapsed > 0 ? (unsigned)std::lround(elapsed * 1000.0f) : 0u);
    TextReleaseBuffers();
    calls.flush(MissionCliConfigGetInt("MsgQueueFlushMs", GM_VIEW_FLUSH_DEFAULT_MS));
    calls.camUpdate(elapsed, &s_view.eye, &s_view.target, &s_view.fov);
    GmViewApplyProjection(frame);
    // The texts over agents follow the camera just set.
    AtUpdate();
    // Why the check: a view made without the UI context (its own tests) has no person notifications.
    if (GmPersonExists()) GmPersonUpdate(elapsed);
    if (GmViewFinite(s_view.eye) && GmViewFinite(s_view.target)) calls.avSetCamera(s_view.eye, s_view.target);
}

void GmViewTimeStep(const FrameMsgTimeStep* step) {
    const GmCalls& calls = GmCallsGet();
    const float seconds = step ? step->smoothed : 0.0f;
    if (!GmViewObserving()) GmWalkUpdate(seconds);
    GmViewKeysTimeStep(seconds);
    calls.avUpdate(seconds);
    GmViewProximityStep(s_view.frame, seconds);
}

// The agent view's focus moved: the camera follows the new focus. The same agent again keeps the camera's
// controller (and the player's zoom and turn) as it is.
void GmViewFocusChanged(uint32_t agent) {
    if (agent == s_view.followed) return;
    s_view.followed = agent;
    GmCallsGet().camSetAgent(agent);
}

// Why no conversion: the frame layer gives a 3D frame's mouse and drag positions as -1..1 of its client area.
MathVec2 GmViewCursorNormalized() {
    return s_view.cursor;
}

// The view's cursor follows the type of the agent under the pointer; it changes only when the type does.
void GmViewCursorArt(uint32_t frame, uint32_t agent) {
    const GmCalls& calls = GmCallsGet();
    const uint32_t type = agent ? calls.avGetType(agent) : 0;
    if (type == s_view.cursorAgentType) return;
    s_view.cursorAgentType = type;
    if (!type) {
        FrameClearCursor(frame);
        return;
    }
    const bool foe = type == GM_VIEW_AGENT_CHARACTER && calls.avGetAllegiance(agent) == GM_VIEW_ALLEGIANCE_FOE;
    FrameSetCursorArt(frame, UiArtPath(foe ? GM_VIEW_CURSOR_ART_FOE : GM_VIEW_CURSOR_ART_AGENT).text, {0, 0});
}

void GmViewPrepare(uint32_t frame, float elapsed) {
    const GmCalls& calls = GmCallsGet();
    calls.prepareWorld(elapsed, s_view.eye, s_view.target);
    if (calls.cutscene()) {
        // Why the type too: the art of the agent under the pointer comes back after the cut-scene.
        if (s_view.cursorAgentType) FrameClearCursor(frame);
        s_view.cursorAgentType = 0;
        return;
    }
    if ((s_view.frameCounter++ & 3) != 0) return;
    if (!(s_view.flags & GM_VIEW_FLAG_POINTER_OVER)) {
        calls.avClearHover();
        return;
    }
    uint32_t mask = GM_VIEW_PICK_MASK;
    if (!GmViewObserving()) mask |= GM_VIEW_PICK_NOT_OBSERVING;
    if (s_view.flags & GM_VIEW_FLAG_DRAG_HOVER) mask |= GM_VIEW_PICK_DRAG;
    const bool buttonsHeld = FrameIsMouseButtonDown(0) || FrameIsMouseButtonDown(1) || FrameIsMouseButtonDown(2);
    // The pick marks the agent under the cursor as hovered.
    if ((s_view.flags & GM_VIEW_FLAG_MOUSE_MOVED) && !(s_view.flags & GM_VIEW_FLAG_HOVER_LOCKED) && !buttonsHeld)
        GmViewCursorArt(frame, calls.avPick(mask, GmViewCursorNormalized()));
}

void GmViewRender(uint32_t frame, const FrameMsgRender3D* record) {
    const uint32_t worldMap = FrameGetChild(frame, GM_VIEW_CHILD_WORLD_MAP);
    if ((s_view.flags & GM_VIEW_FLAG_WORLD_MAP) && worldMap && FrameIsVisible(worldMap)) return;
    GmViewApplyProjection(frame);
    GmCallsGet().drawWorld(record ? record->elapsed : 0.0f, !(s_view.flags & GM_VIEW_FLAG_CINEMATIC_START));
}

void GmViewLayout(uint32_t frame, const FrameMsgLayout* layout) {
    if (!layout) return;
    float top = layout->height - GM_VIEW_TOP_MARGIN;
    if (s_view.flags & GM_VIEW_FLAG_CINEMATIC_START) top -= GM_VIEW_CINEMATIC_MARGIN;
    if (const uint32_t score = FrameGetChild(frame, GM_VIEW_CHILD_SCORE_SUMMARY)) {
        MathVec2 size;
        FrameMeasure(&size, score, {GM_VIEW_SCORE_WIDTH * layout->width, layout->height});
        FrameSetRect(score, {(layout->width - size.x) * 0.5f, top - size.y}, size);
    }
    if (const uint32_t effects = FrameGetChild(frame, GM_HUD_CUTSCENE))
        FrameSetRect(effects, {0, 0}, {layout->width, layout->height});
    s_view.size = {layout->width, layout->height};
    if (s_view.mobileHud) GmViewMobileLayout(frame, layout->width, layout->height);
}

void GmViewMouseDown(uint32_t frame, const FrameMsgMouse* mouse) {
    const GmCalls& calls = GmCallsGet();
    if (!mouse || GmViewInputBlocked(frame)) return;
    const bool observing = GmViewObserving();
    const uint32_t mask = mouse->buttonState;
    switch (mouse->button) {
    case 0:
        if (mask == 1) {
            GmViewWorldClick(frame, *mouse);
        } else if (!observing) {
            GmWalkButtonDown();
        }
        break;
    case 1:
    case 2:
        // Each look button starts mouse look unless the other one is already held.
        if (!(mask & (mouse->button == 1 ? 0x4u : 0x2u))) {
            calls.camSetMode(GM_CAM_MODE_MOUSE_LOOK, true);
            calls.captureMouse(mouse->button);
        }
        break;
    default: break;
    }
    if (!observing) GmWalkSetButtons(mask, true);
}

void GmViewMouseMove(const FrameMsgMouse* mouse) {
    if (!mouse) return;
    if (mouse->x != s_view.cursor.x || mouse->y != s_view.cursor.y) {
        s_view.cursor = {mouse->x, mouse->y};
        s_view.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
    }
    if (mouse->over)
        s_view.flags |= GM_VIEW_FLAG_POINTER_OVER;
    else
        s_view.flags &= ~GM_VIEW_FLAG_POINTER_OVER;
    s_view.flags &= ~GM_VIEW_FLAG_DRAG_HOVER;
    if (!GmViewObserving()) GmWalkMouseMove(GmViewCursorNormalized());
}

void GmViewMouseUp(const FrameMsgMouse* mouse) {
    if (!mouse) return;
    const bool observing = GmViewObserving();
    if (mouse->button == 0 && !observing) GmWalkButtonUp();
    if (mouse->button == 1 || mouse->button == 2) GmCallsGet().camSetMode(GM_CAM_MODE_MOUSE_LOOK, false);
    if (!observing) GmWalkSetButtons(mouse->buttonState, false);
}

void GmViewWheel(uint32_t frame, const FrameMsgMouse* mouse) {
    if (!mouse || GmViewInputBlocked(frame)) return;
    const float steps = std::trunc(mouse->amount / GM_VIEW_WHEEL_STEP);
    if (steps != 0) GmCallsGet().camZoom(steps);
}

} // namespace

void GmViewOnHeroActivated(uint32_t agent, uint32_t heroId) {
    const GmCalls& calls = GmCallsGet();
    unsigned iterator = 0;
    GmViewHero hero;
    while (calls.heroNext(&iterator, &hero))
        if (hero.agent == agent) {
            GmViewWarnHeroAttributes(hero);
            break;
        }
    GmViewHero16Line(heroId);
}

MathVec2 GmViewGetCursorNormalized(uint32_t) {
    return GmViewCursorNormalized();
}

void GmViewSetProjection(uint32_t frameId, const MathVec3& eye, const MathVec3& target, float fov) {
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &GM_VIEW_UP);
    if (fov == 0.0f) ASSERT_TEXT("fov != 0.0f");
    FrameSetProjection(frameId, fov, GM_VIEW_FAR, GmCallsGet().cutscene() ? 0 : GM_VIEW_PERSPECTIVE);
    MathVec3 points[8];
    bool valid = true;
    for (unsigned i = 0; i < 8; ++i) {
        GrTransformUnproject(&points[i], (i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, i >> 2);
        for (float c : {points[i].x, points[i].y, points[i].z})
            if (!(c >= -GM_VIEW_FRUSTUM_LIMIT && c <= GM_VIEW_FRUSTUM_LIMIT)) valid = false;
    }
    if (valid) return;
    LogMsg(LOG_ERROR, "GmViewSetProjection: Invalid frustum: Fov = %f Position = %f, %f, %f Target = %f, %f, %f",
           fov, eye.x, eye.y, eye.z, target.x, target.y, target.z);
    for (unsigned i = 0; i < 8; ++i)
        LogMsg(LOG_ERROR, "GmViewSetProjection: Point %u: %f, %f, %f", i, points[i].x, points[i].y, points[i].z);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
}

int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frame = hdr->frameId;
    if (frame && frame == s_view.frame && hdr->msgId != FRAME_MSG_DESTROY) GmViewApplyProjection(frame);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        if (uint32_t* style = ((FrameClassCreate*)msg)->style) *style |= GM_VIEW_CLASS_STYLE;
        return 0;
    case FRAME_MSG_CREATE: GmViewCreate(frame, msg); break;
    case FRAME_MSG_DESTROY: GmViewDestroy(); break;
    case FRAME_MSG_MOUSE_DOWN: GmViewMouseDown(frame, (const FrameMsgMouse*)msg); break;
    case FRAME_MSG_MOUSE_MOVE: GmViewMouseMove((const FrameMsgMouse*)msg); break;
    case FRAME_MSG_MOUSE_RELATIVE:
        if (const FrameMsgMouse* mouse = (const FrameMsgMouse*)msg)
            GmCallsGet().camLook(mouse->buttonState, {mouse->x, mouse->y});
        break;
    case FRAME_MSG_MOUSE_UP: GmViewMouseUp((const FrameMsgMouse*)msg); break;
    case FRAME_MSG_MOUSE_WHEEL: GmViewWheel(frame, (const FrameMsgMouse*)msg); break;
    case FRAME_MSG_RENDER_3D: GmViewRender(frame, (const FrameMsgRender3D*)msg); break;
    case FRAME_MSG_LAYOUT: GmViewLayout(frame, (const FrameMsgLayout*)msg); break;
    case FRAME_MSG_UPDATE: GmViewUpdate(frame, (const FrameMsgUpdate*)msg); break;
    case FRAME_MSG_TIME_STEP: GmViewTimeStep((const FrameMsgTimeStep*)msg); break;
    case FRAME_MSG_GAMEPAD_AXIS:
        // Stick 2 looks around at a continuous rate; stick 1 walks.
        if (const FrameMsgGamepadAxis* axis = (const FrameMsgGamepadAxis*)msg; axis && !GmCallsGet().cutscene()) {
            if (axis->binding == GM_VIEW_STICK_LOOK) GmCallsGet().camSetRotateRate({axis->x, axis->y});
            if (axis->binding == GM_VIEW_STICK_WALK && !GmViewObserving()) GmWalkSetStick({axis->x, axis->y});
        }
        break;
    case FRAME_MSG_GAMEPAD_MODE:
        if (!GmCallsGet().cutscene() && !GmViewObserving()) {
            GmCallsGet().camSetRotateRate({0, 0});
            GmWalkSetStick({0, 0});
        }
        break;
    case FRAME_MSG_CURSOR_SHOW:
        if (!msg) s_view.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
        break;
    case FRAME_MSG_PREPARE: GmViewPrepare(frame, msg ? *(const float*)msg : 0.0f); break;
    case FRAME_MSG_TIMER:
        if (msg && ((const FrameMsgTimer*)msg)->code == GM_VIEW_TIMER_WORLD_MAP) GmViewWorldMapTimer(frame);
        if (msg && ((const FrameMsgTimer*)msg)->code == GM_VIEW_TIMER_ERROR_TEXT) GmViewErrorTextTimer(frame);
        break;
    case FRAME_MSG_KEY_REMAP: GmViewDialogsKeyRemap(frame); break;
    case FRAME_MSG_KEY_DOWN: GmViewKeyDown(frame, (const FrameMsgKey*)msg); break;
    case FRAME_MSG_KEY_UP: GmViewKeyUp(frame, (const FrameMsgKey*)msg); break;
    case FRAME_MSG_NOTIFY:
        if (msg) {
            const int32_t answer = GmViewChildNotify(frame, *(const FrameNotifyRecord*)msg);
            if (answer) return answer;
        }
        break;
    case FRAME_MSG_DRAG_QUERY:
        if (msg) GmViewDropFeedback(frame, *(const FrameMsgDrag*)msg);
        break;
    case FRAME_MSG_DROP:
        if (msg) GmViewDrop(frame, *(const FrameMsgDrag*)msg);
        break;
    case UI_MSG_WINDOW_PLACED:
        if (msg) GmViewDialogPlaced(frame, *(const uint32_t*)msg);
        break;
    case UI_MSG_PREF_WINDOW_CHANGED:
        if (msg) GmViewHudWindowPrefChanged(frame, ((const PrefMsg*)msg)->pref);
        break;
    case AV_MSG_SELECT:
        // The target changed: the trade button follows whether the one shown can be traded with.
        if (msg) GmViewTradeTargetChanged(frame, ((const AvMsgSelect*)msg)->shown);
        GmViewUiMsg(frame, hdr->msgId, msg, result);
        break;
    case UI_MSG_CHAR_021:
        GmViewHudControlledChanged(frame);
        GmViewUiMsg(frame, hdr->msgId, msg, result);
        break;
    case AV_MSG_FOCUS_AGENT:
        // Why: the view is usually made before the player's character exists, so the focus agent named at the
        // creation is often none; a camera left following none never leaves its unset view.
        if (msg) GmViewFocusChanged(((const AvMsgAgent*)msg)->agent);
        break;
    case UI_MSG_PLACE_QUERY:
        if (s_gmViewPlaceScripted) {
            UiCustomizeQuery* query = (UiCustomizeQuery*)msg;
            *query = s_gmViewPlaceQuery;
            if (!query->parent) query->parent = frame;
        }
        break;
    default:
        if (hdr->msgId >= UI_MSG_BASE && frame == s_view.frame) GmViewUiMsg(frame, hdr->msgId, msg, result);
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

bool GmViewIsMobileHud() {
    return s_view.mobileHud != 0;
}

void GmViewGetSize(MathVec2* out) {
    if (!out) ASSERT_TEXT("out");
    *out = s_view.size;
}

uint32_t GmViewGetFlags() {
    return s_view.flags;
}

void GmViewSetCursor(uint32_t frameId, MathVec2 point) {
    if (frameId != s_view.frame || (point.x == s_view.cursor.x && point.y == s_view.cursor.y)) return;
    s_view.cursor = point;
    s_view.flags |= GM_VIEW_FLAG_MOUSE_MOVED;
}

void GmViewSetFlag(uint32_t flag, bool on) {
    s_view.flags = on ? s_view.flags | flag : s_view.flags & ~flag;
}

void GmViewErrorTextTimer(uint32_t view) {
    FrameKillTimer(view, GM_VIEW_TIMER_ERROR_TEXT);
    const uint32_t error = FrameGetChild(view, GM_VIEW_CHILD_ERROR_TEXT);
    if (!error) {
        LogMsg(LOG_ERROR, "GmViewErrorTextTimer: the error text is gone; nothing fades");
        return;
    }
    FrameFadeOpacity(error, 1, 0, 1.5f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
}

void GmViewRebuild(uint32_t view) {
    if (view != s_view.frame) return;
    const uint32_t party = FrameGetChild(view, GM_HUD_PARTY);
    const bool partyShown = party && FrameIsVisible(party);
    FrameDestroyChildren(view);
    // Why: the creation starts the icon caches and the agent texts again.
    UiIconShutdown();
    AtShutdown();
    const uintptr_t none = 0;
    GmViewCreate(view, (uintptr_t)&none);
    FrameInvalidateLayout(view);
    GmCallsGet().camSetAgent(s_view.followed);
    if (partyShown) GmViewPartyWindowShow(view, true);
}

void GmViewTestSetPlaceQuery(const UiCustomizeQuery* query) {
    s_gmViewPlaceScripted = query != nullptr;
    s_gmViewPlaceQuery = query ? *query : UiCustomizeQuery{};
}
