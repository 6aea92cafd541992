// GmViewUiMsgRows.cpp: the game view's UI-message rows that open dialogs and windows, the death bracket,
// friends, parties and the template windows; GmViewUiMsg (GmViewUiMsg.cpp) hands every id it does not handle
// itself to GmViewUiMsgRow.
#include "Vq/Ui/Game/GmViewUiMsgState.h"

#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/CharMsgUi.h"
#include "Base/Rtl/Str.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmAnimMonitor.h"
#include "Vq/Ui/Game/Book/Bk.h"
#include "Vq/Ui/Game/Credits/Credits.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmOverlay.h"
#include "Vq/Ui/Game/GmQuestComplete.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmUnlockBlurb.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmSkDlg.h"
#include "Vq/Ui/Game/GmSkOffer.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsgLocal.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/Game/Score/ScoreSummary.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Feature ids run from 0 to 131; the account counter row refuses 132 and above before the id is
// looked up.
constexpr uint32_t GM_UIMSG_ACCOUNT_FEATURES = 132;
constexpr uint32_t GM_UIMSG_MSG_RECORD = 85;
// The same number is sent to two receivers: the unlock blurb queue, with a placement item, and the
// chat, with the message's own record.
constexpr uint32_t GM_UIMSG_QUEUE_ENQUEUE = 90;
constexpr uint32_t GM_UIMSG_CHAT_ITEM = 7;
constexpr uint32_t GM_UIMSG_URL_STORE = 48;
constexpr uint32_t GM_UIMSG_DEATH_BLACK[3] = {0, 0, 0};
// GmUiMsgDeath passes this as the tint's saturation; the presets of GmViewPostEffect pass 1 there.
constexpr float GM_UIMSG_DEATH_SATURATION = 0.4f;
constexpr uint32_t GM_UIMSG_MISSION_FLAG_OUTPOST_PARTY = 0x80000;
constexpr uint32_t GM_UIMSG_PREF_OBSERVE_PARTY = 36;
constexpr uint32_t GM_UIMSG_WINDOW_PARTY_SEARCH = 76;
constexpr uint32_t GM_UIMSG_TEXT_NO_NAME_ROW = 3;
constexpr uint32_t GM_UIMSG_PREF_FIRST_ITEM = 48;
constexpr uint32_t GM_UIMSG_FIRST_WORLD = 1;
constexpr uint32_t GM_UIMSG_ITEM_TYPE_BUNDLE = 6, GM_UIMSG_ITEM_TYPE_20 = 20;
constexpr uint32_t GM_UIMSG_MSG_OPEN_BAG = 87; // the inventory's: {bag slot} opens that bag

// Child codes and dialogs of these rows.
enum : uint32_t {
    // Each of these child codes is its dialog's number plus 19: dialog 18 gives 37, 44 gives 63
    // and 46 gives 65. The rows destroy the child first so that a new record meets a new dialog.
    GM_UIMSG_CHILD_DIALOG_18_OLD = 37,
    GM_UIMSG_CHILD_DIALOG_44_OLD = 63,
    GM_UIMSG_CHILD_ITEM_NAME = 65,
};
enum : unsigned {
    GM_UIMSG_DIALOG_9 = 9,
    GM_UIMSG_DIALOG_10 = 10,
    GM_UIMSG_DIALOG_11 = 11,
    GM_UIMSG_DIALOG_12 = 12,
    GM_UIMSG_DIALOG_15 = 15,
    GM_UIMSG_DIALOG_16 = 16,
    GM_UIMSG_DIALOG_18 = 18,
    GM_UIMSG_DIALOG_24 = 24,
    GM_UIMSG_DIALOG_27 = 27,
    GM_UIMSG_DIALOG_30 = 30,
    GM_UIMSG_DIALOG_44 = 44,
    GM_UIMSG_DIALOG_ITEM = 46,
    GM_UIMSG_DIALOG_TEMPLATES = 51,
    GM_UIMSG_DIALOG_57 = 57,
};

// {-, text}.
struct GmUiMsgWordText {
    uint32_t word;
    const wchar* text;
};

// Logs a null record and hands the null back, so callers still have to test the result. Rows for
// which a missing record needs no log line test msg themselves. Neither the size nor the contents
// are checked.
template <typename T> const T* GmUiMsgRowRecord(uintptr_t msg, uint32_t msgId) {
    if (!msg) LogMsg(LOG_ERROR, "GmViewUiMsgRow: message 0x%x without its record is dropped", msgId);
    return (const T*)msg;
}

// The index counts 4-byte words, so 1 reads bytes 4 to 7. There is no null test: callers check msg
// first.
uint32_t GmUiMsgWord(uintptr_t msg, unsigned index) {
    return ((const uint32_t*)msg)[index];
}

// A child that is not there is no error, so rows can call this before making a new one without
// looking first.
void GmUiMsgDestroyChild(uint32_t view, uint32_t code) {
    if (const uint32_t child = FrameGetChild(view, code)) FrameDestroy(child);
}

// A child made once from its message: created when missing and handed the message.
void GmUiMsgOnceChild(uint32_t view, uint32_t code, uint32_t style, int32_t depth, uint32_t msgId, uintptr_t msg,
                      FrameProc proc = nullptr) {
    // While the child lives, further messages are dropped rather than passed on: the first one
    // decides what it shows.
    if (FrameGetChild(view, code)) return;
    const uint32_t child = FrameCreate(view, style, code, proc, 0, nullptr);
    if (!child) return;
    FrameSetDepthLayer(child, depth);
    // The child gets the very message the row received, id and record, so its procedure can tell
    // apart several ids that share one child.
    FrameSendMsg(child, msgId, msg, nullptr);
}

// The player died or lives again.
void GmUiMsgDeath(bool dead) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    calls.camSetMode(GM_CAM_MODE_DEATH, dead);
    if (!dead) calls.walkClearRun();
    // This return also covers the sounds: an observer, or a player with post-processing off, gets
    // only the camera and walking changes above.
    if (GmCallsGet().isObserver() || !calls.postProcEnabled()) return;
    if (dead) {
        // The tint amount is 0, so the look comes from the saturation of 0.4. It fades in over
        // four seconds and, on reviving, out over one.
        calls.postProcTint(0, GM_UIMSG_DEATH_BLACK, GM_UIMSG_DEATH_SATURATION);
        calls.postProcFadeIn(4);
        calls.playSound("Ui\\Death.wav");
    } else {
        calls.postProcFadeOut(1);
        calls.playSound("Ui\\Revive.wav");
    }
}

