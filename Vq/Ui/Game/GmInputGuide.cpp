// GmInputGuide.cpp: the input guide: a column of gamepad button glyphs with what each button does, which
// follows the held modifier buttons and shows only while the gamepad is in use.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiInput.h"

#include <algorithm>

namespace {

// Button, text id, the modifier that must be held (0 none), the guide's mode.
constexpr GmInputGuideRow GM_INPUT_GUIDE_ROWS[] = {
    {14, 79590, 0, 0}, {16, 79591, 0, 0},
    {15, 79580, 1, 0}, {13, 79580, 1, 0}, {14, 79581, 1, 0}, {16, 79582, 1, 0}, {12, 79584, 1, 0},
    {15, 79585, 2, 0}, {13, 79586, 2, 0}, {14, 79587, 2, 0}, {16, 79588, 2, 0}, {12, 79589, 2, 0},
    {8, 79583, 0, 2},
    {4, 79579, 0, 1}, {14, 79590, 0, 1}, {16, 79591, 0, 1},
    {15, 79580, 1, 1}, {13, 79580, 1, 1}, {14, 79581, 1, 1}, {16, 79582, 1, 1}, {12, 79584, 1, 1},
    {15, 79585, 2, 1}, {13, 79586, 2, 1}, {14, 79587, 2, 1}, {16, 79588, 2, 1}, {12, 79589, 2, 1},
};
// Rows 0 to 11 belong to mode 0, row 12 to mode 2 and rows 13 to 25 to mode 1. Within a mode the
// table's order is the order of the entries, so moving a row changes which entry shows it.
constexpr int32_t GM_INPUT_GUIDE_ROW_COUNT = (int32_t)(sizeof(GM_INPUT_GUIDE_ROWS) / sizeof(GM_INPUT_GUIDE_ROWS[0]));
static_assert(GM_INPUT_GUIDE_ROW_COUNT == 26);

constexpr uint32_t GM_INPUT_GUIDE_CLASS_STYLE = 0x20;
constexpr uint32_t GM_INPUT_GUIDE_ENTRY_STYLE = 0x300;
constexpr uint32_t GM_INPUT_GUIDE_ALL_BITS = 0xFFFFFFFF;
constexpr float GM_INPUT_GUIDE_MIN_WIDTH = 175;
constexpr float GM_INPUT_GUIDE_ENTRY_W = 175, GM_INPUT_GUIDE_ENTRY_H = 45;
constexpr float GM_INPUT_GUIDE_GLYPH = 32;
constexpr float GM_INPUT_GUIDE_TEXT_W = 134;
// On the left side the text starts 9 units after the 32-unit glyph and ends at 41 + 134 = 175, the
// entry's full width.
constexpr float GM_INPUT_GUIDE_TEXT_X_LEFT = 41, GM_INPUT_GUIDE_TEXT_X_RIGHT = 90;
constexpr float GM_INPUT_GUIDE_GLYPH_RIGHT_FROM = 68, GM_INPUT_GUIDE_GLYPH_RIGHT_TO = 100;
constexpr unsigned GM_INPUT_GUIDE_GLYPH_LAYER = 9;
constexpr uint32_t GM_INPUT_GUIDE_BUTTON_FIRST = 1, GM_INPUT_GUIDE_BUTTON_LAST = 20;
constexpr int32_t GM_INPUT_GUIDE_TEXT_STYLE = 7;
constexpr uint32_t GM_INPUT_GUIDE_TEXT_FLAGS = 16;
constexpr uint32_t GM_INPUT_GUIDE_TEXT_ID = 1;
enum : uint32_t { GM_INPUT_GUIDE_CHILD_LEFT = 1, GM_INPUT_GUIDE_CHILD_RIGHT = 2 };
// Indexed by child code less one, because the codes start at 1.
constexpr uint32_t GM_INPUT_GUIDE_CHILD_STYLES[] = {0x22300, 0x28300};

// The column itself. It draws nothing: it makes a fixed set of entries, stacks the shown ones and
// passes them its mode. Each entry finds its own row from its index and that mode.
class GmInputGuide : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { *record->style |= GM_INPUT_GUIDE_CLASS_STYLE; }

