// GmViewUiMsgProcs.cpp: the procedures behind the game view's larger UI-message rows: speech bubbles, the
// post-processing presets, the error text, selection, vendors, item moves, splits and kit uses, and trade.
#include "Vq/Ui/Game/GmViewUiMsgState.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/AgentText/AgentText.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmNpc.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"

#include <cmath>

namespace {

// One instance serves the procedures below and, through GmUiMsgStateGet, their callers.
// GmViewItemUse reads kitItem and kitA from it, so the kit in use must be stored there before an
// item is used.
GmUiMsgState s_gmUiMsg;

constexpr int32_t GM_UIMSG_AGENT_DEPTH = -8;
// Agents 0 to 0xFFFFFF pass. The id is added to GM_HUD_AGENT_BUBBLE to make a child code, so a
// larger one would leave the 0x1000000 codes that start there.
constexpr uint32_t GM_UIMSG_AGENT_LIMIT = 0x1000000;

// Post-processing presets: blur, blur value, distortion, scale, speed, tint and the tint's colour (its bytes
// blue, green, red).
struct GmUiMsgPostPreset {
    // blurValue is a factor around 1, not an amount: GmViewPostEffect scales only its distance
    // from 1. The other values here are strengths scaled from 0, except scale and speed, which
    // pass through unscaled.
    float blur, blurValue, distortion, scale, speed, tint;
    uint8_t colour[3]; // blue, green, red: the first three bytes of the ARGB word the tint takes
};
// The index is the effect's kind. Kinds 1 and 5 have a tint of 0, so their tint amount comes out 0
// at every strength. Kinds 7 and 8 repeat 2 and 3 with another distortion scale.
constexpr GmUiMsgPostPreset GM_UIMSG_POST_PRESETS[] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2, 0.75f, {0x00, 0x5C, 0xFF}}, {0.8f, 1.02f, 0.04f, 0.7576f, 1, 0, {0xFF, 0xFF, 0xFF}},
    {0.6f, 1.01f, 0.01f, 2.576f, 0.5f, 1, {0x43, 0x95, 0x00}}, {0.6f, 1.01f, 0.01f, 1.758f, 0.5f, 1, {0x78, 0x78, 0xFC}},
    {0.8f, 1.02f, 0.04f, 1.2f, 2, 1, {0x1C, 0xF0, 0xF8}},      {0.9f, 1.04f, 0.04f, 0.7576f, 1, 0, {0xFF, 0xFF, 0xFF}},
    {0.7f, 1.04f, 0.02f, 1.6f, 1, 0.75f, {0x12, 0x5F, 0xED}},  {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1, {0x43, 0x95, 0x00}},
    {0.6f, 1.01f, 0.01f, 0.7576f, 0.5f, 1, {0x78, 0x78, 0xFC}},
};
constexpr unsigned GM_UIMSG_POST_PRESET_COUNT = sizeof(GM_UIMSG_POST_PRESETS) / sizeof(GM_UIMSG_POST_PRESETS[0]);
// GmViewPostEffect accepts every kind below the count, so an added row would at once admit a new
// kind; the assertion makes that a deliberate change.
static_assert(GM_UIMSG_POST_PRESET_COUNT == 9, "kinds 0 to 8");

constexpr uint32_t GM_UIMSG_ERROR_TEXT_STYLE = 0x24020;
constexpr int32_t GM_UIMSG_ERROR_TEXT_FONT = 8;
constexpr uint32_t GM_UIMSG_ERROR_TEXT_COLOUR = 0xFFFC423B;
constexpr float GM_UIMSG_ERROR_TEXT_SECONDS = 1.5f;

