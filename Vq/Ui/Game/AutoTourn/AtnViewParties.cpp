// AtnViewParties.cpp: the parties view of one tournament instance (schedule line, instance chooser, sort menu,
// detail panel, back and close buttons) and its party list: categories by the tournament's state, rows plain
// or in pairs, the column header, over the rules of AtnPartyList.cpp.
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Text/Text.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnPartyList.h"
#include "Vq/Ui/Game/AutoTourn/AtnTournament.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Style words for the view's own children, then for the headings, rows and cells further down.
constexpr uint32_t ATN_STYLE_SCHEDULE = 0x80100, ATN_STYLE_CHOOSER = 0x100;
constexpr uint32_t ATN_STYLE_MENU = 0x100, ATN_VIEW_STYLE_DETAIL = 0x100, ATN_VIEW_STYLE_VIEW = 0x20000;
constexpr uint32_t ATN_STYLE_HEADING = 0x300, ATN_STYLE_ROWS = 0x4200, ATN_STYLE_NAME = 0xA0000, ATN_STYLE_CELL = 0xA4000;
constexpr uint32_t ATN_TEXT_BACK = 27, ATN_VIEW_TEXT_CLOSE = 40;
constexpr uint32_t ATN_TEXT_SCHEDULE_OPEN = 59860, ATN_TEXT_SCHEDULE_PERIOD1 = 59858, ATN_TEXT_SCHEDULE = 73505;
constexpr uint32_t ATN_TEXT_INSTANCE_PLAIN = 63454, ATN_TEXT_INSTANCE_OWN = 63060, ATN_TEXT_INSTANCE = 63059;
constexpr uint32_t ATN_TEXT_SORT_PAIRED = 64051, ATN_TEXT_SORT_PLAIN = 64053;
constexpr uint32_t ATN_TEXT_NAME_TAG = 2654, ATN_TEXT_NAME = 8, ATN_TEXT_NUMBER = 4, ATN_TEXT_NO_ORDINAL = 63455;
constexpr uint32_t ATN_TEXT_SCORE_X = 59857, ATN_TEXT_SCORE_Y = 59855, ATN_VIEW_TEXT_NONE = 100298;
constexpr int32_t ATN_SCHEDULE_TEXT_STYLE = 8, ATN_HEADER_TEXT_STYLE = 3;
constexpr float ATN_ROW_HEIGHT = 32, ATN_ROW_INSET = 4, ATN_COLUMN_GAP = 2;
// Fixed column widths, shared through AtnPlaceColumns by the rows and the column header; the name
// takes the remaining width.
constexpr float ATN_COLUMN_ORDINAL = 40, ATN_COLUMN_SCORE = 80, ATN_COLUMN_STATUS = 100, ATN_PAIR_INSET = 11;
// Both lie outside the real values: AtnGetTournamentState gives 0 to 3, and the collapse table
// below has entries for categories 0 to 2.
constexpr uint32_t ATN_STATE_UNREAD = 4, ATN_CATEGORY_UNSET = 3;
constexpr uint32_t ATN_INSTANCES_MAX = TOURN_STAGES - 1; // instance n is stage n of the schedule
constexpr unsigned ATN_CATEGORY_MSG_ADD = 86, ATN_CATEGORY_MSG_CLEAR = 87, ATN_CATEGORY_MSG_SET = 88;
// The two messages may share 85 because one goes to rows and categories and the other to the
// column header.
constexpr unsigned ATN_ROW_MSG_SET = 85, ATN_HEADER_MSG_TYPE = 85;
constexpr uint32_t ATN_TEXT_TIP_PAIRED = 64052, ATN_TEXT_TIP_PLAIN = 64054;
constexpr uint32_t ATN_HEADER_MOUSE_MASK = 16, ATN_HEADER_TIP_ANCHOR = 10, ATN_HEADER_TIP_ALIGN = 3;
// The two shades differ in their top byte alone and alternate, so that neighbouring pairs can be
// told apart.
constexpr uint32_t ATN_PAIR_SHADE_FIRST = 0x40FFFFFF, ATN_PAIR_SHADE_SECOND = 0x20FFFFFF;
constexpr uint32_t ATN_PAIR_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t ATN_COLLAPSE_FLAG[3] = {0, 0, 1}; // by category: flag preferences 0 and 1 (set = collapsed)


// The same wording as the schedule line in the detail panel: the text of the period kind with N1
// and N2 filled in.
const wchar* AtnPeriodText(const AtnTournament& t) {
    return TextFormat(AtnGetPeriodText(t.periodKind), TEXT_PARAM_NUM1, t.n1, TEXT_PARAM_NUM1 + 1, t.n2);
}

// ---- Sort menu icons: the class below the menu's toggle icons (its button and its entries' icons) that
// draws their body, highlight and icon from three image lists, made while the class has users.

// The lists' art files, by their archive names.
constexpr wchar ATN_MENU_ART_BODY[] = {0x7D9D, 0x0104, 0};
constexpr wchar ATN_MENU_ART_HIGHLIGHT[] = {0x573B, 0x0102, 0};
constexpr wchar ATN_MENU_ART_ICONS[] = {0x7D9F, 0x0104, 0};
constexpr float ATN_MENU_ICON_SIDE = 24;
// One set for all icon frames of the class. The handles are null before the class is registered
// and after it is unregistered, or when a list could not be made.
HFrameImageList s_atnMenuBody, s_atnMenuHighlight, s_atnMenuIcons;

