// GmViewUiMsg.cpp: the game view's UI messages: the subscriptions at creation and the one dispatch, with the
// rows that are a line or two; the larger procedures are in GmViewUiMsgProcs.cpp.
#include "Vq/Ui/Game/GmViewUiMsg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"
#include "Vq/Ui/Game/GmCinematicEffects.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmMatch.h"
#include "Vq/Ui/Game/GmNotice.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"
#include "Vq/Ui/Game/GmViewUiMsgState.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstddef>

namespace {

// The channel that GmUiMsgHeroMode passes to the chat for a hero's behaviour line.
constexpr uint32_t GM_UIMSG_CHAT_HERO = 11;
constexpr uint32_t GM_UIMSG_SPEECH_MS = 3000;
// Shake strength lost per map unit of distance. A shake of magnitude 8 fades to nothing at 8 /
// 0.0032 = 2500 units, one of magnitude 4 at 1250.
constexpr float GM_UIMSG_SHAKE_FALLOFF = 0.0032f;
// Goes into the first word of the queue item when the speech has channel 0; a line with another
// channel puts 0 there.
constexpr uint32_t GM_UIMSG_QUEUE_ITEM_NO_SECOND = 0x1000;
constexpr uint32_t GM_UIMSG_TEXT_QUEST = 1735;
constexpr uint32_t GM_UIMSG_TEXT_HERO_LINE = 1643;
// Indexed by the hero's aiMode, 0 to 2. GmUiMsgHeroMode refuses larger values before it reads the
// table, so a new mode needs an entry here and a wider check there.
constexpr uint32_t GM_UIMSG_TEXT_AI_MODE[3] = {56359, 56360, 56361};
constexpr uint32_t GM_UIMSG_MISSION_FLAG_NO_SPEECH = 0x40000;
constexpr uint32_t GM_UIMSG_MAP_EXPLORABLE = 1;

// The subscriptions, in the order the view makes them; 0 marks where the party message of the observer or
// the player goes.
struct GmUiMsgRange {
    // Both ends are included: {0x10000007, 0x10000009} subscribes three messages, and a single
    // message has the same value twice.
    uint32_t first, last;
};
// A new row in GmViewUiMsg also needs its message id here, unless something else subscribes the
// view to it. The {0, 0} entry must stay a single placeholder: GmViewUiMsgCreate replaces it with
// one party message and never reads its last. Id 0x10000017 is subscribed here too, but the
// cut-scene procedures drop it and take it up again while the view lives.
constexpr GmUiMsgRange GM_UIMSG_SUBSCRIPTIONS[] = {
    {0x10000001, 0x10000001}, {0x10000007, 0x10000009}, {0x1000000c, 0x10000012}, {0x10000017, 0x1000001b},
    {0x1000001f, 0x10000022}, {0x10000028, 0x10000029}, {0x1000006f, 0x10000074}, {0x1000002d, 0x1000002d},
    {0x10000030, 0x10000030}, {0x10000034, 0x10000034}, {0x10000038, 0x10000038}, {0x1000003a, 0x1000003a},
    {0x10000041, 0x10000041}, {0x10000040, 0x10000040}, {0x10000042, 0x10000045}, {0x10000048, 0x10000048},
    {0x1000004f, 0x1000004f}, {0x10000052, 0x10000052}, {0x10000055, 0x10000055}, {0x10000057, 0x10000057},
    {0x10000067, 0x10000067}, {0x10000066, 0x10000066}, {0x1000006e, 0x1000006e}, {0x10000076, 0x10000076},
    {0x1000007a, 0x1000007a}, {0x10000084, 0x10000084}, {0x10000080, 0x10000080}, {0x1000007f, 0x1000007f},
    {0x10000082, 0x10000082}, {0x10000086, 0x10000086}, {0x1000008b, 0x1000008e}, {0x10000092, 0x10000094},
    {0x10000099, 0x10000099}, {0x100000a4, 0x100000a6}, {0x100000a2, 0x100000a2}, {0x100000b3, 0x100000b5},
    {0x100000be, 0x100000be}, {0x100000c0, 0x100000c0}, {0x100000c2, 0x100000c3}, {0x100000c5, 0x100000c5},
    {0x100000cb, 0x100000cc}, {0x100000d5, 0x100000d5}, {0x100000da, 0x100000da}, {0x100000e1, 0x100000e2},
    {0x100000f4, 0x100000f4}, {0x100000f6, 0x100000f6}, {0x100000fd, 0x10000103}, {0x10000109, 0x10000109},
    {0x10000108, 0x10000108}, {0x1000010a, 0x1000010a}, {0x1000010c, 0x1000010c}, {0x10000106, 0x10000107},
    {0x100000e3, 0x100000e3}, {0x100000f1, 0x100000f1}, {0, 0},                   {0x10000118, 0x10000119},
    {0x1000011e, 0x1000011f}, {0x10000123, 0x10000123}, {0x1000012a, 0x1000012a}, {0x1000012d, 0x1000012d},
    {0x1000012f, 0x10000130}, {0x10000137, 0x10000137}, {0x1000013a, 0x1000013a}, {0x10000141, 0x10000141},
    {0x10000143, 0x10000143}, {0x10000146, 0x10000146}, {0x100000f9, 0x100000f9}, {0x1000014e, 0x1000014e},
    {0x10000155, 0x10000159}, {0x1000015d, 0x1000015d}, {0x10000165, 0x10000165}, {0x1000016f, 0x10000170},
    {0x1000016e, 0x1000016e}, {0x1000018c, 0x1000018c}, {0x1000018e, 0x1000018e}, {0x10000194, 0x10000194},
    {0x10000197, 0x1000019a}, {0x1000019d, 0x100001a0}, {0x100001a2, 0x100001a2}, {0x100001a4, 0x100001a5},
    {0x100001a7, 0x100001a9}, {0x100001ab, 0x100001ab}, {0x100001b0, 0x100001b0}, {0x100001b2, 0x100001b2},
    {0x100001b5, 0x100001b5}, {0x100001b7, 0x100001b7}, {0x100001c1, 0x100001c1}, {0x100001bc, 0x100001c0},
};

// The view reads the character module's dialogue records through its own names.
static_assert(sizeof(GmChatLineRecord) == sizeof(CharUiDialogueText) &&
              offsetof(GmChatLineRecord, text) == offsetof(CharUiDialogueText, text) &&
              offsetof(GmChatLineRecord, agent) == offsetof(CharUiDialogueText, value) &&
              offsetof(GmChatLineRecord, flag) == offsetof(CharUiDialogueText, zero));
// The player line is read by casting the message pointer, so a change to either record's layout
// has to stop the build here instead of shifting the fields that GmUiMsgPlayerLine reads.
static_assert(sizeof(GmPlayerLineRecord) == sizeof(CharUiDialoguePlayer) &&
              offsetof(GmPlayerLineRecord, player) == offsetof(CharUiDialoguePlayer, player) &&
              offsetof(GmPlayerLineRecord, kind) == offsetof(CharUiDialoguePlayer, value));
// The agent view's name tag (0x10000019, 0x1000001b) is the name label's create record field for field: the
// view hands it on as it came. Why read through the label's record: its name is a pointer, so the kind is
// not the fifth 32-bit word of the record.
static_assert(sizeof(AvNameTagMsg) == sizeof(AtNameCreate) &&
              offsetof(AvNameTagMsg, text) == offsetof(AtNameCreate, name) &&
              offsetof(AvNameTagMsg, style) == offsetof(AtNameCreate, depthLayer) &&
              offsetof(AvNameTagMsg, color) == offsetof(AtNameCreate, nameColour) &&
              offsetof(AvNameTagMsg, extra) == offsetof(AtNameCreate, nameStyle) &&
              offsetof(AvNameTagMsg, targeted) == offsetof(AtNameCreate, nameTextFlags) &&
              offsetof(AvNameTagMsg, secondText) == offsetof(AtNameCreate, description) &&
              offsetof(AvNameTagMsg, secondValue1) == offsetof(AtNameCreate, descriptionColour) &&
              offsetof(AvNameTagMsg, secondValue2) == offsetof(AtNameCreate, descriptionStyle));

// A set customise bit in the child's show mask means hidden. The other bits of the mask don't
// count here, so callers still have to handle a child frame that does not exist.
bool GmUiMsgHidden(uint32_t code) {
    return (GmViewGetShowMask(code) & (1u << GM_SHOW_TYPE_CUSTOMIZE)) != 0;
}

// A record the row needs; a null one is logged and the message dropped.
template <typename T> const T* GmUiMsgRecord(uintptr_t msg, const char* row) {
    // The null is returned to the caller after the log line, so each row tests the result in its
    // if before using it. The row text serves only the log.
    if (!msg) LogMsg(LOG_ERROR, "GmViewUiMsg: message %s without its record is dropped", row);
    return (const T*)msg;
}

// False for a null pointer as well as for a string that starts with its terminator, so callers may
// pass a record's text field unchecked.
bool GmUiMsgHasText(const wchar* text) {
    return text && text[0];
}

// 0x1000000c: an NPC's line into its dialogue queue, or to the chat while the queue is hidden.
void GmUiMsgNpcDialogue(uint32_t view, const CharUiSpeech& speech) {
    if (!GmUiMsgHasText(speech.text)) {
        // Why: the line is the server's; an empty one has nothing to show or log to the chat.
        LogMsg(LOG_ERROR, "GmUiMsgNpcDialogue: a line of agent %u without text is dropped", speech.value);
        return;
    }
    // The speech's channel picks one of two queues: any nonzero channel goes to the first, 0 to
    // the second. The hidden test and the lookup below use the same code, so each queue can be
    // hidden on its own.
    const uint32_t code = speech.channel ? GM_HUD_NPC_DIALOGUE_1 : GM_HUD_NPC_DIALOGUE_2;
    if (GmUiMsgHidden(code)) {
        // Kind 11 with flag 0 matters: the view itself subscribes to this broadcast, and
        // GmUiMsgChatLine accepts just such a line. The text of a hidden queue can therefore still
        // appear over the speaker, where GmUiMsgSpeechAllowed permits it.
        const GmChatLineRecord line = {11, speech.text, speech.name, speech.value, 0};
        FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&line, nullptr);
        return;
    }
    const uint32_t queue = FrameGetChild(view, code);
    if (!queue) {
        LogMsg(LOG_ERROR, "GmViewUiMsg: no NPC dialogue queue %u; the line is dropped", code);
        return;
    }
    // The item's child code is the speaking agent. Its record pointer is the message's own record,
    // not a copy, so it is good only as long as the sender's record lives.
    const UiPlacementItemCreate item = {speech.channel ? 0 : GM_UIMSG_QUEUE_ITEM_NO_SECOND, speech.value,
                                        GmUiMsgStateGet().dialogueProc, (uintptr_t)&speech};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, nullptr);
}