constexpr uint32_t GM_UIMSG_VENDOR_KIND_NPC = 6;
constexpr unsigned GM_UIMSG_DIALOG_SPLIT_ITEM = 22;
constexpr unsigned GM_UIMSG_DIALOG_SALVAGE = 41;
constexpr uint32_t GM_UIMSG_VENDOR_WINDOW_PREF = 95;
constexpr uint32_t GM_UIMSG_VENDOR_CLASS_BIG = 0x4;
// The vendor windows get this message with a record's address, the trade window with an agent id
// as the value itself. The receiving window decides how the word is read.
constexpr uint32_t GM_UIMSG_DIALOG_MSG_RECORD = 85;
constexpr uint32_t GM_UIMSG_TEXT_SPLIT_OK = 32942, GM_UIMSG_TEXT_SPLIT_PROMPT = 32945;
constexpr uint32_t GM_UIMSG_TRADE_MSG_PLAYER = 87;
constexpr uint32_t GM_UIMSG_TEXT_NO_NAME = 3;

// Item flags of the kit rules.
constexpr uint32_t GM_UIMSG_ITEM_KIT_FORMULA = 1498;
// These masks are tested for any shared bit, not for the full value: an item with only 0x100 of
// 0x1100 already counts as a kit. The same holds for the three bits of 0x4110000 and the two of
// 0x420000.
constexpr uint32_t GM_UIMSG_ITEM_FLAG_KIT = 0x1100;
constexpr uint32_t GM_UIMSG_ITEM_FLAG_NO_KIT_USE = 0x4110000;
constexpr uint32_t GM_UIMSG_ITEM_FLAG_ASK_ID = 0x420000;
constexpr uint32_t GM_UIMSG_ITEM_FLAG_ASK_SALVAGE = 0x800000;
constexpr uint32_t GM_UIMSG_KIT_KIND_IDENTIFY = 3;
constexpr uint32_t GM_UIMSG_TEXT_KIT_ON_KIT = 2516;
constexpr uint32_t GM_UIMSG_TEXT_ASK_IDENTIFY = 31618;
constexpr uint32_t GM_UIMSG_TEXT_ASK_SALVAGE = 44178;
constexpr uint32_t GM_UIMSG_QUESTION_STYLE = 0x254030;


// Returns the name itself when it has characters, otherwise a stock text formatted into the
// buffer. The result may therefore point into the caller's buffer, which has to live until the
// title is set.
const wchar* GmUiMsgTitle(const wchar* name, TArray<wchar>* buffer) {
    if (name && name[0]) return name;
    return TextFormatIntoList(buffer, GM_UIMSG_TEXT_NO_NAME, nullptr);
}

// A question about an item (children 110 and 111): an empty frame of its code holding the item until the
// question control lands, titled with the text.
void GmUiMsgAskAboutItem(uint32_t view, uint32_t code, uint32_t textId, uint32_t item) {
    // Each question code has one frame, so a question still open for another item gives way to the
    // new one instead of two frames sharing the code.
    if (const uint32_t open = FrameGetChild(view, code)) FrameDestroy(open);
    const uint32_t frame = FrameCreate(view, GM_UIMSG_QUESTION_STYLE, code, nullptr, 0, nullptr);
    if (!frame) return;
    FrameSetUserData(frame, item);
    TArray<wchar> text;
    const wchar* name = GmUiMsgCallsGet().itemName(item);
    // A present name goes in as a text segment, a null or empty one as an empty plain string, so
    // the question text gets an argument either way. The 0 ends the list.
    const TextArg args[] = {name && name[0] ? TEXT_PARAM_SEGMENT1 : TEXT_PARAM_STR1, name ? name : u"", 0u};
    FrameSetTitle(frame, TextFormatIntoList(&text, textId, args));
}

} // namespace

GmUiMsgState& GmUiMsgStateGet() {
    return s_gmUiMsg;
}

// The assignment wipes the whole state, pending operation, kit and last agent included, so the
// frame procedures have to be installed after it. The three agentTextProcs are positional: float
// text, model number, model text.
void GmUiMsgStateReset() {
    s_gmUiMsg = GmUiMsgState{};
    s_gmUiMsg.markerProc = AtNameFrameProc;
    s_gmUiMsg.speechProc = AtMonologFrameProc;
    s_gmUiMsg.dialogueProc = GmAgentDialogueProc;
    s_gmUiMsg.agentTextProcs[0] = AtFloatFrameProc;
    s_gmUiMsg.agentTextProcs[1] = AtModelNumberFrameProc;
    s_gmUiMsg.agentTextProcs[2] = AtModelTextFrameProc;
}