// Runs on FRAME_MSG_CLASS_REGISTER, so the art is loaded once for the class and not for each icon.
void AtnMenuClassRegister() {
    s_atnMenuBody = FrameImageListCreate(19, 7, 18, {24, 24}, {64, 64}, ATN_MENU_ART_BODY, 3);
    s_atnMenuHighlight = FrameImageListCreate(21, 14, 0x100000, {32, 32}, {32, 32}, ATN_MENU_ART_HIGHLIGHT, 1);
    s_atnMenuIcons = FrameImageListCreate(19, 7, 18, {24, 24}, {128, 32}, ATN_MENU_ART_ICONS, 4);
}

// Closes what was made and clears the handles, so that a later registration starts fresh and a
// second call would close nothing twice.
void AtnMenuClassUnregister() {
    for (HFrameImageList* list : {&s_atnMenuBody, &s_atnMenuHighlight, &s_atnMenuIcons}) {
        if (*list) HandleClose(*list);
        *list = nullptr;
    }
}

// Kind 1 the pressed body, 2 the body, 3 the highlight, 4 and 5 the pressed and plain icon of value 0 (in
// pairs) or 1 (plain); anything else draws nothing.
void AtnMenuDrawLayer(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    HFrameImageList list = nullptr;
    unsigned index = 0;
    switch (draw.kind) {
    case 1: list = s_atnMenuBody, index = 2; break;
    case 2: list = s_atnMenuBody, index = 1; break;
    case 3: list = s_atnMenuHighlight, index = 0; break;
    case 4:
    case 5:
        // The index below covers values 0 and 1 only; another value would point past the four
        // icons.
        if (draw.value > 1) return;
        // Value 0 gives 3 pressed and 2 plain; value 1 gives 1 pressed and 0 plain.
        list = s_atnMenuIcons, index = (draw.value == 0 ? 2 : 0) + (draw.kind == 4 ? 1 : 0);
        break;
    default: return;
    }
    // Without its list a layer is left undrawn, and the rest of the icon still appears.
    if (list) FrameContentAddImage(frameId, draw.rect, list, index, draw.layer, draw.outModel);
}

// Answers class setup, drawing and measuring itself and hands everything else to the base proc.
int32_t AtnMenuDrawProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: AtnMenuClassRegister(); return 0;
    case FRAME_MSG_CLASS_UNREGISTER: AtnMenuClassUnregister(); return 0;
    case FRAME_MSG_DRAW_LAYER:
        if (msg) AtnMenuDrawLayer(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        // The icon has a fixed size, whatever width is offered.
        if (msg && ((const FrameMsgMeasure*)msg)->result)
            *((const FrameMsgMeasure*)msg)->result = {ATN_MENU_ICON_SIDE, ATN_MENU_ICON_SIDE};
        return 0;
    default: return FrameCallBaseProc(hdr, msg, result);
    }
}

// The toggle icon standing on the drawing class.
int32_t AtnMenuIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The toggle proc goes first, so that the base class set below stands whatever that proc wrote
    // into the create record.
    const int32_t answer = UiCtlToggleIconProc(hdr, msg, result);
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE)
        if (FrameClassCreate* create = (FrameClassCreate*)msg) {
            // From here on the class draws through AtnMenuDrawProc, which supplies body, highlight
            // and icon.
            create->baseProc = AtnMenuDrawProc;
            create->baseFlags = 0;
        }
    return answer;
}

// A text tooltip of text id on frame.
void AtnSetTip(uint32_t frame, uint32_t style, uint32_t textId) {
    // The size is in bytes and counts the closing zero: a text of 3 characters is passed as 4 * 2
    // = 8 bytes.
    const wchar* text = TextGet(textId);
    FrameSetTooltip(frame, style, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * (unsigned)sizeof(wchar));
}

// What a category sends each of its rows.
struct AtnRowRecord {
    // The sequence tells the place within pairs: 0 and 1 are one pair, 2 and 3 the next,
    // ATN_SEQUENCE_SINGLE and above a row on its own.
    uint32_t category, state, sequence;
    // Points at the party record handed out by AtnCalls; a row reads it while handling the message
    // and does not keep it.
    const AtnParty* party;
};

// The row columns from the right (status, score Y, score X) and the ordinal at the left; the name in the rest.
void AtnPlaceColumns(uint32_t frame, const uint32_t codes[5], float width, float y, float h) {
    // The codes come as name, ordinal, score X, score Y, status. At width 500 the status stands at
    // 396, score Y at 314 and score X at 232, leaving right at 230; the name starts at 46 and is
    // 184 wide. Below a width of 316 the name has no room.
    float right = width - ATN_ROW_INSET;
    const float widths[3] = {ATN_COLUMN_STATUS, ATN_COLUMN_SCORE, ATN_COLUMN_SCORE};
    for (unsigned i = 0; i < 3; ++i) {
        right -= widths[i];
        // The loop runs from the right while the codes run from the left, hence 4 - i: 4 is the
        // status, 3 score Y, 2 score X.
        if (const uint32_t child = FrameGetChild(frame, codes[4 - i])) FrameSetRect(child, {right, y}, {widths[i], h});
        right -= ATN_COLUMN_GAP;
    }
    const float left = ATN_ROW_INSET + ATN_COLUMN_ORDINAL + ATN_COLUMN_GAP;
    if (const uint32_t ordinal = FrameGetChild(frame, codes[1])) FrameSetRect(ordinal, {ATN_ROW_INSET, y}, {ATN_COLUMN_ORDINAL, h});
    if (const uint32_t name = FrameGetChild(frame, codes[0])) FrameSetRect(name, {left, y}, {std::max(0.0f, right - left), h});
}

// ---- Row

