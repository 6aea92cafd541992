// CharCreate.cpp: the character-creation screen: the pane table and its steps, the pane notifications, the
// create request with its answers, and the play transaction of the new character.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"

#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrDoll.h"
#include "Vq/Ui/Game/CharCreate/CrItemColor.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Composite/CpsCache.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiGame.h"
#include "Vq/UiMsg/UiMsg.h"
#include "Vq/Ui/UiServices.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"

#include <new>

// Leads the player through the creation steps and then takes the new character into play. The
// current step lives in the shared CrContext: button notifications change it there, and
// CR_MSG_STATE_CHANGED makes ShowPanes create, show or hide panes from a static table. The create
// button sends the request with the panes disabled; a refusal enables them again, while a created
// character is kept in m_summary and selected for play. The posted play reply then ends in a play
// notification, a leave notification or an error box. Calls that tests replace go through one
// table of function pointers.
static_assert(sizeof(CrCreateParam) == sizeof(UiGameCharCreateParam), "the root's create parameter");
// OnCreate reads the caller's record through a cast to CrCreateParam. Equal size alone would not
// notice this field moving to another offset.
static_assert(offsetof(CrCreateParam, modelFrame) == offsetof(UiGameCharCreateParam, pregameFrame));

namespace {

// One bit per step; for six steps this is 0x3F.
constexpr uint32_t CR_STEPS_ALL = (1u << CREATE_STATES) - 1;
constexpr uint32_t CR_CAPTION_BACK = 27, CR_CAPTION_NEXT = 28;
// The same number as CR_PLAY_RECORD but with another use: this one goes to the error box, the
// other is compared with the type of a posted record.
constexpr uint32_t CR_ERROR_SOURCE_PLAY = 35;
constexpr uint32_t CR_PLAY_RECORD = 35;

// One pane of the screen. A row's index is also the pane's child code, so the table must stay in
// the order of the CR_PANE constants.
struct CrPaneRow {
    const wchar* name;
    FrameProc proc;
    uint32_t steps;  // bit n: shown on step n
    int32_t layer;   // depth layer, -1 none
    bool dialog;     // the dialog focus class; takes the key focus whenever shown
    // The title has 0 here because its text depends on the step and ShowPanes sets it each time.
    uint32_t caption; // the button's caption text, 0 none
    // Made without the creation context: a button or a text control would read the context as its caption.
    bool plain;
    uint32_t style; // the frame's style bits at creation
};
// The step buttons' looks, as the play-style page's: a bodied button that Escape clicks (back) or Enter
// clicks (next).
constexpr uint32_t CR_BACK_LOOK = CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_CANCEL;
constexpr uint32_t CR_NEXT_LOOK = CTL_BTN_STYLE_NO_BOX | CTL_BTN_STYLE_DEFAULT;
// The step masks keep the two back buttons apart: StateCancel has only step 0, and StatePrev has
// 0x3E, steps 1 to 5. Both use the Escape look, so they must not share a step. StateNext has 0x1F,
// steps 0 to 4, and gives way to StateCreate on step 5.
const CrPaneRow s_crPanes[CR_PANES] = {
    {u"Appearance", CrAppearanceProc, 1u << 3, -1, false, 0, false, 0},
    {u"BodyScale", CrBodyScaleProc, 1u << 4, -1, false, 0, false, 0},
    {u"CameraHelp", UiChCreateCameraHelpProc, 1u << 5, -1, false, 0, false, 0},
    {u"Chapter", CrChapterProc, 1u << 0, -1, false, 0, false, 0},
    {u"Doll", CrDollProc, (1u << 3) | (1u << 4) | (1u << 5), -1, false, 0, false, 0},
    {u"ItemColor", CrItemColorProc, 1u << 4, -1, false, 0, false, 0},
    {u"Modes", CrModesProc, 1u << 5, -1, false, 0, false, 0},
    {u"Name", CrNameProc, 1u << 5, -1, true, 0, false, 0},
    {u"Profession", CrProfessionProc, 1u << 1, -1, false, 0, false, 0},
    {u"Sex", CrSexProc, 1u << 2, -1, true, 0, false, 0},
    {u"State", CrStateProc, CR_STEPS_ALL, -1, false, 0, false, 0},
    {u"StateCancel", UiCtlBtnProc, 1u << 0, 2, false, CR_CAPTION_BACK, true, CR_BACK_LOOK},
    {u"StateCreate", UiChCreateButtonProc, 1u << 5, 2, false, 0, true, 0},
    {u"StateNext", UiCtlBtnProc, CR_STEPS_ALL & ~(1u << 5), 2, false, CR_CAPTION_NEXT, true, CR_NEXT_LOOK},
    {u"StatePrev", UiCtlBtnProc, CR_STEPS_ALL & ~1u, 2, false, CR_CAPTION_BACK, true, CR_BACK_LOOK},
    {u"StateTitle", UiChCreateTitleProc, CR_STEPS_ALL, 1, false, 0, true, 0},
};

struct CrStepRow {
    const wchar* form;
    uint32_t title;
};
// Indexed by step. The title texts do not follow the step order (step 0 uses 362, step 3 uses
// 360), so they cannot be computed from the step.
const CrStepRow s_crSteps[CREATE_STATES] = {
    {u"CharCreate-StateChapterSelection", 362}, {u"CharCreate-StateProfession", 364},
    {u"CharCreate-StateSex", 366},             {u"CharCreate-StateAppearance", 360},
    {u"CharCreate-StateBody", 361},            {u"CharCreate-StateName", 365},
};

// Apart from FRAME_MSG_UPDATE, which is for OnUpdate, each id here has a case in AnswerMsg, and a
// new one needs both. FRAME_MSG_POSTED is left out because OnCreated subscribes to it only for the
// time of the play reply.
const unsigned s_crSubscriptions[] = {
    CR_MSG_STATE_CHANGED, CR_MSG_CAN_CREATE_CHANGED, FRAME_MSG_UPDATE, UI_MSG_CHAR_04E,
    UI_MSG_MISSION_097,   UI_MSG_CHAR_CREATE_DATA,  UI_MSG_ITEM_0F8,  UI_MSG_ITEM_0F9,
    UI_MSG_ITEM_0FB,      UI_MSG_ITEM_0F7,          UI_MSG_CHAR_CREATE_LEAVE_QUERY, UI_MSG_GAME_CLOSE_QUERY,
};

void CrCallsPlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

bool CrCallsIsSteamDeck() {
    return GcPlatformIsSteamDeck() != 0;
}

CharCreateCalls CrScreenDefaultCalls() {
    CharCreateCalls calls = {};
    calls.iconInit = UiIconInit;
    calls.iconShutdown = UiIconShutdown;
    calls.flushCache = CpsCacheFlush;
    calls.playSound = CrCallsPlaySound;
    calls.selectCharacter = GcCharacterSelect;
    calls.isSteamDeck = CrCallsIsSteamDeck;
    calls.playerAgent = CharCliAgentGetControlled;
    return calls;
}

// Read anew at each call, so a replaced table takes effect at once. Replace it only while no
// screen exists, or iconInit and iconShutdown would come from different tables.
CharCreateCalls s_crScreenCalls = CrScreenDefaultCalls();

class CrScreen : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);
    void OnCreate(uintptr_t record) override;
    void OnDestroy() override;
    void OnNotify(uintptr_t record) override;
    void OnUpdate(uintptr_t) override {
        if (m_context) m_context->Update();
    }
    void OnFrameNet(uintptr_t record) override;

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void ShowPanes();
    void EnablePanes(bool enable);
    void Step(int delta);
    void ReadName();
    void SendCreate();
    void OnCreated(const MissionUiCharCreate* created);
    void OnRefused(uint32_t code);
    void OnItem(unsigned msgId, uintptr_t msg);

    // Owned by the screen, and null before OnCreate and after OnDestroy. Panes and the UiChCreate
    // code get the same pointer, so it must outlive their use of it.
    CrContext* m_context = nullptr;
    uint32_t m_flags = 0;
    // Kept because panes are made late: ShowPanes uses it to disable a pane that did not exist
    // when EnablePanes ran.
    bool m_panesEnabled = true;
    // ReadName fills only the name; OnCreated fills the whole record from the server's answer. It
    // must stay unchanged while a play reply is awaited, since OnFrameNet hands it on.
    CrCharacterSummary m_summary = {};
};