// The reference is to the live state: a later GmViewItemOperationStart or GmViewItemOperationMove
// changes what the caller sees through it.
const GmItemOperation& GmViewGetItemOperation() {
    return s_gmUiMsg.operation;
}

// GmViewOpenVendor stores this agent when a record opens a vendor; records that only add to an
// open window leave it alone.
uint32_t GmViewGetLastInteractAgent() {
    return s_gmUiMsg.lastInteractAgent;
}

// Replaces whatever bubble the agent has with a new one and returns its frame, or 0 when the
// record is refused or the frame cannot be made. Both refusals come before the old bubble is
// touched, so a bad record leaves the present speech standing.
uint32_t GmViewShowSpeech(uint32_t view, const GmSpeechRecord& record) {
    if (record.agent >= GM_UIMSG_AGENT_LIMIT) {
        LogMsg(LOG_ERROR, "GmViewShowSpeech: agent 0x%x is out of range; no bubble", record.agent);
        return 0;
    }
    if (!record.text || !record.text[0]) {
        LogMsg(LOG_ERROR, "GmViewShowSpeech: agent %u says nothing; no bubble", record.agent);
        return 0;
    }
    const uint32_t code = GM_HUD_AGENT_BUBBLE + record.agent;
    while (const uint32_t old = FrameGetChild(view, code)) FrameDestroy(old);
    // The create record lives on this stack frame and only points at the text, so the speech
    // procedure has to take what it needs while FrameCreate runs.
    const AtMonologCreate create = {record.agent, record.text, record.milliseconds, record.kind};
    const uint32_t bubble = FrameCreate(view, 0, code, s_gmUiMsg.speechProc, (uintptr_t)&create, nullptr);
    if (bubble) FrameSetDepthLayer(bubble, GM_UIMSG_AGENT_DEPTH);
    return bubble;
}

// Turns a kind and a strength into blur, tint and distortion values, sets all of them, and starts
// the one-second fade in last. A strength of exactly 0 fades the effect out instead and sets
// nothing.
void GmViewPostEffect(uint32_t kind, float amount) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    // The kind indexes the preset table, and a NaN or infinite amount would spread through every
    // product below. The test stands before the enabled check, so a bad call is logged even with
    // post-processing off.
    if (kind >= GM_UIMSG_POST_PRESET_COUNT || !std::isfinite(amount)) {
        LogMsg(LOG_ERROR, "GmViewPostEffect: preset %u at %g is no effect; dropped", kind, (double)amount);
        return;
    }
    if (!calls.postProcEnabled()) return;
    if (amount == 0) {
        calls.postProcFadeOut(1);
        return;
    }
    const GmUiMsgPostPreset& p = GM_UIMSG_POST_PRESETS[kind];
    // Kind 0 follows the amount directly; the others follow its square, which keeps low amounts
    // faint: 0.5 gives 0.5 for kind 0 and 0.25 for the rest.
    const float h = kind == 0 ? amount : amount * amount;
    // Only the part of blurValue beyond 1 is scaled. Kind 1 at amount 0.5 has h = 0.25, so the
    // blur is 0.2 and the zoom 1 + 0.25 * 0.02 = 1.005; scaling the whole factor would give a zoom
    // of 0.255.
    calls.postProcMotionBlur(h * p.blur, 1 + h * (p.blurValue - 1));
    // Why one word: the tint reads a single ARGB colour, not one word a component.
    const uint32_t colour = (uint32_t)p.colour[2] << 16 | (uint32_t)p.colour[1] << 8 | p.colour[0];
    calls.postProcTint(h * p.tint, &colour, 1.0f);
    calls.postProcDistort(h * p.distortion, p.scale, p.speed);
    calls.postProcFadeIn(1);
}

