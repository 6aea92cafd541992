// UiPregame.cpp: the pregame scene: its screens, their notifications relayed to the game frame, the scene
// messages, the character slots, the environment and the camera's fixed targets, the ambience and music.
#include "Vq/Ui/Pregame/UiPregame.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/UiPregameCamera.h"
#include "Vq/Ui/Pregame/UiPregameLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Engine/Model/MdlTexture.h"
#include "Engine/Sound/Snd.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Download/Download.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Account/ActFrLogin.h"
#include "Vq/Ui/Char/UiChSelect.h"
#include "Vq/Ui/Controls/DnStat.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChModelLocal.h"
#include "Vq/Ui/Char/UiChPlayStyle.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <vector>

// Runs the pregame scene as one frame whose state lives in a single s_scene object, made on the
// create message and freed on the destroy message. UiPregameProc takes each frame message and
// routes it to the camera, the timers, the child screens' notifications or the scene's own
// messages. The screens hold no models of their own here: character select reports its slots, and
// the scene keeps a parallel list with a model reference per filled slot. Focus, environment and
// camera all read that list, so focus has to be dropped before a model is released. Outside calls
// go through a table that tests can replace.
constexpr bool UiPregameSame(uint32_t a, uint32_t b) {
    return a == b;
}
static_assert(UiPregameSame(PREGAME_STATE_LOGIN, UI_STATE_PREGAME_LOGIN) &&
                  UiPregameSame(PREGAME_STATE_SELECT, UI_STATE_PREGAME_CHAR_SELECT) &&
                  UiPregameSame(PREGAME_STATE_CREATE, UI_STATE_PREGAME_CHAR_CREATE_PREPARE) &&
                  UiPregameSame(PREGAME_STATE_NONE, UI_STATE_PREGAME),
              "the scene's states are the game frame's");
static_assert(UiPregameSame(PREGAME_MSG_GET_STATE, UI_PREGAME_MSG_STATE) &&
                  UiPregameSame(PREGAME_MSG_LOGIN_STORED, UI_PREGAME_MSG_AUTO_LOGIN) &&
                  UiPregameSame(PREGAME_MSG_SHOW, UI_PREGAME_MSG_SHOW_SUB),
              "the game frame's names of the scene's messages");

namespace {

constexpr uint32_t PREGAME_STYLE_SCREEN = 0x80;
constexpr uint32_t PREGAME_CLASS_STYLE = 0x40;
constexpr uint32_t PREGAME_MOUSE_MASK = 0x26;
constexpr uint32_t PREGAME_KEY_FLAGS = 4;
constexpr uint32_t PREGAME_KEYS[] = {28, 29, 30, 31};
constexpr uint32_t PREGAME_DOWNLOAD_LAYER = 1;
constexpr float PREGAME_LOGIN_FADE_SECONDS = 0.25f;
constexpr float PREGAME_MUSIC_RETRY_SECONDS = 1.0f;
constexpr float PREGAME_DEFERRED_SECONDS = 1.0f; // how often a waiting slot checks its files
constexpr uint32_t PREGAME_PREF_FLAG_PLATFORM_AUTO_LOGIN = 104; // "PlatformAutoLogin"
constexpr uint32_t PREGAME_LOGIN_METHOD_NONE = 0;

// One entry per slot reported by character select, at the same index. The struct has no
// destructor, so the reference in model is not given back by itself: UiPregameReleaseSlotModel has
// to run before an entry is erased or its model replaced. Growth of the vector just moves the
// pointer along, with no change of the count.
struct PregameSlot {
    UiChSummary summary;
    UiChModel* model = nullptr; // the pregame character model (one reference); null for an empty slot
    wchar name[PREGAME_NAME_CHARS] = {};
};

// The slot numbers in here are plain indexes into charSlots and may outlive a reset of the list,
// so they are compared with its size before use. Those comparisons also stand in for a test
// against PREGAME_SLOT_NONE, which works only while that value is not below any possible list
// size.
struct UiPregameScene {
    uint32_t frame = 0;
    uint32_t environmentIndex = PREGAME_CAMERAS; // 4: no environment built yet
    PreEnvironment* environment = nullptr;
    UiPregameCamera camera;
    // The slot that really holds the preview model during creation. It can differ from createSlot,
    // the slot the player picked, when that one already has a model; it stays PREGAME_SLOT_NONE
    // until UiPregameBeginPreview has found a place.
    uint32_t charCreation = PREGAME_SLOT_NONE;
    uint32_t focusedSlot = PREGAME_SLOT_NONE;
    // Focus put aside by UiPregameShow while character select is hidden, and given back when it is
    // shown again.
    uint32_t savedFocusedSlot = PREGAME_SLOT_NONE;
    std::vector<PregameSlot> charSlots;
    // Set by UiPregameBeginCreation and read by UiPregameBeginPreview, which does nothing until a
    // slot has been named here.
    uint32_t createSlot = PREGAME_SLOT_NONE;
    uint32_t keysRegistered = 0;
    TArray<HGrModel> renderList;    // the characters' parts of the frame, handed to the lights
    std::vector<uint32_t> deferred; // slots whose model waits for the content files of its equipment
};

// Null before the create message and after the destroy message. UiPregameProc tests it before
// calling the handlers, which then use it unchecked.
UiPregameScene* s_scene;

// ---- Outside calls

void UiPregameRealPlaySound(uint32_t fileId, uint32_t flags) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    SndPlay(path, flags);
}

bool UiPregameRealFileReady(uint32_t fileId) {
    return FileExists(nullptr, fileId, 0);
}

uint32_t UiPregameRealGetTexMode() {
    return ModelGetTexMode();
}

void UiPregameRealSetTexMode(uint32_t mode) {
    ModelSetTexMode(mode);
}

// The first member is indexed by child code in UiPregameCreateChild, so the order of the four
// procedures has to follow the PREGAME_CHILD_ codes. A swap would open the wrong screen under a
// code, and its notifications would be read as another screen's.
const UiPregameCalls s_pregameRealCalls = {
    {ActFrLoginProc, UiCharSelectProc, UiChPlayStyleProc, DnStatProc},
    GcLogout,
    ChatDestroy,
    UiPregameRealPlaySound,
    DownloadQueueFiles,
    UiPregameRealFileReady,
    UiPregameRealGetTexMode,
    UiPregameRealSetTexMode,
    PreEnvironmentCreate,
};
const UiPregameCalls* s_pregameCalls = &s_pregameRealCalls;

// Looks the table up on each use instead of keeping a reference, so a table set by
// UiPregameSetCallsForTest takes effect with the next call.
const UiPregameCalls& Calls() {
    return *s_pregameCalls;
}

// ---- Children