void CrScreen::OnCreate(uintptr_t record) {
    // The record holds a pointer to the parameter, hence the double dereference. If either pointer
    // is null, the zeroed create stands in and the screen goes on.
    const uintptr_t* param = (const uintptr_t*)record;
    CrCreateParam create = {};
    if (param && *param)
        create = *(const CrCreateParam*)*param;
    else
        LogMsg(LOG_ERROR, "CrScreen::OnCreate: no create parameter; a normal character without a model view");
    s_crScreenCalls.iconInit();
    // Placement new on the engine's allocator, so OnDestroy has to call the destructor itself and
    // then MemFree; a plain delete would not match.
    m_context = new (MEM_ALLOC(sizeof(CrContext))) CrContext(create);
    UiChCreateSetContext(m_context);
    if (create.pvp)
        m_context->SetPvp();
    else
        m_context->SetNormal();
    const CrPaneRow& doll = s_crPanes[CR_PANE_DOLL];
    // Made ahead of the other panes whatever the step is; ShowPanes then hides it unless the step
    // is 3, 4 or 5. Its row has no style, layer, dialog class or caption, so this short creation
    // leaves nothing out.
    FrameCreate(frameId, 0, CR_PANE_DOLL, doll.proc, (uintptr_t)m_context, doll.name);
    // Called directly because the screen subscribes to CR_MSG_STATE_CHANGED only afterwards and
    // would miss a change made by the setup above.
    ShowPanes();
    for (unsigned msgId : s_crSubscriptions) FrameSubscribeMsg(frameId, msgId);
    FrameGamepadEnable(frameId);
}

