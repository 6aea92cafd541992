// ScoreBox.cpp: the score box host and its boxes: records applied to labels, tinted icons, value texts with
// their attention pulse and countdowns, and the boxes placed in their slots.
#include "Vq/Ui/Game/Score/ScoreBox.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t SCORE_BOX_STYLE = 0x100, SCORE_BOX_ICON_STYLE = 0x300;
constexpr uint32_t SCORE_BOX_COUNTDOWN_STYLE = 0x80300, SCORE_BOX_VALUE_STYLE = 0x20300;
constexpr uint32_t SCORE_BOX_LABEL_STYLE = 0x4300;
constexpr int32_t SCORE_BOX_FONT = 8, SCORE_BOX_FONT_VALUE = 10, SCORE_BOX_FONT_PLAIN = 0;
constexpr uint32_t SCORE_BOX_TEXT_FLAGS = 8;
constexpr uint32_t SCORE_BOX_TIMER = 0;
constexpr int32_t SCORE_BOX_EFFECT_DEPTH = 1;
// The row steps move box 3 away from the main row: downward or upward by 108 in landscape,
// sideways by 158 in portrait.
constexpr float SCORE_BOX_ROW_GAP = 8, SCORE_BOX_ROW_STEP_LANDSCAPE = 108, SCORE_BOX_ROW_STEP_PORTRAIT = 158;

// The icon art, shared by every box: made with the first box and released with the last.
HFrameImageList s_iconImageList;
// Counts the boxes that hold the art. Every acquire needs exactly one release, or the list is
// closed under a living box or never closed.
unsigned s_iconUsers;

void ScoreBoxArtAcquire() {
    // The test sees the count before the increment, so only the step from 0 to 1 creates the list.
    if (s_iconUsers++) return;
    s_iconImageList = FrameImageListCreate(2, 7, 18, {(uint32_t)SCORE_BOX_ICON, (uint32_t)SCORE_BOX_ICON},
                                           {512, 128}, UiArtPath(SCORE_BOX_ICON_ART).text, SCORE_BOX_ICONS);
}

void ScoreBoxArtRelease() {
    if (--s_iconUsers) return;
    HandleCloseIfValid(s_iconImageList);
    // SetIcon treats a null list as no art and shows no icon.
    s_iconImageList = nullptr;
}

bool ScoreBoxTextEmpty(const wchar* text) {
    return !text || !text[0];
}

// The coded text a label holds ("" for none).
bool ScoreBoxTextEquals(uint32_t text, const wchar* coded) {
    TArray<wchar> held;
    CtlTextGetCodedText(text, &held);
    const wchar* now = held.Count() ? held.Ptr() : u"";
    // Needs no length check: either the units differ or both texts end together. If one text is
    // shorter, its terminating zero differs from the other's unit, so neither is read past its
    // end.
    for (unsigned i = 0;; ++i) {
        if (now[i] != coded[i]) return false;
        if (!now[i]) return true;
    }
}

uint32_t ScoreBoxText(uint32_t parent, uint32_t code, uint32_t style) {
    return FrameCreate(parent, style, code, CtlTextProc, 0, nullptr);
}

// A missing child (frame id 0) measures as {0, 0}, which lets layout and measure add sizes without
// asking whether the child exists.
MathVec2 ScoreBoxPreferred(uint32_t frameId, float width) {
    MathVec2 size = {0, 0};
    if (frameId) FrameMeasure(&size, frameId, {width, 0});
    return size;
}

// ---- Box

class ScoreBox : public UiCtlHandler {
public:
    ~ScoreBox() override {
        // The flag is set only in OnCreate, so a box that never got that far does not give back a
        // use it did not take.
        if (m_art) ScoreBoxArtRelease();
    }

    void OnCreate(uintptr_t record) override {
        ScoreBoxArtAcquire();
        m_art = true;
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        // The record points to the creation parameter, which is the set pointer the host passed to
        // FrameCreate. It is read here and not kept.
        const MissionUiScoreSet* set = (const MissionUiScoreSet*)*(const uintptr_t*)record;
        m_boxId = FrameGetChildCode(frameId);
        // The frame stays alive without children, and a later SCORE_BOX_MSG_UPDATE with an entry
        // can still fill it.
        if (!set || !set->entry) {
            LogMsg(LOG_ERROR, "ScoreBoxProc: box %u created without its record; it stays empty", m_boxId);
            return;
        }
        // No attention on creation: the first value of a new box appears without a pulse.
        Update(*set->entry, false);
    }

