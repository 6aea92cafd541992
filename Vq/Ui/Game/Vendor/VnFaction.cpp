// VnFaction.cpp: the faction donation page and its name prompt.
#include "Vq/Ui/Game/Vendor/VnFaction.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Vendor/VnGuildLocal.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// Per faction 0 and 1.
struct VnFactionTexts {
    // stat is the number of the character stat that holds the points of this faction; the rest are
    // text ids. title belongs to the page, heading and prompt to the name prompt, and the others
    // are the status lines VnFactionStatusText chooses from.
    uint32_t stat, title, atLeast, half, low, otherAlliance, noGuild, otherSide, heading, prompt;
};
// The row index is the faction number, so the order of the rows must not change.
constexpr VnFactionTexts VN_FACTION_TEXTS[2] = {
    {1, 1012, 1011, 1016, 1014, 1015, 1017, 1013, 1021, 1020},
    {3, 1018, 31190, 31194, 31192, 31193, 31195, 31191, 1022, 1019},
};
// VN_FACTION_EITHER lies outside the faction numbers 0 and 1. As an allegiance it fits both
// factions; as the alliance's faction it equals neither and so rules a donation out.
constexpr uint32_t VN_FACTION_EITHER = 4, VN_FACTION_HALF = 2500;
constexpr uint32_t VN_FACTION_TEXT_DONATE = 1010, VN_FACTION_TEXT_EXIT = 967,
                   VN_FACTION_TEXT_EDIT_PROMPT = 1009;
constexpr uint32_t VN_FACTION_STYLE_TITLE = 0x8300, VN_FACTION_STYLE_EDIT = 0x92e300;
constexpr int32_t VN_FACTION_TITLE_TEXT_STYLE = 3, VN_FACTION_HEADING_TEXT_STYLE = 8;
// Room for 64 characters of literal text with its terminator, plus the tag in front. The tag with
// a two-digit length takes 10 characters, so 16 is enough.
constexpr unsigned VN_FACTION_QUOTED_CHARS = 64 + 16;

// Any nonzero faction takes row 1, so the index stays inside the table.
const VnFactionTexts& VnFactionTextsOf(uint32_t faction) {
    return VN_FACTION_TEXTS[faction ? 1 : 0];
}

// A name quoted for a markup text: none of its characters is read as markup.
void VnFactionQuoted(const wchar* name, wchar (&out)[VN_FACTION_QUOTED_CHARS]) {
    wchar literal[64];
    // The tag states how many characters follow as plain text, so the count must be that of the
    // converted literal and not of the name. A null name gives a length of 0.
    const unsigned chars = TextCopyLiteral(literal, name ? name : u"", 64);
    const int prefix = StrPrintf(out, VN_FACTION_QUOTED_CHARS, u"<quote=%u>", chars);
    // Starts on the terminator StrPrintf wrote and brings its own along. For a literal of 3
    // characters the tag "<quote=3>" fills 9 places, and 4 characters, terminator included, are
    // copied behind it.
    std::memcpy(out + prefix, literal, (chars + 1) * sizeof(wchar));
}

// An exact comparison in which case counts. "Ann" against "Anna" fails at index 3, where the
// terminator meets a letter; names equal over the full VN_FACTION_NAME_CHARS match without their
// terminators being read.
bool VnFactionSameName(const wchar* a, const wchar* b) {
    for (unsigned i = 0; i < VN_FACTION_NAME_CHARS; ++i) {
        if (a[i] != b[i]) return false;
        if (!a[i]) return true;
    }
    return true;
}