void CrScreen::OnDestroy() {
    s_crScreenCalls.flushCache();
    s_crScreenCalls.iconShutdown();
    // Cleared only if it still points to this screen's context, so a context set by another screen
    // stays. This has to happen before the context is freed below.
    if (UiChCreateGetContext() == m_context) UiChCreateSetContext(nullptr);
    if (m_context) {
        m_context->~CrContext();
        MemFree(m_context);
        m_context = nullptr;
    }
}

// Brings the panes in line with the context's step. A pane is created the first time its step
// comes up and afterwards only hidden and shown, so going back and forth keeps its frame.
void CrScreen::ShowPanes() {
    const unsigned step = m_context->GetState();
    // Guards both the shift of the step mask and the index into s_crSteps.
    if (step >= CREATE_STATES) return;
    const bool steamDeck = s_crScreenCalls.isSteamDeck();
    for (uint32_t code = 0; code < CR_PANES; ++code) {
        const CrPaneRow& row = s_crPanes[code];
        // The shift binds tighter than the &, so this tests bit step. For StateNext, 0x1F >> 5 & 1
        // is 0, and the button is hidden on the last step.
        const bool belongs = (row.steps >> step & 1) && !(code == CR_PANE_CAMERA_HELP && steamDeck);
        uint32_t pane = Child(code);
        if (!belongs) {
            if (pane) FrameShow(pane, 0);
            continue;
        }
        if (pane) {
            FrameShow(pane, 1);
        } else {
            pane = FrameCreate(frameId, row.style, code, row.proc, row.plain ? 0 : (uintptr_t)m_context, row.name);
            if (row.dialog) FrameAddClass(pane, CtlDefDlgProc, 0);
            if (row.layer >= 0) FrameSetDepthLayer(pane, row.layer);
            if (row.caption) CtlBtnSetText(pane, TextGet(row.caption));
            if (!m_panesEnabled) FrameEnable(pane, 0);
        }
        // Only the Sex and Name rows are dialogs, on steps 2 and 5, so no two panes compete for
        // the focus on one step.
        if (row.dialog) FrameSetKeyFocus(pane);
        if (code == CR_PANE_TITLE) CtlTextSetText(pane, TextGet(s_crSteps[step].title));
        // Also runs for a pane that already existed, since CanCreate may have changed while it was
        // hidden.
        if (code == CR_PANE_CREATE) FrameEnable(pane, m_panesEnabled && m_context->CanCreate() ? 1 : 0);
    }
    FrameApplyForm(frameId, s_crSteps[step].form);
}

