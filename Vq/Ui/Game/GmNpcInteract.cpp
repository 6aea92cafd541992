// GmNpcInteract.cpp: the NPC interaction dialog: the speaker's name, the body in a scrolling page with the
// answers the body's anchors and the server offer as option lines, and bottom buttons; the player's choice
// goes back to the server once per page.
#include "Vq/Ui/Game/GmNpc.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstddef>

namespace {

// The view opens the dialog with the character module's record as it stands.
static_assert(offsetof(CharUiAgentSpeak, one) == offsetof(GmNpcInteractMsg, kind) &&
              offsetof(CharUiAgentSpeak, agent) == offsetof(GmNpcInteractMsg, agent) &&
              offsetof(CharUiAgentSpeak, text) == offsetof(GmNpcInteractMsg, codedText));
// The page reads the character module's option notice (message 126) as an option record.
static_assert(sizeof(CharUiInteractNotice) == sizeof(GmNpcOptionRecord) &&
              offsetof(CharUiInteractNotice, kind) == offsetof(GmNpcOptionRecord, type) &&
              offsetof(CharUiInteractNotice, text) == offsetof(GmNpcOptionRecord, codedText) &&
              offsetof(CharUiInteractNotice, a) == offsetof(GmNpcOptionRecord, value) &&
              offsetof(CharUiInteractNotice, b) == offsetof(GmNpcOptionRecord, skillOrUrl));

constexpr uint32_t GM_NPC_TITLE_STYLE = 0x300, GM_NPC_VIEW_STYLE = 0x20300, GM_NPC_BUTTON_STYLE = 0x40300;
constexpr uint32_t GM_NPC_BODY_STYLE = 0x4300, GM_NPC_LINE_STYLE = 0x300, GM_NPC_OPTION_TEXT_STYLE = 0x300;
constexpr int32_t GM_NPC_TITLE_FONT = 8, GM_NPC_OPTION_FONT = 3, GM_NPC_OPTION_FONT_HOVER = 5;
constexpr uint32_t GM_NPC_BODY_COLOUR = 0xFFF0F0F0;
constexpr uint32_t GM_NPC_ALL_BITS = 0xFFFFFFFF;
// Notify 7 has a different payload at each level: the body sends the page an anchor list, an
// option line sends it a GmNpcClick, and the page sends the dialog a 0 payload that means close.
// Bottom buttons report their press to the dialog with 7 as well. Notify 8 carries a
// GmNpcOptionRecord from the page to the dialog, so receivers must check the child code before
// casting.
constexpr uint32_t GM_NPC_NOTIFY_CLICK = 7, GM_NPC_NOTIFY_BUTTON = 8;
constexpr uint32_t GM_NPC_DIALOG_MIN_WIDTH = 272;
constexpr float GM_NPC_BUTTON_MIN_WIDTH = 100;
constexpr float GM_NPC_LINE_MAX_WIDTH = 250, GM_NPC_LINE_GAP = 4;
constexpr float GM_NPC_ICON_GAP = 4, GM_NPC_NO_ICON_HEIGHT = 16, GM_NPC_SKILL_SIZE = 32;
// Stands in for the bottom edge while measuring. Frame y grows upwards, so this puts the bottom
// far below the top and the content's height is not cut short by the height on offer.
constexpr float GM_NPC_MEASURE_BOTTOM = -10000;
constexpr uint32_t GM_NPC_ANSWER_NONE = 2; // the answer mode before creation finishes
constexpr uint32_t GM_NPC_BORDER_ART = 134696, GM_NPC_BORDER_ART_HOVER = 134698;
constexpr uint32_t GM_NPC_LARGE_ART = 144536, GM_NPC_SMALL_ART = 144537;
// Each count must exceed the highest index drawn from that list, hover image included: the table
// reaches 24 in the large list and 20 in the small one, so images 25 and 21 must exist.
constexpr unsigned GM_NPC_LARGE_IMAGES = 26, GM_NPC_SMALL_IMAGES = 22;
constexpr uint32_t GM_NPC_LITERAL_TEXT = 8;
constexpr uint32_t GM_NPC_DIALOG_GAMEPAD_FLAGS = 8, GM_NPC_OPTION_GAMEPAD_FLAGS = 48;
constexpr float GM_NPC_GAMEPAD_REST_GAP = 20;
constexpr unsigned GM_NPC_ANCHOR_CHARS = 256; // an anchor line keeps at most this much of its text

// The option types' icons: 'L' large, 'S' small, 0 none, 'K' the skill image.
struct GmNpcIconRow {
    char list;
    // The resting image, which must be even: the image right after it is the hover state, and
    // MouseFocus switches between them through the lowest bit.
    uint8_t index;
};
// Indexed directly by option type, so the order of the rows is the meaning and a new type may only
// be added at the end. For example type 11 is {'S', 0}, and type 12 has no icon.
constexpr GmNpcIconRow GM_NPC_ICONS[] = {
    {'L', 20}, {'L', 12}, {'L', 14}, {'L', 2},  {'L', 16}, {'L', 8},  {'L', 10}, {'L', 6},  {'L', 22}, {'L', 18},
    {'L', 24}, {'S', 0},  {0, 0},    {'S', 10}, {'S', 12}, {'S', 2},  {'L', 0},  {'L', 2},  {'S', 4},  {'S', 20},
    {'S', 18}, {'S', 6},  {'S', 8},  {'L', 4},  {'S', 10}, {'S', 12}, {'S', 14}, {'K', 0},  {'S', 16},
};
// 29 rows, so types 0 to 28 are known; GmNpcOptionGetIcon answers a higher one with no icon
// instead of reading past the table.
constexpr uint32_t GM_NPC_OPTION_TYPES = sizeof(GM_NPC_ICONS) / sizeof(GM_NPC_ICONS[0]);

// The body's anchors: the id's option type.
uint32_t GmNpcAnchorType(int32_t id) {
    // The type only decides how the line looks; the anchor's id itself stays the answer's value.
    // Id 127 becomes type 26, whose row is {'S', 14}, so the line shows small image 14, or 15
    // under the mouse. An id not listed here gets type 11.
    switch (id) {
    case 127: return 26;
    case 128: return 15;
    case 130: return 21;
    default: return 11;
    }
}

// The option icon lists, made with the first option line and closed with the last.
HFrameImageList s_gmNpcIconLists[2];
// The number of option lines alive, over all pages and dialogs, since the lists are shared by
// them.
unsigned s_gmNpcLines;

void GmNpcIconListsAcquire() {
    // The old count is tested, so the lists are made only on the step from 0 to 1. Each call must
    // be paired with one GmNpcIconListsRelease.
    if (s_gmNpcLines++) return;
    s_gmNpcIconLists[0] = FrameImageListCreate(2, 7, 0, {32, 32}, {256, 128}, UiArtPath(GM_NPC_LARGE_ART).text,
                                               GM_NPC_LARGE_IMAGES);
    s_gmNpcIconLists[1] = FrameImageListCreate(2, 7, 0, {16, 16}, {128, 64}, UiArtPath(GM_NPC_SMALL_ART).text,
                                               GM_NPC_SMALL_IMAGES);
}

void GmNpcIconListsRelease() {
    // The new count is tested, so the lists close only on the step from 1 to 0; until then another
    // line may still be drawing from them.
    if (--s_gmNpcLines) return;
    for (HFrameImageList& list : s_gmNpcIconLists) {
        HandleCloseIfValid(list);
        // Cleared so that no closed handle stays behind: GmNpcOption::OnCreate tests these entries
        // before it uses one.
        list = nullptr;
    }
}

// The record an option line reports with its click (notify 7).
struct GmNpcClick {
    // Copied from the line's own fields. A page's anchor lines and server lines both report this
    // record, so Click needs no distinction between them.
    uint32_t type, value, skillOrUrl;
};

// ---- Option line

class GmNpcOption : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The creation record holds the caller's pointer. The option often lives on the creator's
        // stack, as in Anchors, so whatever the line needs later is copied into fields here.
        const GmNpcOptionRecord* option = (const GmNpcOptionRecord*)*(const uintptr_t*)record;
        // Must come before the early return: OnDestroy releases the lists whether or not there was
        // an option, and a skipped acquire would let the count fall one too low.
        GmNpcIconListsAcquire();
        if (!option) return;
        m_type = option->type;
        m_value = option->value;
        m_skillOrUrl = option->skillOrUrl;
        const GmNpcOptionIcon icon = GmNpcOptionGetIcon(m_type);
        // A skill line takes its picture from the skill id in m_skillOrUrl and not from the icon
        // lists, so m_icon keeps its -1.
        if (m_type == GM_NPC_TYPE_SKILL) {
            if (const uint32_t skill =
                    FrameCreate(frameId, 0x300, GM_NPC_OPTION_CHILD_SKILL, Controls::SkillImage::Proc, 0, nullptr)) {
                // Clears all of the child's mouse bits; the press and the click are handled by the
                // line itself. The text child below is treated the same way.
                FrameSetMouseMask(skill, 0, GM_NPC_ALL_BITS);
                FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, m_skillOrUrl, nullptr);
            }
        } else if (icon.list && s_gmNpcIconLists[icon.list - 1]) {
            m_icon = (int32_t)icon.index;
            const CtlImageListDesc desc = {s_gmNpcIconLists[icon.list - 1], m_icon};
            FrameCreate(frameId, 0, GM_NPC_OPTION_CHILD_ICON, CtlImageListProc, (uintptr_t)&desc, nullptr);
        }
        // A missing text and an empty one are both handed on as null; the text child is made
        // either way.
        const wchar* text = option->codedText && option->codedText[0] ? option->codedText : nullptr;
        if (const uint32_t child = FrameCreate(frameId, GM_NPC_OPTION_TEXT_STYLE, GM_NPC_OPTION_CHILD_TEXT,
                                               CtlTextMlProc, (uintptr_t)text, nullptr)) {
            FrameSetTextStyle(child, GM_NPC_OPTION_FONT);
            FrameSetMouseMask(child, 0, GM_NPC_ALL_BITS);
        }
        FrameSetGamepadFlags(frameId, GM_NPC_OPTION_GAMEPAD_FLAGS, 0);
        // MouseFocus depends on this subscription; without it the line would not learn that the
        // mouse came or went.
        FrameSubscribeMsg(frameId, FRAME_MSG_MOUSE_FOCUS);
    }

    void OnDestroy() override { GmNpcIconListsRelease(); }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // The border is drawn for the lowest layer bit only; other layers are left alone.
        if (!(content.layerMask & 1u)) return;
        UiCtlAddArtGrid(frameId, content.window, m_hovered ? GM_NPC_BORDER_ART_HOVER : GM_NPC_BORDER_ART, 32, 32, 0,
                        nullptr);
    }

    void OnGetInsets(void* result) override {
        // Both cases take 8 units in each direction (4 + 4, or 5 + 3), so pressing moves the
        // content without changing the line's size.
        if (!result) return;
        // Pressed, the content shifts one unit right and down (frame y grows upwards).
        *(MathRect*)result = m_pressed ? MathRect{5, 3, 3, 5} : MathRect{4, 4, 4, 4};
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        // Only button 0 going down arms the line; a message whose buttonState is clear is ignored.
        if (mouse.button != 0 || !mouse.buttonState) return;
        m_pressed = true;
        // The insets depend on m_pressed, so the layout has to be redone as well as the drawing.
        FrameInvalidateLayout(frameId);
        FrameContentInvalidate(frameId);
    }

    void OnMouseUp(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button != 0) return;
        // Remembered before the flag is cleared, because the click below depends on it. The redraw
        // comes first, so the line is already released when the page reacts to the click.
        const bool wasPressed = m_pressed;
        m_pressed = false;
        FrameInvalidateLayout(frameId);
        FrameContentInvalidate(frameId);
        // A click needs both halves: the press began on this line and the mouse is still over it
        // at release. Dragging off before letting go cancels the choice.
        if (wasPressed && mouse.over) {
            // Lives on this stack frame, so the page must read it during the notification and not
            // keep the pointer; GmNpcPage::Click takes what it needs at once.
            const GmNpcClick click = {m_type, m_value, m_skillOrUrl};
            FrameNotify(frameId, GM_NPC_NOTIFY_CLICK, 0, (uintptr_t)&click);
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // Uses the same path as OnLayout, but with the bottom moved far down, so a long text
        // reports its full height.
        MathRect margins = {0, GM_NPC_MEASURE_BOTTOM, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.result);
    }

    // The line has no messages of its own to answer; its focus message is picked out earlier, in
    // GmNpcOptionProc.
    bool AnswerMsg(const FrameMsgHdr*, uintptr_t, void*, int32_t*) { return false; }

    void MouseFocus(const FrameMsgMouseFocus& focus) {
        // Focus on a child counts as focus on the line, so moving from the border onto the icon
        // does not make the highlight flicker.
        const bool hovered = focus.focus && (focus.focus == frameId || FrameIsAncestor(frameId, focus.focus));
        if (hovered == m_hovered) return;
        m_hovered = hovered;
        // A line has an icon child, a skill child or neither, so each is looked up and skipped if
        // absent. The index changes in its lowest bit: resting image 20 gives 21 under the mouse
        // and 20 again afterwards.
        if (const uint32_t icon = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_ICON))
            CtlImageListSetIndex(icon, (m_icon & ~1) | (hovered ? 1 : 0));
        if (const uint32_t skill = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_SKILL))
            FrameSendMsg(skill, GM_CTL_SKILL_IMAGE_MSG_SHOW_HIGHLIGHT, hovered, nullptr);
        if (const uint32_t text = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_TEXT))
            FrameSetTextStyle(text, hovered ? GM_NPC_OPTION_FONT_HOVER : GM_NPC_OPTION_FONT);
        FrameContentInvalidate(frameId);
    }