class AtnRowFrame : public UiCtlHandler {
public:
    // Stores the sequence as user data from the start, so AtnPartyRowGetSequence has a valid
    // answer even before the first record arrives.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        FrameSetUserData(frameId, m_sequence);
        // Relies on the cell codes from name to status being consecutive.
        for (uint32_t code = ATN_ROW_CHILD_NAME; code <= ATN_ROW_CHILD_STATUS; ++code) {
            const uint32_t cell = FrameCreate(frameId, code == ATN_ROW_CHILD_NAME ? ATN_STYLE_NAME : ATN_STYLE_CELL, code,
                                              CtlTextProc, 0, nullptr);
            if (cell) FrameSetMouseMask(cell, 0, 0xFFFFFFFF);
        }
    }
    // A record without a party is accepted and ignored, so the row keeps what it shows.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATN_ROW_MSG_SET) return false;
        if (const AtnRowRecord* record = (const AtnRowRecord*)msg; record && record->party) Set(*record);
        return true;
    }
    // The first of a pair shades itself and its partner below it with one band.
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Draws in layer 0 only, and only for sequences 0 and 2. The second row of a pair draws no
        // band, or the pair would be shaded twice.
        if (!(content.layerMask & 1u) || (m_sequence != 0 && m_sequence != 2)) return;
        const MathRect& w = content.window;
        // The band reaches one row height below the row's own window: for a window from 0 to 32 it
        // runs from -32 to 32. This needs the partner to be the very next row and equally high.
        const MathRect band = {w.x0 + ATN_ROW_INSET, w.y0 - (w.y1 - w.y0), w.x1 - ATN_ROW_INSET, w.y1};
        if (band.x1 <= band.x0) return;
        const uint32_t colour = m_sequence == 0 ? ATN_PAIR_SHADE_FIRST : ATN_PAIR_SHADE_SECOND;
        const HGrMaterial material = GrMaterialCreateColorEx(&colour, ATN_PAIR_MATERIAL_FLAGS, 0);
        FrameContentAddMaterial(frameId, band, material, {0, 0}, {1, 1}, 0, nullptr);
        // The row made this material for a single call, so it closes its own handle here.
        HandleClose(material);
    }
    // Indents paired rows and adds space at the pair's outer edges: at the upper edge (y1) for the
    // first row, at the lower edge (y0) for the second. Nothing is added between the two, so they
    // read as one block.
    void OnGetInsets(void* result) override {
        if (!result || m_sequence >= ATN_SEQUENCE_SINGLE) return;
        MathRect& insets = *(MathRect*)result;
        insets.x0 = ATN_PAIR_INSET;
        if (m_sequence == 0 || m_sequence == 2) insets.y1 = ATN_ROW_INSET;
        else insets.y0 = ATN_ROW_INSET;
    }
    // The cells keep 4 clear above and below, so a layout 32 high gives them 24.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        static const uint32_t codes[5] = {ATN_ROW_CHILD_NAME, ATN_ROW_CHILD_ORDINAL, ATN_ROW_CHILD_SCORE_X,
                                          ATN_ROW_CHILD_SCORE_Y, ATN_ROW_CHILD_STATUS};
        AtnPlaceColumns(frameId, codes, layout.width, ATN_ROW_INSET, std::max(0.0f, layout.height - 2 * ATN_ROW_INSET));
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, ATN_ROW_HEIGHT};
    }

private:
    // Decides both the shading and the insets; user data mirrors it for callers outside the class.
    uint32_t m_sequence = ATN_SEQUENCE_SINGLE;

    void Set(const AtnRowRecord& r) {
        // Must be compared before the new value is stored. The band depends on the sequence, so
        // the content is redrawn only when that changes.
        if (m_sequence != r.sequence) FrameContentInvalidate(frameId);
        m_sequence = r.sequence;
        FrameSetUserData(frameId, m_sequence);
        const AtnParty& p = *r.party;
        // A missing tag or name becomes an empty string, so the test of *tag and the formatting
        // below never meet a null.
        const wchar* tag = p.tag ? p.tag : u"";
        const wchar* name = p.name ? p.name : u"";
        const wchar* line = *tag ? TextFormat(ATN_TEXT_NAME_TAG, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, tag)
                                 : TextFormat(ATN_TEXT_NAME, TEXT_PARAM_STR1, name);
        // 0 means the line stays as it is. Text 61757 has a place for the party's bonus as well;
        // the other wraps take the line alone.
        const uint32_t wrap = AtnGetNameWrapText(p, r.state);
        if (wrap == 61757) line = TextFormat(wrap, TEXT_PARAM_SEGMENT1, line, TEXT_PARAM_NUM1, p.bonus);
        else if (wrap) line = TextFormat(wrap, TEXT_PARAM_SEGMENT1, line);
        const uint32_t colour = AtnGetRowColour(r.category, r.state);
        Text(ATN_ROW_CHILD_NAME, line, colour);
        // In state 0 a row shows its name alone. The cells are shown again when the state is not
        // 0, and the return below skips their texts.
        for (uint32_t code = ATN_ROW_CHILD_ORDINAL; code <= ATN_ROW_CHILD_STATUS; ++code)
            if (const uint32_t cell = FrameGetChild(frameId, code)) FrameShow(cell, r.state ? 1 : 0);
        if (!r.state) return;
        // An ordinal of 0 means none has been given, so a text stands in for the number.
        Text(ATN_ROW_CHILD_ORDINAL, p.ordinal ? TextFormat(ATN_TEXT_NUMBER, TEXT_PARAM_NUM1, p.ordinal) : TextGet(ATN_TEXT_NO_ORDINAL),
             colour);
        uint32_t x[3], y[2];
        AtnGetScores(p, r.category, x, y);
        Text(ATN_ROW_CHILD_SCORE_X,
             TextFormat(ATN_TEXT_SCORE_X, TEXT_PARAM_NUM1, x[0], TEXT_PARAM_NUM1 + 1, x[1], TEXT_PARAM_NUM1 + 2, x[2]), colour);
        wchar digits[16];
        char narrow[16];
        // The second part of score Y is padded to three digits: 7 becomes 007, while 1234 stays
        // whole. A 32-bit number has at most ten digits, so 16 characters are enough.
        std::snprintf(narrow, sizeof(narrow), "%03u", y[1]);
        unsigned i = 0;
        // Widens the digits one by one, which is enough for plain digits; the bound keeps a place
        // for the closing zero.
        for (; narrow[i] && i + 1 < std::size(digits); ++i) digits[i] = (wchar)narrow[i];
        digits[i] = 0;
        Text(ATN_ROW_CHILD_SCORE_Y, TextFormat(ATN_TEXT_SCORE_Y, TEXT_PARAM_NUM1, y[0], TEXT_PARAM_STR1, (const wchar*)digits),
             colour);
        Text(ATN_ROW_CHILD_STATUS, TextGet(AtnGetStatusText(p.status)), colour);
    }
    // Sets text and colour together, so that every cell of a row has the row's colour.
    void Text(uint32_t code, const wchar* text, uint32_t colour) {
        if (const uint32_t cell = FrameGetChild(frameId, code)) {
            CtlTextSetText(cell, text);
            CtlTextSetColor(cell, colour);
        }
    }
};