    // The record points to a word holding the mode itself, not a pointer to one; zero leaves the
    // default mode 0.
    void OnCreate(uintptr_t record) override {
        const uint32_t mode = (uint32_t)*(const uintptr_t*)record;
        if (mode) m_mode = mode;
        FrameSetMouseMask(frameId, 0, GM_INPUT_GUIDE_ALL_BITS);
        for (uint32_t index = 0; index < GM_INPUT_GUIDE_ENTRIES; ++index) {
            // This record lives for one pass of the loop, so the entry copies both values in its
            // OnCreate and keeps no pointer to it.
            const GmInputGuideEntryCreate create = {index, m_mode};
            FrameCreate(frameId, GM_INPUT_GUIDE_ENTRY_STYLE, index, GmInputGuideEntryProc, (uintptr_t)&create, nullptr);
        }
    }

    // Stacks from the last entry up: the last shown one sits at y 0 and entry 0 gets the largest
    // y. With three shown entries 45 high, indices 2, 1 and 0 land at 0, 45 and 90. Missing or
    // hidden entries take no space.
    void OnLayout(uintptr_t) override {
        float y = 0;
        for (uint32_t index = GM_INPUT_GUIDE_ENTRIES; index-- > 0;) {
            const uint32_t entry = FrameGetChild(frameId, index);
            if (!entry || !FrameIsShown(entry)) continue;
            MathVec2 size;
            FrameGetPreferredSize(&size, entry);
            FrameSetRect(entry, {0, y}, size);
            y += size.y;
        }
    }

    // Skips the same entries as OnLayout, so the measured height matches the stack. Two shown
    // entries of 175 by 45 give 175 by 90; with none shown the result is 175 by 0.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 total = {GM_INPUT_GUIDE_MIN_WIDTH, 0};
        for (uint32_t index = 0; index < GM_INPUT_GUIDE_ENTRIES; ++index) {
            const uint32_t entry = FrameGetChild(frameId, index);
            if (!entry || !FrameIsShown(entry)) continue;
            MathVec2 size;
            FrameGetPreferredSize(&size, entry);
            total = {std::max(total.x, size.x), total.y + size.y};
        }
        *measure.result = total;
    }

    // Takes a change of mode while the guide is alive. The entries are kept and told the new mode,
    // each then looking up its row again; a repeated mode is answered but not forwarded.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_INPUT_GUIDE_MSG_MODE) return false;
        *answer = 0;
        const uint32_t mode = (uint32_t)msg;
        if (mode != m_mode) {
            m_mode = mode;
            for (uint32_t index = 0; index < GM_INPUT_GUIDE_ENTRIES; ++index)
                if (const uint32_t entry = FrameGetChild(frameId, index))
                    FrameSendMsg(entry, GM_INPUT_GUIDE_MSG_MODE, mode, nullptr);
        }
        return true;
    }

private:
    uint32_t m_mode = 0;
};