private:
    // The icon (the skill image at 32 x 32) at the left, centred, then 4 units, then the text; with occupied,
    // measured instead of placed.
    void PlaceOrMeasure(MathRect* margins, MathVec2* occupied) const {
        // The defaults are the result for a line without a picture: no width, but 16 units of
        // height. A text of 100 x 12 then measures 100 x 16.
        MathVec2 iconSize = {0, GM_NPC_NO_ICON_HEIGHT}, textSize = {0, 0};
        uint32_t icon = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_ICON);
        FrameMarginsParams params = {};
        FrameMarginsParams* fixed = nullptr;
        // Without an icon child the skill image is tried, and it alone gets a fixed size; an
        // ordinary icon keeps the size it measures itself. With neither child, icon stays 0 and
        // the text starts at the left edge.
        if (!icon) {
            icon = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_SKILL);
            params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, GM_NPC_SKILL_SIZE, GM_NPC_SKILL_SIZE,
                      {}, {}};
            fixed = icon ? &params : nullptr;
        }
        constexpr uint32_t iconFlags = FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X;
        if (icon) {
            if (occupied) {
                // Measuring and placing must take the same steps in the same order, the picture
                // and then the gap, or the text would be placed in a width other than the one it
                // was measured for.
                FrameMarginsMeasure(icon, iconFlags, margins, &iconSize, fixed);
                FrameMarginsConsume(GM_NPC_ICON_GAP, FRAME_MARGINS_LEFT, margins, &iconSize);
            } else {
                FrameMarginsPlace(icon, iconFlags, margins, fixed);
                FrameMarginsShrink(GM_NPC_ICON_GAP, FRAME_MARGINS_LEFT, margins);
            }
        }
        if (const uint32_t text = FrameGetChild(frameId, GM_NPC_OPTION_CHILD_TEXT)) {
            if (occupied)
                FrameMarginsMeasure(text, FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP, margins, &textSize, nullptr);
            else
                FrameMarginsPlace(text, FRAME_MARGINS_FILL_X | FRAME_MARGINS_CENTER, margins, nullptr);
        }
        // Widths add up and heights compete, since picture and text stand side by side.
        if (occupied) *occupied = {iconSize.x + textSize.x, std::max(iconSize.y, textSize.y)};
    }

    // 29 is the first value past the icon table, so a line created without an option has a type
    // that stands for no icon.
    uint32_t m_type = 29, m_value = 0, m_skillOrUrl = 0;
    // The resting image's index, which MouseFocus combines with the hover bit. It is set together
    // with the icon child, so the -1 is not used as an index while that child is missing.
    int32_t m_icon = -1;
    bool m_hovered = false, m_pressed = false;
};