// 0x100000e1: a hint into the hint queue (child code: the hint's id, so that 0x100000e2 can take it back and
// a hint already queued is not queued twice).
void GmUiMsgHint(uint32_t view, const CharUiHint& hint) {
    // Unlike an NPC's line, a hint whose queue is hidden goes nowhere else and leaves no log line.
    // An Error is logged only when the queue should be there and is not.
    if (GmUiMsgHidden(GM_HUD_HINT)) return;
    const uint32_t queue = FrameGetChild(view, GM_HUD_HINT);
    if (!queue) {
        LogMsg(LOG_ERROR, "GmViewUiMsg: hint %u without a hint queue is dropped", hint.hintId);
        return;
    }
    // Starts at 0 so that a queue which writes no answer counts as not holding the hint, and the
    // hint is then added.
    uint32_t queued = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET_ITEM, hint.hintId, &queued);
    if (queued) return;
    // The hint item reads its record at creation only: a copy on the stack serves.
    const GmHintRecord record = {hint.hintId,     hint.texts[0],     hint.texts[1],     hint.texts[2],   hint.values[0],
                                 hint.values[1], hint.values[2], hint.milliseconds, hint.hintId};
    const UiPlacementItemCreate item = {0, hint.hintId, GmHintProc, (uintptr_t)&record};
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, nullptr);
}