// 0x1000008b: a friend went on- or offline.
void GmUiMsgFriendChanged(const FriendUiChanged& changed) {
    const FriendRecord* record = changed.record;
    if (!record) {
        LogMsg(LOG_ERROR, "GmViewUiMsgRow: a friend change without its friend is dropped");
        return;
    }
    if (record->category != FRIEND_CATEGORY_FRIEND) return;
    const uint32_t now = record->status, before = changed.statusBefore;
    // Status 0 is offline. 1 to 0 reports offline and 0 to 1 reports online; 1 to 2 reports
    // nothing, as both are online. Coming from 0 straight into status 4 is left unreported, yet 4
    // to 0 still reports offline.
    if (now == 0 && before != 0)
        GmUiMsgCallsGet().personNotify(record->category, false, record->friendName, record->characterName);
    else if (now != 0 && now != 4 && before == 0)
        GmUiMsgCallsGet().personNotify(record->category, true, record->friendName, record->characterName);
}

// The unlock blurbs: queued in child 109 (made when missing) with their kind.
void GmUiMsgUnlockBlurb(uint32_t view, uint32_t kind, uintptr_t msg) {
    const uint32_t queue = GmViewShowUnlockBlurb(view);
    if (!queue) return;
    // The item reads its record at creation only: the stack serves.
    const GmUnlockRecord record = {kind, (const void*)msg};
    // The item points at the record above, and both lie on the stack, so the queue has to create
    // the blurb while the message below is being handled.
    const UiPlacementItemCreate item = {0, 0, GmUnlockBlurbProc, (uintptr_t)&record};
    FrameSendMsg(queue, GM_UIMSG_QUEUE_ENQUEUE, (uintptr_t)&item, nullptr);
}

// 0x10000045: the store's question; without an answer the web page opens.
void GmUiMsgStoreQuestion() {
    // The broadcast hands out this variable's address; when no frame writes to it, it stays 0 and
    // the web page is opened instead.
    uintptr_t answer = 0;
    FrameBroadcastMsg(UI_MSG_SHARED_VALUE_GET, (uintptr_t)&answer, nullptr);
    if (!answer) {
        GmUiMsgCallsGet().openUrl(GM_UIMSG_URL_STORE);
        return;
    }
    // The value itself is the request: the UI root keeps it as the pending one.
    FrameBroadcastMsg(UI_MSG_CHAR_SELECT_REQUEST, 1, nullptr);
}

// The party window made again (hidden, then shown).
void GmUiMsgPartyRebuild(uint32_t view) {
    GmViewPartyWindowShow(view, false);
    GmViewPartyWindowShow(view, true);
}

// A dialog's window is the child at GM_DIALOG_CHILD_FIRST plus the dialog's number. The kind has
// to be in range already, as it goes straight into GmViewTemplateDialog.
bool GmUiMsgTemplateOpen(uint32_t view, unsigned kind) {
    return FrameGetChild(view, GM_DIALOG_CHILD_FIRST + GmViewTemplateDialog(kind)) != 0;
}

// Kinds that come from a message pass through here before they reach GmViewTemplateDialog;
// GM_TEMPLATE_KINDS itself is already refused.
bool GmUiMsgTemplateKind(uint32_t kind, uint32_t msgId) {
    if (kind < GM_TEMPLATE_KINDS) return true;
    LogMsg(LOG_ERROR, "GmViewUiMsgRow: message 0x%x names template window %u; dropped", msgId, kind);
    return false;
}

void GmUiMsgTemplateShow(uint32_t view, unsigned kind, uintptr_t msg) {
    GmViewDialogShow(view, GmViewTemplateDialog(kind), true, msg);
}

// The template windows: closed, asked about, opened.
void GmUiMsgTemplates(uint32_t view, uint32_t msgId, uintptr_t msg) {
    const uint32_t first = GmUiMsgWord(msg, 0);
    switch (msgId) {
    case UI_MSG_GAME_1BC:
        if (!GmUiMsgTemplateKind(first, msgId)) return;
        if (!GmUiMsgTemplateOpen(view, first)) {
            LogMsg(LOG_ERROR, "GmViewUiMsgRow: template window %u is not open; nothing closes", first);
            return;
        }
        // The check above keeps this to windows that are open, so a close for one that is not gets
        // logged instead of reaching the dialog code.
        GmViewDialogShow(view, GmViewTemplateDialog(first), false, 0);
        return;
    case UI_MSG_GAME_1BD: {
        // The answer goes through the pointer inside the record, not through the row's result, so
        // both the kind and that pointer are checked first.
        const UiMsgTemplateShown* query = (const UiMsgTemplateShown*)msg;
        if (!GmUiMsgTemplateKind(query->kind, msgId)) return;
        if (!query->shown) {
            LogMsg(LOG_ERROR, "GmViewUiMsgRow: the template question without its answer word is dropped");
            return;
        }
        *query->shown = GmUiMsgTemplateOpen(view, query->kind) ? 1 : 0;
        return;
    }
    case UI_MSG_GAME_1BE:
    case UI_MSG_GAME_1C0: {
        // On map kind 1 only message 1BE is refused; 1C0 goes on and may open its windows there.
        if (msgId == UI_MSG_GAME_1BE && GmCallsGet().mapKind() == 1) return;
        // Why: the record is {mode, agent}; the save window reads a request without an agent as a whole
        // template, which this record does not hold.
        if (!GmUiMsgWord(msg, 1)) {
            LogMsg(LOG_ERROR, "GmViewUiMsgRow: message 0x%x names no agent; no template window opened", msgId);
            return;
        }
        // Mode and message together pick the window: 1BE gives kind 2 for a nonzero mode and 3 for
        // 0, and 1C0 gives 5 and 6 in the same way.
        const unsigned kind = msgId == UI_MSG_GAME_1BE ? (first ? 2 : 3) : (first ? 5 : 6);
        // An open window is left as it is and does not see the new record.
        if (!GmUiMsgTemplateOpen(view, kind)) GmUiMsgTemplateShow(view, kind, msg);
        return;
    }
    case UI_MSG_GAME_1BF:
        if (FrameGetChild(view, GM_DIALOG_CHILD_FIRST + GM_UIMSG_DIALOG_TEMPLATES)) {
            LogMsg(LOG_ERROR, "GmViewUiMsgRow: the template manager is open already; not opened again");
            return;
        }
        GmViewDialogShow(view, GM_UIMSG_DIALOG_TEMPLATES, true, msg);
        return;
    case UI_MSG_GAME_1C1: {
        // Here the record's second word decides: nonzero gives kind 0, zero gives kind 1.
        const unsigned kind = GmUiMsgWord(msg, 1) ? 0 : 1;
        // Unlike the messages above, this one replaces an open window: it is closed first so that
        // the window shown next is made from the new record.
        if (GmUiMsgTemplateOpen(view, kind)) GmViewDialogShow(view, GmViewTemplateDialog(kind), false, 0);
        GmUiMsgTemplateShow(view, kind, msg);
        return;
    }
    default: return;
    }
}