uint32_t UiPregameChild(uint32_t code) {
    // Gives 0 both without a scene and without such a child, so callers need one test. A child
    // already being destroyed can still be returned; UiPregameLiveChild filters those out.
    return s_scene ? FrameGetChild(s_scene->frame, code) : 0;
}

// The child with code when it exists and is not being destroyed.
uint32_t UiPregameLiveChild(uint32_t code) {
    const uint32_t child = UiPregameChild(code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// Needs a live scene. A null procedure in the table means the screen is left out, and the result
// is then 0, which callers treat as no child.
uint32_t UiPregameCreateChild(uint32_t code, uint32_t style, uintptr_t param, const wchar* name) {
    const FrameProc proc = Calls().children[code];
    if (!proc) return 0;
    return FrameCreate(s_scene->frame, style, code, proc, param, name);
}

void UiPregameDestroyChild(uint32_t code) {
    if (const uint32_t child = UiPregameChild(code)) FrameDestroy(child);
}

// The order of the tests matters because screens overlap. During creation, character select is
// still alive but hidden under the play-style page, and after log-in the log-in screen is still
// fading while character select is already up. Testing the later screen first gives CREATE and
// SELECT in those cases.
uint32_t UiPregameState() {
    if (UiPregameLiveChild(PREGAME_CHILD_PLAY_STYLE)) return PREGAME_STATE_CREATE;
    if (UiPregameLiveChild(PREGAME_CHILD_SELECT)) return PREGAME_STATE_SELECT;
    if (UiPregameLiveChild(PREGAME_CHILD_LOGIN)) return PREGAME_STATE_LOGIN;
    return PREGAME_STATE_NONE;
}

// Not the same as UiPregameState() == PREGAME_STATE_LOGIN: only the absence of character select
// counts, so it is also true with no screen at all, and false while character select is still
// being destroyed.
bool UiPregameIsStateLogin() {
    return !UiPregameChild(PREGAME_CHILD_SELECT);
}

// keysRegistered records which of the two calls came last. It is no guard: registering and
// unregistering go ahead whatever it holds.
void UiPregameRegisterKeys() {
    for (uint32_t key : PREGAME_KEYS) FrameRegisterKey(s_scene->frame, key, PREGAME_KEY_FLAGS);
    s_scene->keysRegistered = 1;
}

void UiPregameUnregisterKeys() {
    for (uint32_t key : PREGAME_KEYS) FrameUnregisterKey(s_scene->frame, key, PREGAME_KEY_FLAGS);
    s_scene->keysRegistered = 0;
}

// ---- Environment and camera

// What the camera works on: the focused slot's model, else the creation slot's.
UiPregameCameraView UiPregameView() {
    UiPregameCameraView view = {s_scene->frame, s_scene->environment, nullptr, false};
    const uint32_t slots = (uint32_t)s_scene->charSlots.size();
    if (s_scene->focusedSlot < slots && s_scene->charSlots[s_scene->focusedSlot].model) {
        view.shown = (UiChModel*)s_scene->charSlots[s_scene->focusedSlot].model;
        // Tells the camera that the model is the focused one and not the fallback. With focus on
        // slot 1 and a model there, the view is slot 1 and true; with no focus and creation in
        // slot 3, it is slot 3 and false. With neither, shown stays null.
        view.shownFocused = true;
    } else if (s_scene->charCreation < slots) {
        view.shown = (UiChModel*)s_scene->charSlots[s_scene->charCreation].model;
    }
    return view;
}

// Moves focus for the environment and the camera together. focusedSlot is written first because
// UiPregameView reads it for the framing at the end. PREGAME_SLOT_NONE, or a slot without a model,
// gives the environment a null focus, which is how callers detach a model before releasing it.
void UiPregameFocus(uint32_t slot) {
    s_scene->focusedSlot = slot;
    void* model = slot < s_scene->charSlots.size() ? s_scene->charSlots[slot].model : nullptr;
    if (s_scene->environment) s_scene->environment->SetFocus((UiChModel*)model);
    UiPregameCameraFrame(&s_scene->camera, UiPregameView(), false);
}

void UiPregameSetCameraMode(uint32_t mode) {
    UiPregameCameraSetMode(&s_scene->camera, UiPregameView(), mode);
}

// The camera as character select wants it (entering it and coming back from creation).
void UiPregameCameraToSelect() {
    UiPregameSetCameraMode(PREGAME_CAMERA_SELECT);
}

void UiPregameRender(const FrameMsgRender3D* record) {
    UiPregameCameraRender(&s_scene->camera, UiPregameView(), record);
}

void UiPregameUpdateModels(float elapsed);

// Once a frame, before rendering (elapsed seconds).
void UiPregamePrepare(float elapsed) {
    UiPregameCameraStep(&s_scene->camera, UiPregameView(), elapsed);
    UiPregameUpdateModels(elapsed);
}

// Declared ahead because UiPregameApplyEnvironment has to open character select again after
// destroying it for a texture mode change.
void UiPregameEnterCharSelect();

// ---- Slot models

UiPregameSlotFiles UiPregameFiles() {
    return {Calls().queueFiles, Calls().fileReady};
}

// Stops at the first match, which is enough because an index is listed at most once:
// UiPregameSetUpSlot runs only for a new slot or after the old model's release came through here.
// The timer is stopped with the last waiting slot; a slot that was not waiting changes nothing.
void UiPregameDropDeferred(uint32_t index) {
    std::vector<uint32_t>& deferred = s_scene->deferred;
    for (size_t i = 0; i < deferred.size(); ++i)
        if (deferred[i] == index) {
            deferred.erase(deferred.begin() + (ptrdiff_t)i);
            if (deferred.empty()) FrameKillTimer(s_scene->frame, PREGAME_TIMER_DEFERRED);
            return;
        }
}

// Gives back the slot's reference but keeps the entry, so the indexes of later slots stay valid.
// The slot leaves the deferred list first, since the deferred timer would otherwise keep coming
// back to a slot with no model. Calling it on an empty slot is harmless.
void UiPregameReleaseSlotModel(uint32_t index) {
    PregameSlot& slot = s_scene->charSlots[index];
    UiPregameDropDeferred(index);
    if (slot.model) slot.model->DecRef();
    slot.model = nullptr;
}

void UiPregameReleaseAllSlots() {
    // Cleared up front, so the release of each slot finds nothing to search. A deferred timer
    // still pending then fires on an empty list, does nothing and is not armed again.
    s_scene->deferred.clear();
    for (uint32_t i = 0; i < s_scene->charSlots.size(); ++i) UiPregameReleaseSlotModel(i);
    s_scene->charSlots.clear();
}

// Appearance and clothes of slot index's model from its summary; a slot whose files are still to come waits
// in the deferred list in its starter outfit.
void UiPregameSetUpSlot(uint32_t index) {
    PregameSlot& slot = s_scene->charSlots[index];
    if (UiPregameSlotSetUp(slot.model, slot.summary, UiPregameFiles())) return;
    // The timer is shared by the waiting slots, so only the first one starts it. The test has to
    // come before push_back, after which the list is never empty.
    if (s_scene->deferred.empty()) FrameSetTimer(s_scene->frame, PREGAME_TIMER_DEFERRED, PREGAME_DEFERRED_SECONDS);
    s_scene->deferred.push_back(index);
}

void UiPregameOnDeferredTimer() {
    std::vector<uint32_t>& deferred = s_scene->deferred;
    // The index moves on only when nothing was erased, because erasing shifts the next entry into
    // the current place. With slots 1, 3 and 4 waiting and 3 ready, the list becomes 1, 4 and the
    // same position now checks slot 4.
    for (size_t i = 0; i < deferred.size();) {
        PregameSlot& slot = s_scene->charSlots[deferred[i]];
        if (slot.model && UiPregameSlotDressLater(slot.model, slot.summary, UiPregameFiles()))
            deferred.erase(deferred.begin() + (ptrdiff_t)i);
        else
            ++i;
    }
    // Armed again only while slots still wait, so the checks end by themselves once the last slot
    // is dressed.
    if (!deferred.empty()) FrameSetTimer(s_scene->frame, PREGAME_TIMER_DEFERRED, PREGAME_DEFERRED_SECONDS);
}

void UiPregameUpdateModels(float elapsed) {
    std::vector<UiChModel*> models;
    models.reserve(s_scene->charSlots.size());
    // Empty slots go in as null, so the array keeps one entry per slot and its positions match the
    // slot indexes.
    for (const PregameSlot& slot : s_scene->charSlots) models.push_back(slot.model);
    HGrLightZone zone = s_scene->environment ? s_scene->environment->GetLightZone() : nullptr;
    UiPregameSlotsUpdate(elapsed, (unsigned)models.size(), models.data(), zone, &s_scene->renderList);
}

// Brings the scene in line with the environment chosen in the preferences, and does nothing when
// that one is already up. A new environment may need another texture mode, in which case the
// character models and the select screen are torn down before the switch and rebuilt after it.
// Placement, focus and camera follow at the end, once the environment is loaded.
void UiPregameApplyEnvironment() {
    // No change of environment under the creation page. environmentIndex is left as it was, so a
    // changed preference is not lost: the next call that gets past this line still sees the
    // difference.
    if (UiPregameChild(PREGAME_CHILD_PLAY_STYLE)) return;
    const uint32_t index = PrGetValue(PREF_VALUE_PREGAME_SCENE);
    if (index == s_scene->environmentIndex) return;
    s_scene->environmentIndex = index;
    if (s_scene->environment) s_scene->environment->Release();
    s_scene->environment = Calls().createEnvironment(index);
    bool selectRebuilt = false;
    const uint32_t texMode = s_scene->environment->GetTexMode();
    if (texMode != Calls().modelGetTexMode()) {
        // The characters' models take their textures in the engine's mode; the screen holding them is made
        // afresh once the mode changed.
        std::vector<uint32_t> rebuilt;
        // Remembers which slots had a model, then releases them before the mode changes. Empty
        // slots are not listed, so they stay empty after the rebuild.
        for (uint32_t i = 0; i < s_scene->charSlots.size(); ++i)
            if (s_scene->charSlots[i].model) {
                rebuilt.push_back(i);
                UiPregameReleaseSlotModel(i);
            }
        if (const uint32_t select = UiPregameChild(PREGAME_CHILD_SELECT)) {
            FrameDestroy(select);
            // The screen is opened again only near the end of the function, when the environment
            // is loaded and the surviving models are placed.
            selectRebuilt = true;
        }
        Calls().modelSetTexMode(texMode);
        for (uint32_t i : rebuilt) {
            if (i >= s_scene->charSlots.size()) continue; // Why: the select screen's end may reset the list
            // A fresh model takes the old one's place, and the slot owns the one reference counted
            // here. The summary was kept in the slot, so UiPregameSetUpSlot can dress the new
            // model from it, or put the slot back in the deferred list.
            UiChModel* model = new UiChModel();
            model->IncRef();
            s_scene->charSlots[i].model = model;
            UiPregameSetUpSlot(i);
        }
    }
    s_scene->environment->Load();
    s_scene->environment->Activate();
    // The models still stand where the former environment put them, so each is placed again. The
    // creation slot is passed over.
    for (uint32_t i = 0; i < s_scene->charSlots.size(); ++i)
        if (s_scene->charSlots[i].model && i != s_scene->charCreation)
            UiPregameSlotPlace(s_scene->charSlots[i].model, s_scene->environment);
    // A rebuilt model knows nothing of the preview state its predecessor had, so the focused one
    // is put into it again before the new environment gets its focus.
    if (s_scene->focusedSlot < s_scene->charSlots.size() && s_scene->charSlots[s_scene->focusedSlot].model)
        s_scene->charSlots[s_scene->focusedSlot].model->MakeControlledPreview();
    if (s_scene->focusedSlot != PREGAME_SLOT_NONE) UiPregameFocus(s_scene->focusedSlot);
    if (selectRebuilt) UiPregameEnterCharSelect();
    // The current mode is entered afresh and not just kept: yaw and its target go to zero and the
    // mode field reads as log-in, then the saved mode is set through the usual path. Setting the
    // target along with the value leaves no old turn for the camera to finish.
    if (s_scene->environment->HasFixedProjection()) {
        const uint32_t mode = s_scene->camera.mode;
        s_scene->camera.yaw.value = s_scene->camera.yaw.target = 0;
        s_scene->camera.mode = PREGAME_CAMERA_LOGIN;
        UiPregameSetCameraMode(mode);
    }
}

// ---- Screens

void UiPregameEnterCharSelect() {
    FrameBroadcastMsg(UI_MSG_RATING_NOTICE_START, 0, nullptr);
    UiPregameRegisterKeys();
    UiPregameCreateChild(PREGAME_CHILD_SELECT, PREGAME_STYLE_SCREEN, 0, u"UiCharSelect");
    UiPregameCameraToSelect();
}

// Undoes UiPregameBeginCreation: the page goes, the keys come back, and the hidden select screen
// is asked which slot it stands on, so that focus, model and selected name agree again. Without a
// select screen only the page, the keys and the environment are dealt with.
void UiPregameReturnToCharSelect() {
    UiPregameDestroyChild(PREGAME_CHILD_PLAY_STYLE);
    UiPregameRegisterKeys();
    if (const uint32_t select = UiPregameChild(PREGAME_CHILD_SELECT)) {
        // Starts at -1 so that a screen which leaves the result untouched counts as having no
        // slot. The sign is tested before the cast, as -1 taken as unsigned would be a huge index.
        int32_t slot = -1;
        FrameSendMsg(select, CHAR_SELECT_MSG_GET_SLOT, 0, &slot);
        const bool known = slot >= 0 && (uint32_t)slot < s_scene->charSlots.size();
        if (known && s_scene->charSlots[slot].model) s_scene->charSlots[slot].model->MakeControlledPreview();
        UiPregameFocus(known ? (uint32_t)slot : PREGAME_SLOT_NONE);
        FrameShow(select, 1);
        FrameEnable(select, 1);
        // Why: Create cleared the screen's selected name, so Play stayed hidden and disabled while the card
        // still showed the character; the character of the slot it left from is selected again.
        if (known && s_scene->charSlots[slot].name[0])
            FrameSendMsg(select, CHAR_SELECT_MSG_SELECT_CHARACTER, (uintptr_t)s_scene->charSlots[slot].name, nullptr);
        UiPregameCameraToSelect();
    }
    // Comes after the page was destroyed, since the environment is not changed while that page is
    // found. A scene preference changed during creation can take effect here.
    UiPregameApplyEnvironment();
}

// Takes the scene back to the log-in screen. The select screen goes first, then focus is cleared
// so that neither environment nor camera refers to a model, and only then are the slots released.
// Chat and connection are closed before the new log-in screen opens. Both callers pass flag 0,
// which leaves the plain screen style.
void UiPregameLogout(uint32_t flag) {
    FrameKillTimer(s_scene->frame, PREGAME_TIMER_DEFERRED);
    UiPregameUnregisterKeys();
    UiPregameDestroyChild(PREGAME_CHILD_SELECT);
    if (s_scene->focusedSlot != PREGAME_SLOT_NONE) UiPregameFocus(PREGAME_SLOT_NONE);
    s_scene->charCreation = PREGAME_SLOT_NONE;
    UiPregameReleaseAllSlots();
    Calls().chatDestroy();
    Calls().gcLogout();
    // Why: a log-in screen still fading out from the last log-in holds child 0; the new one takes its place.
    UiPregameDestroyChild(PREGAME_CHILD_LOGIN);
    UiPregameCreateChild(PREGAME_CHILD_LOGIN, PREGAME_STYLE_SCREEN + flag, 0, u"ActFrLogin");
    UiPregameCameraToLogin(&s_scene->camera);
    FrameBroadcastMsg(UI_MSG_PREGAME_SHOWN, 0, nullptr);
}

// Character select opens at once while the log-in screen is still fading on top of it for a
// quarter of a second. The old screen is disabled first so it takes no input during the fade, and
// the fade itself destroys it at the end.
void UiPregameLoginDone() {
    UiPregameDestroyChild(PREGAME_CHILD_SELECT);
    if (const uint32_t login = UiPregameChild(PREGAME_CHILD_LOGIN)) {
        FrameEnable(login, 0);
        FrameFadeOpacity(login, 1.0f, 0.0f, PREGAME_LOGIN_FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    UiPregameEnterCharSelect();
}

void UiPregameLoginStored(const UiPregameAutoLogin* stored) {
    // Why not an assertion: the shell sends the start-up log-in once; arriving after the log-in it is late,
    // not a broken program.
    if (!UiPregameIsStateLogin()) {
        LogMsg(LOG_ERROR, "UiPregameLoginStored: the scene is past the log-in screen; ignored");
        return;
    }
    if (!stored || !stored->password || !stored->password[0]) {
        LogMsg(LOG_ERROR, "UiPregameLoginStored: no password in the record; ignored");
        return;
    }
    const uint32_t login = UiPregameChild(PREGAME_CHILD_LOGIN);
    // The dialog is a child of the log-in screen, not of the scene, and its code is the dialog's
    // number added to a base. It exists only while that dialog is open, so the lookup doubles as
    // the test for it.
    const uint32_t dialog = login ? FrameGetChild(login, ACT_FR_LOGIN_DLG_CODE + DLG_LOGIN) : 0;
    if (!dialog) {
        LogMsg(LOG_ERROR, "UiPregameLoginStored: the log-in dialog is not open; ignored");
        return;
    }
    FrameSendMsg(dialog, DLG_LOGIN_MSG_LOGIN, (uintptr_t)stored->password, nullptr);
}

// Shows or hides whichever screen is current. Character select also gives up its focus while
// hidden and gets it back when shown. Hide and show have to alternate: a second hide in a row
// would save the focus that the first one had already cleared.
void UiPregameShow(uint32_t show) {
    switch (UiPregameState()) {
    case PREGAME_STATE_LOGIN:
        FrameShow(UiPregameChild(PREGAME_CHILD_LOGIN), show);
        break;
    case PREGAME_STATE_SELECT:
        if (show) {
            UiPregameFocus(s_scene->savedFocusedSlot);
        } else {
            s_scene->savedFocusedSlot = s_scene->focusedSlot;
            UiPregameFocus(PREGAME_SLOT_NONE);
        }
        FrameShow(UiPregameChild(PREGAME_CHILD_SELECT), show);
        break;
    case PREGAME_STATE_CREATE:
        FrameShow(UiPregameChild(PREGAME_CHILD_PLAY_STYLE), show);
        break;
    default:
        break;
    }
}

// ---- Character slots

uint32_t UiPregameFindSlot(const wchar* name) {
    if (!name) return PREGAME_SLOT_NONE;
    for (uint32_t i = 0; i < s_scene->charSlots.size(); ++i)
        if (s_scene->charSlots[i].name[0] &&
            StrCmp(s_scene->charSlots[i].name, name, PREGAME_NAME_CHARS) == 0)
            return i;
    return PREGAME_SLOT_NONE;
}

// Appends one slot in the order character select reports them, which is what keeps the indexes of
// both lists equal. An entry without a name still takes up a place, with no model, for the same
// reason. A summary that cannot be read is logged, but the slot stays and its model is still set
// up.
void UiPregameAddSlot(const UiChSelectSlotAdded* added) {
    if (s_scene->charSlots.size() >= PREGAME_MAX_SLOTS) {
        LogMsg(LOG_ERROR, "UiPregameAddSlot: %u slots already; the slot is dropped", PREGAME_MAX_SLOTS);
        return;
    }
    s_scene->charSlots.emplace_back();
    const uint32_t index = (uint32_t)(s_scene->charSlots.size() - 1);
    // Taken after emplace_back, because growth of the vector may move the entries. Nothing called
    // further down adds a slot, so the reference holds to the end.
    PregameSlot& slot = s_scene->charSlots.back();
    if (!added || !added->entry || !added->entry->name[0]) return;
    StrCopy(slot.name, added->entry->name, PREGAME_NAME_CHARS);
    slot.model = added->model;
    if (slot.model) {
        // The select screen passes a model it already has; the slot counts its own reference,
        // given back in UiPregameReleaseSlotModel.
        slot.model->IncRef();
        UiPregameSlotPlace(slot.model, s_scene->environment);
    }
    uint32_t outdated = 0;
    if (!slot.summary.ReadEntry(*added->entry, &outdated)) {
        // Why the slot and not the name: names stay out of the log.
        LogMsg(
            LOG_ERROR,
            "UiPregameAddSlot: Character summary invalid for slot %u.  Please log in with this character to "
            "correct the problem.",
            (unsigned)(s_scene->charSlots.size() - 1));
    }
    if (slot.model) UiPregameSetUpSlot(index);
}

// Turns the slot into a free one without erasing it, so the slots after it keep their indexes.
// With its model null and its name empty it can serve for a later preview and is skipped by
// UiPregameFindSlot.
void UiPregameEmptySlot(uint32_t index) {
    UiPregameReleaseSlotModel(index);
    MemZero(s_scene->charSlots[index].name, sizeof(s_scene->charSlots[index].name));
}

void UiPregameOnDeleted(const wchar* name) {
    const uint32_t index = UiPregameFindSlot(name);
    if (index == PREGAME_SLOT_NONE) return;
    // Before the release below, so that the environment is no longer focused on the model when its
    // reference is given back.
    if (s_scene->focusedSlot == index) UiPregameFocus(PREGAME_SLOT_NONE);
    UiPregameEmptySlot(index);
}

void UiPregameOnNameChanged(const wchar* names) {
    if (!names) return;
    const uint32_t index = UiPregameFindSlot(names);
    if (index == PREGAME_SLOT_NONE) return;
    wchar* target = s_scene->charSlots[index].name;
    // The argument holds two fixed-size names back to back: the old one at the start, used for the
    // search, and the new one PREGAME_NAME_CHARS characters further on.
    StrCopy(target, names + PREGAME_NAME_CHARS, PREGAME_NAME_CHARS);
}

// Opens the creation page over character select, which is disabled and hidden but not destroyed,
// because UiPregameReturnToCharSelect asks it later for its slot. No model is made here; that
// waits for the preview message.
void UiPregameBeginCreation(uint32_t slot) {
    // Why not an assertion: the slot comes from another screen; one past the slots would index nothing.
    if (slot >= s_scene->charSlots.size()) {
        LogMsg(LOG_ERROR, "UiPregameBeginCreation: slot %u of %u; ignored", slot,
               (unsigned)s_scene->charSlots.size());
        return;
    }
    const uint32_t select = UiPregameChild(PREGAME_CHILD_SELECT);
    if (select) FrameEnable(select, 0);
    s_scene->createSlot = slot;
    if (select) FrameShow(select, 0);
    UiPregameCreateChild(PREGAME_CHILD_PLAY_STYLE, PREGAME_STYLE_SCREEN, 0, nullptr);
    UiPregameCameraToLogin(&s_scene->camera);
    UiPregameFocus(PREGAME_SLOT_NONE);
}

void UiPregameBeginPreview() {
    if (s_scene->createSlot == PREGAME_SLOT_NONE) return;
    for (uint32_t code : {PREGAME_CHILD_PLAY_STYLE, PREGAME_CHILD_SELECT})
        if (const uint32_t child = UiPregameChild(code)) {
            FrameEnable(child, 0);
            FrameShow(child, 0);
        }
    // A preview is already running. A repeated begin message hides the pages again but makes no
    // second model, which would lose the reference to the first.
    if (s_scene->charCreation != PREGAME_SLOT_NONE) return;
    uint32_t index = s_scene->createSlot;
    // The picked slot is used if it is free, otherwise the first slot without a model. With slot 1
    // picked but taken, and slots 0 to 2 of which only 2 is free, the preview goes to slot 2. If
    // all are taken, index stays PREGAME_SLOT_NONE and the size test below turns it away.
    if (index < s_scene->charSlots.size() && s_scene->charSlots[index].model) {
        index = PREGAME_SLOT_NONE;
        for (uint32_t i = 0; i < s_scene->charSlots.size() && index == PREGAME_SLOT_NONE; ++i)
            if (!s_scene->charSlots[i].model) index = i;
    }
    // Why not an assertion: the slot comes from character select; without a free one there is no preview.
    if (index >= s_scene->charSlots.size()) {
        LogMsg(LOG_ERROR, "UiPregameBeginPreview: no free slot for the preview; none is shown");
        return;
    }
    s_scene->charCreation = index;
    UiChModel* model = new UiChModel();
    // The slot's own reference, returned by UiPregameEndPreview or by any release of the slots.
    model->IncRef();
    model->MakeControlledPreview();
    UiPregameSlotPlace(model, s_scene->environment);
    s_scene->charSlots[index].model = model;
    MemZero(s_scene->charSlots[index].name, sizeof(s_scene->charSlots[index].name));
    UiPregameFocus(PREGAME_SLOT_NONE);
}

void UiPregameEndPreview() {
    if (const uint32_t page = UiPregameChild(PREGAME_CHILD_PLAY_STYLE)) {
        FrameShow(page, 1);
        FrameEnable(page, 1);
        if (s_scene->charCreation != PREGAME_SLOT_NONE) {
            // The list may have been reset during the preview, which leaves charCreation pointing
            // past its end; then the model is already released and only the number is cleared.
            if (s_scene->charCreation < s_scene->charSlots.size())
                UiPregameReleaseSlotModel(s_scene->charCreation);
            s_scene->charCreation = PREGAME_SLOT_NONE;
        }
    } else {
        UiPregameReturnToCharSelect();
    }
    UiPregameFocus(PREGAME_SLOT_NONE);
}

// ---- Notifications

// The game frame's account data from the log-in result.
void UiPregameNotifyLoginDone(uintptr_t wparam) {
    if (!wparam) {
        FrameNotify(s_scene->frame, PREGAME_NOTIFY_LOGIN_DONE, 0, 0);
        return;
    }
    // Why a copy: the log-in screen hands its own bytes, which need not be aligned for the record.
    GcLoginRecord login;
    MemCopy(&login, (const void*)wparam, sizeof(login));
    UiAccountData data = {};
    // A territory of -1 means none was given, and the field keeps the zero from the
    // initialisation.
    if ((int32_t)login.territory != -1) data.territory[0] = login.territory;
    MemCopy(data.characterId, login.characterId, sizeof(data.characterId));
    // Wipes the local copy of the log-in record before the notification goes out, so it does not
    // stay on the stack while the game frame reacts.
    MemZeroSecure(&login, sizeof(login));
    // data lives on this function's stack, so the receiver has to take what it needs during the
    // call.
    FrameNotify(s_scene->frame, PREGAME_NOTIFY_LOGIN_DONE, (uintptr_t)&data, 0);
}

// The game frame's character to enter the game with, from character select's play record.
void UiPregameNotifyPlay(uintptr_t wparam) {
    if (!wparam) {
        LogMsg(LOG_ERROR, "UiPregameNotifyPlay: no play record; ignored");
        return;
    }
    UiChSelectPlay play;
    MemCopy(&play, (const void*)wparam, sizeof(play));
    GcCharacterEntry entry = {};
    MemCopy(entry.id, play.id, sizeof(entry.id));
    StrCopy(entry.name, play.name, PREGAME_NAME_CHARS);
    // Why the bound: the count comes with the record; past the entry's 64 bytes there is nothing to copy.
    entry.summaryBytes =
        play.summaryBytes <= sizeof(entry.summary) ? play.summaryBytes : sizeof(entry.summary);
    MemCopy(entry.summary, play.summary, entry.summaryBytes);
    // Refers to entry and to its name instead of copying them. All of it is on the stack, so the
    // pointer given to the game frame is good only until this function returns.
    UiGameCharacter character = {{}, entry.name, MISSIONS, play.friendStatus, nullptr, &entry};
    MemCopy(character.id, play.id, sizeof(character.id));
    FrameNotify(s_scene->frame, PREGAME_NOTIFY_PLAY, (uintptr_t)&character, 0);
}

void UiPregameOnLoginNotify(const FrameNotifyRecord* n) {
    switch (n->notifyId) {
    case ACT_FR_LOGIN_NOTIFY_DONE:
        UiPregameNotifyLoginDone(n->wparam);
        break;
    case ACT_FR_LOGIN_NOTIFY_CREATE:
        FrameNotify(s_scene->frame, PREGAME_NOTIFY_ACCOUNT_CREATE, n->wparam, 0);
        break;
    case ACT_FR_LOGIN_NOTIFY_RESET:
        FrameNotify(s_scene->frame, PREGAME_NOTIFY_10, 0, 0);
        break;
    default:
        break;
    }
}

void UiPregameOnSelectNotify(const FrameNotifyRecord* n) {
    switch (n->notifyId) {
    case CHAR_SELECT_NOTIFY_EDIT_ACCOUNT:
        FrameNotify(s_scene->frame, PREGAME_NOTIFY_ACCOUNT_EDIT, 0, 0);
        break;
    case CHAR_SELECT_NOTIFY_SLOT_ADDED:
        UiPregameAddSlot((const UiChSelectSlotAdded*)n->wparam);
        break;
    case CHAR_SELECT_NOTIFY_CREATE:
        UiPregameBeginCreation((uint32_t)n->wparam);
        break;
    case CHAR_SELECT_NOTIFY_LIST_RESET:
        // Focus goes before the models do, the same order as in UiPregameLogout.
        if (s_scene->focusedSlot != PREGAME_SLOT_NONE) UiPregameFocus(PREGAME_SLOT_NONE);
        UiPregameReleaseAllSlots();
        break;
    case CHAR_SELECT_NOTIFY_DELETED:
        UiPregameOnDeleted((const wchar*)n->wparam);
        break;
    case CHAR_SELECT_NOTIFY_LOGOUT:
        // Only a log-out asked for on this screen clears the remembered log-in method and the
        // automatic log-in. The one caused by UI_MSG_GAME_LEAVE calls UiPregameLogout directly and
        // leaves both preferences alone.
        PrSetValue(PREF_VALUE_LAST_LOGIN_METHOD, PREGAME_LOGIN_METHOD_NONE);
        PrSetFlag(PREGAME_PREF_FLAG_PLATFORM_AUTO_LOGIN, 0);
        UiPregameLogout(0);
        break;
    case CHAR_SELECT_NOTIFY_NAME_CHANGED:
        UiPregameOnNameChanged((const wchar*)n->wparam);
        break;
    case CHAR_SELECT_NOTIFY_PLAY:
        UiPregameNotifyPlay(n->wparam);
        break;
    case CHAR_SELECT_NOTIFY_SELECTED:
        // A name that matches no slot gives PREGAME_SLOT_NONE, so selecting an unknown or empty
        // name clears the focus.
        UiPregameFocus(UiPregameFindSlot((const wchar*)n->wparam));
        break;
    case PREGAME_SELECT_NOTIFY_17:
        FrameNotify(s_scene->frame, PREGAME_NOTIFY_14, n->wparam, 0);
        break;
    default:
        break;
    }
}

void UiPregameOnNotify(const FrameNotifyRecord* n) {
    switch (n->childCode) {
    case PREGAME_CHILD_LOGIN:
        UiPregameOnLoginNotify(n);
        break;
    case PREGAME_CHILD_SELECT:
        UiPregameOnSelectNotify(n);
        break;
    case PREGAME_CHILD_PLAY_STYLE:
        if (n->notifyId == 7) UiPregameReturnToCharSelect();
        if (n->notifyId == 8) FrameNotify(s_scene->frame, PREGAME_NOTIFY_PLAY_STYLE, n->wparam, 0);
        break;
    default:
        break;
    }
}

// ---- Messages

void UiPregameCreate(uint32_t frame, uintptr_t param) {
    if (s_scene) ASSERT_TEXT("!s_scene");
    s_scene = new UiPregameScene();
    s_scene->frame = frame;
    FrameSetCacheExclude(frame, 0);
    FrameSubscribeMsg(frame, FRAME_MSG_PREPARE);
    FrameSetMouseMask(frame, PREGAME_MOUSE_MASK, 0);
    // Comes before the first screen, because opening character select sets a camera mode and the
    // view for it includes the environment. No slots or screens exist yet, so this first call has
    // nothing to rebuild.
    UiPregameApplyEnvironment();
    // A non-zero parameter opens the log-in screen and is handed on to it; zero goes straight to
    // character select.
    if (param)
        UiPregameCreateChild(PREGAME_CHILD_LOGIN, PREGAME_STYLE_SCREEN, param, u"ActFrLogin");
    else
        UiPregameEnterCharSelect();
    if (const uint32_t download = UiPregameCreateChild(PREGAME_CHILD_DOWNLOAD, 0, 0, u"DnStat"))
        FrameSetDepthLayer(download, PREGAME_DOWNLOAD_LAYER);
    FrameApplyForm(frame, u"UiPregame");
    const uint32_t music = PREGAME_FILE_MUSIC;
    Calls().queueFiles(1, &music, PREGAME_DOWNLOAD_FLAGS_MUSIC);
    Calls().playSound(PREGAME_FILE_AMBIENCE, PREGAME_SOUND_FLAGS_AMBIENCE);
    // The music may still be downloading, so it is started from the timer: a first check with no
    // delay, then one each second until the file is there. The ambience above is played directly.
    FrameSetTimer(frame, PREGAME_TIMER_MUSIC, 0);
    for (uint32_t id : {UI_MSG_TRAVEL_CANCELLED, UI_MSG_GAME_LEAVE, UI_MSG_PREF_VALUE_CHANGED})
        FrameSubscribeMsg(frame, id);
    LogMsg(LOG_DEBUG, "UiPregameCreate: the pregame scene (state %u)", UiPregameState());
}

void UiPregameDestroy(uint32_t frame) {
    // The frame number is compared so that the end of another frame of this class cannot take down
    // a scene it does not own.
    if (!s_scene || s_scene->frame != frame) return;
    UiPregameReleaseAllSlots();
    if (s_scene->environment) s_scene->environment->Release();
    delete s_scene;
    s_scene = nullptr;
}

void UiPregameOnTimer(const FrameMsgTimer* timer) {
    if (timer && timer->code == PREGAME_TIMER_DEFERRED) {
        UiPregameOnDeferredTimer();
        return;
    }
    if (!timer || timer->code != PREGAME_TIMER_MUSIC) return;
    if (Calls().fileReady(PREGAME_FILE_MUSIC))
        Calls().playSound(PREGAME_FILE_MUSIC, PREGAME_SOUND_FLAGS_MUSIC);
    else
        FrameSetTimer(s_scene->frame, PREGAME_TIMER_MUSIC, PREGAME_MUSIC_RETRY_SECONDS);
}

// True means the message ends here: UiPregameProc then returns 1 and does not pass it to the base
// procedure. That holds for the three known messages even when there was nothing to do.
bool UiPregameOnUiMsg(uint32_t msgId, uintptr_t msg) {
    switch (msgId) {
    case UI_MSG_GAME_LEAVE: {
        const UiMsgGameLeave* leave = (const UiMsgGameLeave*)msg;
        if (!leave || !leave->leave) return true;
        // Creation is unwound first, so that the play-style page does not survive into the log-in
        // screen. With character select destroyed beforehand, the return skips the work on its
        // slot and focus.
        if (UiPregameState() == PREGAME_STATE_CREATE) {
            UiPregameDestroyChild(PREGAME_CHILD_SELECT);
            UiPregameReturnToCharSelect();
        }
        UiPregameLogout(0);
        return true;
    }
    case UI_MSG_PREF_VALUE_CHANGED: {
        const PrefMsg* change = (const PrefMsg*)msg;
        if (change && change->pref == PREF_VALUE_PREGAME_SCENE) UiPregameApplyEnvironment();
        return true;
    }
    case UI_MSG_TRAVEL_CANCELLED: {
        // A cancelled journey is passed on to all listeners as a leave message with both fields
        // zero. When that message reaches this scene, the test of leave->leave ignores it, so
        // there is no log-out.
        const UiMsgGameLeave leave = {0, 0};
        FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr);
        return true;
    }
    default:
        return false;
    }
}

// The character being created; null (Error line) without one.
UiChModel* UiPregameCreationModel() {
    const uint32_t index = s_scene->charCreation;
    UiChModel* model = index < s_scene->charSlots.size() ? s_scene->charSlots[index].model : nullptr;
    // Why not an assertion: character creation's messages may arrive before its preview began.
    if (!model) LogMsg(LOG_ERROR, "UiPregameCreationModel: no character is being created; ignored");
    return model;
}

float UiPregameCreationHeight() {
    // Asking for the height without a preview is an ordinary question with the answer 0. The early
    // return keeps UiPregameCreationModel from writing its error line for it.
    if (s_scene->charCreation == PREGAME_SLOT_NONE) return 0;
    UiChModel* model = UiPregameCreationModel();
    if (!model) return 0;
    float range[2] = {0, 0}, height = 0;
    model->GetHeightRange(range, &height);
    // A range of 0 to 0 counts as no height known, so the result is 0 whatever height holds. Any
    // other range, such as 1 to 2, lets the model's height through.
    return range[0] == 0 && range[1] == 0 ? 0 : height;
}

// Applies the new look at once: pending changes are carried out and the model updated with zero
// elapsed time before the camera frames it. In the two creation camera modes the framing is left
// alone, so the picture does not jump as the player tries out looks.
void UiPregameCreationAppearance(uint32_t appearance) {
    UiChModel* model = UiPregameCreationModel();
    if (!model) return;
    model->SetAppearance(appearance);
    UiChModelCallsInUse().updatePending();
    model->Update(0, nullptr);
    if (s_scene->camera.mode != PREGAME_CAMERA_CREATE_WIDE && s_scene->camera.mode != PREGAME_CAMERA_CREATE_CLOSE)
        UiPregameCameraFrame(&s_scene->camera, UiPregameView(), false);
}

int32_t UiPregameOnSceneMsg(unsigned msgId, uintptr_t msg, void* result) {
    switch (msgId) {
    case PREGAME_MSG_CREATE_PREVIEW_END:
        UiPregameEndPreview();
        break;
    case PREGAME_MSG_CREATE_PREVIEW_BEGIN:
        UiPregameBeginPreview();
        break;
    case PREGAME_MSG_CREATE_MODEL_HEIGHT:
        if (result) *(float*)result = UiPregameCreationHeight();
        break;
    case PREGAME_MSG_CREATE_MODEL_SCREEN_SPAN:
        if (result) {
            UiPregameCameraView view = UiPregameView();
            const bool creation = s_scene->charCreation < s_scene->charSlots.size();
            // The span is always measured on the character being created, even if the general view
            // has picked a focused one. Without a creation slot the camera gets null.
            view.shown = creation ? (UiChModel*)s_scene->charSlots[s_scene->charCreation].model : nullptr;
            UiPregameCameraScreenSpan(&s_scene->camera, view, (float*)result);
        }
        break;
    case PREGAME_MSG_CREATE_SET_APPEARANCE:
        UiPregameCreationAppearance((uint32_t)msg);
        break;
    case PREGAME_MSG_CREATE_SET_EQUIPMENT:
        if (UiChModel* model = UiPregameCreationModel(); model && msg)
            model->SetEquipment(((const uint32_t*)msg)[0], ((const uint32_t*)msg)[1]);
        break;
    case PREGAME_MSG_CREATE_FOCUS:
        // A non-zero msg is only a switch, not a slot number. Before a preview exists charCreation
        // is PREGAME_SLOT_NONE, so both cases then clear the focus.
        UiPregameFocus(msg ? s_scene->charCreation : PREGAME_SLOT_NONE);
        break;
    case PREGAME_MSG_GET_CREATE_SLOT:
        if (result) *(uint32_t*)result = s_scene->charCreation;
        break;
    case PREGAME_MSG_GET_STATE:
        if (result) *(uint32_t*)result = UiPregameState();
        break;
    case PREGAME_MSG_LOGIN_STORED:
        UiPregameLoginStored((const UiPregameAutoLogin*)msg);
        break;
    case PREGAME_MSG_LOGIN_DONE:
        UiPregameLoginDone();
        break;
    case PREGAME_MSG_SET_CAMERA:
        UiPregameSetCameraMode((uint32_t)msg);
        break;
    case PREGAME_MSG_CHAR_SELECT_REFRESH:
        if (const uint32_t select = UiPregameChild(PREGAME_CHILD_SELECT))
            FrameSendMsg(select, PREGAME_SELECT_MSG_REFRESH, 0, nullptr);
        break;
    case PREGAME_MSG_SHOW:
        UiPregameShow(msg ? 1 : 0);
        break;
    default:
        // Reached by ids inside the scene's range that have no case above. UiPregameProc returns
        // this 0 directly, without asking the base procedure.
        return 0;
    }
    return 1;
}

} // namespace

// Messages handled in a case still go on to the base procedure at the end. Only the scene's own
// messages, and the interface messages that UiPregameOnUiMsg accepts, return early. The create
// message is the one case that needs no scene; the others test for it here or in the function they
// call.
int32_t UiPregameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        if (FrameClassCreate* create = (FrameClassCreate*)msg; create && create->style)
            *create->style |= PREGAME_CLASS_STYLE;
        break;
    case FRAME_MSG_CREATE:
        UiPregameCreate(hdr->frameId, msg ? *(const uintptr_t*)msg : 0);
        break;
    case FRAME_MSG_DESTROY:
        UiPregameDestroy(hdr->frameId);
        break;
    case FRAME_MSG_ENABLE:
        if (s_scene)
            for (uint32_t code = 0; code < PREGAME_CHILDREN; ++code)
                if (const uint32_t child = UiPregameChild(code)) FrameEnable(child, (unsigned)msg);
        break;
    case FRAME_MSG_NOTIFY:
        if (s_scene && msg) UiPregameOnNotify((const FrameNotifyRecord*)msg);
        break;
    case FRAME_MSG_RENDER_3D:
        if (s_scene) UiPregameRender((const FrameMsgRender3D*)msg);
        break;
    case FRAME_MSG_PREPARE:
        if (s_scene) UiPregamePrepare(msg ? *(const float*)msg : 0);
        break;
    case FRAME_MSG_LAYOUT:
        if (s_scene) UiPregameCameraFrame(&s_scene->camera, UiPregameView(), false);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (s_scene) UiPregameCameraMouseDown(&s_scene->camera, UiPregameView(), (const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_RELATIVE:
        if (s_scene) UiPregameCameraMouseMove(&s_scene->camera, (const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_MOUSE_WHEEL:
        if (s_scene) UiPregameCameraMouseWheel(&s_scene->camera, (const FrameMsgMouse*)msg);
        break;
    case FRAME_MSG_TIMER:
        if (s_scene) UiPregameOnTimer((const FrameMsgTimer*)msg);
        break;
    default:
        if (!s_scene) break;
        // The scene's messages are recognised by range, so a new id has to lie between these two
        // ends or it never reaches UiPregameOnSceneMsg.
        if (hdr->msgId >= PREGAME_MSG_CREATE_PREVIEW_END && hdr->msgId <= PREGAME_MSG_SHOW)
            return UiPregameOnSceneMsg(hdr->msgId, msg, result);
        if (hdr->msgId >= UI_MSG_FIRST && UiPregameOnUiMsg(hdr->msgId, msg)) return 1;
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Brings just the screens into the wanted state: surplus ones are destroyed first, then missing
// ones created. Creation keeps character select alive beneath the page, as in normal play. Camera,
// keys, focus and slots are not touched.
void UiPregameSetStateForTest(uint32_t state) {
    if (!s_scene) return;
    const bool wantCreate = state == PREGAME_STATE_CREATE;
    const bool wantSelect = wantCreate || state == PREGAME_STATE_SELECT;
    const bool wantLogin = state == PREGAME_STATE_LOGIN;
    if (!wantCreate) UiPregameDestroyChild(PREGAME_CHILD_PLAY_STYLE);
    if (!wantSelect) UiPregameDestroyChild(PREGAME_CHILD_SELECT);
    if (!wantLogin) UiPregameDestroyChild(PREGAME_CHILD_LOGIN);
    if (wantLogin && !UiPregameChild(PREGAME_CHILD_LOGIN))
        UiPregameCreateChild(PREGAME_CHILD_LOGIN, PREGAME_STYLE_SCREEN, 0, u"ActFrLogin");
    if (wantSelect && !UiPregameChild(PREGAME_CHILD_SELECT))
        UiPregameCreateChild(PREGAME_CHILD_SELECT, PREGAME_STYLE_SCREEN, 0, u"UiCharSelect");
    if (wantCreate && !UiPregameChild(PREGAME_CHILD_PLAY_STYLE))
        UiPregameCreateChild(PREGAME_CHILD_PLAY_STYLE, PREGAME_STYLE_SCREEN, 0, nullptr);
}

// Keeps the pointer and not a copy, so the table has to live as long as it is in use. Null brings
// the real calls back.
void UiPregameSetCallsForTest(const UiPregameCalls* calls) {
    s_pregameCalls = calls ? calls : &s_pregameRealCalls;
}

const UiPregameCalls& UiPregameRealCalls() {
    return s_pregameRealCalls;
}

// Without a scene the result is false and info is left unwritten. The values are copies from the
// moment of the call.
bool UiPregameGetInfoForTest(UiPregameInfo* info) {
    if (!s_scene) return false;
    *info = {s_scene->frame,        s_scene->environmentIndex, (uint32_t)s_scene->charSlots.size(),
             s_scene->focusedSlot,  s_scene->savedFocusedSlot, s_scene->createSlot,
             s_scene->charCreation, s_scene->keysRegistered,   s_scene->camera};
    return true;
}

// The pointer leads into the slot itself and is good only until the slot list grows or is cleared.
// A free slot gives an empty string, an index past the end gives null.
const wchar* UiPregameGetSlotNameForTest(uint32_t index) {
    if (!s_scene || index >= s_scene->charSlots.size()) return nullptr;
    return s_scene->charSlots[index].name;
}