// 0x10000029: a caption label from the character module's notice.
void GmUiMsgNotice(uint32_t view, const CharUiNotice& notice) {
    GmLabelParams params = {};
    params.text = notice.codedText;
    params.subText = notice.text;
    params.emphasis = notice.byte;
    // A NaN or infinite duration becomes 0 before the label gets it, since it would break any
    // later time arithmetic.
    params.seconds = std::isfinite(notice.minusOne) ? notice.minusOne : 0.0f;
    params.colour = notice.value;
    GmLabelShow(view, 0, params);
}

// 0x1000014e: a quest changed: its name as a notify text.
void GmUiMsgQuest(uint32_t view, uint32_t quest) {
    const wchar* name = GmUiMsgCallsGet().questName(quest);
    // A quest without a name makes no notify text at all, rather than a line with a gap in it.
    if (!GmUiMsgHasText(name)) return;
    TArray<wchar> coded;
    const TextArg args[] = {TEXT_PARAM_SEGMENT1, name, 0u};
    TextFormatIntoList(&coded, GM_UIMSG_TEXT_QUEST, args);
    // The record only points into coded, so coded has to outlive the broadcast below. The 0 that
    // ends args closes the argument list for the formatter.
    const GmNotifyTextRecord record = {coded.Ptr()};
    FrameBroadcastMsg(UI_MSG_GAME_0A2, (uintptr_t)&record, nullptr);
    (void)view;
}

// 0x1000003a: a hero's behaviour line on the hero channel. The record is the character module's activated
// hero (its agent first).
void GmUiMsgHeroMode(const CharCliHeroActive& hero) {
    // The mode indexes a table of three texts and comes from a message. Mode 2 is the last one
    // accepted; 3 and above are logged and dropped before anything is formatted.
    if (hero.aiMode >= 3) {
        LogMsg(LOG_ERROR, "GmViewUiMsg: hero behaviour %u is no mode; the line is dropped", hero.aiMode);
        return;
    }
    const wchar* name = GmUiMsgCallsGet().agentName(hero.agent);
    TArray<wchar> mode, line;
    // The mode's text is formatted first because it becomes a coded segment inside the hero line.
    // Both lists must stay alive until the chat call, as the arguments hold bare pointers into
    // them.
    TextFormatIntoList(&mode, GM_UIMSG_TEXT_AI_MODE[hero.aiMode], nullptr);
    // The parameter's type and its value are chosen by the same test and must agree: a coded name
    // goes in as a segment, while a missing one goes in as an empty plain string, so the line is
    // still shown.
    const TextArg args[] = {GmUiMsgHasText(name) ? TEXT_PARAM_SEGMENT1 : TEXT_PARAM_STR1,
                            GmUiMsgHasText(name) ? name : u"",
                            TEXT_PARAM_SEGMENT1,
                            (const wchar*)mode.Ptr(),
                            0u};
    TextFormatIntoList(&line, GM_UIMSG_TEXT_HERO_LINE, args);
    GmCallsGet().chatLine(GM_UIMSG_CHAT_HERO, line.Ptr());
}

// Speech in chat also shows over the speaker, except in explorable maps of missions that keep it to chat.
bool GmUiMsgSpeechAllowed() {
    const GmCalls& calls = GmCallsGet();
    // The mission's flags are read only when the map is explorable; in maps of another kind the
    // flag has no effect and speech is allowed.
    return !(calls.mapKind() == GM_UIMSG_MAP_EXPLORABLE && (calls.missionFlags() & GM_UIMSG_MISSION_FLAG_NO_SPEECH));
}

void GmUiMsgChatLine(uint32_t view, const GmChatLineRecord& line) {
    // Only kinds 1 and 11 with flag 0 are shown as speech. A line that fails these tests is
    // ignored without a log line, since for other chat this is the normal case.
    if (line.flag != 0 || (line.kind != 1 && line.kind != 11) || !GmUiMsgSpeechAllowed()) return;
    GmViewShowSpeech(view, {line.agent, line.text, GM_UIMSG_SPEECH_MS, 0});
}

void GmUiMsgPlayerLine(uint32_t view, const GmPlayerLineRecord& line) {
    // Accepts kind 3 in addition to the two that GmUiMsgChatLine takes, and tests no flag.
    if ((line.kind != 3 && line.kind != 1 && line.kind != 11) || !GmUiMsgSpeechAllowed()) return;
    // The record names a player, while speech hangs on an agent. An answer of 0 means the player
    // has no agent to show it over, and the line is skipped.
    if (const uint32_t agent = GmUiMsgCallsGet().playerAgent(line.player))
        GmViewShowSpeech(view, {agent, line.text, GM_UIMSG_SPEECH_MS, 1});
}

// 0x10000073 / 0x10000074: a shake that weakens with the distance from its source to the focus agent.
void GmUiMsgDistanceShake(float magnitude, float seconds, float distance) {
    // For example, magnitude 4 at distance 1000 gives 4 - 0.0032 * 1000 = 0.8, and at 1250 or
    // farther nothing is left. The duration does not shrink with the distance.
    const float strength = magnitude - GM_UIMSG_SHAKE_FALLOFF * distance;
    // A NaN fails the first comparison and an infinite value the second test, so bad numbers in a
    // record never reach the camera. A strength of exactly 0 is dropped as well.
    if (strength > 0 && std::isfinite(strength)) GmUiMsgCallsGet().camShakeJitter(strength, seconds);
}