constexpr uint32_t GM_UIMSG_TEXT_LITERAL = 8;
constexpr uint32_t GM_UIMSG_CHAT_SYSTEM = 10;
constexpr uint32_t GM_UIMSG_TEXT_UNLOCKS_LEFT = 1728; // {count, the unlock kind's name}
constexpr uint32_t GM_UIMSG_PERSON_GUILD = 100; // the person notifications' kind of a guild member
// One past the last pet commander: the codes are GM_VIEW_CHILD_PET_FIRST to
// GM_VIEW_CHILD_PET_FIRST + 7.
constexpr uint32_t GM_UIMSG_CHILD_PET_TERM = GM_VIEW_CHILD_PET_FIRST + 8;

// 0x10000001: an account counter changed; when it counts toward a kind of unlock and the account has some of
// that kind left, the system channel says how many, with the kind's name.
void GmUiMsgFeatureUnlocked(uint32_t feature) {
    const unsigned kind = UiAccountFeatureGetUnlockType(feature);
    // A result of UI_UNLOCK_TYPES or more means the feature belongs to no kind of unlock.
    if (kind >= UI_UNLOCK_TYPES) return;
    const uint32_t count = UiAccountFeatureCountUnlocks(kind);
    if (!count) return;
    TArray<wchar> name, line;
    TextGetInto(&name, UiAccountFeatureGetNameTextId(kind));
    // The argument points into the name list, so that list has to stay alive until the line has
    // been formatted.
    const TextArg args[] = {TEXT_PARAM_NUM1, count, TEXT_PARAM_SEGMENT1, (const wchar*)name.Ptr(), 0u};
    GmCallsGet().chatLine(GM_UIMSG_CHAT_SYSTEM, TextFormatIntoList(&line, GM_UIMSG_TEXT_UNLOCKS_LEFT, args));
}

// 0x10000199: a game master's examine mode flips, with a line saying which way.
void GmUiMsgExamineToggle() {
    if (!GmUiMsgCallsGet().isGameMaster()) return;
    // The new state is the opposite of the present flag: when GM_VIEW_FLAG_EXAMINE is set, on
    // becomes false and the line says disabled.
    const bool on = !(GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE);
    GmViewSetFlag(GM_VIEW_FLAG_EXAMINE, on);
    TArray<wchar> line;
    const TextArg args[] = {TEXT_PARAM_STR1, on ? u"Examine mode enabled." : u"Examine mode disabled.", 0u};
    GmCallsGet().chatLine(GM_UIMSG_CHAT_SYSTEM, TextFormatIntoList(&line, GM_UIMSG_TEXT_LITERAL, args));
}

// 0x100001b2: the pet commander that shows the pet closes; whether one did.
bool GmUiMsgPetClose(uint32_t view, uint32_t pet) {
    for (uint32_t code = GM_VIEW_CHILD_PET_FIRST; code < GM_UIMSG_CHILD_PET_TERM; ++code) {
        const uint32_t commander = FrameGetChild(view, code);
        if (!commander) continue;
        // Cleared for every commander, so one that does not answer cannot pass with the answer of
        // the one before it.
        uint32_t shows = 0;
        FrameSendMsg(commander, GM_UIMSG_MSG_RECORD, pet, &shows);
        // Why the comparison: every open pet commander answers with its own pet.
        if (shows == pet && FrameIsValid(commander)) {
            FrameClose(commander);
            return true;
        }
    }
    return false;
}

// Indexed by the invitation's kind, so the order has to follow the kinds. The alliance's text
// takes one string, the guild; the other two take the player and then the guild.
constexpr uint32_t GM_UIMSG_TEXT_INVITE[GUILD_INVITE_KINDS] = {32919, 1844, 32920};
constexpr uint32_t GM_UIMSG_TEXT_PARTY_REQUEST = 57793;
constexpr uint32_t GM_UIMSG_STAT_STEP = 9;
constexpr uint32_t GM_UIMSG_MISSION_FLAG_QUIET = 0x40000;
constexpr uint32_t GM_UIMSG_MISSION_QUIET = 212;
// The 16 extra characters hold the quote prefix: "<quote=12>" takes 10, which leaves room for a
// whole name buffer with its terminator.
constexpr unsigned GM_UIMSG_QUOTED_CHARS = GUILD_NAME_CHARS + 16;

// A name a player wrote, as a literal the markup leaves alone: "<quote=N>" and the name's first N characters.
const wchar* GmUiMsgQuoted(wchar (&out)[GM_UIMSG_QUOTED_CHARS], const wchar* name) {
    wchar literal[GUILD_NAME_CHARS];
    const unsigned chars = TextCopyLiteral(literal, name ? name : u"", GUILD_NAME_CHARS);
    const int prefix = StrPrintf(out, GM_UIMSG_QUOTED_CHARS, u"<quote=%u>", chars);
    StrCopy(out + prefix, literal, GM_UIMSG_QUOTED_CHARS - prefix);
    return out;
}