// Shows one error line at a time: a new text replaces the one on screen and starts its 1.5 seconds
// afresh, with the error sound. An empty text is refused before the line on screen is touched.
void GmViewShowErrorText(uint32_t view, const wchar* text) {
    if (!text || !text[0]) {
        LogMsg(LOG_ERROR, "GmViewShowErrorText: an error text without text is dropped");
        return;
    }
    if (const uint32_t old = FrameGetChild(view, GM_VIEW_CHILD_ERROR_TEXT)) FrameDestroy(old);
    // The timer belongs to the view, not to the text frame, so destroying the frame does not end
    // it. Left running, it would outlast the old text even when the new frame cannot be made.
    FrameKillTimer(view, GM_VIEW_TIMER_ERROR_TEXT);
    const uint32_t frame =
        FrameCreate(view, GM_UIMSG_ERROR_TEXT_STYLE, GM_VIEW_CHILD_ERROR_TEXT, CtlTextProc, (uintptr_t)text, u"TxtError");
    if (!frame) return;
    FrameSetDepthLayer(frame, 1);
    FrameSetTextStyle(frame, GM_UIMSG_ERROR_TEXT_FONT);
    CtlTextSetColor(frame, GM_UIMSG_ERROR_TEXT_COLOUR);
    FrameSetTimer(view, GM_VIEW_TIMER_ERROR_TEXT, GM_UIMSG_ERROR_TEXT_SECONDS);
    GmUiMsgCallsGet().playSound("Ui\\Error.wav");
    // The form is applied to the view after the child exists, so that the new text is there to be
    // placed.
    FrameApplyForm(view, u"GmView-Popup");
}

// Makes an agent the manual target, tells the server-side watch where it applies, and interacts
// unless the flags forbid it. The record's id is a player or an agent depending on the player
// argument; both end up as an agent and a player id.
void GmViewSelect(uint32_t view, bool player, const UiMsgGameSelect& record) {
    const GmCalls& calls = GmCallsGet();
    // Why checked first: the interaction asserts a double click that no click caused, and the record is a
    // sender's.
    if ((record.flags & UiMsgGameSelect::FLAG_DBL_CLICK) && !(record.flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)) {
        LogMsg(LOG_ERROR, "GmViewSelect: a double click without a click (flags 0x%x) is dropped", record.flags);
        return;
    }
    // playerAgent gives 0 for a player without an agent. That, or an agent the agent view does not
    // know, ends the selection without a log line.
    const uint32_t agent = player ? GmUiMsgCallsGet().playerAgent(record.id) : record.id;
    if (!agent || !calls.avValidate(agent)) return;
    const uint32_t playerId = player ? record.id : calls.avGetPlayerId(agent);
    calls.avSelectSetManual(agent);
    const uint32_t flags = GmViewGetFlags();
    // At most one watch message goes out: the player is tried first, and the agent only when that
    // player cannot be watched. The suppress flag stops both but not the selection.
    if (!(flags & GM_VIEW_FLAG_SUPPRESS_ACTIONS)) {
        if (GmCanWatchPlayer(playerId))
            calls.sendMsg68(playerId);
        else if (GmCanWatchAgent(agent))
            calls.sendMsg66(agent);
    }
    if (record.flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK) GmUiMsgCallsGet().camNoteSelect();
    // All flags go along, so the interaction can tell a click or double click from a selection
    // made by code.
    if (!(record.flags & UiMsgGameSelect::FLAG_NO_INTERACT)) GmViewInteract(agent, 0, record.flags);
    (void)view;
}