// On false the position is left unwritten, so a caller must return before reading it. False means
// that there is no focus agent or that it fails validation.
bool GmUiMsgFocusPosition(MapPoint* position) {
    const uint32_t focus = GmUiMsgCallsGet().focusAgent();
    if (!focus || !GmCallsGet().avValidate(focus)) return false;
    GmCallsGet().agentGetPosition(position, focus);
    return true;
}

void GmUiMsgShakeFromAgent(const CharUiPairAgent& shake) {
    MapPoint focus, from;
    // Both agents are validated before their positions are read, since the source may be gone by
    // the time the message arrives. Without either position there is no distance, and the shake is
    // dropped.
    if (!GmUiMsgFocusPosition(&focus) || !GmCallsGet().avValidate(shake.agent)) return;
    GmCallsGet().agentGetPosition(&from, shake.agent);
    // Why the three axes: the altitude is kept by the agent module as the point's z where the map has one.
    const float dx = focus.x - from.x, dy = focus.y - from.y;
    // In this record x and y are the shake's magnitude and its seconds, not coordinates.
    GmUiMsgDistanceShake(shake.x, shake.y, std::sqrt(dx * dx + dy * dy));
}

void GmUiMsgShakeFromPoint(const CharUiPairPoint& shake) {
    MapPoint focus;
    // The source is a fixed point in the record, so only the focus agent can be missing here.
    if (!GmUiMsgFocusPosition(&focus)) return;
    const float dx = focus.x - shake.pointX, dy = focus.y - shake.pointY;
    GmUiMsgDistanceShake(shake.x, shake.y, std::sqrt(dx * dx + dy * dy));
}

// 0x100000a6: an NPC speaks to the player: the interaction opens; without a text it closes.
void GmUiMsgNpcSpeak(uint32_t view, const CharUiAgentSpeak& speak, uintptr_t msg) {
    // An empty text is the closing signal, not an error, so nothing is logged. This path closes
    // only the interaction frame and leaves the other transient dialogs and the remembered agent
    // as they are.
    if (!GmUiMsgHasText(speak.text)) {
        if (const uint32_t open = FrameGetChild(view, GM_VIEW_CHILD_NPC_INTERACT)) FrameDestroy(open);
        return;
    }
    // The old dialogs are closed before the new one opens; the other way round, the close could
    // take the new interaction with it.
    GmViewCloseTransientDialogs(view);
    GmViewDialogShow(view, GM_DIALOG_NPC_INTERACT, true, msg);
    // The 0x1000004f row compares this agent with the automatic selection and closes the transient
    // dialogs when they differ.
    GmUiMsgStateGet().lastInteractAgent = speak.agent;
}

// 0x100000cb / 0x100000cc: the guild's map name may show now.
void GmUiMsgMapNameAllowed(uint32_t view) {
    const uint32_t flags = GmViewGetFlags();
    // The flag is cleared the first time, so a later guild message stops here and does not show
    // the name again.
    if (!(flags & GM_VIEW_FLAG_NO_MAP_NAME)) return;
    GmViewSetFlag(GM_VIEW_FLAG_NO_MAP_NAME, false);
    // When the name is deferred, showing it is left to GmUiMsgCinematicEnd, which finds the
    // NO_MAP_NAME flag already cleared. The two procedures share these two flags and must be
    // changed together.
    if (!(flags & GM_VIEW_FLAG_MAP_NAME_DEFERRED)) GmLabelShowMapName(view);
}

// The agent families: frames base + agent made from the message, or destroyed.
bool GmUiMsgAgentCode(uint32_t base, uint32_t agent, uint32_t* code) {
    // On false the callers drop their message without a log line and do not use the code.
    return GmViewAgentChildCode(base, agent, code);
}

// Several frames may carry the same code, because GmUiMsgAgentText creates a frame without looking
// for an earlier one. The loop therefore runs until no child answers, and it relies on
// FrameDestroy taking the frame out of the lookup at once. No frame at all is fine.
void GmUiMsgDestroyFamily(uint32_t view, uint32_t base, uint32_t agent) {
    uint32_t code;
    if (!GmUiMsgAgentCode(base, agent, &code)) return;
    while (const uint32_t frame = FrameGetChild(view, code)) FrameDestroy(frame);
}

void GmUiMsgAgentText(uint32_t view, FrameProc proc, uintptr_t msg) {
    // The first word of each agent text record is its agent. The read is unchecked, so msg must
    // not be null; the rows that call this test it first.
    const uint32_t n = *(const uint32_t*)msg;
    uint32_t code;
    if (!GmUiMsgAgentCode(GM_HUD_AGENT_TEXT, n, &code)) return;
    if (const uint32_t frame = FrameCreate(view, 0, code, proc, msg, nullptr)) FrameSetDepthLayer(frame, -8);
}

// Why checked: the frame toolkit asserts the "default" text style, and the style came with the message.
bool GmUiMsgTextStyleOk(uint32_t style, uint32_t msgId) {
    // The style arrives as an unsigned word while the constant is signed, hence the cast before
    // they are compared.
    if ((int32_t)style != FRAME_TEXT_STYLE_DEFAULT) return true;
    LogMsg(LOG_ERROR, "GmViewUiMsg: an agent text (0x%x) without a text style is dropped", msgId);
    return false;
}

// Indexed by the marker kind: kind 0 gets -8, the layer the agent texts use as well, and kind 2
// gets -6.
constexpr int32_t GM_UIMSG_MARKER_DEPTH[3] = {-8, -7, -6};
constexpr uint32_t GM_UIMSG_MARKER_STYLE = 0x100;

bool GmUiMsgMarkerDepth(uint32_t kind, int32_t* depth) {
    // The kind comes from a message and indexes a table of three. On false the depth is not
    // written, and the callers return before using it.
    if (kind >= 3) {
        LogMsg(LOG_ERROR, "GmViewUiMsg: dialogue marker kind %u is no kind; dropped", kind);
        return false;
    }
    *depth = GM_UIMSG_MARKER_DEPTH[kind];
    return true;
}