// ---- Category

class AtnCategory : public UiCtlHandler {
public:
    // The heading starts with a neutral text; ATN_CATEGORY_MSG_SET gives it the real one, or hides
    // it.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        FrameCreate(frameId, ATN_STYLE_HEADING, ATN_CATEGORY_CHILD_HEADING, UiCtlGroupHeaderProc, (uintptr_t)TextGet(ATN_VIEW_TEXT_NONE),
                    nullptr);
        if (const uint32_t rows = FrameCreate(frameId, ATN_STYLE_ROWS, ATN_CATEGORY_CHILD_ROWS, CtlFrameListProc, 0, nullptr))
            FrameSetMouseMask(rows, 0, 0xFFFFFFFF);
    }
    // AtnParties::Refresh sends ATN_CATEGORY_MSG_SET once after creating the category, then one
    // ATN_CATEGORY_MSG_ADD for each row.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t rows = FrameGetChild(frameId, ATN_CATEGORY_CHILD_ROWS);
        switch (hdr->msgId) {
        case ATN_ROW_MSG_SET:
        case ATN_CATEGORY_MSG_ADD:
            if (rows && msg) {
                // The running count gives each row a code of its own: the first is 0, the second
                // 1. The row does not read the record when it is created, so it is sent again as a
                // message.
                if (const uint32_t row = CtlFrameListAddItem(rows, 0, m_rows++, AtnPartyRowProc, msg))
                    FrameSendMsg(row, ATN_ROW_MSG_SET, msg, nullptr);
            }
            return true;
        case ATN_CATEGORY_MSG_CLEAR:
            if (rows) CtlFrameListClear(rows);
            // The codes start at 0 again, which is possible only because the rows that held them
            // were just removed.
            m_rows = 0;
            return true;
        case ATN_CATEGORY_MSG_SET: {
            const uint32_t* set = (const uint32_t*)msg;
            if (set) Set(set[0], set[1]);
            return true;
        }
        default: return false;
        }
    }
    // Handles the heading being opened or closed. Categories 0 and ATN_CATEGORY_UNSET are turned
    // away, as they have no collapse preference to store.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != ATN_CATEGORY_CHILD_HEADING || n.notifyId != 7 || m_category == 0 || m_category > 2) return;
        // The preference holds the reverse of the notification: closing category 2 arrives as 0
        // and sets flag 1 to 1.
        PrSetFlag(ATN_COLLAPSE_FLAG[m_category], n.wparam ? 0 : 1);
        if (const uint32_t rows = FrameGetChild(frameId, ATN_CATEGORY_CHILD_ROWS)) FrameShow(rows, n.wparam ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }
    // Heading first, rows below it. Hidden children take no room, so a collapsed category shrinks
    // to its heading.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        for (uint32_t code : {ATN_CATEGORY_CHILD_HEADING, ATN_CATEGORY_CHILD_ROWS}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child || !FrameIsShown(child)) continue;
            const float h = AtnFrameMeasure(child, layout.width).y;
            top -= h;
            FrameSetRect(child, {0, top}, {std::max(0.0f, layout.width), h});
        }
    }
    // Must count the same shown children as OnLayout, for the list gives the category its height
    // from this.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        float height = 0;
        for (uint32_t code : {ATN_CATEGORY_CHILD_HEADING, ATN_CATEGORY_CHILD_ROWS}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (child && FrameIsShown(child)) height += AtnFrameMeasure(child, measure.width).y;
        }
        *measure.result = {measure.width, height};
    }