// One line of the guide. m_index and m_group say which row is wanted, and m_row caches the table
// row found for them under the modifiers held at the last lookup. Whatever changes the group or
// the modifiers must go through Repick, or the entry goes on drawing the old row.
class GmInputGuideEntry : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmInputGuideEntryCreate* create = (const GmInputGuideEntryCreate*)*(const uintptr_t*)record;
        if (create) {
            m_index = create->index;
            m_group = create->group;
        }
        // Picked at once, so the entry has its row before any broadcast arrives.
        m_row = GmInputGuideFindEntry(m_index, m_group);
        for (unsigned msgId : {FRAME_MSG_INPUT_DEVICE, FRAME_MSG_GAMEPAD_BINDINGS, FRAME_MSG_GAMEPAD_MODIFIER})
            FrameSubscribeMsg(frameId, msgId);
        // A text child is made for each side up front. OnContent fills one and blanks the other,
        // so a change of side needs no new frames.
        for (uint32_t code : {GM_INPUT_GUIDE_CHILD_LEFT, GM_INPUT_GUIDE_CHILD_RIGHT}) {
            const uint32_t child = FrameCreate(frameId, GM_INPUT_GUIDE_CHILD_STYLES[code - 1], code, CtlTextProc,
                                               (uintptr_t)TextFormat(GM_INPUT_GUIDE_TEXT_ID), nullptr);
            if (!child) continue;
            FrameSetTextStyle(child, GM_INPUT_GUIDE_TEXT_STYLE);
            CtlTextSetTextFlags(child, GM_INPUT_GUIDE_TEXT_FLAGS);
        }
        FrameSetMouseMask(frameId, 0, GM_INPUT_GUIDE_ALL_BITS);
    }

    // Chooses the side from where the entry's centre falls in the root frame. With a root 1000
    // wide, a centre at 499 is the left half and one at exactly 500 the right. Only a change of
    // side asks for a redraw.
    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        MathVec2 centre = {rect.size.x / 2, rect.size.y / 2}, inRoot, root;
        FrameMapPoint(&inRoot, frameId, centre, 0);
        FrameGetRootSize(&root);
        const bool leftHalf = inRoot.x < root.x / 2;
        if (leftHalf != m_leftHalf) {
            m_leftHalf = leftHalf;
            FrameContentInvalidate(frameId);
        }
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Stays null when there is no row, no active gamepad or no art for the button; both text
        // children are then blanked, so no text stands without its glyph.
        const wchar* shown = nullptr;
        if (m_row != GM_INPUT_GUIDE_NONE && FrameIsGamepadActive()) {
            const GmInputGuideRow& row = GmInputGuideGetRow(m_row);
            HFrameImageList list = nullptr;
            unsigned image = 0;
            // A button outside 1 to 20 skips the art lookup and leaves list null, which the next
            // test treats as nothing to draw.
            if (row.button >= GM_INPUT_GUIDE_BUTTON_FIRST && row.button <= GM_INPUT_GUIDE_BUTTON_LAST)
                UiInputGetButtonArt(row.button, &list, &image);
            if (list) {
                const MathRect& r = content.client;
                // The right-hand glyph is placed from the client's right edge, 68 to 100 units
                // past it, which keeps it 32 wide like the left one.
                const float x0 = m_leftHalf ? r.x0 : r.x1 + GM_INPUT_GUIDE_GLYPH_RIGHT_FROM;
                const float x1 = m_leftHalf ? r.x0 + GM_INPUT_GUIDE_GLYPH : r.x1 + GM_INPUT_GUIDE_GLYPH_RIGHT_TO;
                FrameContentAddImage(frameId, {x0, r.y0, x1, r.y0 + GM_INPUT_GUIDE_GLYPH}, list, image,
                                     GM_INPUT_GUIDE_GLYPH_LAYER, nullptr);
                shown = TextFormat(row.textId);
            }
        }
        const uint32_t textChild = m_leftHalf ? GM_INPUT_GUIDE_CHILD_LEFT : GM_INPUT_GUIDE_CHILD_RIGHT;
        for (uint32_t code : {GM_INPUT_GUIDE_CHILD_LEFT, GM_INPUT_GUIDE_CHILD_RIGHT}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) continue;
            if (shown && code == textChild)
                CtlTextSetText(child, shown);
            else
                CtlTextSetLiteral(child, u"");
        }
    }

    // Centres the text on the glyph's height. For an entry 45 high the text box starts at -(45 -
    // 32) / 2 = -6.5 and ends at 38.5, so its middle is 16, half of the 32-unit glyph.
    void OnLayout(uintptr_t record) override {
        const float h = ((const FrameMsgLayout*)record)->height;
        const float x = m_leftHalf ? GM_INPUT_GUIDE_TEXT_X_LEFT : GM_INPUT_GUIDE_TEXT_X_RIGHT;
        for (uint32_t code : {GM_INPUT_GUIDE_CHILD_LEFT, GM_INPUT_GUIDE_CHILD_RIGHT})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameSetRect(child, {x, -(h - GM_INPUT_GUIDE_GLYPH) / 2}, {GM_INPUT_GUIDE_TEXT_W, h});
    }

    void OnMeasure(uintptr_t record) override {
        *((const FrameMsgMeasure*)record)->result = {GM_INPUT_GUIDE_ENTRY_W, GM_INPUT_GUIDE_ENTRY_H};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_INPUT_GUIDE_MSG_MODE:
            // The guide's new mode: the entry shows that group's rows from now on.
            m_group = (uint32_t)msg;
            Repick();
            return true;
        default:
            return false;
        }
    }

    // The input device and the gamepad's broadcasts are toolkit messages the handler base does not route.
    static int32_t Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        // A frame whose param word is missing or zero is not touched here; its message goes
        // straight on to the handler base.
        if (hdr->param && *hdr->param) {
            // A device change affects whether the entry shows, not which row it has, so a redraw
            // is enough. Bindings and modifiers need a new lookup.
            if (hdr->msgId == FRAME_MSG_INPUT_DEVICE)
                FrameContentInvalidate(hdr->frameId);
            else if (hdr->msgId == FRAME_MSG_GAMEPAD_BINDINGS || hdr->msgId == FRAME_MSG_GAMEPAD_MODIFIER)
                UiCtlInstance<GmInputGuideEntry>::Get(hdr)->Repick();
        }
        return UiCtlInstance<GmInputGuideEntry>::Proc(hdr, msg, result);
    }