// Here the record's depthLayer holds a marker kind from 0 to 2, not a layer; it is translated
// before any frame is made. The record and msg are the same memory, and msg is what the new frame
// receives.
void GmUiMsgMarker(uint32_t view, const AtNameCreate& record, uintptr_t msg) {
    uint32_t code;
    int32_t depth;
    if (!GmUiMsgMarkerDepth(record.depthLayer, &depth) ||
        !GmUiMsgAgentCode(GM_HUD_AGENT_MARKER, record.agent, &code))
        return;
    if (const uint32_t frame =
            FrameCreate(view, GM_UIMSG_MARKER_STYLE, code, GmUiMsgStateGet().markerProc, msg, nullptr))
        FrameSetDepthLayer(frame, depth);
}

void GmUiMsgMarkerUpdate(uint32_t view, const AtNameCreate& record, uintptr_t msg) {
    uint32_t code;
    int32_t depth;
    if (!GmUiMsgMarkerDepth(record.depthLayer, &depth) ||
        !GmUiMsgAgentCode(GM_HUD_AGENT_MARKER, record.agent, &code))
        return;
    // An update for an agent without a marker is ignored; only 0x10000019 creates one.
    if (const uint32_t marker = FrameGetChild(view, code)) {
        FrameSendMsg(marker, UI_MSG_GAME_01C, msg, nullptr);
        // The marker may destroy itself while it handles the message above, so its id is tested
        // again before the depth is set.
        if (FrameIsValid(marker)) FrameSetDepthLayer(marker, depth);
    }
}

// The code parameter is the agent here; the child code is derived from it.
void GmUiMsgMarkerForward(uint32_t view, uint32_t code, uint32_t msgId, uintptr_t msg) {
    uint32_t child;
    if (!GmUiMsgAgentCode(GM_HUD_AGENT_MARKER, code, &child)) return;
    if (const uint32_t marker = FrameGetChild(view, child)) FrameSendMsg(marker, msgId, msg, nullptr);
}

// 0x10000141: a flag preference changed.
void GmUiMsgFlagPref(uint32_t view, const PrefMsg& pref) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    const uint32_t value = (uint32_t)pref.payload;
    switch (pref.pref) {
    case 17:
    case 57:
    case 58: calls.setAvOption(pref.pref, value); break;
    // Preferences 21 and 23 are stored inverted, because the view's flags say what is switched
    // off: a value of 1 clears NO_CLICK_INTERACT, a value of 0 sets it.
    case 21: GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_INTERACT, !value); break;
    case 22: GmCallsGet().camSetInvertLook(value != 0); break;
    case 23: GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !value); break;
    case 66: calls.walkSetOption(value); break;
    case 89:
        // The flag has to change before GmViewApplyNameDisplay, which takes no arguments and so
        // cannot be told the new value.
        GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_A, value != 0);
        GmViewApplyNameDisplay();
        break;
    case 90:
        GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_B, value != 0);
        GmViewApplyNameDisplay();
        break;
    default: break;
    }
    (void)view;
}

// 0x1000007a: the cut-scene ended.
void GmUiMsgCinematicEnd(uint32_t view) {
    // Undoes GmUiMsgCinematicBegin step by step: camera mode, speech subscription, shown children
    // and selection. A step added to one of the two needs its counterpart in the other.
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    calls.camSetMode(GM_CAM_MODE_CINEMATIC, false);
    FrameSubscribeMsg(view, UI_MSG_CHAR_017);
    GmViewSetAllShown(view, GM_SHOW_TYPE_CINEMATIC, true);
    // The teams are shown at the end of the first cut-scene only; afterwards the flag is set and
    // this block is skipped.
    if (!(GmViewGetFlags() & GM_VIEW_FLAG_MATCH_PANEL)) {
        GmMatchShowTeams(view);
        GmViewSetFlag(GM_VIEW_FLAG_MATCH_PANEL, true);
    }
    calls.selectEnable(true);
    if (GmViewGetFlags() & GM_VIEW_FLAG_MAP_NAME_DEFERRED) {
        // Cleared even when the name may not show yet. With both flags set, this ends the deferral
        // without showing, and the later guild message shows the name. If the guild message came
        // first, it has cleared NO_MAP_NAME and the name shows here. Either order shows it once.
        GmViewSetFlag(GM_VIEW_FLAG_MAP_NAME_DEFERRED, false);
        if (!(GmViewGetFlags() & GM_VIEW_FLAG_NO_MAP_NAME)) GmLabelShowMapName(view);
    }
}

// 0x10000076: a cut-scene begins.
void GmUiMsgCinematicBegin(uint32_t view) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    // CINEMATIC_START is used up by the first cut-scene that finds it; the layout is invalidated
    // because it was made with the flag set.
    if (GmViewGetFlags() & GM_VIEW_FLAG_CINEMATIC_START) {
        GmViewSetFlag(GM_VIEW_FLAG_CINEMATIC_START, false);
        FrameInvalidateLayout(view);
    }
    calls.camSetMode(GM_CAM_MODE_CINEMATIC, true);
    // While the cut-scene runs, 0x10000017 speech does not reach the view. Chat and player lines
    // keep their subscriptions.
    FrameUnsubscribeMsg(view, UI_MSG_CHAR_017);
    // Running, camera rotation and the stick are all zeroed, so that movement in progress does not
    // carry on through the cut-scene.
    calls.walkClearRun();
    GmCallsGet().camSetRotateRate({0, 0});
    GmWalkSetStick({0, 0});
    GmViewSetAllShown(view, GM_SHOW_TYPE_CINEMATIC, false);
    calls.selectEnable(false);
    GmLabelFadeAll();
}

} // namespace