// 0x100000d5: a guild invitation as a line in the chat: an alliance's names the guild, a guest's or a
// member's invitation the player who sent it and the guild.
void GmUiMsgGuildInvite(const GuildUiInvite& record) {
    const GuildInviteEntry* invite = record.invite;
    // The kind indexes GM_UIMSG_TEXT_INVITE below, so one at or past GUILD_INVITE_KINDS would read
    // beyond the table.
    if (!invite || invite->kind >= GUILD_INVITE_KINDS) {
        LogMsg(LOG_ERROR, "GmViewUiMsgRow: a guild invitation without its entry or of kind %u is dropped",
               invite ? invite->kind : 0);
        return;
    }
    wchar guild[GM_UIMSG_QUOTED_CHARS], player[GM_UIMSG_QUOTED_CHARS];
    // Both names were written by players, so both go through the quoting and reach the text as
    // plain strings that the markup leaves alone.
    GmUiMsgQuoted(guild, invite->guildName);
    GmUiMsgQuoted(player, invite->name);
    TArray<wchar> line;
    if (invite->kind == GUILD_INVITE_ALLIANCE) {
        const TextArg args[] = {TEXT_PARAM_STR1, (const wchar*)guild, 0u};
        TextFormatIntoList(&line, GM_UIMSG_TEXT_INVITE[invite->kind], args);
    } else {
        // TEXT_PARAM_STR1 + 1 is the text's second string, so the player fills the first place and
        // the guild the second.
        const TextArg args[] = {TEXT_PARAM_STR1, (const wchar*)player, TEXT_PARAM_STR1 + 1, (const wchar*)guild, 0u};
        TextFormatIntoList(&line, GM_UIMSG_TEXT_INVITE[invite->kind], args);
    }
    GmCallsGet().chatLine(GM_UIMSG_CHAT_SYSTEM, line.Ptr());
}

// 0x100000da: a guild member came on- or went offline (never the player himself).
void GmUiMsgGuildMember(const GuildUiMemberUpdated& record) {
    if (!record.name) {
        LogMsg(LOG_ERROR, "GmViewUiMsgRow: a guild member update without its member is dropped");
        return;
    }
    // The name handed out is the member's entry.
    const GuildMemberEntry* member = (const GuildMemberEntry*)record.name;
    const wchar* self = GmUiMsgCallsGet().guildSelfName();
    // When the player has no guild name of his own, self is null and the comparison is skipped, so
    // nobody is filtered out.
    if (self && StrCmp(self, member->name) == 0) return;
    // Only a change is reported: online now and not before, or the reverse. An update that leaves
    // the online state as it was, for example one about another field, says nothing.
    if (member->online && !record.onlineBefore)
        GmUiMsgCallsGet().personNotify(GM_UIMSG_PERSON_GUILD, true, member->name, member->charName);
    else if (!member->online && record.onlineBefore)
        GmUiMsgCallsGet().personNotify(GM_UIMSG_PERSON_GUILD, false, member->name, member->charName);
}

// 0x100000f6: the first item picked up: in the first world the inventory opens once to show it.
void GmUiMsgFirstItem(uint32_t view, uint32_t item) {
    if (!GmCallsGet().prefFlag(GM_UIMSG_PREF_FIRST_ITEM)) return;
    const GmHudCalls& hud = GmHudCallsGet();
    // Outside the first world the flag is cleared without showing anything, so a later visit to
    // the first world does not open the inventory either.
    if (hud.playerWorld() != GM_UIMSG_FIRST_WORLD) {
        hud.setFlag(GM_UIMSG_PREF_FIRST_ITEM, 0);
        return;
    }
    const uint32_t type = GmUiMsgCallsGet().itemType(item);
    // These two item types return with the flag still set, so the next item of another type can
    // still open the inventory.
    if (type == GM_UIMSG_ITEM_TYPE_BUNDLE || type == GM_UIMSG_ITEM_TYPE_20) return;
    // Why the bag slot: the inventory opens bags by their slot; the item's id would name none (or another).
    const uint32_t bagSlot = GmUiMsgCallsGet().itemBagSlot(item);
    const uint32_t inventory = GmViewDialogShow(view, GM_DIALOG_INVENTORY, true, 0);
    // An item in no bag yields ITEM_BAG_SLOTS; the inventory then opens without being told to open
    // a bag.
    if (inventory && bagSlot < ITEM_BAG_SLOTS) FrameSendMsg(inventory, GM_UIMSG_MSG_OPEN_BAG, bagSlot, nullptr);
    hud.setFlag(GM_UIMSG_PREF_FIRST_ITEM, 0);
}

// 0x10000137: another party asks to join: the line names its leader as a quoted literal.
void GmUiMsgPartyRequest(uint32_t searchId) {
    // The listing may not be known when the request arrives; without it there is no leader to
    // name, so no line is written.
    const wchar* leader = GmUiMsgCallsGet().searchLeaderName(searchId);
    if (!leader) {
        LogMsg(LOG_ERROR, "GmViewUiMsgRow: a party request from listing %u that is not listed is dropped", searchId);
        return;
    }
    wchar quoted[GM_UIMSG_QUOTED_CHARS];
    TArray<wchar> line;
    const TextArg args[] = {TEXT_PARAM_STR1, (const wchar*)GmUiMsgQuoted(quoted, leader), 0u};
    GmCallsGet().chatLine(GM_UIMSG_CHAT_SYSTEM, TextFormatIntoList(&line, GM_UIMSG_TEXT_PARTY_REQUEST, args));
}

} // namespace

// Writes one chat line of the form agent, verb, skill, as in "Name executed Skill". The line is
// put together in three steps in one list, because the agent and skill names are coded texts and
// the verb is a literal.
void GmViewLogSkillUse(uint32_t msgId, uint32_t agent, uint32_t skill) {
    // The order follows the message ids from UI_MSG_UI_023 to UI_MSG_AGENT_027, so index 0 is
    // canceled and index 4 is warming up. The spaces around each verb separate it from the names.
    static const char16_t* const verbs[] = {u" canceled ", u" executed ", u" used ", u" was interrupted while using ",
                                            u" is warming up "};
    // The id becomes an index into verbs, so anything outside the five is refused.
    // UI_MSG_CHAR_025, for instance, gives index 2, " used ".
    if (msgId < UI_MSG_UI_023 || msgId > UI_MSG_AGENT_027) return;
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    TArray<wchar> line;
    // The agent is validated before its name is asked for; an unknown or nameless one gets the
    // stock text for no name instead.
    const wchar* name = GmCallsGet().avValidate(agent) ? calls.agentName(agent) : nullptr;
    if (name && name[0]) {
        const TextArg args[] = {TEXT_PARAM_SEGMENT1, name, 0u};
        TextFormatIntoList(&line, GM_UIMSG_TEXT_LITERAL, args);
    } else {
        TextFormatIntoList(&line, GM_UIMSG_TEXT_NO_NAME_ROW, nullptr);
    }
    const TextArg verb[] = {TEXT_PARAM_STR1, (const wchar*)verbs[msgId - UI_MSG_UI_023], 0u};
    TextAppendFormatList(&line, GM_UIMSG_TEXT_LITERAL, verb);
    // A skill without a name text leaves the line ending after the verb.
    if (const uint32_t skillName = calls.skillNameText(skill)) TextAppendFormatList(&line, skillName, nullptr);
    // The record points into line, so the broadcast has to be done with the text before this
    // function returns.
    const UiMsgChatLine chat = {5, line.Ptr()};
    FrameBroadcastMsg(UI_MSG_CHAT_LINE, (uintptr_t)&chat, nullptr);
}