// The vendor window's layout: the big one by its form and the dialog class's flag, the small one by its form
// and, on the desktop, the place the player left it.
static void GmViewVendorSetLayout(uint32_t view, uint32_t vendor, bool big) {
    // GmViewOpenVendor reads this word back to learn whether the open window is already the big
    // one, so it has to change together with the layout.
    FrameSetUserData(vendor, big ? 1 : 0);
    if (big) {
        FrameApplyForm(view, u"GmView-Vendor-Big");
        FrameSetClassFlags(vendor, UiCtlDlgProc, GM_UIMSG_VENDOR_CLASS_BIG, 0);
        return;
    }
    FrameApplyForm(view, u"GmView-Vendor");
    if (GmViewIsDesktopHud()) GmViewDialogApplyWindowPref(vendor, false, false, GM_UIMSG_VENDOR_WINDOW_PREF);
}

// Serves both the first record of a vendor and the further ones that add services to its window.
// An opening record throws the old window away, so the lookups below find none and build a new
// one; other records reuse what is open. Returns the window, or 0 when none could be made or it is
// gone after taking the record.
uint32_t GmViewOpenVendor(uint32_t view, const GmVendorRecord& record) {
    const bool npc = record.kind == GM_UIMSG_VENDOR_KIND_NPC;
    const uint32_t code = npc ? GM_VIEW_CHILD_NPC_VENDOR : GM_VIEW_CHILD_VENDOR;
    if (record.open) {
        if (const uint32_t old = FrameGetChild(view, code)) FrameDestroy(old);
        s_gmUiMsg.lastInteractAgent = record.agent;
        GmViewCloseTransientDialogs(view);
    }
    if (npc) {
        // The faction window is the vendor window on a row of its own: it takes the service as a page too.
        uint32_t window = FrameGetChild(view, code);
        if (!window) {
            // The title is set only when the window is made here; later records for the open
            // window keep it.
            if (!(window = GmViewDialogShow(view, GM_DIALOG_NPC_VENDOR, true, 0))) return 0;
            TArray<wchar> title;
            FrameSetTitle(window, GmUiMsgTitle(GmUiMsgCallsGet().agentName(record.agent), &title));
        }
        FrameSendMsg(window, GM_UIMSG_DIALOG_MSG_RECORD, (uintptr_t)&record, nullptr);
        // The window may have been destroyed while it handled the record, so its handle is checked
        // again before it is handed out.
        return FrameIsValid(window) ? window : 0;
    }
    // Kinds 8 and 9 need the big layout. A window that is already big stays big when a small
    // service follows, since the test below only turns small into big.
    const bool big = record.kind == 8 || record.kind == 9;
    uint32_t vendor = FrameGetChild(view, code);
    // A small window receiving a big service keeps its pages and turns big; the big form places it anew.
    if (!vendor || (big && !FrameGetUserData(vendor))) {
        const bool opened = !vendor;
        if (opened && !(vendor = GmViewDialogShow(view, GM_DIALOG_VENDOR, true, 0))) return 0;
        GmViewVendorSetLayout(view, vendor, big);
        if (opened) {
            TArray<wchar> title;
            FrameSetTitle(vendor, GmUiMsgTitle(GmUiMsgCallsGet().agentName(record.agent), &title));
        }
    }
    FrameSendMsg(vendor, GM_UIMSG_DIALOG_MSG_RECORD, (uintptr_t)&record, nullptr);
    return FrameIsValid(vendor) ? vendor : 0;
}

// Opens the amount prompt and moves nothing itself. Returns the prompt, or 0 when it could not be
// opened or did not survive taking its target.
uint32_t GmViewSplitItem(uint32_t view, uint32_t item, uint32_t bag, uint32_t slot) {
    const uint32_t frame =
        GmItemSplitOpen(view, 0, GM_VIEW_CHILD_SPLIT, item, GM_UIMSG_TEXT_SPLIT_OK, GM_UIMSG_TEXT_SPLIT_PROMPT);
    if (!frame) return 0;
    // The prompt keeps the target; the view reads it back (message 85) when the amount arrives.
    const GmItemSplitTarget place = {bag, slot};
    FrameSendMsg(frame, GM_ITEM_SPLIT_MSG_SET_TARGET, (uintptr_t)&place, nullptr);
    return FrameIsValid(frame) ? frame : 0;
}