    void OnTimer(uintptr_t record) override {
        if (!record || ((const FrameMsgTimer*)record)->code != SCORE_BOX_TIMER) return;
        // Milliseconds are cut to whole seconds, so 1999 shows as 1. The text and layout are
        // touched only when that number changes, although the timer fires at its own pace.
        const uint32_t seconds = ScoreCallsGet().boxTimer(m_boxId) / 1000;
        const uint32_t countdown = FrameGetChild(frameId, SCORE_BOX_CHILD_COUNTDOWN);
        if (countdown && seconds != m_seconds) {
            m_seconds = seconds;
            CtlTextSetText(countdown, ConstTimeFormatDuration(seconds));
            FrameInvalidateLayout(frameId);
        }
        // Why: a frame timer repeats until killed; restarting it without the kill would double it.
        FrameKillTimer(frameId, SCORE_BOX_TIMER);
        FrameSetTimer(frameId, SCORE_BOX_TIMER, SCORE_BOX_REFRESH);
    }

    // Works downward from the top edge, with y growing upward: the label takes the top, then comes
    // the gap, then the row with the text and the icon to its right. Without a text the icon is
    // centred alone.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        const uint32_t label = FrameGetChild(frameId, SCORE_BOX_CHILD_LABEL);
        const MathVec2 labelSize = ScoreBoxPreferred(label, w);
        if (label) FrameSetRect(label, {0, h - labelSize.y}, {w, labelSize.y});
        const float rowTop = h - labelSize.y - SCORE_BOX_LABEL_GAP;
        const uint32_t icon = FrameGetChild(frameId, SCORE_BOX_CHILD_ICON);
        const uint32_t text = TextChild();
        if (!text) {
            if (icon)
                FrameSetRect(icon, {(w - SCORE_BOX_ICON) / 2, rowTop - SCORE_BOX_ICON},
                             {SCORE_BOX_ICON, SCORE_BOX_ICON});
            return;
        }
        const MathVec2 textSize = ScoreBoxPreferred(text, w);
        // The row is as high as the taller of the two, and each is centred in it. With a row of 32
        // and a text of 20, the text's bottom lies 26 below rowTop, leaving 6 free above and
        // below.
        const float row = icon ? std::max(SCORE_BOX_ICON, textSize.y) : textSize.y;
        // The text alone is centred; with the backdrop it moves half an icon left so the pair balances.
        const float x = (w - textSize.x) / 2 - (m_backdrop ? SCORE_BOX_ICON / 2 : 0);
        const MathVec2 textAt = {x, rowTop - (row + textSize.y) / 2};
        FrameSetRect(text, textAt, textSize);
        if (icon)
            FrameSetRect(icon, {x + textSize.x, rowTop - (row + SCORE_BOX_ICON) / 2},
                         {SCORE_BOX_ICON, SCORE_BOX_ICON});
        // A countdown replaces the value text in the same place.
        if (text != FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE))
            if (const uint32_t value = FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE))
                FrameSetRect(value, {0, 0}, {0, 0});
        // The effect is a square centred on the text and may reach beyond it. Around a text 40
        // wide, a side of 24 starts 8 to the right of the text's left edge.
        if (const uint32_t effect = FrameGetChild(frameId, SCORE_BOX_CHILD_EFFECT)) {
            const float side = m_effectSize;
            FrameSetRect(effect, {textAt.x + (textSize.x - side) / 2, textAt.y + (textSize.y - side) / 2},
                         {side, side});
        }
    }

    // Uses the same text child and the same preferred sizes as OnLayout, so the reported height is
    // what the layout fills. A change to the row in one place needs the same change in the other.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        const float label = ScoreBoxPreferred(FrameGetChild(frameId, SCORE_BOX_CHILD_LABEL), measure.width).y;
        const uint32_t text = TextChild();
        const float textHeight = ScoreBoxPreferred(text, measure.width).y;
        *measure.result = {measure.width,
                           ScoreBoxMeasureHeight(label, FrameGetChild(frameId, SCORE_BOX_CHILD_ICON) != 0,
                                                 text != 0, textHeight)};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != SCORE_BOX_MSG_UPDATE) return false;
        const MissionUiScoreSet* set = (const MissionUiScoreSet*)msg;
        // An update without an entry changes nothing but still counts as answered.
        if (set && set->entry) Update(*set->entry, true);
        return true;
    }