// ---- Page

class GmNpcPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmNpcInteractMsg* msg = (const GmNpcInteractMsg*)*(const uintptr_t*)record;
        // Leaving here also skips the mode and the subscriptions: such a page takes no options
        // from the server, and Answer sends nothing because m_mode is still GM_NPC_ANSWER_NONE.
        if (!msg || !msg->codedText || !msg->codedText[0]) {
            // Why: the body is the server's; the dialog stays empty rather than end the client.
            LogMsg(LOG_ERROR, "GmNpcPageProc: an interaction without a body shows no page");
            return;
        }
        if (const uint32_t body = FrameCreate(frameId, GM_NPC_BODY_STYLE, GM_NPC_PAGE_CHILD_BODY, CtlTextMlProc,
                                              (uintptr_t)msg->codedText, nullptr))
            CtlTextMlSetColor(body, GM_NPC_BODY_COLOUR);
        // Decides which of the two messages carries the answer; a kind that is neither gadget nor
        // character sends none.
        m_mode = msg->kind;
        FrameSubscribeMsg(frameId, UI_MSG_NPC_INTERACT_OPTION);
        FrameSubscribeMsg(frameId, UI_MSG_URL_NOT_OPENED);
        FrameSubscribeMsg(frameId, UI_MSG_URL_OPENED);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != GM_NPC_NOTIFY_CLICK) return;
        // The body and the option lines both use notify 7 but with different records behind
        // lparam, so the child code has to be checked before the cast.
        if (notify.childCode == GM_NPC_PAGE_CHILD_BODY) {
            if (notify.lparam) Anchors(*(const CtlTextMlAnchorList*)notify.lparam);
        } else if (notify.lparam) {
            Click(*(const GmNpcClick*)notify.lparam);
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, layout.width, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathRect margins = {0, GM_NPC_MEASURE_BOTTOM, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.width, measure.result);
    }

    void OnGamepadTarget(uintptr_t, void* result) override {
        if (!result) return;
        // Takes the first child that is not the body, whether it came from an anchor or from the
        // server. Without one, result is left untouched.
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) != GM_NPC_PAGE_CHILD_BODY) {
                ((FrameGamepadTarget*)result)->frameId = child;
                return;
            }
    }

    // Returns true when the message was dealt with here; *answer is then 0 for each of them. False
    // leaves the message to others.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_NPC_INTERACT_OPTION:
            if (msg)
                AddOption(*(const GmNpcOptionRecord*)msg);
            else
                LogMsg(LOG_ERROR, "GmNpcPageProc: an option without its record is dropped");
            return true;
        case UI_MSG_URL_NOT_OPENED:
        // Both outcomes count as the player's choice: the answer goes out whether or not the web
        // page was opened.
        case UI_MSG_URL_OPENED:
            UrlDecided();
            return true;
        // Sent by the dialog for a bottom button. It passes through Answer like a clicked line, so
        // buttons and lines share the one answer a page may give.
        case GM_NPC_PAGE_MSG_ANSWER:
            Answer((uint32_t)msg);
            return true;
        case GM_NPC_PAGE_MSG_LINES:
            if (result) *(uint32_t*)result = CountLines();
            return true;
        default:
            return false;
        }
    }