void GmViewUiMsgCreate(uint32_t view) {
    // The state is reset before the first subscription, so no message can meet values left by an
    // earlier view.
    GmUiMsgStateReset();
    // Read once: the view keeps the party message chosen here, even if the observer state changes
    // later.
    const bool observing = GmCallsGet().isObserver() != 0;
    for (const GmUiMsgRange& range : GM_UIMSG_SUBSCRIPTIONS) {
        if (!range.first) {
            FrameSubscribeMsg(view, observing ? UI_MSG_PARTY_MARKED : UI_MSG_PARTY_OWN);
            continue;
        }
        for (uint32_t id = range.first; id <= range.last; ++id) FrameSubscribeMsg(view, id);
    }
}

// Answers true for each message with a row here, also when its record was missing or refused, so
// true means recognised and not carried out. Messages without a row go to GmViewUiMsgRow, whose
// answer is returned. Records are read during the call through casts of msg, so each row checks
// for null before it dereferences.
bool GmViewUiMsg(uint32_t view, uint32_t msgId, uintptr_t msg, void* result) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    switch (msgId) {
    case UI_MSG_AGENT_007:
        // The agent's player gets the tag.
        if (msg) {
            const uint32_t agent = *(const uint32_t*)msg;
            // An invalid agent is treated as player 0, which tags nobody.
            if (const uint32_t player = GmCallsGet().avValidate(agent) ? GmCallsGet().avGetPlayerId(agent) : 0)
                GmViewPartyTag(view, player);
        }
        return true;
    case UI_MSG_CHAR_048:
        if (msg) GmViewPartyTag(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_AGENT_008:
        if (msg) calls.camAgentRemoved(*(const uint32_t*)msg);
        return true;
    case UI_MSG_AGENT_009:
        // Only a record whose third word is negative as a signed number is passed on to the
        // agent's marker; others are accepted without effect.
        if (const GmUiMsgWords* r = GmUiMsgRecord<GmUiMsgWords>(msg, "0x10000009"); r && (int32_t)r->words[2] < 0)
            GmUiMsgMarkerForward(view, r->words[0], msgId, msg);
        return true;
    case UI_MSG_CHAR_00C:
        if (const CharUiSpeech* r = GmUiMsgRecord<CharUiSpeech>(msg, "0x1000000c")) GmUiMsgNpcDialogue(view, *r);
        return true;
    case UI_MSG_AGENT_00D:
        if (msg && GmUiMsgTextStyleOk(((const AtFloatCreate*)msg)->textStyle, msgId))
            GmUiMsgAgentText(view, GmUiMsgStateGet().agentTextProcs[0], msg);
        return true;
    case UI_MSG_AGENT_00F:
        // The null test comes first in this condition because the style is read from the record
        // itself.
        if (!msg || !GmUiMsgTextStyleOk(((const AtNumberCreate*)msg)->textStyle, msgId)) return true;
        // Why checked: the number's icon is a skill that indexes the skill table, and it came from a message.
        if (const AtNumberCreate* r = (const AtNumberCreate*)msg;
            (r->displayMode == 1 || r->displayMode == 2) && r->icon >= SKILLS) {
            LogMsg(LOG_ERROR, "GmViewUiMsg: a number with skill %u past the skills is dropped", r->icon);
            return true;
        }
        GmUiMsgAgentText(view, GmUiMsgStateGet().agentTextProcs[1], msg);
        return true;
    case UI_MSG_AGENT_011:
        if (msg && GmUiMsgTextStyleOk(((const AtModelTextCreate*)msg)->textStyle, msgId))
            GmUiMsgAgentText(view, GmUiMsgStateGet().agentTextProcs[2], msg);
        return true;
    case UI_MSG_GAME_00E:
    case UI_MSG_GAME_010:
    case UI_MSG_GAME_012:
        // The three text kinds share one child code per agent, so any of these three messages
        // removes all of that agent's text frames, whatever kind created them.
        if (msg) GmUiMsgDestroyFamily(view, GM_HUD_AGENT_TEXT, *(const uint32_t*)msg);
        return true;
    case UI_MSG_CHAR_017:
        // Here the duration comes with the record, in place of the fixed 3000 ms of the chat
        // lines.
        if (const CharUiAgentSays* r = GmUiMsgRecord<CharUiAgentSays>(msg, "0x10000017"))
            GmViewShowSpeech(view, {r->agent, r->text, r->zero[0], r->zero[1]});
        return true;
    case UI_MSG_GAME_018:
        if (msg) GmUiMsgDestroyFamily(view, GM_HUD_AGENT_BUBBLE, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_019:
        if (const AtNameCreate* r = GmUiMsgRecord<AtNameCreate>(msg, "0x10000019"))
            GmUiMsgMarker(view, *r, msg);
        return true;
    case UI_MSG_AGENT_01A:
        if (msg) GmUiMsgDestroyFamily(view, GM_HUD_AGENT_MARKER, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_01B:
        if (const AtNameCreate* r = GmUiMsgRecord<AtNameCreate>(msg, "0x1000001b"))
            GmUiMsgMarkerUpdate(view, *r, msg);
        return true;
    case UI_MSG_AGENT_022:
        if (msg) calls.camSetAgent(*(const uint32_t*)msg);
        return true;
    case UI_MSG_CHAR_028:
        // Why: the text is the server's; an announcement without one replaces nothing.
        if (!msg || !GmUiMsgHasText(*(const wchar* const*)msg)) {
            LogMsg(LOG_ERROR, "GmViewUiMsg: announcement 0x10000028 without text is dropped");
            return true;
        }
        // The old announcement goes first, so the new text replaces it.
        if (const uint32_t announcement = FrameGetChild(view, GM_VIEW_CHILD_ANNOUNCEMENT)) FrameDestroy(announcement);
        GmViewDialogShow(view, GM_DIALOG_ANNOUNCEMENT, true, msg);
        return true;
    case UI_MSG_NOTICE:
        if (const CharUiNotice* r = GmUiMsgRecord<CharUiNotice>(msg, "0x10000029")) GmUiMsgNotice(view, *r);
        return true;
    case UI_MSG_CHAR_034:
        // The character module's record: the amount (a byte in fifths) first, the preset's kind second.
        if (const CharUiFifths* r = GmUiMsgRecord<CharUiFifths>(msg, "0x10000034"))
            GmViewPostEffect(r->value, r->fifths);
        return true;
    case UI_MSG_CHAR_038:
        if (const CharCliHeroActive* r = GmUiMsgRecord<CharCliHeroActive>(msg, "0x10000038"))
            GmViewOnHeroActivated(r->agent, r->hero);
        return true;
    case UI_MSG_CHAR_03A:
        if (const CharCliHeroActive* r = GmUiMsgRecord<CharCliHeroActive>(msg, "0x1000003a"))
            GmUiMsgHeroMode(*r);
        return true;
    case UI_MSG_CHAR_04F:
        // Dialogs stay open while the automatic selection is still the agent last interacted with.
        // The walk is stopped in both cases.
        if (GmCallsGet().avSelectGetAuto() != GmUiMsgStateGet().lastInteractAgent) GmViewCloseTransientDialogs(view);
        calls.walkStop();
        return true;
    case UI_MSG_CHAR_055:
        // Effects on other agents are ignored: only those of the controlled agent reach the
        // camera. The entry is a pointer inside the record and needs its own null test.
        if (const CharUiBuffTarget* r = GmUiMsgRecord<CharUiBuffTarget>(msg, "0x10000055");
            r && r->entry && r->agent == GmCallsGet().controlledAgent())
            calls.camEffectAdd({r->entry->skill, r->entry->value, r->entry->buffId});
        return true;
    case UI_MSG_CHAR_057:
        if (msg) calls.camEffectRemove(*(const uint32_t*)msg);
        return true;
    case UI_MSG_CAMERA_QUERY:
        // The three pointers are where the camera writes its answer, so a query that lacks one of
        // them is left unanswered.
        if (const GmUiMsgCameraQuery* r = GmUiMsgRecord<GmUiMsgCameraQuery>(msg, "0x1000006f");
            r && r->eye && r->target && r->fov)
            calls.camGetView(r->eye, r->target, r->fov);
        return true;
    case UI_MSG_AGENT_INIT_REPORTING:
        if (msg) calls.camSetMarker(*(const uint32_t*)msg);
        return true;
    case UI_MSG_CHAR_071:
        if (const CharUiPair* r = GmUiMsgRecord<CharUiPair>(msg, "0x10000071")) calls.camShakeJitter(r->x, r->y);
        return true;
    case UI_MSG_CINEMATIC_072:
        // The record is three consecutive floats, handed on in their order.
        if (const float* r = GmUiMsgRecord<float>(msg, "0x10000072")) calls.camShake(r[0], r[1], r[2]);
        return true;
    case UI_MSG_AGENT_073:
        if (const CharUiPairAgent* r = GmUiMsgRecord<CharUiPairAgent>(msg, "0x10000073")) GmUiMsgShakeFromAgent(*r);
        return true;
    case UI_MSG_CHAR_074:
        if (const CharUiPairPoint* r = GmUiMsgRecord<CharUiPairPoint>(msg, "0x10000074")) GmUiMsgShakeFromPoint(*r);
        return true;
    case UI_MSG_CINEMATIC_BEGIN: GmUiMsgCinematicBegin(view); return true;
    case UI_MSG_CINEMATIC_END: GmUiMsgCinematicEnd(view); return true;
    case UI_MSG_CHAT_LINE:
        if (const UiMsgChatLine* r = GmUiMsgRecord<UiMsgChatLine>(msg, "0x1000007f"); r && r->commType == 7)
            GmViewShowErrorText(view, r->text);
        return true;
    case UI_MSG_GAME_080:
        if (const GmChatLineRecord* r = GmUiMsgRecord<GmChatLineRecord>(msg, "0x10000080")) GmUiMsgChatLine(view, *r);
        return true;
    case UI_MSG_CHAR_082:
        if (const GmPlayerLineRecord* r = GmUiMsgRecord<GmPlayerLineRecord>(msg, "0x10000082"))
            GmUiMsgPlayerLine(view, *r);
        return true;
    case UI_MSG_GAME_086:
        if (msg && *(const uint32_t*)msg == 3) GmViewRebuild(view);
        return true;
    case UI_MSG_MISSION_08C:
        // The old keys are removed before registering again, so that no key stays registered
        // twice.
        FrameUnregisterKeys(view);
        calls.registerKeys(view);
        GmViewCreateStartMenuButtons(view);
        if (!calls.isGameMaster()) GmViewSetFlag(GM_VIEW_FLAG_EXAMINE, false);
        return true;
    case UI_MSG_GAME_0A2:
        if (const GmNotifyTextRecord* r = GmUiMsgRecord<GmNotifyTextRecord>(msg, "0x100000a2"))
            GmViewShowNotifyText(view, r);
        return true;
    case UI_MSG_GADGET_0A4:
        // Why not fatal: it comes from the gadget module's messages, so an unexpected one is dropped.
        LogMsg(LOG_ERROR, "GmViewUiMsg: message 0x100000a4 is not for the game view; dropped");
        return true;
    case UI_MSG_CHAR_0A5:
        // The character module's record: {agent, bit, whether it is set}.
        if (const CharUiWords* r = GmUiMsgRecord<CharUiWords>(msg, "0x100000a5")) {
            GmViewCloseTransientDialogs(view);
            GmViewDialogShow(view, 45, true, msg);
            // Remembered as in GmUiMsgNpcSpeak, so that the 0x1000004f row does not close this
            // dialog while its agent is still selected.
            GmUiMsgStateGet().lastInteractAgent = r->words[0];
        }
        return true;
    case UI_MSG_CHAR_0A6:
        if (const CharUiAgentSpeak* r = GmUiMsgRecord<CharUiAgentSpeak>(msg, "0x100000a6")) GmUiMsgNpcSpeak(view, *r, msg);
        return true;
    case UI_MSG_GAME_0B3:
    case UI_MSG_GAME_0B4:
        // Both messages carry the same record; the second argument tells GmViewSelect which of
        // them arrived. The log names 0x100000b3 for either.
        if (const UiMsgGameSelect* r = GmUiMsgRecord<UiMsgGameSelect>(msg, "0x100000b3"))
            GmViewSelect(view, msgId == UI_MSG_GAME_0B4, *r);
        return true;
    case UI_MSG_CHAR_0B5:
        if (const GmVendorRecord* r = GmUiMsgRecord<GmVendorRecord>(msg, "0x100000b5")) GmViewOpenVendor(view, *r);
        return true;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_RESET: GmUiMsgMapNameAllowed(view); return true;
    case UI_MSG_HINT:
        if (const CharUiHint* r = GmUiMsgRecord<CharUiHint>(msg, "0x100000e1")) GmUiMsgHint(view, *r);
        return true;
    case UI_MSG_CHAR_0E2:
        // The same hidden test as in GmUiMsgHint, which queues nothing while hidden. The word in
        // the message is the hint id that served as the item's child code.
        if (!msg || GmUiMsgHidden(GM_HUD_HINT)) return true;
        if (const uint32_t queue = FrameGetChild(view, GM_HUD_HINT))
            FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE, *(const uint32_t*)msg, nullptr);
        return true;
    case UI_MSG_ITEM_0FD:
        if (const GmItemUseRecord* r = GmUiMsgRecord<GmItemUseRecord>(msg, "0x100000fd")) GmViewItemUse(view, *r);
        return true;
    case UI_MSG_ITEM_0FE:
        if (const uint32_t salvage = FrameGetChild(view, GM_VIEW_CHILD_SALVAGE)) FrameDestroy(salvage);
        return true;
    case UI_MSG_ITEM_100:
    case UI_MSG_ITEM_101: calls.itemSend(121, 0, 0, 0); return true;
    case UI_MSG_GAME_102:
        if (const GmUiMsgWords* r = GmUiMsgRecord<GmUiMsgWords>(msg, "0x10000102")) {
            GmUiMsgStateGet().kitA = r->words[0];
            GmUiMsgStateGet().kitItem = r->words[1];
        }
        return true;
    case UI_MSG_ITEM_108:
        if (const GmUiMsgWords* r = GmUiMsgRecord<GmUiMsgWords>(msg, "0x10000108")) GmViewItemOperationMove(r->words[1]);
        return true;
    case UI_MSG_ITEM_109: GmViewItemOperationShow(view); return true;
    case UI_MSG_PREF_FLAG_CHANGED:
        if (const PrefMsg* r = GmUiMsgRecord<PrefMsg>(msg, "0x10000141")) GmUiMsgFlagPref(view, *r);
        return true;
    case UI_MSG_CHAR_14E:
        if (msg) GmUiMsgQuest(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_TRADE_OPENED:
        if (const GmUiMsgWords* r = GmUiMsgRecord<GmUiMsgWords>(msg, "0x10000165")) GmViewTrade(view, r->words[0], r->words[1], msg);
        return true;
    case UI_MSG_PROXIMITY_SELECTED:
        if (const GmProximityEntry* r = GmUiMsgRecord<GmProximityEntry>(msg, "0x10000146"))
            GmViewShowPromptIcon(view, r->agent, GM_HUD_PROMPT_PROXIMITY, GM_PROXIMITY_KEY_ACT);
        return true;
    case UI_MSG_GAME_18C:
        if (!msg) return true;
        // A nonzero agent locks the hover and becomes the hovered one. Zero only lifts the lock
        // and leaves the current hover as it is.
        if (const uint32_t agent = *(const uint32_t*)msg) {
            GmViewSetFlag(GM_VIEW_FLAG_HOVER_LOCKED, true);
            calls.setHover(agent);
        } else {
            GmViewSetFlag(GM_VIEW_FLAG_HOVER_LOCKED, false);
        }
        return true;
    case UI_MSG_GAME_1A2:
        // This row is a question: its answer goes through result, so a sender that passes none
        // cannot be served.
        if (!result) {
            LogMsg(LOG_ERROR, "GmViewUiMsg: message 0x100001a2 without its answer word is dropped");
            return true;
        }
        *(uint32_t*)result = (GmViewGetFlags() & GM_VIEW_FLAG_SUPPRESS_ACTIONS) ? 1 : 0;
        return true;
    case UI_MSG_GAME_1A5:
        if (const GmItemMoveRecord* r = GmUiMsgRecord<GmItemMoveRecord>(msg, "0x100001a5")) GmViewMoveItem(view, *r);
        return true;
    case UI_MSG_GAME_1A8:
        if (msg) GmViewTradeRequest(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_1A9:
        // The words are passed out of their order in the record: third, second, fourth.
        if (const GmUiMsgWords* r = GmUiMsgRecord<GmUiMsgWords>(msg, "0x100001a9"))
            GmViewItemOperationStart(r->words[2], r->words[1], r->words[3]);
        return true;
    case UI_MSG_ITEM_0E3: // {inventory, bag, bag item}: a bag attached is remembered as shown by the sell pages
        if (msg) {
            const uint32_t pref = VnBagGetFlagPref((int32_t)((const uint32_t*)msg)[1]);
            // PREF_FLAGS here means that the bag has no preference of its own, so it must not be
            // used as a flag's index.
            if (pref != PREF_FLAGS) PrSetFlag(pref, 1);
        }
        return true;
    default: return GmViewUiMsgRow(view, msgId, msg, result);
    }
}