void CrScreen::EnablePanes(bool enable) {
    m_panesEnabled = enable;
    for (uint32_t code = 0; code < CR_PANES; ++code)
        if (const uint32_t pane = Child(code)) FrameEnable(pane, enable ? 1 : 0);
    // The loop above has just enabled the create button like any other pane. This corrects it and
    // so must come after the loop.
    if (const uint32_t create = Child(CR_PANE_CREATE))
        FrameEnable(create, enable && m_context->CanCreate() ? 1 : 0);
}

// Only the sign of delta counts, and moves past either end do nothing. The panes are not touched
// here; they follow when CR_MSG_STATE_CHANGED arrives.
void CrScreen::Step(int delta) {
    const unsigned step = m_context->GetState();
    if (step >= CREATE_STATES) return;
    if (delta > 0 && step + 1 < CREATE_STATES) m_context->SetState(step + 1);
    if (delta < 0 && step > 0) m_context->SetState(step - 1);
}

void CrScreen::ReadName() {
    // Zeroed first so that the name is empty, not left over, when the name pane has not been
    // created yet. The last character is set to 0 afterwards in case the pane fills the whole
    // buffer.
    MemZero(m_summary.name, sizeof(m_summary.name));
    if (const uint32_t name = Child(CR_PANE_NAME)) FrameSendMsg(name, CR_NAME_MSG_GET, CR_NAME_CHARS, m_summary.name);
    m_summary.name[CR_NAME_CHARS - 1] = 0;
}

// Sends the name already in m_summary, so ReadName must have run before. The panes are disabled
// first to keep a second click from sending again while the answer is due.
void CrScreen::SendCreate() {
    EnablePanes(false);
    UiChCreateSubmit(frameId, *m_context, m_summary.name);
}

void CrScreen::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
    if (!notify || !m_context) return;
    switch (notify->childCode) {
    case CR_PANE_CHAPTER:
    case CR_PANE_PROFESSION:
    case CR_PANE_SEX:
    case CR_PANE_NEXT:
        // The chapter, profession and sex panes can move the screen on themselves, with the same
        // notification that is expected from the next button.
        if (notify->notifyId != CR_NOTIFY_NEXT) break;
        s_crScreenCalls.playSound(CR_SOUND_CLICK);
        Step(1);
        break;
    case CR_PANE_PREV:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED) break;
        s_crScreenCalls.playSound(CR_SOUND_CLICK);
        Step(-1);
        break;
    case CR_PANE_CANCEL:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED) break;
        s_crScreenCalls.playSound(CR_SOUND_CLICK);
        // Set before the notification, so that a leave query raised by its receiver is already
        // answered with 1.
        m_flags |= CR_SCREEN_CANCELLED;
        FrameNotify(frameId, CR_NOTIFY_CANCEL, 0, 0);
        break;
    case CR_PANE_CREATE:
        if (notify->notifyId != CTL_BTN_NOTIFY_CLICKED) break;
        ReadName();
        SendCreate();
        break;
    case CR_CHILD_REFUSED:
        // An 8 sends the request again with the name that OnRefused read; a 7 leaves the player on
        // the screen with the panes enabled.
        if (notify->notifyId == 8) SendCreate();
        if (notify->notifyId == 7) EnablePanes(true);
        break;
    case CR_CHILD_PLAY_FAILED:
        if (notify->notifyId == 7 || notify->notifyId == 8) FrameNotify(frameId, CR_NOTIFY_LEAVE, 0, 0);
        break;
    default: break;
    }
}