private:
    void AddOption(const GmNpcOptionRecord& option) {
        // Buttons belong to the dialog's bottom row, outside the scrolling page, so the record is
        // passed up and no line is made. The dialog reads it during the notification.
        if (option.type == GM_NPC_TYPE_BUTTON) {
            FrameNotify(frameId, GM_NPC_NOTIFY_BUTTON, 0, (uintptr_t)&option);
            return;
        }
        const uint32_t line =
            FrameCreate(frameId, GM_NPC_LINE_STYLE, GM_NPC_PAGE_CHILD_OPTION, GmNpcOptionProc, (uintptr_t)&option, nullptr);
        if (!line) return;
        FrameSetUserData(line, option.value);
        FrameReorder(line, 1, 0);
        // Remembered as the reference for Anchors, which orders the body's lines relative to the
        // server's. It is set once, by the first server line that could be created.
        if (!m_firstServerLine) m_firstServerLine = line;
        FrameInvalidateLayout(frameId);
    }

    void Anchors(const CtlTextMlAnchorList& list) {
        // The body's list replaces the earlier anchor lines as a whole. The old ones are collected
        // first and destroyed afterwards, because the walk needs each child alive to find the
        // next. Server lines have another child code and stay.
        TArray<uint32_t> old;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) == GM_NPC_PAGE_CHILD_ANCHOR) old.Add(child);
        for (unsigned i = 0; i < old.Count(); ++i) FrameDestroy(old[i]);
        for (unsigned i = 0; i < list.count; ++i) {
            const CtlTextMlAnchorSnippet& anchor = list.snippets[i];
            // Why: the anchor's text is the server's; as a literal it cannot carry codes into the format.
            wchar literal[GM_NPC_ANCHOR_CHARS];
            TextCopyLiteral(literal, anchor.text, GM_NPC_ANCHOR_CHARS);
            // The last field is 0, so an anchor line does not enter Click's web branch: its value
            // is sent as the answer, or closes the dialog if it equals NPC_OPTION_CLOSE.
            const GmNpcOptionRecord option = {GmNpcAnchorType(anchor.anchorValue),
                                              TextFormat(GM_NPC_LITERAL_TEXT, TEXT_PARAM_STR1, literal),
                                              (uint32_t)anchor.anchorValue, 0};
            const uint32_t line = FrameCreate(frameId, GM_NPC_LINE_STYLE, GM_NPC_PAGE_CHILD_ANCHOR, GmNpcOptionProc,
                                              (uintptr_t)&option, nullptr);
            if (!line) continue;
            FrameSetUserData(line, option.value);
            // The remembered server line may be gone by now; its id must not be used as a
            // reference, so it falls back to 0, the same as when there was no server line.
            if (m_firstServerLine && !FrameIsValid(m_firstServerLine)) m_firstServerLine = 0;
            FrameReorder(line, 1, m_firstServerLine);
        }
        FrameInvalidateLayout(frameId);
    }

    void Click(const GmNpcClick& click) {
        // Closing is checked before everything else, so it works even after the page has answered,
        // and nothing goes to the server. The 0 payload tells the dialog to close.
        if (click.value == NPC_OPTION_CLOSE) {
            FrameNotify(frameId, GM_NPC_NOTIFY_CLICK, 0, 0);
            return;
        }
        if (click.type == GM_NPC_TYPE_URL && click.skillOrUrl) {
            if (m_answered) return;
            // m_answered stays false here, so the player can still pick another option on the same
            // page.
            if (click.skillOrUrl >= URL_IDS) {
                LogMsg(LOG_ERROR, "GmNpcPageProc: option %u names no web page (%u); nothing is sent", click.value,
                       click.skillOrUrl);
                return;
            }
            // Both fields are set before openUrl, so that a decision arriving during that call
            // already finds the question pending. The answer itself waits for UrlDecided.
            m_pending = click.value;
            m_urlPending = true;
            GmNpcCallsGet().openUrl(click.skillOrUrl);
            return;
        }
        Answer(click.value);
    }

    // Why: only the page's own web question may answer; a page opened elsewhere would send the server a 0.
    void UrlDecided() {
        // The URL messages are subscribed to, not addressed to this page, so they can also concern
        // a web page that this one did not ask for.
        if (!m_urlPending) return;
        // Cleared before answering, so a second URL message finds no question pending.
        m_urlPending = false;
        const uint32_t value = m_pending;
        m_pending = 0;
        Answer(value);
    }

    void Answer(uint32_t value) {
        // Lines, anchors, bottom buttons and web decisions all end here, and the flag is not reset
        // during the page's life: the first answer wins and later ones are dropped without a
        // message.
        if (m_answered) return;
        m_answered = true;
        const GmNpcCalls& calls = GmNpcCallsGet();
        if (m_mode == GM_NPC_KIND_GADGET)
            calls.sendMsg83(value);
        else if (m_mode == GM_NPC_KIND_CHAR)
            calls.sendMsg59(value);
    }

    // Counts anchor lines and server lines alike; the dialog uses it to decide whether the gamepad
    // has anything to reach inside the page.
    uint32_t CountLines() const {
        uint32_t lines = 0;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
            if (FrameGetChildCode(child) != GM_NPC_PAGE_CHILD_BODY) ++lines;
        return lines;
    }

    // The body across the top, one text line below it the lines downwards, 4 apart, each at most 250 wide and
    // centred; with occupied, measured instead of placed.
    void PlaceOrMeasure(MathRect* margins, float width, MathVec2* occupied) const {
        // Grows fully only while measuring; when placing, the positions come from the shrinking
        // margins and this sum is not used. For a body of 40, a text line of 12 and three options
        // of 20 the measured height is 40 + 12 + 20 + 4 + 20 + 4 + 20 = 120.
        float height = 0;
        if (const uint32_t body = FrameGetChild(frameId, GM_NPC_PAGE_CHILD_BODY)) {
            MathVec2 size = {0, 0};
            if (occupied)
                FrameMarginsMeasure(body, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                                    margins, &size, nullptr);
            else
                FrameMarginsPlace(body, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y,
                                  margins, nullptr);
            height += size.y;
        }
        const float lineHeight = FrameGetTextHeight(frameId);
        FrameMarginsShrink(lineHeight, FRAME_MARGINS_TOP, margins);
        height += lineHeight;
        // A page 400 wide gives lines of 250; one 200 wide gives lines of 200.
        const float lineWidth = std::min(width, GM_NPC_LINE_MAX_WIDTH);
        bool first = true;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (FrameGetChildCode(child) == GM_NPC_PAGE_CHILD_BODY) continue;
            // The gap goes before each line but the first, so none is left over below the last
            // one.
            if (!first) {
                FrameMarginsShrink(GM_NPC_LINE_GAP, FRAME_MARGINS_TOP, margins);
                height += GM_NPC_LINE_GAP;
            }
            first = false;
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH, lineWidth, 0, {}, {}};
            MathVec2 size = {0, 0};
            constexpr uint32_t flags = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_Y;
            if (occupied) {
                FrameMarginsMeasure(child, flags, margins, &size, &params);
                height += size.y;
            } else {
                FrameMarginsPlace(child, flags, margins, &params);
            }
        }
        // The width is returned as it was offered; only the height depends on the content.
        if (occupied) *occupied = {width, height};
    }

    uint32_t m_firstServerLine = 0;
    uint32_t m_mode = GM_NPC_ANSWER_NONE;
    uint32_t m_pending = 0;
    bool m_answered = false, m_urlPending = false;
};