uint32_t VnFactionButton(uint32_t parent, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, 0, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// ---- Name prompt

class VnFactionPrompt : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // Here the create parameter is the faction number itself, not a pointer to a record as on
        // the page.
        m_faction = *(const uintptr_t*)record ? 1 : 0;
        const uint32_t heading =
            FrameCreate(frameId, 0, VN_FACTION_PROMPT_CHILD_HEADING, CtlTextMlProc, 0, u"TxtHeading");
        FrameSetTextStyle(heading, VN_FACTION_HEADING_TEXT_STYLE);
        CtlTextMlSetText(heading, TextGet(VnFactionTextsOf(m_faction).heading));
        // Stays without text until the page sends the name, which the text quotes.
        FrameCreate(frameId, 0, VN_FACTION_PROMPT_CHILD_TEXT, CtlTextMlProc, 0, u"TxtPrompt");
        const uint32_t edit = FrameCreate(frameId, VN_FACTION_STYLE_EDIT, VN_FACTION_PROMPT_CHILD_EDIT,
                                          UiCtlGameEditProc, 0, u"EditName");
        // The limit fits the buffer in Check, which has one more place for the terminator.
        CtlEditSetMaxChars(edit, VN_FACTION_NAME_CHARS);
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)TextGet(VN_FACTION_TEXT_EDIT_PROMPT), nullptr);
        FrameApplyForm(frameId, u"VnGuildFaction-Prompt");
    }
    void OnEnable(uintptr_t record) override {
        // Passes the enabled state on to the edit field; record is the state itself, not an
        // address.
        FrameEnable(FrameGetChild(frameId, VN_FACTION_PROMPT_CHILD_EDIT), (unsigned)record != 0);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != VN_FACTION_PROMPT_CHILD_EDIT) return;
        if (n.notifyId == CTL_EDIT_NOTIFY_CHANGED)
            Check();
        else if (n.notifyId == CTL_EDIT_NOTIFY_ENTER && m_match)
            FrameNotify(frameId, VN_FACTION_PROMPT_NOTIFY_ENTER, 0, 0);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        // Lets the page ask for the current state, since notifications tell it only of changes.
        case VN_FACTION_PROMPT_MSG_MATCHES:
            if (result) *(uint32_t*)result = m_match ? 1 : 0;
            return true;
        case VN_FACTION_PROMPT_MSG_NAME: {
            // A null name is taken as empty, and an empty name can never be matched.
            const wchar* name = msg ? (const wchar*)msg : u"";
            StrCopy(m_name, name, VN_FACTION_NAME_CHARS + 1);
            wchar quotedName[VN_FACTION_QUOTED_CHARS], quotedLeader[VN_FACTION_QUOTED_CHARS];
            VnFactionQuoted(m_name, quotedName);
            VnFactionQuoted(VnGuildCallsGet().allianceLeaderName(), quotedLeader);
            CtlTextMlSetText(FrameGetChild(frameId, VN_FACTION_PROMPT_CHILD_TEXT),
                             TextFormat(VnFactionTextsOf(m_faction).prompt, TEXT_PARAM_STR1,
                                        (const wchar*)quotedName, TEXT_PARAM_STR1 + 1,
                                        (const wchar*)quotedLeader));
            // A new name can change the match without any typing, so it is tested again here.
            Check();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Compares the typed text with the expected name and notifies the page only when the result
    // flips, so further typing that stays wrong causes no refresh of the page.
    void Check() {
        wchar typed[VN_FACTION_NAME_CHARS + 1] = {};
        CtlEditGetText(FrameGetChild(frameId, VN_FACTION_PROMPT_CHILD_EDIT), VN_FACTION_NAME_CHARS + 1,
                       typed);
        // Without the test for an empty name, an untouched edit field would match it and unlock
        // the donation.
        const bool match = m_name[0] && VnFactionSameName(typed, m_name);
        if (match == m_match) return;
        m_match = match;
        FrameNotify(frameId, VN_FACTION_PROMPT_NOTIFY_MATCH, match ? 1 : 0, 0);
    }

    uint32_t m_faction = 0;
    wchar m_name[VN_FACTION_NAME_CHARS + 1] = {};
    bool m_match = false;
};

// ---- Page