// Without the split mark the item's whole quantity moves at once; with it, the prompt asks for the
// amount first and the move follows from its answer.
void GmViewMoveItem(uint32_t view, const GmItemMoveRecord& record) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    if (!calls.itemValid(record.item)) {
        LogMsg(LOG_ERROR, "GmViewMoveItem: item %u is not held; nothing moves", record.item);
        return;
    }
    if (record.split) {
        GmViewSplitItem(view, record.item, record.toBag, record.toSlot);
        return;
    }
    calls.itemMove(record.item, calls.itemQuantity(record.item), record.toBag, record.toSlot);
}

// Uses the stored kit on the record's item, and the first rule that fits decides: a kit as target
// is turned down with a chat line, an identification kit identifies or asks, and anything else is
// salvaged directly, after a question, or through the salvage dialog.
void GmViewItemUse(uint32_t view, const GmItemUseRecord& record) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    if (!calls.itemValid(record.item)) {
        LogMsg(LOG_ERROR, "GmViewItemUse: item %u is not held; the kit is not used", record.item);
        return;
    }
    const uint32_t flags = calls.itemFlags(record.item);
    const bool kitLike = calls.itemFormula(record.item) == GM_UIMSG_ITEM_KIT_FORMULA || (flags & GM_UIMSG_ITEM_FLAG_KIT);
    // A kit-like item that also carries one of the NO_KIT_USE bits is not turned down here but
    // goes on to the rules below.
    if (kitLike && !(flags & GM_UIMSG_ITEM_FLAG_NO_KIT_USE)) {
        TArray<wchar> line;
        GmCallsGet().chatLine(7, TextFormatIntoList(&line, GM_UIMSG_TEXT_KIT_ON_KIT, nullptr));
        calls.itemSend(120, record.item, 0, 0);
        return;
    }
    if (calls.kitKind(s_gmUiMsg.kitItem) == GM_UIMSG_KIT_KIND_IDENTIFY) {
        // Items with an ASK_ID bit get the question frame and no request yet; the others are
        // identified at once with message 122.
        if (flags & GM_UIMSG_ITEM_FLAG_ASK_ID)
            GmUiMsgAskAboutItem(view, GM_VIEW_CHILD_QUESTION_ID, GM_UIMSG_TEXT_ASK_IDENTIFY, record.item);
        else
            calls.itemSend(122, record.item, s_gmUiMsg.kitA, s_gmUiMsg.kitItem);
        return;
    }
    // This stands before the direct salvage, so the ASK_SALVAGE bit brings up the question whether
    // or not the item is kit-like.
    if (flags & GM_UIMSG_ITEM_FLAG_ASK_SALVAGE) {
        GmUiMsgAskAboutItem(view, GM_VIEW_CHILD_QUESTION_SALVAGE, GM_UIMSG_TEXT_ASK_SALVAGE, record.item);
        return;
    }
    // An ordinary item asks through the salvage dialog only when it is marked so; kit-like ones always do.
    if (!kitLike && !(flags & GM_UIMSG_ITEM_FLAG_NO_KIT_USE) && !(flags & GM_UIMSG_ITEM_FLAG_ASK_ID)) {
        calls.itemSend(122, record.item, s_gmUiMsg.kitA, s_gmUiMsg.kitItem);
        return;
    }
    // The dialog gets six words in this order: item, the record's a, b and c, then kitA and
    // kitItem. They lie on the stack, so the dialog has to copy them while it is being shown.
    const uint32_t salvage[6] = {record.item, record.a, record.b, record.c, s_gmUiMsg.kitA, s_gmUiMsg.kitItem};
    GmViewDialogShow(view, GM_UIMSG_DIALOG_SALVAGE, true, (uintptr_t)salvage);
}