private:
    // The countdown goes before the value, so measuring, placing and the effect all follow the
    // text that is visible. The value child is still updated while a countdown covers it and
    // returns when the countdown ends.
    uint32_t TextChild() const {
        const uint32_t countdown = FrameGetChild(frameId, SCORE_BOX_CHILD_COUNTDOWN);
        return countdown ? countdown : FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE);
    }

    // Applies a whole record: a part the entry leaves out is removed, not kept from the previous
    // record.
    void Update(const MissionUiScoreEntry& entry, bool attention) {
        SetBackdrop((entry.flags & SCORE_BOX_FLAG_BACKDROP) != 0);
        SetCountdown((entry.flags & SCORE_BOX_FLAG_COUNTDOWN) != 0);
        SetValueText(entry, attention);
        SetIcon(entry.value3, entry.value4);
        SetLabel(entry.text1, entry.number1);
        FrameInvalidateLayout(frameId);
        // The host places each box with its measured height, which may just have changed, so the
        // parent must lay out again too.
        if (const uint32_t parent = FrameGetParent(frameId)) FrameInvalidateLayout(parent);
    }

    void SetBackdrop(bool backdrop) {
        // Leaving early when nothing changes keeps the tip class from being added twice.
        // m_tipClass has a meaning only while m_backdrop is true.
        if (backdrop == m_backdrop) return;
        m_backdrop = backdrop;
        if (backdrop)
            m_tipClass = FrameAddClass(frameId, UiCtlTipProc, 0);
        else
            FrameRemoveClass(frameId, m_tipClass);
    }

    void SetCountdown(bool countdown) {
        // Killed on both paths: an update to a running countdown would otherwise add a second
        // repeating timer, and a box that loses its countdown must not keep one.
        FrameKillTimer(frameId, SCORE_BOX_TIMER);
        uint32_t child = FrameGetChild(frameId, SCORE_BOX_CHILD_COUNTDOWN);
        if (!countdown) {
            if (child) FrameDestroy(child);
            m_seconds = SCORE_BOX_NO_SECONDS;
            return;
        }
        if (!child && (child = ScoreBoxText(frameId, SCORE_BOX_CHILD_COUNTDOWN, SCORE_BOX_COUNTDOWN_STYLE))) {
            FrameSetTextStyle(child, SCORE_BOX_FONT);
            CtlTextSetTextFlags(child, SCORE_BOX_TEXT_FLAGS);
        }
        // Stored together with the text, so the next timer message leaves the label alone until
        // the second changes.
        m_seconds = ScoreCallsGet().boxTimer(m_boxId) / 1000;
        if (child) CtlTextSetText(child, ConstTimeFormatDuration(m_seconds));
        FrameSetTimer(frameId, SCORE_BOX_TIMER, SCORE_BOX_REFRESH);
    }

    void SetValueText(const MissionUiScoreEntry& entry, bool attention) {
        uint32_t text = FrameGetChild(frameId, SCORE_BOX_CHILD_VALUE);
        if (ScoreBoxTextEmpty(entry.text2)) {
            if (text) FrameDestroy(text);
            return;
        }
        // Stays true for a newly made label, so an update that brings a box its first value pulses
        // as well.
        bool changed = true;
        if (!text) {
            text = ScoreBoxText(frameId, SCORE_BOX_CHILD_VALUE, SCORE_BOX_VALUE_STYLE);
            if (!text) return;
            CtlTextSetTextFlags(text, SCORE_BOX_TEXT_FLAGS);
        } else {
            // Must be compared before the new text is set below, after which the two would always
            // be equal.
            changed = !ScoreBoxTextEquals(text, entry.text2);
        }
        CtlTextSetText(text, entry.text2);
        CtlTextSetColor(text, entry.number2);
        FrameSetTextStyle(text, entry.flags & SCORE_BOX_FLAG_VALUE_STYLE ? SCORE_BOX_FONT_VALUE
                                                                         : SCORE_BOX_FONT_PLAIN);
        // Only a different text draws attention. A new colour or font with the same text is
        // applied without a pulse.
        if (!attention || !changed) return;
        // The old effect is replaced, so the pulse starts again and quick updates do not pile up
        // effects.
        if (const uint32_t old = FrameGetChild(frameId, SCORE_BOX_CHILD_EFFECT)) FrameDestroy(old);
        // Kept in a member because its address goes to the effect as creation parameter, and
        // OnLayout uses it as the side of the effect's square.
        m_effectSize = 2 * FrameGetTextHeight(frameId);
        if (const uint32_t effect = FrameCreate(frameId, 0, SCORE_BOX_CHILD_EFFECT, CompassQuestEffectProc,
                                                (uintptr_t)&m_effectSize, nullptr))
            FrameSetDepthLayer(effect, SCORE_BOX_EFFECT_DEPTH);
    }

    // A kind without a picture removes an existing icon, so the row closes up. Otherwise the icon
    // frame is reused and only its image changes.
    void SetIcon(uint32_t kind, uint32_t colour) {
        uint32_t icon = FrameGetChild(frameId, SCORE_BOX_CHILD_ICON);
        if (!ScoreBoxIconShown(kind) || !s_iconImageList) {
            if (icon) FrameDestroy(icon);
            return;
        }
        if (!icon && !(icon = FrameCreate(frameId, SCORE_BOX_ICON_STYLE, SCORE_BOX_CHILD_ICON, CtlImgProc, 0,
                                          nullptr)))
            return;
        MathVec2 extent = {0, 0}, origin = {0, 0};
        HGrTexture texture = FrameImageListNewImage(s_iconImageList, kind, &extent, &origin);
        // Why: colour id 0 names no tint record; the icon then shows as the art draws it.
        if (colour) ScoreCallsGet().tint(texture, colour);
        // The two points are opposite corners of the picture within the texture, origin and origin
        // plus extent. The last argument is the size of the icon's square.
        CtlImgSetImage(icon, texture, origin, {origin.x + extent.x, origin.y + extent.y},
                       {SCORE_BOX_ICON, SCORE_BOX_ICON});
        // Closes the handle that FrameImageListNewImage gave out. Without this every update would
        // leave one open.
        HandleClose(texture);
    }

    void SetLabel(const wchar* label, uint32_t colour) {
        uint32_t text = FrameGetChild(frameId, SCORE_BOX_CHILD_LABEL);
        if (ScoreBoxTextEmpty(label)) {
            if (text) FrameDestroy(text);
            return;
        }
        // Font and flags are set once, when the label is made. Text and colour are set on every
        // update.
        if (!text && (text = ScoreBoxText(frameId, SCORE_BOX_CHILD_LABEL, SCORE_BOX_LABEL_STYLE))) {
            FrameSetTextStyle(text, SCORE_BOX_FONT);
            CtlTextSetTextFlags(text, SCORE_BOX_TEXT_FLAGS);
        }
        if (!text) return;
        CtlTextSetText(text, label);
        CtlTextSetColor(text, colour);
    }

    // The box's child code in the host, which is also its slot and the id its countdown time is
    // asked with.
    uint32_t m_boxId = 0;
    // The second the countdown last showed, or SCORE_BOX_NO_SECONDS while there is no countdown.
    uint32_t m_seconds = SCORE_BOX_NO_SECONDS;
    unsigned m_tipClass = 0;
    float m_effectSize = 0;
    bool m_backdrop = false;
    bool m_art = false;
};

