// GmVote.cpp: the vote dialog: its children, the reason shown as chosen (the stored one, or reason 2 in place
// of a withheld leech reason or a stored value out of range), the vote sent with it, and its layout.
#include "Vq/Ui/Game/GmVote.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Exe/File.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <string>

// Shows a player's name in a question with six reasons to choose from and sends the vote for that
// player when it is confirmed. GmVoteProc keeps the shared picture list for the frame class and
// passes the other messages to a GmVoteDialog per frame. The chosen reason lives in the
// preference, not in the dialog: a click writes it, and both the display and the vote read it back
// through ShownReason. This table ties the parts together, since a row's index is also the child
// code of its radio button.
const GmVoteReason GM_VOTE_REASONS[GM_VOTE_CHOICES] = {
    {2, 77613, 77614}, {1, 77610, 77611}, {4, 77617, 77618},
    {0, 77608, 77609}, {5, 83740, 83741}, {GM_VOTE_REASON_LEECH, 77615, 77616},
};

namespace {

constexpr uint32_t VOTE_CHOICE_STYLE = 0x80300, VOTE_CANCEL_STYLE = 0x42300, VOTE_VOTE_STYLE = 0x40300;
constexpr uint32_t VOTE_TEXT_STYLE = 0x300, VOTE_BTN_CLASS_FLAGS = UI_CTL_BTN_MIN_WIDTH_100;
constexpr uint32_t VOTE_TEXT_VOTE = 77606;
constexpr uint32_t VOTE_TIP_ANCHOR = 10, VOTE_TIP_ALIGN = 5;
constexpr uint32_t VOTE_ART_FILE = 144535;
constexpr unsigned VOTE_PICTURE_IMAGE = 1;
constexpr float VOTE_PICTURE_SIZE = 64, VOTE_MIN_WIDTH = 450, VOTE_MIN_EXPLANATION = 80, VOTE_MARGIN = 56;
constexpr unsigned VOTE_NAME_CHARS = 32; // what message 192 carries, with its terminator

// Shared by the dialogs of the class: made on class registration and released on unregistration.
// Picture tolerates null.
HFrameImageList s_voteImages;

// The reasons' choices are the radio buttons of the dialog; the reason of a child code.
uint32_t VoteChildOfReason(uint32_t reason) {
    // The result is a row index, so reason 4 gives child 2. GM_VOTE_CHOICES means no row matched
    // and must not be used as an index.
    for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child)
        if (GM_VOTE_REASONS[child].reason == reason) return child;
    return GM_VOTE_CHOICES;
}