void CrScreen::OnCreated(const MissionUiCharCreate* created) {
    if (!created) return;
    // Why: the count comes from the server; the record holds 64 bytes and nothing past them is read.
    if (created->count > NET_CHARACTER_SUMMARY_MAX || (created->count && !created->summary)) {
        LogMsg(LOG_ERROR, "CrScreen::OnCreated: a summary of %u bytes where at most %u fit; dropped",
               created->count, NET_CHARACTER_SUMMARY_MAX);
        return;
    }
    // A second answer would overwrite m_summary, and OnFrameNet would then report the wrong
    // character for the play reply still on its way.
    if (m_flags & CR_SCREEN_WAITING_FOR_PLAY) {
        LogMsg(LOG_ERROR, "CrScreen::OnCreated: a second created character while the first is played; dropped");
        return;
    }
    const wchar* name = created->name ? created->name : u"";
    PrSetString(PREF_STRING_SECURITY_CHARACTER_NAME, name);
    EnablePanes(false);
    if (const uint32_t pane = Child(CR_PANE_NAME)) FrameSendMsg(pane, CR_NAME_MSG_DROP_FOCUS, 0, nullptr);
    m_context->MarkDone();
    FrameCreate(frameId, 0, CR_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    const uintptr_t presence[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)presence, nullptr);
    m_summary.a = created->id[0];
    m_summary.b = created->id[1];
    m_summary.c = created->id[2];
    m_summary.d = created->id[3];
    m_summary.e = created->value;
    m_summary.summaryBytes = created->count;
    StrCopy(m_summary.name, name, CR_NAME_CHARS);
    // Cleared in full, so a summary shorter than the buffer is followed by zeros and not by old
    // bytes.
    MemZero(m_summary.summary, sizeof(m_summary.summary));
    if (created->count) MemCopy(m_summary.summary, created->summary, created->count);
    // The subscription and the flag come before selectCharacter, so that even a reply that arrives
    // at once is accepted by OnFrameNet.
    FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
    m_flags |= CR_SCREEN_WAITING_FOR_PLAY;
    s_crScreenCalls.selectCharacter(m_summary.name);
}

// Finishes what OnCreated began. Posted records of other types, and any that come while no play
// reply is awaited, are ignored.
void CrScreen::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted* posted = (const FrameMsgPosted*)record;
    if (!posted || posted->type != CR_PLAY_RECORD || !(m_flags & CR_SCREEN_WAITING_FOR_PLAY)) return;
    // Starts as a failure code, so a reply too short to hold a result ends in the error box and is
    // never taken for the 0 of success.
    uint32_t result = 0xFFFFFFFFu;
    if (posted->data && posted->bytes >= sizeof(result))
        MemCopy(&result, posted->data, sizeof(result));
    else
        LogMsg(LOG_ERROR, "CrScreen::OnFrameNet: a play reply of %u bytes; taken as a failure", posted->bytes);
    // The waiting state ends before anyone is notified, so a close query raised from the
    // notifications below is answered with 0.
    m_flags &= ~CR_SCREEN_WAITING_FOR_PLAY;
    FrameUnsubscribeMsg(frameId, FRAME_MSG_POSTED);
    if (const uint32_t wait = Child(CR_CHILD_WAIT)) FrameDestroy(wait);
    if (result == 0) {
        UiGameCharacter character = {};
        const uint32_t id[4] = {m_summary.a, m_summary.b, m_summary.c, m_summary.d};
        MemCopy(character.id, id, sizeof(character.id));
        character.name = m_summary.name;
        character.mission = MISSIONS;
        character.status = 0;
        // character is a local and its name points into m_summary, so a receiver that needs them
        // later must copy them.
        FrameNotify(frameId, CR_NOTIFY_PLAY, (uintptr_t)&character, (uintptr_t)&m_summary);
        return;
    }
    // Leaves at once without an error box. Other nonzero results show the box, and its
    // notification 7 or 8 then leaves the screen.
    if (result == 1) {
        FrameNotify(frameId, CR_NOTIFY_LEAVE, 0, 0);
        return;
    }
    UiErrorRecord error = {};
    error.code = result;
    StrCopy(error.name, m_summary.name, UI_ERROR_NAME_CHARS);
    UiCreateErrorBox(frameId, CR_CHILD_PLAY_FAILED, CR_ERROR_SOURCE_PLAY, &error);
}