// ---- Host

class ScoreBoxHost : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSubscribeMsg(frameId, UI_MSG_SCORE_ENTRY_SET);
        FrameSubscribeMsg(frameId, UI_MSG_SCORE_ENTRY_REMOVED);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }

    void OnRectChanged(uintptr_t record) override {
        if (!record) return;
        const MathVec2 size = ((const FrameMsgRectChanged*)record)->size;
        MathVec2 centre = {0, 0}, root = {0, 0};
        // The centre is mapped to root coordinates because the placement depends on where the host
        // lies on the screen, not only on its shape.
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        FrameGetRootSize(&root);
        const uint32_t placement = ScoreBoxPlacement(centre, root, size);
        // Moving the host within the same quarter of the screen gives the same flags and needs no
        // new layout.
        if (placement == m_placement) return;
        m_placement = placement;
        FrameInvalidateLayout(frameId);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        for (uint32_t id = 0; id < SCORE_BOX_SLOTS; ++id) {
            const uint32_t box = FrameGetChild(frameId, id);
            if (!box) continue;
            const MathRect cell = ScoreBoxSlot(id, m_placement, {layout.width, layout.height});
            MathVec2 size = {0, 0};
            FrameMeasure(&size, box, {SCORE_BOX_CELL_W, SCORE_BOX_CELL_H});
            // cell.y0 is the cell's bottom edge, so a box lower than its cell stands on the bottom
            // and leaves the space above it free.
            FrameSetRect(box, {cell.x0, cell.y0}, {SCORE_BOX_CELL_W, size.y});
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = ScoreBoxHostMeasure({measure.width, measure.height});
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_SCORE_ENTRY_SET:
            Set((const MissionUiScoreSet*)msg);
            return true;
        case UI_MSG_SCORE_ENTRY_REMOVED:
            // The box id is the child code. Removing an id that has no box finds no child and does
            // nothing.
            if (msg)
                if (const uint32_t box = FrameGetChild(frameId, ((const MissionUiWord*)msg)->value))
                    FrameDestroy(box);
            return true;
        default:
            return false;
        }
    }