private:
    // Redraws even when the row is unchanged, since new bindings may come with the same row.
    void Repick() {
        m_row = GmInputGuideFindEntry(m_index, m_group);
        FrameContentInvalidate(frameId);
    }

    uint32_t m_index = 0;
    uint32_t m_group = 0;
    int32_t m_row = GM_INPUT_GUIDE_NONE;
    bool m_leftHalf = true;
};

} // namespace

// Returns the index-th table row, counted from 0, that fits the group and the held modifiers. In
// group 0 with only modifier 1 held, index 0 gives row 2, index 4 gives row 6 and index 5 gives
// none.
int32_t GmInputGuideFindEntry(uint32_t index, uint32_t group) {
    const bool held1 = FrameIsGamepadModifierHeld(1) != 0, held2 = FrameIsGamepadModifierHeld(2) != 0;
    uint32_t counted = 0;
    for (int32_t row = 0; row < GM_INPUT_GUIDE_ROW_COUNT; ++row) {
        const GmInputGuideRow& r = GM_INPUT_GUIDE_ROWS[row];
        // Rows with modifier 0 go through this test too, so they appear only if the toolkit
        // reports modifier 0 as held.
        if (r.group != group || !FrameIsGamepadModifierHeld(r.modifier)) continue;
        // Holding either modifier replaces the plain rows instead of adding to them. Group 2 has a
        // single plain row, so it is empty meanwhile. With both held, the rows of modifier 1 come
        // first and those of modifier 2 follow.
        if ((held1 || held2) && r.modifier == 0) continue;
        if (counted++ == index) return row;
    }
    return GM_INPUT_GUIDE_NONE;
}

// Takes a row found by GmInputGuideFindEntry; callers test for GM_INPUT_GUIDE_NONE first, as
// OnContent does.
const GmInputGuideRow& GmInputGuideGetRow(int32_t row) {
    if (row < 0 || row >= GM_INPUT_GUIDE_ROW_COUNT) ASSERT_TEXT("row < GM_INPUT_GUIDE_ROW_COUNT");
    return GM_INPUT_GUIDE_ROWS[row];
}

int32_t GmInputGuideProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmInputGuide>::Proc(hdr, msg, result);
}

// Goes through the entry's own Proc, not the handler base directly, or the device and gamepad
// broadcasts would be missed.
int32_t GmInputGuideEntryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return GmInputGuideEntry::Proc(hdr, msg, result);
}