private:
    // Sets heading and open state from the stored preference. Where AtnGetCategoryHeading gives no
    // text, the heading is hidden and the rows stay open, since nothing would be left to open them
    // with.
    void Set(uint32_t category, uint32_t state) {
        m_category = category;
        const uint32_t heading = FrameGetChild(frameId, ATN_CATEGORY_CHILD_HEADING);
        const uint32_t rows = FrameGetChild(frameId, ATN_CATEGORY_CHILD_ROWS);
        bool expanded = true;
        if (heading) {
            const uint32_t text = AtnGetCategoryHeading(category, state);
            FrameShow(heading, text ? 1 : 0);
            if (text) {
                FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_NAME, (uintptr_t)TextGet(text), nullptr);
                // The test for a category above 2 comes first and keeps the lookup inside the
                // three-entry table.
                expanded = category > 2 || !PrGetFlag(ATN_COLLAPSE_FLAG[category]);
                FrameSendMsg(heading, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, expanded ? 1 : 0, nullptr);
            }
        }
        if (rows) FrameShow(rows, expanded ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }

    // While unset, a notification from the heading is ignored.
    uint32_t m_category = ATN_CATEGORY_UNSET;
    // The code for the next row, and so also the number of rows added since the last clear.
    uint32_t m_rows = 0;
};

// ---- Column header

class AtnHeader : public UiCtlHandler {
public:
    // Both tables are indexed by child code: 1 the ordinal, 2 the name, 3 and 4 the scores, 5 the
    // status. Entry 0 is a filler, as child 0 is the divider and has neither caption nor tip.
    void OnCreate(uintptr_t) override {
        static const uint32_t captions[6] = {0, 59851, 59850, 59853, 59852, 61754};
        static const uint32_t tips[6] = {0, 61752, 61750, 61751, 61753, 61755};
        FrameCreate(frameId, 0, 0, CtlTextProc, 0, nullptr); // the divider along the top
        for (uint32_t code = 1; code <= 5; ++code) {
            if (const uint32_t caption = FrameCreate(frameId, 0, code, CtlTextProc, 0, nullptr)) {
                FrameSetTextStyle(caption, ATN_HEADER_TEXT_STYLE);
                CtlTextSetText(caption, TextGet(captions[code]));
                Tip(caption, tips[code]);
            }
        }
    }
    // The name column alone depends on the tournament type. Type 0 restores the caption and tip
    // given at creation, so switching back and forth works.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATN_HEADER_MSG_TYPE) return false;
        // Another type than 0 or 1 speaks as type 1.
        if (const uint32_t name = FrameGetChild(frameId, 2)) {
            CtlTextSetText(name, TextGet(msg ? 59849 : 59850));
            Tip(name, msg ? 61749 : 61750);
        }
        return true;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // In the order AtnPlaceColumns expects, name first and ordinal second, hence 2 before 1.
        static const uint32_t codes[5] = {2, 1, 3, 4, 5};
        // The captions get one unit less than the full height, which leaves the top unit to the
        // divider.
        AtnPlaceColumns(frameId, codes, layout.width, 0, std::max(0.0f, layout.height - 1));
        if (const uint32_t divider = FrameGetChild(frameId, 0)) FrameSetRect(divider, {0, layout.height - 1}, {layout.width, 1});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = {measure.width, std::ceil(FrameGetTextHeight(frameId)) + 6};
    }

private:
    // The captions take the hover (mouse mask 16) so that their tooltips show.
    static void Tip(uint32_t caption, uint32_t textId) {
        FrameSetMouseMask(caption, ATN_HEADER_MOUSE_MASK, 0);
        // The captions are replaced along with the type, so this may run more than once for the
        // same frame.
        AtnSetTip(caption, UI_TIP_STYLE_NARROW, textId);
        FrameSetTooltipPlacement(caption, ATN_HEADER_TIP_ANCHOR, ATN_HEADER_TIP_ALIGN, {0, 0});
    }
};

// ---- Party list

class AtnParties : public UiCtlHandler {
public:
    // Two views over the same area: the list of categories with its column header, and a plain
    // message. Refresh shows one and hides the other.
    void OnCreate(uintptr_t) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        if (const uint32_t view = FrameCreate(frameId, ATN_VIEW_STYLE_VIEW, ATN_PARTIES_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, nullptr)) {
            const CtlViewPageDesc header = {0, AtnPartyListHeaderProc, 0};
            CtlViewSetHeader(view, header);
        }
        const CtlViewPageDesc message = {0, CtlTextProc, 0};
        FrameCreate(frameId, ATN_VIEW_STYLE_VIEW, ATN_PARTIES_CHILD_EMPTY, UiCtlViewSkinProc, (uintptr_t)&message, nullptr);
    }
    // Setting the tournament or the sort mode only stores it. The rows are built by
    // ATN_PARTIES_MSG_REFRESH, so the sender must follow up with that.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case ATN_PARTIES_MSG_REFRESH: Refresh(); return true;
        case ATN_PARTIES_MSG_SET: {
            // A pair of tournament id and instance, copied at once, so the sender may pass a local
            // array.
            const uint32_t* set = (const uint32_t*)msg;
            if (!set) return true;
            m_tournament = set[0], m_instance = set[1];
            // The old rows go at once, so that rows of the previous instance do not stand there
            // until the refresh.
            if (const uint32_t list = List()) CtlFrameListClear(list);
            const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
            if (const uint32_t view = FrameGetChild(frameId, ATN_PARTIES_CHILD_LIST))
                if (const uint32_t header = CtlViewGetHeader(view)) FrameSendMsg(header, ATN_HEADER_MSG_TYPE, t ? t->type : 0, nullptr);
            return true;
        }
        case ATN_PARTIES_MSG_SORT: m_sort = (uint32_t)msg; return true;
        default: return false;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t code : {ATN_PARTIES_CHILD_LIST, ATN_PARTIES_CHILD_EMPTY})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameSetRect(child, {0, 0}, {std::max(0.0f, layout.width), std::max(0.0f, layout.height)});
    }