// Undoes the disabling from SendCreate, then reads the name again, both for the box's text and for
// a retry from OnNotify.
void CrScreen::OnRefused(uint32_t code) {
    EnablePanes(true);
    ReadName();
    UiCreateErrorBoxWithName(frameId, CR_CHILD_REFUSED, code, m_summary.name);
}

// The message starts with the item's id. 0F8 adds and 0F9 removes; the two other ids reaching this
// method remove and then add the item, so the context takes it in afresh.
void CrScreen::OnItem(unsigned msgId, uintptr_t msg) {
    if (!msg) return;
    uint32_t item = 0;
    MemCopy(&item, (const void*)msg, sizeof(item));
    if (msgId == UI_MSG_ITEM_0F8) return m_context->OnItemAdded(item);
    if (msgId == UI_MSG_ITEM_0F9) return m_context->OnItemRemoved(item);
    m_context->OnItemRemoved(item);
    m_context->OnItemAdded(item);
}

// Returns true for a message handled here. Without a context nothing is handled, so the cases
// below can use m_context unchecked.
bool CrScreen::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    if (!m_context) return false;
    *answer = 0;
    switch (hdr->msgId) {
    case CR_MSG_STATE_CHANGED: ShowPanes(); return true;
    case CR_MSG_CAN_CREATE_CHANGED:
        if (const uint32_t create = Child(CR_PANE_CREATE))
            FrameEnable(create, m_panesEnabled && m_context->CanCreate() ? 1 : 0);
        return true;
    case UI_MSG_CHAR_04E: {
        const CharUiProfession* change = (const CharUiProfession*)msg;
        // Changes of other agents are ignored. The test for a nonzero agent keeps an empty id from
        // matching when the player's agent is 0 as well.
        if (change && change->agent && change->agent == s_crScreenCalls.playerAgent())
            m_context->OnProfessionChanged(change->primary);
        return true;
    }
    case UI_MSG_ITEM_0F8:
    case UI_MSG_ITEM_0F9:
    case UI_MSG_ITEM_0F7:
    case UI_MSG_ITEM_0FB: OnItem(hdr->msgId, msg); return true;
    case UI_MSG_CHAR_CREATE_DATA: OnCreated((const MissionUiCharCreate*)msg); return true;
    case UI_MSG_MISSION_097: {
        uint32_t code = 0;
        // A message without data is treated as refusal code 0.
        if (msg) MemCopy(&code, (const void*)msg, sizeof(code));
        OnRefused(code);
        return true;
    }
    case UI_MSG_CHAR_CREATE_LEAVE_QUERY:
        // While the frame is being destroyed the asker's value stays as it was; the close query
        // below does the same.
        if (msg && !FrameIsDestroying(frameId)) *(uint32_t*)msg = m_flags & CR_SCREEN_CANCELLED ? 1 : 0;
        return true;
    case UI_MSG_GAME_CLOSE_QUERY:
        // Answers 1 from the moment the character is selected until its play reply has been
        // handled.
        if (msg && !FrameIsDestroying(frameId)) *(uint32_t*)msg = m_flags & CR_SCREEN_WAITING_FOR_PLAY ? 1 : 0;
        return true;
    default: return false;
    }
}

} // namespace

int32_t CharCreateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrScreen>::Proc(hdr, msg, result);
}

// Copies the table, so the caller's may go away afterwards; null brings back the default calls.
void CharCreateSetCallsForTest(const CharCreateCalls* calls) {
    s_crScreenCalls = calls ? *calls : CrScreenDefaultCalls();
}

// Refers to the live table, so a later replacement shows through a reference that was kept.
const CharCreateCalls& CharCreateCallsGet() {
    return s_crScreenCalls;
}