private:
    // Adds or updates a box. A new one reads the set as its creation parameter and does not pulse;
    // an existing one gets the same set as a message, which can pulse.
    void Set(const MissionUiScoreSet* set) {
        if (!set || !set->entry) {
            LogMsg(LOG_ERROR, "ScoreBoxHostProc: a score box without its record is dropped");
            return;
        }
        // Why: box ids come from the server; only ids with a slot get a frame, so ids cannot add frames
        // without bound.
        if (set->index >= SCORE_BOX_SLOTS) {
            LogMsg(LOG_ERROR, "ScoreBoxHostProc: score box %u has no slot (0 to %u); not shown", set->index,
                   SCORE_BOX_SLOTS - 1);
            return;
        }
        if (const uint32_t box = FrameGetChild(frameId, set->index))
            FrameSendMsg(box, SCORE_BOX_MSG_UPDATE, (uintptr_t)set, nullptr);
        else
            FrameCreate(frameId, SCORE_BOX_STYLE, set->index, ScoreBoxProc, (uintptr_t)set, nullptr);
        FrameInvalidateLayout(frameId);
    }

    // Zero is the landscape placement in the lower left, the same value ScoreBoxPlacement gives
    // when no flag applies.
    uint32_t m_placement = 0;
};

} // namespace

