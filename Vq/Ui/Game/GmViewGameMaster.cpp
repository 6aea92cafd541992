// GmViewGameMaster.cpp: the game master's developer keys (modifier word 6) and the examine command: debug
// displays, teleports, developer panels, the post-effect cycle, the prop pick and the developer chat commands.
#include "Vq/Ui/Game/GmViewGameMaster.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Dialog/DlgDev.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewGameMasterLocal.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdio>

namespace {

constexpr uint32_t GM_GAME_MASTER_KEYS[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90, 33,
                                            34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
constexpr uint32_t GM_GM_CHILD_SOUND_PANEL = 17, GM_GM_CHILD_TEXT_PANEL = 18;
constexpr uint32_t GM_GM_SOUND_PANEL_STYLE = 0x20, GM_GM_SOUND_PANEL_CLASS = 65;
constexpr uint32_t GM_GM_PREF_CONCISE = 50;
constexpr uint32_t GM_GM_CONCISE_HELD_MODE = 5;
constexpr int GM_GM_POST_PRESETS = 9;
constexpr float GM_GM_PICK_LENGTH = 25000;
constexpr unsigned GM_GM_COMMAND_CHARS = 50;
// Why 32 and not 16: "/.examine " and a 32-bit id take up to 20 characters; 16 would cut the id.
constexpr unsigned GM_GM_EXAMINE_CHARS = 32;

struct GmGmState {
    uint32_t view = 0;
    unsigned location = 0;
    int postEffect = -1;
    bool highDetail = false;
    bool cloth = true;
};
GmGmState s_gm;

const GmGameMasterCalls& Gmc() {
    return GmGameMasterCallsGet();
}

// A narrow command as the chat module's wide text.
void GmGmSendCommand(const char* narrow, unsigned capacity, uint32_t value) {
    wchar text[GM_GM_EXAMINE_CHARS > GM_GM_COMMAND_CHARS ? GM_GM_EXAMINE_CHARS : GM_GM_COMMAND_CHARS];
    unsigned i = 0;
    for (; narrow[i] && i + 1 < capacity; ++i) text[i] = (wchar)(unsigned char)narrow[i];
    text[i] = 0;
    Gmc().chatSend(text, value);
}

// Keys 26 and 27: the index steps through the map's locations of list 1 with wrap-around.
void GmGmTeleportCycle(bool forward) {
    const unsigned n = Gmc().locationCount();
    if (!n) return;
    // Why: the index may come from a map with more locations than this one.
    if (s_gm.location >= n) s_gm.location = 0;
    if (forward)
        s_gm.location = s_gm.location + 1 >= n ? 0 : s_gm.location + 1;
    else
        s_gm.location = s_gm.location == 0 ? n - 1 : s_gm.location - 1;
    Gmc().teleportToLocation(s_gm.location);
}

void GmGmHighDetail() {
    s_gm.highDetail = !s_gm.highDetail;
    Gmc().modelHighDetail(s_gm.highDetail);
}

void GmGmSoundPanel(uint32_t view) {
    if (const uint32_t panel = FrameGetChild(view, GM_GM_CHILD_SOUND_PANEL)) {
        FrameDestroy(panel);
        return;
    }
    // Why the check: a dialog open elsewhere is only brought forward, and its classes stay as they are.
    const uint32_t panel = DlgDevSoundOpen(view, GM_GM_SOUND_PANEL_STYLE, GM_GM_CHILD_SOUND_PANEL);
    if (panel && panel == FrameGetChild(view, GM_GM_CHILD_SOUND_PANEL))
        FrameAddClass(panel, UiCtlDlgProc, GM_GM_SOUND_PANEL_CLASS);
}

void GmGmTextPanel(uint32_t view) {
    if (const uint32_t panel = FrameGetChild(view, GM_GM_CHILD_TEXT_PANEL)) {
        FrameDestroy(panel);
        return;
    }
    if (FrameCreate(view, 0, GM_GM_CHILD_TEXT_PANEL, DlgDevTextProc, 0, u"DevText"))
        FrameApplyForm(view, u"GmView-Dialog");
}

// Key 38: presets 0 to 8 in turn, then a fade out and the cycle again.
void GmGmPostEffectCycle() {
    ++s_gm.postEffect;
    if (s_gm.postEffect >= GM_GM_POST_PRESETS) {
        s_gm.postEffect = -1;
        Gmc().postEffect(0, 0);
        return;
    }
    Gmc().postEffect((uint32_t)s_gm.postEffect, 1);
}

void GmGmCloth() {
    s_gm.cloth = !s_gm.cloth;
    Gmc().clothSetEnabled(s_gm.cloth);
}

// Key 42: the prop under the cursor, along the ray shortened to the terrain's first hit.
void GmGmPropPick(uint32_t view) {
    MathVec3 origin, direction;
    if (!Gmc().cursorRay(view, &origin, &direction)) {
        LogMsg(LOG_DEBUG, "No prop intersection found");
        return;
    }
    float length = GM_GM_PICK_LENGTH;
    Gmc().terrainRay(origin, direction, &length);
    unsigned prop = 0;
    if (!Gmc().propRay(origin, direction, &length, &prop)) {
        LogMsg(LOG_DEBUG, "No prop intersection found");
        return;
    }
    const wchar* name = Gmc().propFileName(prop);
    if (!name) {
        LogMsg(LOG_DEBUG, "No prop intersection found");
        return;
    }
    if (const uint32_t fileId = ExtractArchiveFileId(name, nullptr))
        LogMsg(LOG_DEBUG, "Intersection with prop file 0x%x found", fileId);
    else
        LogMsg(LOG_DEBUG, u"Intersection with prop file \"%s\" found", name);
}

// Key 68: the concise descriptions flip while the key is held; its release (GmViewKeyUp) flips them back.
void GmGmConciseToggle(uint32_t view) {
    if (GmViewGetFlags() & GM_VIEW_FLAG_CONCISE_TOGGLE) return;
    LogMsg(LOG_DEBUG, "Engaging quick-toggle of concise skill descriptions.");
    Gmc().prefSetFlag(GM_GM_PREF_CONCISE, Gmc().prefFlag(GM_GM_PREF_CONCISE) ? 0 : 1);
    GmViewSetFlag(GM_VIEW_FLAG_CONCISE_TOGGLE, true);
    FrameUnregisterKey(view, GM_KEY_CONCISE, GM_KEY_MODE_GAME_MASTER);
    FrameRegisterKey(view, GM_KEY_CONCISE, GM_GM_CONCISE_HELD_MODE);
}

void GmGmFreeCamera(uint32_t view) {
    Gmc().camSetFree(!Gmc().camFree());
    FrameUnregisterKeys(view);
    Gmc().registerKeys(view);
}

void GmGmSkillLog(uint32_t view) {
    const bool on = (GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG) != 0;
    for (uint32_t id = UI_MSG_UI_023; id <= UI_MSG_AGENT_027; ++id) {
        if (on)
            FrameUnsubscribeMsg(view, id);
        else
            FrameSubscribeMsg(view, id);
    }
    GmViewSetFlag(GM_VIEW_FLAG_SKILL_LOG, !on);
}

void GmGmMapPref() {
    Gmc().mapSetPref(0, Gmc().mapGetPref(0) ? 0 : 1);
    LogMsg(LOG_DEBUG, "GmViewGameMasterKey: map preference 0 is now %u (the map prints no state)", Gmc().mapGetPref(0));
}

void GmGmNotBuilt(uint32_t key, const char* what) {
    LogMsg(LOG_DEBUG, "GmViewGameMasterKey: key %u: %s is not built; nothing happens", key, what);
}

// A new view starts with fresh toggles.
void GmGmFollowView(uint32_t view) {
    if (s_gm.view == view) return;
    GmViewGameMasterViewDestroyed();
    s_gm.view = view;
}

} // namespace

void GmViewRegisterGameMasterKeys(uint32_t view) {
    // Why a check, not an assertion: the flag is the server's, which may withdraw it between two calls.
    if (!Gmc().gameMaster()) return;
    for (uint32_t key : GM_GAME_MASTER_KEYS) FrameRegisterKey(view, key, GM_KEY_MODE_GAME_MASTER);
}

bool GmViewGameMasterKey(uint32_t view, uint32_t key, uint32_t modifiers) {
    if (modifiers != GM_GAME_MASTER_MODIFIERS) return false;
    // Why: after the server withdraws the flag the keys fall through to the ordinary key actions.
    if (!Gmc().gameMaster()) return false;
    GmGmFollowView(view);
    const GmGameMasterCalls& c = Gmc();
    switch (key) {
    case 26: GmGmTeleportCycle(false); break;
    case 27: GmGmTeleportCycle(true); break;
    case 33: c.mapToggleVisData(); break;
    case 34: GmGmHighDetail(); break;
    case 35: GmGmNotBuilt(key, "the model engine's developer display"); break;
    case 36: GmGmSoundPanel(view); break;
    case 37: GmGmTextPanel(view); break;
    case 38: GmGmPostEffectCycle(); break;
    case 39: c.mapCyclePropVisMode(); break;
    case 40: GmGmCloth(); break;
    case 41: GmGmSendCommand("/.write", GM_GM_COMMAND_CHARS, 0); break;
    case 42: GmGmPropPick(view); break;
    case 65: c.avWriteErrorLog("AvError.log"); break;
    case 68: GmGmConciseToggle(view); break;
    case 69: break;
    case 70: GmGmFreeCamera(view); break;
    case 75: c.mapToggleTerrainDisplay(); break;
    case 76: GmGmSkillLog(view); break;
    case 79: GmGmNotBuilt(key, "the map's developer dump"); break;
    case 80: GmGmNotBuilt(key, "the props' developer highlight"); break;
    case 83: GmGmNotBuilt(key, "the agent module's developer pass"); break;
    case 84: c.teleportToCursor(view); break;
    case 86: GmGmMapPref(); break;
    case 90: GmGmSendCommand("/.hotkey 1 4", GM_GM_COMMAND_CHARS, 0); break;
    default: return false;
    }
    return true;
}

void GmViewExamineTarget(uint32_t agent) {
    if (!agent || !Gmc().gameMaster()) return;
    char command[GM_GM_EXAMINE_CHARS];
    std::snprintf(command, sizeof(command), "/.examine %u", agent);
    GmGmSendCommand(command, GM_GM_EXAMINE_CHARS, agent);
}

void GmViewGameMasterViewDestroyed() {
    if (s_gm.highDetail) Gmc().modelHighDetail(false);
    s_gm = GmGmState{};
}

GmGameMasterState GmViewGameMasterTestState() {
    return {s_gm.location, s_gm.postEffect, s_gm.highDetail, s_gm.cloth};
}