class VnGuildFaction : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_GUILD_ADJUST_FACTION)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_GUILD_ADJUST_FACTION");
        // Why: the faction comes from the server; anything but 0 and 1 would index past the tables.
        if (service->word4 > 1)
            LogMsg(LOG_ERROR, "VnGuildFaction: faction %u is none of the two; faction 1 taken",
                   service->word4);
        // A word4 of 7, for example, is logged and becomes faction 1. The prompt gets this
        // corrected value too.
        m_faction = service->word4 ? 1 : 0;
        const VnFactionTexts& texts = VnFactionTextsOf(m_faction);
        const uint32_t title =
            FrameCreate(frameId, VN_FACTION_STYLE_TITLE, VN_FACTION_CHILD_TITLE, CtlTextProc, 0, u"TxtTitle");
        FrameSetTextStyle(title, VN_FACTION_TITLE_TEXT_STYLE);
        // Both numbers of the title are the donation amount.
        CtlTextSetText(title, TextFormat(texts.title, TEXT_PARAM_NUM1, VN_GUILD_DONATION, TEXT_PARAM_NUM1 + 1,
                                         VN_GUILD_DONATION));
        FrameCreate(frameId, 0, VN_FACTION_CHILD_STATUS, CtlTextMlProc, 0, u"TxtStatus");
        FrameCreate(frameId, 0, VN_FACTION_CHILD_PROMPT, VnGuildFactionPromptProc, m_faction, u"NamePrompt");
        FrameEnable(VnFactionButton(frameId, VN_FACTION_CHILD_DONATE, VN_FACTION_TEXT_DONATE, u"BtnDonate"),
                    0);
        VnFactionButton(frameId, VN_FACTION_CHILD_EXIT, VN_FACTION_TEXT_EXIT, u"BtnExit");
        FrameApplyForm(frameId, u"VnGuildFaction");
        const wchar* playing = VnUnlockCallsGet().playingName();
        // This is the name the player has to type to confirm; it is also quoted in the status line
        // and the prompt.
        ChatCopyBaseName(m_name, playing ? playing : u"", VN_FACTION_NAME_CHARS + 1);
        for (uint32_t msgId : {UI_MSG_CHAR_066, VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE,
                               UI_MSG_GUILD_OWN, UI_MSG_GUILD_RESET, UI_MSG_GUILD_FACTION})
            FrameSubscribeMsg(frameId, msgId);
        // The name goes out once the prompt exists and m_name is filled. The match is then read
        // back directly, so m_match is right whether or not a notification came during creation,
        // and the closing Refresh sets texts, visibility and buttons from it.
        const uint32_t prompt = Child(VN_FACTION_CHILD_PROMPT);
        FrameSendMsg(prompt, VN_FACTION_PROMPT_MSG_NAME, (uintptr_t)m_name, nullptr);
        uint32_t match = 0;
        FrameSendMsg(prompt, VN_FACTION_PROMPT_MSG_MATCHES, 0, &match);
        m_match = match != 0;
        Refresh();
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_FACTION_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_FACTION_CHILD_DONATE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Donate();
            return;
        case VN_FACTION_CHILD_PROMPT:
            if (n.notifyId == VN_FACTION_PROMPT_NOTIFY_MATCH) {
                m_match = n.wparam != 0;
                Refresh();
            } else if (n.notifyId == VN_FACTION_PROMPT_NOTIFY_ENTER) {
                // Enter in the prompt takes the same way as a click on the button.
                CtlBtnClick(Child(VN_FACTION_CHILD_DONATE));
            }
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_CHAR_066:
            // words[0] is the number of the changed stat. A change to the points of either faction
            // refreshes the page; other stats are ignored.
            if (words && (words[0] == VN_FACTION_TEXTS[0].stat || words[0] == VN_FACTION_TEXTS[1].stat))
                Refresh();
            return true;
        case UI_MSG_GUILD_OWN:
        case UI_MSG_GUILD_RESET:
        case UI_MSG_GUILD_FACTION:
            Refresh();
            return true;
        case VN_UI_TRANSACTION_DONE:
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_GUILD_ADJUST_FACTION && m_pending) {
                // Cleared before Refresh, which reads it to unlock the prompt and the button.
                // Answers that come while nothing is pending are passed over, as they belong to no
                // donation of this page.
                m_pending = false;
                Refresh();
                if (hdr->msgId == VN_UI_TRANSACTION_FAILED) ShowFailure(words[1]);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Rebuilds the whole page from the current guild, stat and match state, so callers need not
    // say what changed. They must set m_match and m_pending first.
    void Refresh() {
        const VnGuildCalls& guild = VnGuildCallsGet();
        const uint32_t allegiance = guild.allegiance();
        const bool inGuild = guild.ownGuild() != 0;
        // These defaults stand if the call fills nothing in, and then no faction matches and the
        // page is not eligible.
        uint32_t allianceFaction = VN_FACTION_EITHER, alliancePoints = 0;
        guild.allianceFaction(&allianceFaction, &alliancePoints);
        const uint32_t points = VnCallsGet().stat(VnFactionTextsOf(m_faction).stat);
        // Needs a guild, an allegiance that is this faction or either, and an alliance of this
        // faction. For faction 1, allegiance 4 with alliance faction 1 passes, while allegiance 0
        // fails.
        const bool eligible = inGuild && (allegiance == VN_FACTION_EITHER || allegiance == m_faction) &&
                              allianceFaction == m_faction;
        const bool able = eligible && points >= VN_GUILD_DONATION;
        wchar quotedName[VN_FACTION_QUOTED_CHARS], quotedLeader[VN_FACTION_QUOTED_CHARS];
        VnFactionQuoted(m_name, quotedName);
        VnFactionQuoted(guild.allianceLeaderName(), quotedLeader);
        // Every status text gets the same parameters, whichever is chosen: the alliance's points,
        // the character's points, the donation amount and the two quoted names.
        CtlTextMlSetText(
            Child(VN_FACTION_CHILD_STATUS),
            TextFormat(VnFactionStatusText(m_faction, allegiance, inGuild, allianceFaction, points),
                       TEXT_PARAM_NUM1, alliancePoints, TEXT_PARAM_NUM1 + 1, points, TEXT_PARAM_NUM1 + 2,
                       VN_GUILD_DONATION, TEXT_PARAM_STR1, (const wchar*)quotedName, TEXT_PARAM_STR1 + 1,
                       (const wchar*)quotedLeader));
        // The title needs only eligibility, while the prompt and the button also need enough
        // points. A pending donation leaves them visible but disabled.
        FrameShow(Child(VN_FACTION_CHILD_TITLE), eligible);
        const uint32_t prompt = Child(VN_FACTION_CHILD_PROMPT);
        FrameShow(prompt, able);
        FrameEnable(prompt, !m_pending);
        const uint32_t donate = Child(VN_FACTION_CHILD_DONATE);
        FrameShow(donate, able);
        FrameEnable(donate, able && m_match && !m_pending);
    }
    void Donate() {
        if (m_pending || !m_match) return;
        // Set before the send, so the controls are locked during it and an answer arriving within
        // the call is still recognized. A refusal takes it back before the failure is shown.
        m_pending = true;
        Refresh();
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnGuildCallsGet().sendFaction(m_faction)) {
            m_pending = false;
            Refresh();
            ShowFailure(VN_REASON_REFUSED);
        }
    }
    void ShowFailure(uint32_t reason) {
        // Replaces a box still open from an earlier failure, so the child code stays unique.
        if (const uint32_t old = Child(VN_FACTION_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_FACTION_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_GUILD_ADJUST_FACTION, reason)),
                    nullptr);
    }

    // Always 0 or 1, as OnCreate reduces it; Refresh compares it directly with the allegiance and
    // the alliance's faction.
    uint32_t m_faction = 0;
    wchar m_name[VN_FACTION_NAME_CHARS + 1] = {};
    bool m_match = false;
    bool m_pending = false;
};

} // namespace

// The tests run from the most basic obstacle to the mildest, and the first that applies gives the
// text: a character of the other side without a guild reads otherSide, not noGuild.
uint32_t VnFactionStatusText(uint32_t faction, uint32_t allegiance, bool inGuild, uint32_t allianceFaction,
                             uint32_t points) {
    const VnFactionTexts& texts = VnFactionTextsOf(faction);
    if (allegiance != VN_FACTION_EITHER && allegiance != faction) return texts.otherSide;
    if (!inGuild) return texts.noGuild;
    if (allianceFaction != faction) return texts.otherAlliance;
    // Reached under the same conditions that make Refresh's eligible true, so atLeast is shown
    // exactly when the prompt and the button are; a change to one needs the same change in the
    // other.
    if (points >= VN_GUILD_DONATION) return texts.atLeast;
    // Below the donation amount, 2500 points give half and 2499 give low.
    return points >= VN_FACTION_HALF ? texts.half : texts.low;
}

int32_t VnGuildFactionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnGuildFaction>::Proc(hdr, msg, result);
}
int32_t VnGuildFactionPromptProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnFactionPrompt>::Proc(hdr, msg, result);
}