// Remembers where the item is to go, with a quantity of 0 until GmViewItemOperationMove brings the
// amount. One operation is held at a time; a new start overwrites the last.
void GmViewItemOperationStart(uint32_t item, uint32_t bag, uint32_t slot) {
    s_gmUiMsg.operation = {item, bag, 0, slot};
    GmUiMsgCallsGet().itemSend(0, item, bag, slot);
}

// The quantity is stored before the checks, so an answer of 0 is recorded though nothing moves.
// The operation stays in the state after a move, until the next start or reset.
void GmViewItemOperationMove(uint32_t quantity) {
    GmItemOperation& op = s_gmUiMsg.operation;
    op.quantity = quantity;
    // Why the checks: the amount dialog answers zero for "nothing"; an operation never started has no item.
    if (!quantity || !op.item) return;
    GmUiMsgCallsGet().itemMove(op.item, quantity, op.bag, op.slot);
}

// The dialog gets the address of the shared state, not of a copy, so the pointer stays valid after
// this call and shows later changes.
void GmViewItemOperationShow(uint32_t view) {
    GmViewDialogShow(view, GM_UIMSG_DIALOG_SPLIT_ITEM, true, (uintptr_t)&s_gmUiMsg.operation);
}

// With prompt set, only the trade window appears, in its prompt form and with a sound. With 0 the
// trade itself begins: the inventory opens too, the trade button hides and the full trade form is
// used.
void GmViewTrade(uint32_t view, uint32_t prompt, uint32_t player, uintptr_t msg) {
    if (FrameGetChild(view, GM_VIEW_CHILD_TRADE)) {
        LogMsg(LOG_ERROR, "GmViewTrade: a trade with player %u while the trade window is open is dropped", player);
        return;
    }
    // A player without an agent cannot be traded with; the call ends quietly before any window
    // opens.
    if (!GmUiMsgCallsGet().playerAgent(player)) return;
    const wchar* form = u"GmView-Trade-Prompt";
    if (prompt) {
        GmUiMsgCallsGet().playSound("Ui\\Trade.wav");
    } else {
        GmViewDialogShow(view, GM_DIALOG_INVENTORY, true, 0);
        GmViewSetChildShown(view, GM_HUD_TRADE_BUTTON, false, GM_SHOW_TYPE_SINGLE);
        form = u"GmView-Trade";
    }
    GmViewDialogShow(view, GM_DIALOG_TRADE, true, msg);
    // The form comes after the dialogs, so that the trade window already exists when the view's
    // children are placed.
    FrameApplyForm(view, form);
}

// With no trade window open, asks the agent to trade. With one open, a request for the same
// partner hands the agent to that window, and one for somebody else drops the current trade before
// asking.
void GmViewTradeRequest(uint32_t view, uint32_t agent) {
    const GmCalls& calls = GmCallsGet();
    if (!calls.avValidate(agent)) {
        LogMsg(LOG_ERROR, "GmViewTradeRequest: agent %u is no agent; no trade is asked", agent);
        return;
    }
    const uint32_t trade = FrameGetChild(view, GM_VIEW_CHILD_TRADE);
    if (trade) {
        const uint32_t player = calls.avGetPlayerId(agent);
        if (!player) {
            LogMsg(LOG_ERROR, "GmViewTradeRequest: agent %u is no player's; no trade is asked", agent);
            return;
        }
        // player is not 0 at this point, so a window that leaves the answer at 0 counts as trading
        // with somebody else.
        uint32_t current = 0;
        FrameSendMsg(trade, GM_UIMSG_TRADE_MSG_PLAYER, 0, &current);
        if (current == player) {
            FrameSendMsg(trade, GM_UIMSG_DIALOG_MSG_RECORD, agent, nullptr);
            return;
        }
        // The window goes and the trade module is reset before the new request below, so the
        // request does not meet the state of the old trade.
        FrameDestroy(trade);
        GmUiMsgCallsGet().tradeReset();
    }
    GmUiMsgCallsGet().tradeRequest(agent);
}