// Returns the cell in the host's upward coordinates. The main axis runs across in landscape and
// down in portrait. The main row lies along the host edge nearer the screen's border, and box 3
// goes one step inward.
MathRect ScoreBoxSlot(uint32_t boxId, uint32_t placement, const MathVec2& size) {
    // The id indexes a table of SCORE_BOX_SLOTS entries. The host keeps to this by dropping larger
    // ids in Set and looping below the limit in OnLayout.
    ASSERT(boxId < SCORE_BOX_SLOTS);
    const bool portrait = placement & SCORE_BOX_PLACE_PORTRAIT;
    // Positions along the main axis from the middle m, and the row: box 0 in the middle of a row of three
    // (1, 0, 2), 4 and 5 a centred pair in the same row, 3 centred in the second row.
    const float d = portrait ? SCORE_BOX_CELL_H : SCORE_BOX_CELL_W;
    const float m = (portrait ? size.y : size.x) / 2;
    // With m = 233 and d = 150, boxes 1, 0 and 2 start at 0, 158 and 316, and the last ends at
    // 466. Boxes 4 and 5 start at 79 and 237, which leaves the same gap of 8 between them.
    const float along[SCORE_BOX_SLOTS] = {
        m - d / 2, m - (1.5f * d + SCORE_BOX_ROW_GAP), m + d / 2 + SCORE_BOX_ROW_GAP,
        m - d / 2, m - (d + SCORE_BOX_ROW_GAP / 2),    m + SCORE_BOX_ROW_GAP / 2};
    const bool second = boxId == 3;
    // Cross positions and the main axis in top-down units (y from the host's top), turned upward at the end.
    float x = 0, top = 0;
    if (!portrait) {
        const bool upper = placement & SCORE_BOX_PLACE_UPPER;
        // In the upper half the main row sits at the host's top and box 3 goes below it. In the
        // lower half the row sits at the bottom and box 3 goes above.
        const float e = upper ? 0 : size.y - SCORE_BOX_CELL_H;
        x = along[boxId];
        top = second ? (upper ? e + SCORE_BOX_ROW_STEP_LANDSCAPE : e - SCORE_BOX_ROW_STEP_LANDSCAPE) : e;
    } else {
        const bool left = !(placement & SCORE_BOX_PLACE_RIGHT);
        const float e = left ? 0 : size.x - SCORE_BOX_CELL_W;
        x = second ? (left ? e + SCORE_BOX_ROW_STEP_PORTRAIT : e - SCORE_BOX_ROW_STEP_PORTRAIT) : e;
        top = along[boxId];
    }
    // Turns the distance from the top into a bottom edge: in a host 208 high, a cell 100 high at
    // top 0 gets its bottom at 108.
    const float bottom = size.y - (top + SCORE_BOX_CELL_H);
    return {x, bottom, x + SCORE_BOX_CELL_W, bottom + SCORE_BOX_CELL_H};
}

MathVec2 ScoreBoxHostMeasure(const MathVec2& available) {
    // The sizes fit the slots: 466 less two gaps of 8 leaves 450 for three cells across, and 208
    // less the step of 108 leaves 100 for the other row. In portrait, 316 leaves 300 for three
    // cells down and 308 less 158 leaves 150. A square space counts as landscape, as in
    // ScoreBoxPlacement.
    return available.x >= available.y ? MathVec2{466, 208} : MathVec2{308, 316};
}

// A centre at (900, 100) in a root of 1024 by 768 with a host of 466 by 208 gives
// SCORE_BOX_PLACE_RIGHT alone. A centre exactly in the middle counts as left and lower.
uint32_t ScoreBoxPlacement(const MathVec2& centre, const MathVec2& rootSize, const MathVec2& hostSize) {
    uint32_t flags = 0;
    if (centre.x > rootSize.x / 2) flags |= SCORE_BOX_PLACE_RIGHT;
    // Root units grow upward: above the middle is a larger y.
    if (centre.y > rootSize.y / 2) flags |= SCORE_BOX_PLACE_UPPER;
    if (hostSize.x < hostSize.y) flags |= SCORE_BOX_PLACE_PORTRAIT;
    return flags;
}

// The gap is counted even when the label or the row is missing, so a box without children still
// measures SCORE_BOX_LABEL_GAP high.
float ScoreBoxMeasureHeight(float labelHeight, bool icon, bool text, float textHeight) {
    const float row = icon && text ? std::max(SCORE_BOX_ICON, textHeight)
                      : text       ? textHeight
                      : icon       ? SCORE_BOX_ICON
                                   : 0;
    return labelHeight + SCORE_BOX_LABEL_GAP + row;
}

// Kinds 11 to 13, 15 and everything from 18 up show no icon. SetIcon asks here first, so such a
// kind never reaches the image list.
bool ScoreBoxIconShown(uint32_t iconKind) {
    return iconKind <= 10 || iconKind == 14 || iconKind == 16 || iconKind == 17;
}

int32_t ScoreBoxHostProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ScoreBoxHost>::Proc(hdr, msg, result);
}

int32_t ScoreBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ScoreBox>::Proc(hdr, msg, result);
}