private:
    uint32_t List() const {
        const uint32_t view = FrameGetChild(frameId, ATN_PARTIES_CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }

    // Rebuilds the whole list: AtnFillParties decides on rows, header and message, and this turns
    // the result into frames.
    void Refresh() {
        const uint32_t list = List();
        const uint32_t view = FrameGetChild(frameId, ATN_PARTIES_CHILD_LIST);
        const uint32_t empty = FrameGetChild(frameId, ATN_PARTIES_CHILD_EMPTY);
        if (list) CtlFrameListClear(list);
        const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
        // Taken before the rows are made, since every category and row is given this state.
        m_state = t ? AtnGetTournamentState(*t) : 0;
        const AtnPartyFill fill = AtnFillParties(m_tournament, m_instance, m_sort);
        if (view) {
            CtlViewShowHeader(view, fill.headerShown ? 1 : 0);
            FrameShow(view, fill.hasData ? 1 : 0);
        }
        if (empty) {
            FrameShow(empty, fill.hasData ? 0 : 1);
            if (const uint32_t text = CtlViewGetPage(empty)) CtlTextSetText(text, TextGet(fill.emptyText));
        }
        // Checked only here, so that the view and the message are switched even without a list.
        if (!list) return;
        const AtnCalls& calls = AtnCallsGet();
        for (const AtnRow& row : fill.rows) {
            uint32_t category = CtlFrameListGetItemFrameId(list, row.category);
            // A category is created when its first row turns up, so empty ones never appear. Rows
            // of categories 1, 1, 2 make two category frames, the first with two rows.
            if (!category && (category = CtlFrameListAddItem(list, 0, row.category, AtnPartyCategoryProc, 0))) {
                const uint32_t set[2] = {row.category, m_state};
                // Sent before any row is added, so that the heading and open state are right from
                // the start.
                FrameSendMsg(category, ATN_CATEGORY_MSG_SET, (uintptr_t)set, nullptr);
            }
            const AtnRowRecord record = {row.category, m_state, row.sequence, calls.party(m_tournament, m_instance, row.party)};
            // A party that can no longer be looked up is skipped. The record lives on this stack
            // frame, which is enough because the row reads it during the message.
            if (category && record.party) FrameSendMsg(category, ATN_CATEGORY_MSG_ADD, (uintptr_t)&record, nullptr);
        }
    }

    uint32_t m_tournament = 0, m_instance = 0;
    uint32_t m_state = 0;
    // Neither of the menu's two values (0 in pairs, 1 plain); it stands until the first
    // ATN_PARTIES_MSG_SORT.
    uint32_t m_sort = 2;
};

// ---- View