class GmVoteDialog : public UiCtlHandler {
public:
    // The order matters: m_name must be set before Question reads it, and the choices, the leech
    // state and the explanation must be in place before Refresh reads or fills them.
    void OnCreate(uintptr_t record) override {
        const CharUiNamedNotice* notice = (const CharUiNamedNotice*)*(const uintptr_t*)record;
        // Why not an assertion: the record comes from a server message or a player's command.
        if (!notice || !notice->name || !notice->name[0]) {
            LogMsg(LOG_ERROR, "GmVoteProc: a vote without a player's name; the dialog closes");
            // The close goes through OnTimer instead of destroying the frame inside its own
            // creation. Until then the dialog has no children and an empty m_name.
            FrameSetTimer(frameId, 0, 0);
            return;
        }
        wchar name[VOTE_NAME_CHARS];
        TextCopyLiteral(name, notice->name, VOTE_NAME_CHARS);
        m_name = name;
        Picture();
        Question();
        for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child)
            Button(child, VOTE_CHOICE_STYLE, GM_VOTE_REASONS[child].caption);
        // A zero value in the notice withholds the leech reason. The disabled button is the only
        // record of that; ShownReason asks the frame for it later.
        if (!notice->value) {
            const uint32_t leech = FrameGetChild(frameId, VoteChildOfReason(GM_VOTE_REASON_LEECH));
            FrameEnable(leech, 0);
            const wchar* tip = TextGet(GM_VOTE_TEXT_LEECH_TIP);
            // The size is in bytes and counts the terminator: a tip of 10 characters passes 22.
            FrameSetTooltip(leech, 0, UiTipTextProc, (uintptr_t)tip, (StrLen(tip) + 1) * sizeof(wchar));
            FrameSetTooltipPlacement(leech, VOTE_TIP_ANCHOR, VOTE_TIP_ALIGN, {0, 0});
        }
        FrameCreate(frameId, VOTE_TEXT_STYLE, GM_VOTE_CHILD_EXPLANATION, CtlTextMlProc, 0, nullptr);
        Refresh();
        Button(GM_VOTE_CHILD_CANCEL, VOTE_CANCEL_STYLE, TEXT_ID_CANCEL);
        Button(GM_VOTE_CHILD_VOTE, VOTE_VOTE_STYLE, VOTE_TEXT_VOTE);
    }
    void OnTimer(uintptr_t) override { FrameDestroy(frameId); }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // An empty name marks a dialog that OnCreate gave up on, so no vote can leave without a
        // player.
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED || m_name.empty()) return;
        if (notify.childCode < GM_VOTE_CHOICES) {
            // The choice is stored at the click, not at the vote, so it stays stored even if the
            // dialog is then cancelled.
            PrSetValue(PREF_VALUE_VOTE, GM_VOTE_REASONS[notify.childCode].reason);
            Refresh();
        } else if (notify.childCode == GM_VOTE_CHILD_CANCEL) {
            FrameDestroy(frameId);
        } else if (notify.childCode == GM_VOTE_CHILD_VOTE) {
            // Sends the reason shown as checked, which can differ from the stored one. The vote
            // goes out before the frame is destroyed because the name belongs to this dialog.
            CharCliVote(m_name.c_str(), ShownReason());
            FrameDestroy(frameId);
        }
    }
    // Heights count from the bottom edge: the text column is filled downwards from layout.height,
    // while the buttons sit at 0. With a text height of 16 the column starts at 64 + 16 = 80,
    // right of the picture.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float h = FrameGetTextHeight(frameId), d = h / 2;
        float left = 0;
        if (const uint32_t picture = Child(GM_VOTE_CHILD_PICTURE)) {
            FrameSetRect(picture, {0, (layout.height - VOTE_PICTURE_SIZE) / 2}, {VOTE_PICTURE_SIZE, VOTE_PICTURE_SIZE});
            left = VOTE_PICTURE_SIZE + h;
        }
        const float width = std::max(0.0f, layout.width - left);
        float top = layout.height;
        // Places one child below the previous one at the column's width and lowers top by the gap
        // and the child's height. A missing child takes no space and no gap.
        const auto place = [&](uint32_t code, float gap) {
            const uint32_t child = Child(code);
            if (!child) return;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, child, {width, 0});
            top -= gap + size.y;
            FrameSetRect(child, {left, top}, {width, size.y});
        };
        place(GM_VOTE_CHILD_QUESTION, 0);
        for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child) place(child, child == 0 ? 2 * d : d);
        place(GM_VOTE_CHILD_EXPLANATION, d);
        float right = layout.width;
        // Runs from the right edge, so Cancel is outermost. In a width of 600 with d = 8 and
        // buttons 100 wide, Cancel starts at 500 and Vote at 392.
        for (uint32_t code : {GM_VOTE_CHILD_CANCEL, GM_VOTE_CHILD_VOTE}) {
            const uint32_t button = Child(code);
            if (!button) continue;
            MathVec2 size = {0, 0};
            FrameGetPreferredSize(&size, button);
            FrameSetRect(button, {right - size.x, 0}, size);
            right -= size.x + d;
        }
    }
    // The vertical gaps must agree with OnLayout. They add up to 10 d here; OnLayout uses 8 d
    // between the texts and choices, which leaves 2 d above the buttons.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float h = FrameGetTextHeight(frameId), d = h / 2;
        float widest = VOTE_MIN_WIDTH, buttons = 0, buttonHeight = 0;
        for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child)
            widest = std::max(widest, Preferred(child).x + 2 * h);
        for (uint32_t code : {GM_VOTE_CHILD_CANCEL, GM_VOTE_CHILD_VOTE}) {
            const MathVec2 size = Preferred(code);
            buttons += size.x + d;
            buttonHeight = std::max(buttonHeight, size.y);
        }
        // The minimum applies before the margin: with a text height of 16 the dialog is at least 8
        // + 56 + 450 = 514 wide.
        const float width = d + VOTE_MARGIN + std::max(widest, buttons);
        float height = Measured(GM_VOTE_CHILD_QUESTION, width) + d;
        for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child) height += d + Measured(child, width);
        height += d + std::max(VOTE_MIN_EXPLANATION, Measured(GM_VOTE_CHILD_EXPLANATION, width)) + 2 * d +
                  buttonHeight;
        *measure.result = {width, height};
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    MathVec2 Preferred(uint32_t code) const {
        MathVec2 size = {0, 0};
        if (const uint32_t child = Child(code)) FrameGetPreferredSize(&size, child);
        return size;
    }
    // Height of a child when wrapped to the given width, or 0 if the child does not exist.
    float Measured(uint32_t code, float width) const {
        MathVec2 size = {0, 0};
        if (const uint32_t child = Child(code)) FrameMeasure(&size, child, {width, 0});
        return size.y;
    }

    void Button(uint32_t code, uint32_t style, uint32_t caption) {
        const uint32_t button = FrameCreate(frameId, style, code, UiCtlBtnProc, 0, nullptr);
        FrameSetClassFlags(button, UiCtlBtnProc, VOTE_BTN_CLASS_FLAGS, 0);
        CtlBtnSetText(button, TextGet(caption));
    }

    void Picture() {
        const uint32_t picture = FrameCreate(frameId, 0, GM_VOTE_CHILD_PICTURE, CtlImgProc, 0, nullptr);
        // Without the image list the child stays empty but still exists, so OnLayout keeps its
        // column free.
        if (!s_voteImages) return;
        MathVec2 extent = {0, 0}, origin = {0, 0};
        const HGrMaterial material = FrameImageListGetImage(s_voteImages, VOTE_PICTURE_IMAGE, &extent, &origin);
        CtlImgSetImage(picture, material, {VOTE_PICTURE_SIZE, VOTE_PICTURE_SIZE}, extent, origin);
        // The handle obtained above is closed here, once the control has been given the image.
        HandleCloseIfValid(material);
    }

    // Why quoted: the name is a player's; as a markup run it could open tags in the question.
    void Question() {
        const uint32_t question = FrameCreate(frameId, VOTE_TEXT_STYLE, GM_VOTE_CHILD_QUESTION, CtlTextMlProc, 0, nullptr);
        // The count tells the markup how many characters to take literally: Anna becomes
        // <quote=4>Anna. It must be the length of m_name exactly.
        const std::u16string quoted = u"<quote=" + Number(m_name.size()) + u">" + m_name;
        CtlTextMlSetText(question, TextFormat(GM_VOTE_TEXT_QUESTION, TEXT_PARAM_STR1, quoted.c_str()));
    }
    static std::u16string Number(size_t value) {
        const std::string digits = std::to_string(value);
        // Decimal digits are ASCII, so widening each char gives the right UTF-16 text.
        return std::u16string(digits.begin(), digits.end());
    }

    // The stored reason; reason 2 for a value above 5 (none of the six) or for the withheld leech reason.
    uint32_t ShownReason() const {
        // The fallback is only returned, never stored: a stored leech reason shows again in a
        // later dialog that allows it.
        uint32_t reason = PrGetValue(PREF_VALUE_VOTE);
        uint32_t child = VoteChildOfReason(reason);
        if (child >= GM_VOTE_CHOICES) return GM_VOTE_REASON_DEFAULT;
        if (!FrameIsEnabled(Child(child))) reason = GM_VOTE_REASON_DEFAULT;
        return reason;
    }

    // Sets all the buttons each time, so one choice at most is checked. Indexing the table with
    // shown relies on ShownReason returning a reason that has a row.
    void Refresh() {
        const uint32_t reason = ShownReason();
        const uint32_t shown = VoteChildOfReason(reason);
        for (uint32_t child = 0; child < GM_VOTE_CHOICES; ++child)
            if (const uint32_t button = Child(child)) CtlBtnSetChecked(button, child == shown ? 1 : 0);
        if (const uint32_t explanation = Child(GM_VOTE_CHILD_EXPLANATION))
            CtlTextMlSetText(explanation, TextGet(GM_VOTE_REASONS[shown].explanation));
    }

    std::u16string m_name;
};

} // namespace

int32_t GmVoteProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // A repeated registration keeps the existing list; making another would lose the first
        // handle.
        if (s_voteImages) return 0;
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(VOTE_ART_FILE, path);
        s_voteImages = FrameImageListCreate(0, 7, 0, {64, 64}, {256, 64}, path, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_voteImages);
        // Cleared so that a later registration loads the list again.
        s_voteImages = nullptr;
        return 0;
    default:
        return UiCtlInstance<GmVoteDialog>::Proc(hdr, msg, result);
    }
}