// Returns true for each id listed here, even when its record is bad and nothing happens, and false
// only for an id it does not know. Nothing is written to result; the one row that answers a
// question writes through a pointer in its record.
bool GmViewUiMsgRow(uint32_t view, uint32_t msgId, uintptr_t msg, void* result) {
    const GmUiMsgCalls& calls = GmUiMsgCallsGet();
    (void)result;
    switch (msgId) {
    case UI_MSG_ACCOUNT_COUNTER:
        if (const uint32_t* r = GmUiMsgRowRecord<uint32_t>(msg, msgId)) {
            if (*r >= GM_UIMSG_ACCOUNT_FEATURES) {
                LogMsg(LOG_ERROR, "GmViewUiMsgRow: account feature %u is past the features; dropped", *r);
                return true;
            }
            GmUiMsgFeatureUnlocked(*r);
        }
        return true;
    case UI_MSG_GAME_015:
        // While the monitor is open the row does nothing; only the message that creates it is
        // passed on to it.
        if (FrameGetChild(view, GM_VIEW_CHILD_ANIM_MONITOR)) return true;
        if (const uint32_t monitor =
                FrameCreate(view, 0, GM_VIEW_CHILD_ANIM_MONITOR, GmAnimMonitorProc, 0, u"AnimMonitor")) {
            FrameApplyForm(view, u"GmView");
            FrameSendMsg(monitor, msgId, msg, nullptr);
        }
        return true;
    case UI_MSG_AGENT_01F: {
        // The fade below destroys the overlay when it ends. This call is for a flash that arrives
        // while the last one is still fading, since both use the same child code.
        GmUiMsgDestroyChild(view, GM_VIEW_CHILD_FLASH);
        const uint32_t flash = FrameCreate(view, 0x80, GM_VIEW_CHILD_FLASH, GmOverlayProc, msg, nullptr);
        if (!flash) {
            LogMsg(LOG_ERROR, "GmViewUiMsgRow: the flash overlay could not be made");
            return true;
        }
        FrameSetDepthLayer(flash, 1);
        FrameFadeOpacity(flash, 0.5f, 0, 0.25f, FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE);
        return true;
    }
    case AV_MSG_SELECT:
        // The target changed: a selection that moved the shown target hands it to the hover; a changed manual
        // target lets the camera's target go. (The trade button follows in the view's own row.)
        if (const AvMsgSelect* r = GmUiMsgRowRecord<AvMsgSelect>(msg, msgId)) {
            if (r->shownChanged) {
                // The flag is cleared before the hover is set, so the mouse does not count as
                // moved once the shown target has become the hover.
                GmViewSetFlag(GM_VIEW_FLAG_MOUSE_MOVED, false);
                calls.setHover(r->shown);
            }
            if (r->manualChanged) calls.camSetTargetAgent(0);
            // Examining needs both the mode flag and a game master now, and a target to examine;
            // an emptied selection has shown at 0.
            if ((GmViewGetFlags() & GM_VIEW_FLAG_EXAMINE) && calls.isGameMaster() && r->shown) calls.examine(r->shown);
            // This runs for every selection record, changed or not, so the prompt icon also
            // follows when shown becomes 0.
            GmViewShowPromptIcon(view, r->shown, GM_HUD_PROMPT_TARGET, GM_KEY_INTERACT);
        }
        return true;
    case UI_MSG_CHAR_02D:
        if (const uint32_t* r = GmUiMsgRowRecord<uint32_t>(msg, msgId)) calls.skillListTake(r[0], r[1]);
        return true;
    case UI_MSG_CHAR_030:
        // The character client's attribute record: {agent, then the attribute's own record, its id first}.
        if (const uint32_t* r = GmUiMsgRowRecord<uint32_t>(msg, msgId)) calls.skillListTake(r[0], r[1]);
        return true;
    case UI_MSG_GAME_040:
        GmUiMsgDestroyChild(view, GM_UIMSG_CHILD_DIALOG_18_OLD);
        GmViewDialogShow(view, GM_UIMSG_DIALOG_18, true, msg);
        return true;
    case UI_MSG_GAME_041: GmViewDialogShow(view, GM_UIMSG_DIALOG_9, true, msg); return true;
    case UI_MSG_GAME_042:
        // An open board ignores further messages. A new one gets the record as a message after it
        // has been made, not as its creation parameter.
        if (FrameGetChild(view, GM_VIEW_CHILD_FEAT_BOARD)) return true;
        if (const uint32_t board = GmViewDialogShow(view, GM_UIMSG_DIALOG_12, true, 0))
            FrameSendMsg(board, msgId, msg, nullptr);
        return true;
    case UI_MSG_GAME_043:
    case UI_MSG_GAME_19A: GmViewDialogShow(view, GM_UIMSG_DIALOG_15, true, 0); return true;
    case UI_MSG_GAME_044: GmViewDialogShow(view, GM_UIMSG_DIALOG_24, true, 0); return true;
    case UI_MSG_CHAR_045: GmUiMsgStoreQuestion(); return true;
    case UI_MSG_CHAR_052:
        // The old offer closes before the record is looked at, so a missing record or one without
        // a capture still takes it away.
        GmUiMsgDestroyChild(view, GM_UIMSG_CHILD_DIALOG_44_OLD);
        // The lists record: list 1 the bosses, list 0 their skills; the dialog takes them as one offer.
        if (const CharUiLists* r = GmUiMsgRowRecord<CharUiLists>(msg, msgId)) {
            std::vector<uint32_t> words;
            if (GmSkCaptureOffer(*r, &words)) {
                // create points into the vector's storage, so both have to last until the dialog
                // has been shown.
                const GmSkCaptureCreate create = {words.data(), (uint32_t)words.size()};
                GmViewDialogShow(view, GM_UIMSG_DIALOG_44, true, (uintptr_t)&create);
            }
        }
        return true;
    case UI_MSG_GAME_067:
        if (msg) {
            // The message names a player, while markers are kept by agent. A player without an
            // agent, an agent without a child code or a missing marker each end the row quietly.
            const uint32_t agent = calls.playerAgent(*(const uint32_t*)msg);
            uint32_t code;
            if (agent && GmViewAgentChildCode(GM_HUD_AGENT_MARKER, agent, &code))
                if (const uint32_t marker = FrameGetChild(view, code)) FrameSendMsg(marker, msgId, msg, nullptr);
        }
        return true;
    case UI_MSG_GAME_06E:
        // Why the check: the name comes from a server message; a vote on nobody opens nothing.
        if (const CharUiNamedNotice* r = GmUiMsgRowRecord<CharUiNamedNotice>(msg, msgId)) {
            if (r->name && r->name[0])
                GmViewDialogShow(view, GM_UIMSG_DIALOG_57, true, msg);
            else
                LogMsg(LOG_ERROR, "GmViewUiMsgRow: a vote without a player's name opens nothing");
        }
        return true;
    case UI_MSG_FRIEND_CHANGED:
        if (const FriendUiChanged* r = GmUiMsgRowRecord<FriendUiChanged>(msg, msgId)) GmUiMsgFriendChanged(*r);
        return true;
    case UI_MSG_AGENT_08D: GmUiMsgDeath(true); return true;
    case UI_MSG_AGENT_08E: GmUiMsgDeath(false); return true;
    case UI_MSG_GAME_092:
        if (const uint32_t chat = FrameGetChild(view, GM_HUD_CHAT)) FrameSendMsg(chat, GM_UIMSG_QUEUE_ENQUEUE, msg, nullptr);
        return true;
    case UI_MSG_CLOCK_REMOVED:
    case UI_MSG_CLOCK_CHANGED:
    case UI_MSG_ITEM_0FF:
    case UI_MSG_ITEM_10C:
    case UI_MSG_PARTY_ENTRY_TEXT:
    case UI_MSG_GAME_1A7: return true; // subscribed and ignored
    case UI_MSG_MISSION_099:
        // The rolling credits of the record's chapter.
        if (msg) CreditsRoll(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_ACCOUNT_FLAG_SET: GmUiMsgUnlockBlurb(view, 0, msg); return true;
    case UI_MSG_ITEM_UNLOCK_SET: GmUiMsgUnlockBlurb(view, 1, msg); return true;
    case UI_MSG_CHAR_0C2:
        // The second word has to be nonzero for a blurb; otherwise the message is taken without
        // showing anything.
        if (msg && GmUiMsgWord(msg, 1)) GmUiMsgUnlockBlurb(view, 2, msg);
        return true;
    case UI_MSG_SKILL_UNLOCK_SET: GmUiMsgUnlockBlurb(view, 3, msg); return true;
    case UI_MSG_DISTRICT_INSTANCE:
        if (const uint32_t selector = FrameGetChild(view, GM_HUD_DISTRICT)) {
            // The message brings only the instance, so the rest of the district is read from the
            // HUD calls and that one field is replaced before the selector gets the whole record.
            GmHudDistrict district = {};
            GmHudCallsGet().district(&district);
            // msg is the instance number itself here, not a pointer, so it is neither tested for
            // null nor read through.
            district.instance = (uint32_t)msg;
            FrameSendMsg(selector, GM_UIMSG_MSG_RECORD, (uintptr_t)&district, nullptr);
        }
        return true;
    case UI_MSG_ITEM_0F1:
    case UI_MSG_ITEM_0F9:
    case UI_MSG_ITEM_106:
    case UI_MSG_ITEM_107: calls.iconCacheTake(msgId, msg); return true;
    case UI_MSG_ITEM_0F4:
        if (!msg) return true;
        GmViewCloseTransientDialogs(view);
        // The book is made only when missing, then looked up again, so a new and an already open
        // book take the record by the same path.
        if (!FrameGetChild(view, GM_HUD_BOOK)) {
            FrameCreate(view, 0x20, GM_HUD_BOOK, BkMainProc, 0, u"Book");
            FrameApplyForm(view, u"GmView");
        }
        if (const uint32_t book = FrameGetChild(view, GM_HUD_BOOK)) FrameSendMsg(book, GM_UIMSG_MSG_RECORD, msg, nullptr);
        return true;
    case UI_MSG_ITEM_103:
        if (const GmUiMsgWords* r = GmUiMsgRowRecord<GmUiMsgWords>(msg, msgId)) {
            // The old dialog closes before the item is checked, so a message about an item that is
            // not held just closes it.
            GmUiMsgDestroyChild(view, GM_UIMSG_CHILD_ITEM_NAME);
            if (!calls.itemValid(r->words[0])) return true;
            if (const uint32_t dialog = GmViewDialogShow(view, GM_UIMSG_DIALOG_ITEM, true, msg)) {
                const wchar* name = calls.itemName(r->words[0]);
                if (name && name[0]) FrameSetTitle(dialog, name);
            }
        }
        return true;
    case UI_MSG_ITEM_10A: GmUiMsgDestroyChild(view, GM_VIEW_CHILD_UPGRADE); return true;
    case UI_MSG_PARTY_OWN:
        // This row serves players and UI_MSG_PARTY_MARKED serves observers; each returns at once
        // for the other, so the party window is not rebuilt twice.
        if (GmCallsGet().isObserver()) return true;
        GmUiMsgPartyRebuild(view);
        calls.commanders(view, msgId, 0);
        return true;
    case UI_MSG_PARTY_MARKED:
        if (!GmCallsGet().isObserver()) return true;
        GmUiMsgPartyRebuild(view);
        // The rebuild leaves the party window shown, so the observer's preference has to be
        // applied after it.
        GmViewSetChildShown(view, GM_HUD_PARTY, GmCallsGet().prefFlag(GM_UIMSG_PREF_OBSERVE_PARTY) != 0,
                            GM_SHOW_TYPE_SINGLE);
        GmViewDialogShow(view, GM_DIALOG_MAP, true, 0);
        return true;
    case UI_MSG_PARTY_ENTERED:
        // The party battle window goes only when the record's first word is 0 and the player leads
        // the party.
        if (msg && *(const uint32_t*)msg == 0 && calls.partyLeader()) GmUiMsgDestroyChild(view, GM_VIEW_CHILD_PARTY_BATTLE);
        return true;
    case UI_MSG_PARTY_CODE:
        if (const GmUiMsgWordText* r = GmUiMsgRowRecord<GmUiMsgWordText>(msg, msgId); r && r->text && r->text[0])
            GmCallsGet().chatLine(GM_UIMSG_CHAT_ITEM, r->text);
        return true;
    case UI_MSG_PARTY_HERO_ADDED:
        if (const PartyUiEntry* r = GmUiMsgRowRecord<PartyUiEntry>(msg, msgId); r && r->entry) {
            const PartyOwnedMember& owned = *(const PartyOwnedMember*)r->entry;
            // The skill lists hear of every owned member, whoever owns it. The commanders hear
            // only of a hero that belongs to the local player.
            calls.skillListRecord(owned.agentId, owned.ownerId);
            if (owned.hero && owned.ownerId == GmCallsGet().playerId()) calls.commanders(view, msgId, owned.hero);
        }
        return true;
    case UI_MSG_PARTY_HERO_REMOVED:
        // In this record c is the owner's player id and d the hero. A removal without a hero, or
        // of another player's hero, does nothing.
        if (const PartyUiWords4* r = GmUiMsgRowRecord<PartyUiWords4>(msg, msgId);
            r && r->d && r->c == GmCallsGet().playerId()) {
            // The broadcast sends an address, so the hero id is kept in a local for it. Message
            // 19E goes out before the commanders hear of the removal.
            const uint32_t hero = r->d;
            FrameBroadcastMsg(UI_MSG_GAME_19E, (uintptr_t)&hero, nullptr);
            calls.commanders(view, msgId, hero);
        }
        return true;
    case UI_MSG_PARTY_PLAYER_ADDED:
        if (msg) calls.friendTell(GmUiMsgWord(msg, 0), 3);
        return true;
    case UI_MSG_PARTY_LOCK:
        if (msg && *(const uint32_t*)msg) {
            // The window is marked hidden through the HUD calls as well as destroyed; both happen
            // only for a nonzero lock word.
            GmHudCallsGet().windowSetVisible(GM_UIMSG_WINDOW_PARTY_SEARCH, 0);
            GmUiMsgDestroyChild(view, GM_VIEW_CHILD_PARTY_SEARCH);
        }
        return true;
    case UI_MSG_PARTY_REDIRECT: {
        GmUiMsgDestroyChild(view, GM_VIEW_CHILD_REDIRECT);
        if (const uint32_t redirect = FrameCreate(view, 0, GM_VIEW_CHILD_REDIRECT, PtRedirectProc, 0, u"DlgRedirect")) {
            FrameAddClass(redirect, UiCtlDlgProc, 0);
            FrameSetDepthLayer(redirect, 2);
            FrameApplyForm(view, u"GmView-Popup");
        }
        return true;
    }
    case UI_MSG_PARTY_ENTRY_STATE:
        if (!msg) return true;
        // Applies only on map kind 0 in missions with the outpost party flag. There a word of 0
        // shows the party window and any other value hides it.
        if (GmCallsGet().mapKind() == 0 && (GmCallsGet().missionFlags() & GM_UIMSG_MISSION_FLAG_OUTPOST_PARTY))
            GmViewSetChildShown(view, GM_HUD_PARTY, *(const uint32_t*)msg == 0, GM_SHOW_TYPE_SINGLE);
        return true;
    case UI_MSG_PARTY_REQUEST_RESULT:
        // The box appears only for the party leader and only when the second word is 8. Its user
        // data is 1 when the first word is 81 and 0 otherwise.
        if (const GmUiMsgWords* r = GmUiMsgRowRecord<GmUiMsgWords>(msg, msgId); r && r->words[1] == 8 && calls.partyLeader()) {
            GmUiMsgDestroyChild(view, GM_VIEW_CHILD_MESSAGE_BOX);
            if (const uint32_t box = FrameCreate(view, 0, GM_VIEW_CHILD_MESSAGE_BOX, nullptr, 0, nullptr))
                FrameSetUserData(box, r->words[0] == 81 ? 1 : 0);
        }
        return true;
    case UI_MSG_CHAR_155:
    case UI_MSG_CHAR_156:
    case UI_MSG_CHAR_157:
    case UI_MSG_CHAR_158:
    case UI_MSG_CHAR_159:
        // Five message ids share this one child, so while it is open a second message of the group
        // is dropped.
        GmUiMsgOnceChild(view, GM_VIEW_CHILD_MSG_8, 0x80, 6, msgId, msg, GmQuestCompleteProc);
        return true;
    case UI_MSG_CHAR_15D:
        if (!msg) return true;
        // An open summary takes the new record as a message; a new one gets the same record as its
        // creation parameter, so it needs no message afterwards.
        if (const uint32_t summary = FrameGetChild(view, GM_VIEW_CHILD_SCORE_SUMMARY)) {
            FrameSendMsg(summary, GM_UIMSG_MSG_RECORD, msg, nullptr);
        } else if (const uint32_t made = FrameCreate(view, 0x100, GM_VIEW_CHILD_SCORE_SUMMARY, ScoreSummaryProc, msg, nullptr)) {
            FrameSetDepthLayer(made, 3);
        }
        return true;
    // Toggles the dialog that messages 041 and 18E only ever show, so sending this one twice
    // closes it again.
    case UI_MSG_GAME_16F: GmViewDialogToggle(view, GM_UIMSG_DIALOG_9, 0); return true;
    case UI_MSG_GAME_170:
        if (FrameGetChild(view, GM_VIEW_CHILD_MSG_3)) return true;
        if (const uint32_t window = FrameCreate(view, 0x1020, GM_VIEW_CHILD_MSG_3, CreditsProc, 0, nullptr)) {
            FrameAddClass(window, UiCtlDlgProc, 345);
            FrameSetRect(window, {362, 234}, {300, 300});
            // The 5 is sent as the value itself, not as the address of a record.
            FrameSendMsg(window, GM_UIMSG_MSG_RECORD, 5, nullptr);
        }
        return true;
    case UI_MSG_GAME_18E:
        if (const uint32_t dialog = GmViewDialogShow(view, GM_UIMSG_DIALOG_9, true, 0); dialog && msg)
            FrameSendMsg(dialog, GM_UIMSG_MSG_RECORD, *(const uint32_t*)msg, nullptr);
        return true;
    case UI_MSG_GAME_194:
        if (msg) {
            // The message holds one word while dialog 10 is given two, so the second is filled
            // with 0. The pair lies on the stack and has to be read during the toggle.
            const uint32_t record[2] = {*(const uint32_t*)msg, 0};
            GmViewDialogToggle(view, GM_UIMSG_DIALOG_10, (uintptr_t)record);
        }
        return true;
    case UI_MSG_GAME_197: GmViewDialogShow(view, GM_UIMSG_DIALOG_11, true, msg); return true;
    case UI_MSG_GAME_198:
        // Takes the automatic selection, not the manual target that GmViewSelect sets, and works
        // without the examine mode being on.
        if (calls.isGameMaster()) calls.examine(GmCallsGet().avSelectGetAuto());
        return true;
    case UI_MSG_GAME_19D: GmViewDialogShow(view, GM_UIMSG_DIALOG_16, true, 0); return true;
    case UI_MSG_GAME_1A4:
        if (const GmUiMsgWords* r = GmUiMsgRowRecord<GmUiMsgWords>(msg, msgId)) {
            if (!r->words[0] || !r->words[1]) {
                LogMsg(LOG_ERROR, "GmViewUiMsgRow: item %u on agent %u: both are needed; nothing used", r->words[0],
                       r->words[1]);
                return true;
            }
            calls.useItemOnAgent(r->words[0], r->words[1]);
        }
        return true;
    case UI_MSG_GAME_1AB:
        // For the party leader a nonzero word opens dialog 27 and 0 closes it; for anyone else the
        // message does nothing.
        if (msg && calls.partyLeader()) GmViewDialogShow(view, GM_UIMSG_DIALOG_27, *(const uint32_t*)msg != 0, 0);
        return true;
    case UI_MSG_GAME_1B0: GmViewDialogToggle(view, GM_UIMSG_DIALOG_30, 0); return true;
    case UI_MSG_UI_023:
    case UI_MSG_AGENT_024:
    case UI_MSG_CHAR_025:
    case UI_MSG_AGENT_026:
    case UI_MSG_AGENT_027:
        // The game master's skill log: subscribed while it is on.
        if (const uint32_t* r = GmUiMsgRowRecord<uint32_t>(msg, msgId); r && (GmViewGetFlags() & GM_VIEW_FLAG_SKILL_LOG))
            GmViewLogSkillUse(msgId, r[0], r[1]);
        return true;
    case UI_MSG_CHAR_021:
        // The player of the controlled character walks; an observer walks no one.
        if (msg && !GmCallsGet().isObserver()) calls.walkSetPlayer(*(const uint32_t*)msg);
        return true;
    case UI_MSG_PARTY_REQUEST_RECEIVED:
        if (msg) GmUiMsgPartyRequest(*(const uint32_t*)msg);
        return true;
    case UI_MSG_CHAR_066:
        // The character reached stat 9's second step: its dialog, except in missions that keep the HUD quiet.
        if (const uint32_t* r = GmUiMsgRowRecord<uint32_t>(msg, msgId); r && *r == GM_UIMSG_STAT_STEP &&
            !(GmCallsGet().missionFlags() & GM_UIMSG_MISSION_FLAG_QUIET) && calls.missionId() != GM_UIMSG_MISSION_QUIET &&
            calls.charStat(GM_UIMSG_STAT_STEP) == 2)
            GmViewDialogShow(view, GM_UIMSG_DIALOG_10, true, 0);
        return true;
    case UI_MSG_GAME_199: GmUiMsgExamineToggle(); return true;
    case UI_MSG_AGENT_0F6:
        if (msg) GmUiMsgFirstItem(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GUILD_INVITE_ADDED:
        if (const GuildUiInvite* r = GmUiMsgRowRecord<GuildUiInvite>(msg, msgId)) GmUiMsgGuildInvite(*r);
        return true;
    case UI_MSG_GUILD_MEMBER_UPDATED:
        if (const GuildUiMemberUpdated* r = GmUiMsgRowRecord<GuildUiMemberUpdated>(msg, msgId)) GmUiMsgGuildMember(*r);
        return true;
    case UI_MSG_GAME_19E:
    case UI_MSG_GAME_19F:
    case UI_MSG_GAME_1A0:
        // The message id goes along with the hero, as the commanders are told of three different
        // messages through this one call.
        if (msg) calls.commanders(view, msgId, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_1B2:
        // Whether a commander was found makes no difference here: the message is handled either
        // way.
        if (msg) GmUiMsgPetClose(view, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_1B5:
        if (msg) calls.commanders(view, msgId, *(const uint32_t*)msg);
        return true;
    case UI_MSG_GAME_1B7: {
        if (!msg) return true;
        // This message flips a pet's commander: the frames are asked through 1B4 whether it is
        // shown, and it is then closed or opened. No frame answering leaves shown at 0, which
        // opens it.
        const uint32_t pet = *(const uint32_t*)msg;
        uint32_t shown = 0;
        const uint32_t query[2] = {pet, 0};
        FrameBroadcastMsg(UI_MSG_GAME_1B4, (uintptr_t)query, &shown);
        if (shown)
            GmUiMsgPetClose(view, pet);
        else
            calls.commanders(view, UI_MSG_GAME_1B5, pet);
        return true;
    }
    case UI_MSG_GAME_1BC:
    case UI_MSG_GAME_1BD:
    case UI_MSG_GAME_1BE:
    case UI_MSG_GAME_1BF:
    case UI_MSG_GAME_1C0:
    case UI_MSG_GAME_1C1:
        // The null test here is what allows GmUiMsgTemplates to read the first word without one of
        // its own.
        if (GmUiMsgRowRecord<uint32_t>(msg, msgId)) GmUiMsgTemplates(view, msgId, msg);
        return true;
    // false tells the caller that the id has no row here, as opposed to a known id whose record
    // was dropped.
    default: return false;
    }
}