// ---- Dialog

class GmNpcInteract : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmNpcInteractMsg* msg = (const GmNpcInteractMsg*)*(const uintptr_t*)record;
        if (!msg) {
            LogMsg(LOG_ERROR, "GmNpcInteractProc: an interaction dialog without its record stays empty");
            return;
        }
        const GmNpcCalls& calls = GmNpcCallsGet();
        // The agent is checked before its name is asked for. If it fails, no title is made at all,
        // and the layout and the gamepad code cope with the missing child.
        if (calls.avValidate(msg->agent)) {
            const wchar* name = msg->kind == GM_NPC_KIND_GADGET ? calls.gadgetName(msg->agent)
                                : msg->kind == GM_NPC_KIND_CHAR  ? calls.charName(msg->agent)
                                                                 : nullptr;
            if (const uint32_t title = FrameCreate(frameId, GM_NPC_TITLE_STYLE, GM_NPC_CHILD_TITLE, CtlTextProc,
                                                   (uintptr_t)(name && name[0] ? name : nullptr), nullptr))
                FrameSetTextStyle(title, GM_NPC_TITLE_FONT);
        }
        // The record travels by pointer through the view's description to GmNpcPage::OnCreate,
        // which takes the body and the kind from it.
        const CtlViewPageDesc page = {0, GmNpcPageProc, (uintptr_t)msg};
        FrameCreate(frameId, GM_NPC_VIEW_STYLE, GM_NPC_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
        FrameSetGamepadFlags(frameId, GM_NPC_DIALOG_GAMEPAD_FLAGS, 0);
    }

    // The gamepad's cursor goes to the first bottom button, else into the page when it has lines, else just
    // right of the title; without any of them it stays where it is.
    void OnGamepadTarget(uintptr_t, void* result) override {
        if (!result) return;
        FrameGamepadTarget& target = *(FrameGamepadTarget*)result;
        if (const uint32_t button = FrameGetChild(frameId, GM_NPC_CHILD_BUTTON)) {
            target.frameId = button;
            return;
        }
        uint32_t lines = 0;
        // lines starts at 0 and stays 0 without a page, so a dialog that has no page falls through
        // to the title.
        if (const uint32_t page = GmNpcInteractGetPage(frameId)) FrameSendMsg(page, GM_NPC_PAGE_MSG_LINES, 0, &lines);
        if (lines) {
            target.frameId = FrameGetChild(frameId, GM_NPC_CHILD_VIEW);
        } else if (FrameGetChild(frameId, GM_NPC_CHILD_TITLE)) {
            // The point comes from the last placing pass, not from a measuring one, and is still
            // {0, 0} before the first layout.
            target.x = m_rest.x;
            target.y = m_rest.y;
        } else {
            target.abort = 1;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_NPC_CHILD_BUTTON && notify.notifyId == GM_NPC_NOTIFY_CLICK) {
            // The button carries its option's value as user data, set when it was created below.
            // The answer goes through the page because the page knows the message to use and
            // whether it has already answered.
            if (const uint32_t page = GmNpcInteractGetPage(frameId))
                FrameSendMsg(page, GM_NPC_PAGE_MSG_ANSWER, FrameGetUserData(notify.childId), nullptr);
        } else if (notify.childCode == GM_NPC_CHILD_VIEW && notify.notifyId == GM_NPC_NOTIFY_CLICK) {
            // Only a close option gets here. Giving an answer does not close the dialog from this
            // code.
            FrameClose(frameId);
        } else if (notify.childCode == GM_NPC_CHILD_VIEW && notify.notifyId == GM_NPC_NOTIFY_BUTTON && notify.lparam) {
            const GmNpcOptionRecord& option = *(const GmNpcOptionRecord*)notify.lparam;
            // The page's notices arrive under the view's child code, since the page sits inside
            // the view. An empty caption is treated like a missing one, and the button is then
            // made without a creation parameter.
            const CtlBtnCreateParam caption = {option.codedText && option.codedText[0] ? option.codedText : nullptr};
            if (const uint32_t button = FrameCreate(frameId, GM_NPC_BUTTON_STYLE, GM_NPC_CHILD_BUTTON, UiCtlBtnProc,
                                                    (uintptr_t)(caption.codedCaption ? &caption : nullptr), nullptr)) {
                // Read back in the click branch above; without it the button's answer would lose
                // its value.
                FrameSetUserData(button, option.value);
                FrameReorder(button, 0, 0);
                FrameInvalidateLayout(frameId);
            }
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathRect margins = {0, 0, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.result);
    }

private:
    // The title at the top left, a text line's gap, the buttons along the bottom from the right, the view in
    // between (at most 350 high when measured); with occupied, measured instead of placed.
    void PlaceOrMeasure(MathRect* margins, MathVec2* occupied) const {
        float titleHeight = 0, rowHeight = 0, rowWidth = 0;
        if (const uint32_t title = FrameGetChild(frameId, GM_NPC_CHILD_TITLE)) {
            MathVec2 size = {0, 0};
            // Measured on a copy, so that the real margins are still whole when the title is
            // placed. The measuring is needed in both modes, because the view's top depends on the
            // title's height.
            MathRect probe = *margins;
            FrameMarginsMeasure(title, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &probe, &size, nullptr);
            titleHeight = size.y;
            if (!occupied) {
                FrameMarginsPlace(title, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, margins, nullptr);
                // For a title of 120 x 20 in a dialog 300 high with its left edge at 0 this is
                // {140, 290}: 20 units right of the text and level with its middle.
                m_rest = {margins->x0 + size.x + GM_NPC_GAMEPAD_REST_GAP, margins->y1 - size.y / 2};
            }
        }
        const float lineHeight = FrameGetTextHeight(frameId);
        // The right edge still free. Buttons take it in child order, so the first child stands
        // rightmost. With an edge at 400 and buttons measuring 80 and 150, the first is widened to
        // 100 and covers 300 to 400, the second 150 to 300, and rowWidth is 250.
        float right = margins->x1;
        for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (FrameGetChildCode(child) != GM_NPC_CHILD_BUTTON) continue;
            MathVec2 size = {0, 0};
            FrameMeasure(&size, child, {0, 0});
            const float width = std::max(size.x, GM_NPC_BUTTON_MIN_WIDTH);
            // The row is as high as its tallest button; without buttons it stays 0 and the view
            // reaches down to the bottom.
            rowHeight = std::max(rowHeight, size.y);
            rowWidth += width;
            if (!occupied) {
                FrameSetRect(child, {right - width, margins->y0}, {width, size.y});
                right -= width;
            }
        }
        // y grows upwards, so the top is found by subtracting from y1. In a height of 300 with a
        // title of 20, a text line of 12 and buttons of 30, the view runs from 30 to 268.
        const float viewTop = margins->y1 - titleHeight - lineHeight;
        const float viewBottom = margins->y0 + rowHeight;
        const uint32_t view = FrameGetChild(frameId, GM_NPC_CHILD_VIEW);
        if (!occupied) {
            if (view)
                FrameSetRect(view, {margins->x0, viewBottom},
                             {std::max(margins->x1 - margins->x0, 0.0f), std::max(viewTop - viewBottom, 0.0f)});
            return;
        }
        // The dialog is at least 272 wide and grows with its buttons: two of 100 still give 272,
        // three give 300.
        const float width = std::max((float)GM_NPC_DIALOG_MIN_WIDTH, rowWidth);
        float viewHeight = 0;
        if (view) {
            // What the offered height leaves for the view. Zero or less, as when no height is
            // offered, is taken as no limit, and the maximum view height applies alone.
            const float left = margins->y1 - margins->y0 - titleHeight - lineHeight - rowHeight;
            const float limit = left > 0 ? std::min(left, GM_NPC_VIEW_MAX_HEIGHT) : GM_NPC_VIEW_MAX_HEIGHT;
            MathVec2 size = {0, 0};
            // Asked with the wider of the offered and the needed width, since the body's height
            // depends on the width it may wrap in.
            FrameMeasure(&size, view, {std::max(margins->x1 - margins->x0, width), 0});
            viewHeight = std::min(size.y, limit);
        }
        *occupied = {width, rowHeight + titleHeight + lineHeight + viewHeight};
    }

    // Mutable because the placing pass, a const method shared with measuring, records it for
    // OnGamepadTarget.
    mutable MathVec2 m_rest = {0, 0}; // the gamepad's point beside the title, as the last layout placed it
};

} // namespace