class AtnView : public UiCtlHandler {
public:
    // The party list and the detail panel are children with their own procs; the view reaches them
    // by messages alone.
    void OnCreate(uintptr_t) override {
        if (const uint32_t schedule = FrameCreate(frameId, ATN_STYLE_SCHEDULE, ATN_VIEW_CHILD_SCHEDULE, CtlTextProc, 0, nullptr))
            FrameSetTextStyle(schedule, ATN_SCHEDULE_TEXT_STYLE);
        FrameCreate(frameId, ATN_STYLE_CHOOSER, ATN_VIEW_CHILD_INSTANCES, UiCtlDropListSkinProc, 0, nullptr);
        const UiCtlDropMenuCreate menu = {AtnMenuIconProc, 0};
        FrameCreate(frameId, ATN_STYLE_MENU, ATN_VIEW_CHILD_SORT, UiCtlDropMenuProc, (uintptr_t)&menu, nullptr);
        AtnFrameButton(frameId, ATN_VIEW_CHILD_BACK, ATN_TEXT_BACK);
        AtnFrameButton(frameId, ATN_VIEW_CHILD_CLOSE, ATN_VIEW_TEXT_CLOSE);
        FrameCreate(frameId, 0, ATN_VIEW_CHILD_PARTIES, AtnPartyListProc, 0, nullptr);
        FrameCreate(frameId, ATN_VIEW_STYLE_DETAIL, ATN_VIEW_CHILD_DETAIL, AtnTournamentDetailProc, 0, nullptr);
    }
    // The tournament has to be set before the instance, because ATN_VIEW_MSG_INSTANCE passes the
    // stored tournament on to the party list. A refresh comes last and fills the rows.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case ATN_VIEW_MSG_SHOW_BACK:
            if (const uint32_t back = Child(ATN_VIEW_CHILD_BACK)) FrameShow(back, msg ? 1 : 0);
            FrameInvalidateLayout(frameId);
            return true;
        case ATN_VIEW_MSG_REFRESH: Refresh(); return true;
        case ATN_VIEW_MSG_INSTANCE: {
            // Instances count from 1, so 0 is no instance and is ignored. This also keeps the
            // m_instance - 1 below from wrapping round.
            if (!msg) return true;
            m_instance = (uint32_t)msg;
            const uint32_t chooser = Child(ATN_VIEW_CHILD_INSTANCES);
            // Instance n is entry n - 1 of the chooser: instance 3 selects entry 2 and needs at
            // least three entries.
            if (chooser && m_instance - 1 < CtlDropListGetCount(chooser)) CtlDropListSetSelection(chooser, (int32_t)(m_instance - 1));
            const uint32_t set[2] = {m_tournament, m_instance};
            ToParties(ATN_PARTIES_MSG_SET, (uintptr_t)set);
            return true;
        }
        case ATN_VIEW_MSG_SORT: {
            const uint32_t mode = (uint32_t)msg;
            // Stored as a preference as well, so the choice outlives this view.
            PrSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, mode);
            if (const uint32_t menu = Child(ATN_VIEW_CHILD_SORT)) {
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_SET_ICON, mode, nullptr);
                // The menu writes its button's frame id here; it stays 0 if there is none, and the
                // tooltip is then left out.
                uint32_t button = 0;
                FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
                if (button) AtnSetTip(button, 0, mode == ATN_SORT_PAIRED ? ATN_TEXT_TIP_PAIRED : ATN_TEXT_TIP_PLAIN);
            }
            // Changes the stored mode of the party list only; the rows keep their order until the
            // next refresh.
            ToParties(ATN_PARTIES_MSG_SORT, mode);
            return true;
        }
        case ATN_VIEW_MSG_REREAD: Reread(); return true;
        case ATN_VIEW_MSG_TOURNAMENT: {
            m_tournament = (uint32_t)msg;
            ToDetail(ATN_MSG_DETAIL_SET, m_tournament);
            const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
            m_instances = t ? t->instances : 0;
            // Without a record the state is marked unread, so a later Reread that finds one sees a
            // difference and rebuilds the chooser.
            m_state = t ? AtnGetTournamentState(*t) : ATN_STATE_UNREAD;
            RebuildChooser();
            return true;
        }
        default: return false;
        }
    }
    // Passes the children's notifications on to the parent and stores nothing. The instance or
    // sort mode changes when the matching ATN_VIEW_MSG comes in.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case ATN_VIEW_CHILD_BACK:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, ATN_NOTIFY_BACK, 0, 0);
            return;
        case ATN_VIEW_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, ATN_NOTIFY_CLOSE, 0, 0);
            return;
        case ATN_VIEW_CHILD_INSTANCES:
            // The chooser reports an index from 0, the parent expects an instance from 1: entry 0
            // becomes instance 1.
            if (n.notifyId == CTL_DROPLIST_NOTIFY_SELECTED) FrameNotify(frameId, ATN_NOTIFY_INSTANCE, n.wparam + 1, 0);
            return;
        case ATN_VIEW_CHILD_SORT:
            if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) FillMenu();
            else if (n.notifyId == UI_CTL_DROP_MENU_NOTIFY_PICKED) FrameNotify(frameId, ATN_NOTIFY_SORT, n.wparam, 0);
            return;
        default: return;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float width = std::max(0.0f, layout.width), line = std::ceil(FrameGetTextHeight(frameId));
        float top = layout.height;
        if (const uint32_t detail = Child(ATN_VIEW_CHILD_DETAIL)) {
            const float h = AtnFrameMeasure(detail, width).y;
            FrameSetRect(detail, {0, top - h}, {width, h});
            top -= h + line;
        }
        // The tallest of the three sets the height for all, so that they line up.
        float row = 0;
        for (uint32_t code : {ATN_VIEW_CHILD_SORT, ATN_VIEW_CHILD_INSTANCES, ATN_VIEW_CHILD_SCHEDULE})
            if (const uint32_t child = Child(code); child && FrameIsShown(child)) row = std::max(row, AtnFrameMeasure(child).y);
        float right = width;
        // Placed from the right, the sort menu outermost; the schedule line then gets the width
        // that remains. A hidden one leaves its room to the others.
        for (uint32_t code : {ATN_VIEW_CHILD_SORT, ATN_VIEW_CHILD_INSTANCES}) {
            const uint32_t child = Child(code);
            if (!child || !FrameIsShown(child)) continue;
            const float w = AtnFrameMeasure(child).x;
            right -= w;
            FrameSetRect(child, {right, top - row}, {w, row});
        }
        if (const uint32_t schedule = Child(ATN_VIEW_CHILD_SCHEDULE)) FrameSetRect(schedule, {0, top - row}, {std::max(0.0f, right), row});
        top -= row + std::ceil(line / 2);
        float buttons = 0;
        right = width;
        // The height is found before any button is placed, since both buttons share it.
        for (uint32_t code : {ATN_VIEW_CHILD_CLOSE, ATN_VIEW_CHILD_BACK})
            if (const uint32_t button = Child(code); button && FrameIsShown(button)) buttons = std::max(buttons, AtnFrameMeasure(button).y);
        // Close is at the far right and back to its left; with back hidden, close does not move.
        for (uint32_t code : {ATN_VIEW_CHILD_CLOSE, ATN_VIEW_CHILD_BACK}) {
            const uint32_t button = Child(code);
            if (!button || !FrameIsShown(button)) continue;
            const float w = std::max(ATN_BUTTON_MIN_WIDTH, AtnFrameMeasure(button).x);
            right -= w;
            FrameSetRect(button, {right, 0}, {w, buttons});
        }
        // Placed last, as it takes whatever height is left; clamped because a tall detail panel
        // can use up all of it.
        if (const uint32_t parties = Child(ATN_VIEW_CHILD_PARTIES))
            FrameSetRect(parties, {0, buttons}, {width, std::max(0.0f, top - buttons)});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void ToParties(unsigned msgId, uintptr_t value) {
        if (const uint32_t parties = Child(ATN_VIEW_CHILD_PARTIES)) FrameSendMsg(parties, msgId, value, nullptr);
    }
    void ToDetail(unsigned msgId, uintptr_t value) {
        if (const uint32_t detail = Child(ATN_VIEW_CHILD_DETAIL)) FrameSendMsg(detail, msgId, value, nullptr);
    }
    // The tournament went: back to the list, or closed when there is no way back.
    void Gone() {
        const uint32_t back = Child(ATN_VIEW_CHILD_BACK);
        FrameNotify(frameId, back && FrameIsShown(back) ? ATN_NOTIFY_BACK : ATN_NOTIFY_CLOSE, 0, 0);
    }

    // The missing record is dealt with before anything is sent, so the party list is not refilled
    // for a tournament that is gone.
    void Refresh() {
        const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
        if (!t) {
            Gone();
            return;
        }
        ToParties(ATN_PARTIES_MSG_REFRESH, 0);
        ToDetail(ATN_MSG_REFRESH, 0);
        if (const uint32_t schedule = Child(ATN_VIEW_CHILD_SCHEDULE)) {
            // Periods 0 and 5 share one fixed text and period 1 has its own; the others name their
            // period inside ATN_TEXT_SCHEDULE.
            const wchar* text = t->period == 0 || t->period == 5 ? TextGet(ATN_TEXT_SCHEDULE_OPEN)
                                : t->period == 1              ? TextGet(ATN_TEXT_SCHEDULE_PERIOD1)
                                                              : TextFormat(ATN_TEXT_SCHEDULE, TEXT_PARAM_SEGMENT1, AtnPeriodText(*t));
            CtlTextSetText(schedule, text);
        }
    }
    // A lighter pass than Refresh: it updates the detail panel, and the chooser if need be, but
    // does not ask the party list to refill.
    void Reread() {
        const AtnTournament* t = AtnCallsGet().tournament(m_tournament);
        if (!t) {
            Gone();
            return;
        }
        ToDetail(ATN_MSG_REFRESH, 0);
        const uint32_t state = AtnGetTournamentState(*t);
        // The chooser's entries depend on the instance count and the state. If neither changed it
        // is left alone, as a rebuild would clear and refill it for nothing.
        if (t->instances == m_instances && state == m_state) return;
        m_instances = t->instances;
        m_state = state;
        RebuildChooser();
    }
    // Fills the chooser from m_instances and m_state, so both must be set before the call. It also
    // decides whether the sort menu is shown.
    void RebuildChooser() {
        const uint32_t chooser = Child(ATN_VIEW_CHILD_INSTANCES);
        if (chooser) {
            CtlDropListClear(chooser);
            FrameShow(chooser, m_instances ? 1 : 0);
            // In state 0 no instance is looked up as the player's. A result of 0 matches no entry,
            // because the loop below starts at 1.
            const uint32_t own = m_state ? AtnCallsGet().ownInstance(m_tournament) : 0;
            // Why bounded: the count is the server's; instances past the mission module's stages cannot be
            // asked for.
            uint32_t listed = m_instances;
            if (listed > ATN_INSTANCES_MAX) {
                LogMsg(LOG_ERROR, "AtnViewParties: tournament %u counts %u instances; the first %u listed", m_tournament,
                       m_instances, ATN_INSTANCES_MAX);
                listed = ATN_INSTANCES_MAX;
            }
            for (uint32_t i = 1; i <= listed; ++i) {
                // State 0 gives every entry the plain text; otherwise the player's own instance
                // gets a text of its own.
                const uint32_t text = !m_state ? ATN_TEXT_INSTANCE_PLAIN : i == own ? ATN_TEXT_INSTANCE_OWN : ATN_TEXT_INSTANCE;
                CtlDropListAddItem(chooser, TextFormat(text, TEXT_PARAM_NUM1, i), i);
            }
            // Clearing the chooser dropped its selection, so the current instance is chosen again
            // if it is still listed.
            if (m_instance && m_instance <= listed) CtlDropListSetSelection(chooser, (int32_t)(m_instance - 1));
        }
        // Sorting needs parties to sort: the menu is hidden in state 0, while the state is unread,
        // and when there are no instances.
        if (const uint32_t menu = Child(ATN_VIEW_CHILD_SORT)) FrameShow(menu, m_state && m_state != ATN_STATE_UNREAD && m_instances ? 1 : 0);
        FrameInvalidateLayout(frameId);
    }
    // Runs when the menu asks to be filled. Each value serves both as the entry's icon and as the
    // sort mode reported when it is picked.
    void FillMenu() {
        const uint32_t menu = Child(ATN_VIEW_CHILD_SORT);
        if (!menu) return;
        const struct {
            uint32_t value, text;
        } entries[] = {{1, ATN_TEXT_SORT_PLAIN}, {0, ATN_TEXT_SORT_PAIRED}};
        for (const auto& e : entries) {
            const UiCtlDropMenuEntryCreate entry = {0, AtnMenuIconProc, e.value, TextGet(e.text)};
            // Both records are local and handed over by address, so they must last until the
            // message returns.
            const UiCtlDropMenuEntrySpec added = {nullptr, (uintptr_t)&entry, e.value};
            FrameSendMsg(menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&added, nullptr);
        }
    }

    // m_instances is the count as last read, before the cap on listed entries, so that Reread
    // compares it with the record's own number.
    uint32_t m_instances = 0, m_instance = 0;
    uint32_t m_state = ATN_STATE_UNREAD;
    uint32_t m_tournament = 0;
};

} // namespace

int32_t AtnViewPartiesProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnView>::Proc(hdr, msg, result);
}

// The party list inside AtnView; it keeps its own copies of tournament, instance and sort mode,
// which the view sends it.
int32_t AtnPartyListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnParties>::Proc(hdr, msg, result);
}

// One frame for each category, created by AtnParties::Refresh under the category number as its
// code.
int32_t AtnPartyCategoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnCategory>::Proc(hdr, msg, result);
}

int32_t AtnPartyRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnRowFrame>::Proc(hdr, msg, result);
}

// Stands as the header of the party list's view, not as an item in it, and is reached through
// CtlViewGetHeader.
int32_t AtnPartyListHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnHeader>::Proc(hdr, msg, result);
}

// Reads the copy that AtnRowFrame keeps in its user data, so the frame passed in must be one of
// those rows.
uint32_t AtnPartyRowGetSequence(uint32_t rowFrame) {
    return FrameGetUserData(rowFrame);
}