GmNpcOptionIcon GmNpcOptionGetIcon(uint32_t type) {
    // The type can come straight from the server's option, so it is checked before it is used as
    // an index.
    if (type >= GM_NPC_OPTION_TYPES) return {0, 0};
    const GmNpcIconRow row = GM_NPC_ICONS[type];
    // The list number is one more than the index in s_gmNpcIconLists: 1 is the large list, 2 the
    // small one. Rows marked 'K' or 0 end at the last line with list 0, no icon.
    if (row.list == 'L') return {1, row.index};
    if (row.list == 'S') return {2, row.index};
    return {0, 0};
}

uint32_t GmNpcInteractGetPage(uint32_t dialog) {
    // Returns 0 when the dialog has no view, as after a creation without a record; callers test
    // for that before sending the page a message.
    const uint32_t view = FrameGetChild(dialog, GM_NPC_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t GmNpcOptionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled ahead of the general dispatch, and only when the header's slot already holds
    // something, since Get needs an existing instance. The message then goes on to the ordinary
    // handler as well.
    if (hdr->msgId == FRAME_MSG_MOUSE_FOCUS && hdr->param && *hdr->param && msg)
        UiCtlInstance<GmNpcOption>::Get(hdr)->MouseFocus(*(const FrameMsgMouseFocus*)msg);
    return UiCtlInstance<GmNpcOption>::Proc(hdr, msg, result);
}

int32_t GmNpcPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmNpcPage>::Proc(hdr, msg, result);
}

int32_t GmNpcInteractProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmNpcInteract>::Proc(hdr, msg, result);
}
