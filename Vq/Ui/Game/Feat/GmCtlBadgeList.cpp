// GmCtlBadgeList.cpp: the badge list: up to three mode icons side by side, earlier ones on top, each with
// its own tooltip text or the list's shared tooltip value, scaled down together when space is short.
#include "Vq/Ui/Game/Feat/FeatBoard.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Keeps one child icon for each set bit among the lowest three and lays the icons out in a row
// that shrinks to fit. Creation and the messages that change the bits, the value or a text all end
// in Rebuild, which destroys the icons and makes them again from the stored state; the compact
// switch only asks for a new layout. Layout and measuring rest on the free functions at the end,
// which hold no state.
constexpr float BADGE_SIDE = 64, BADGE_STEP = 48, BADGE_STEP_COMPACT = 16;
constexpr uint32_t s_badgeImage[CHAR_BADGES] = {0, 1, 3};

unsigned BadgeCount(uint32_t bits) {
    unsigned count = 0;
    // Higher bits are ignored, so 0x8 counts as no badge.
    for (unsigned i = 0; i < CHAR_BADGES; ++i) count += (bits >> i) & 1u;
    return count;
}

class GmCtlBadgeList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which is the bits themselves and not an
        // address.
        m_bits = (uint32_t)*(const uintptr_t*)record;
        Rebuild();
    }

    void OnDestroy() override {
        for (wchar*& text : m_texts) {
            MemFree(text);
            text = nullptr;
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect rects[CHAR_BADGES];
        const unsigned count = GmCtlBadgeListPlace(m_bits, m_compact, {layout.width, layout.height}, rects);
        // The rectangles are packed while child codes are badge indices: bits 0x5 give rects[0] to
        // child 0 and rects[1] to child 2. The index advances even when a child is missing, so
        // later badges keep their own place.
        unsigned placed = 0;
        for (uint32_t i = 0; i < CHAR_BADGES && placed < count; ++i) {
            if (!(m_bits & (1u << i))) continue;
            const MathRect& r = rects[placed++];
            if (const uint32_t badge = FrameGetChild(frameId, i))
                FrameSetRect(badge, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (measure.result) *measure.result = GmCtlBadgeListMeasure(m_bits, m_compact, {measure.width, measure.height});
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case GM_CTL_BADGE_LIST_MSG_SET_BITS:
            m_bits = (uint32_t)msg;
            Rebuild();
            return true;
        case GM_CTL_BADGE_LIST_MSG_SET_VALUE:
            m_value = msg;
            Rebuild();
            return true;
        case GM_CTL_BADGE_LIST_MSG_SET_TEXT: {
            const GmCtlBadgeText* text = (const GmCtlBadgeText*)msg;
            if (!text) ASSERT_TEXT("msg");
            if (text->index >= CHAR_BADGES) ASSERT_TEXT("badgeIndex < CHAR_BADGES");
            MemFree(m_texts[text->index]);
            m_texts[text->index] = text->codedText ? StrDup(text->codedText) : nullptr;
            // A text for a badge whose bit is clear is kept and takes effect once the bit is set.
            Rebuild();
            return true;
        }
        case GM_CTL_BADGE_LIST_MSG_SET_COMPACT:
            m_compact = msg != 0;
            FrameInvalidateLayout(frameId);
            return true;
        default:
            return false;
        }
    }

private:
    void Rebuild() {
        // The old icons go first because the new ones reuse the same child codes.
        for (uint32_t i = 0; i < CHAR_BADGES; ++i)
            if (const uint32_t badge = FrameGetChild(frameId, i)) FrameDestroy(badge);
        for (uint32_t i = 0; i < CHAR_BADGES; ++i) {
            if (!(m_bits & (1u << i))) continue;
            const uint32_t badge = FrameCreate(frameId, 0, i, UiCtlModeIconProc, s_badgeImage[i], nullptr);
            if (!badge) continue;
            // Icons are 64 wide but 48 or 16 apart, so they overlap; the layers 0, -1, -2 settle
            // which one covers its neighbour.
            FrameSetDepthLayer(badge, -(int32_t)i);
            if (const wchar* text = m_texts[i])
                FrameSetTooltip(badge, 0, UiTipTextProc, (uintptr_t)text, (StrLen(text) + 1) * sizeof(wchar));
            else
                FrameSendMsg(badge, UI_CTL_MODE_ICON_MSG_TOOLTIP, m_value, nullptr);
        }
        FrameInvalidateLayout(frameId);
    }

    uint32_t m_bits = 0;
    uintptr_t m_value = 0;
    wchar* m_texts[CHAR_BADGES] = {};
    bool m_compact = false;
};

} // namespace

MathVec2 GmCtlBadgeListNaturalSize(uint32_t bits, bool compact) {
    const unsigned n = BadgeCount(bits);
    if (!n) return {0, BADGE_SIDE};
    // At least one badge is set here, so n - 1 cannot wrap. Three badges give 64 + 2 * 16 = 96
    // when compact and 3 * 64 = 192 otherwise.
    return {compact ? BADGE_SIDE + (n - 1) * BADGE_STEP_COMPACT : n * BADGE_SIDE, BADGE_SIDE};
}

unsigned GmCtlBadgeListPlace(uint32_t bits, bool compact, const MathVec2& size, MathRect* rects) {
    const MathVec2 natural = GmCtlBadgeListNaturalSize(bits, compact);
    if (natural.x <= 0) return 0;
    // One scale for both directions, at most 1. Three wide badges in 96 x 64 give min(1, 0.5, 1) =
    // 0.5, so a side of 32 and a step of 24.
    const float scale = std::min({size.y / BADGE_SIDE, size.x / natural.x, 1.0f});
    // Written as a negation so that a NaN scale is refused along with zero and negative ones.
    if (!(scale > 0)) return 0;
    const float side = std::round(scale * BADGE_SIDE);
    const float step = std::round(scale * (compact ? BADGE_STEP_COMPACT : BADGE_STEP));
    float x = 0;
    unsigned count = 0;
    for (unsigned i = 0; i < CHAR_BADGES; ++i) {
        if (!(bits & (1u << i))) continue;
        const float y = (size.y - side) / 2;
        rects[count++] = {x, y, x + side, y + side};
        x += step;
    }
    return count;
}

MathVec2 GmCtlBadgeListMeasure(uint32_t bits, bool compact, const MathVec2& available) {
    const MathVec2 natural = GmCtlBadgeListNaturalSize(bits, compact);
    float scale = 1;
    // An empty list has natural width 0, which must not become a divisor. With 96 available for
    // 192 x 64 the scale is 0.5 and the result 96 x 32.
    if (available.x > 0 && natural.x > 0) scale = std::min(scale, available.x / natural.x);
    if (available.y > 0) scale = std::min(scale, available.y / BADGE_SIDE);
    return {natural.x * scale, natural.y * scale};
}

int32_t GmCtlBadgeListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmCtlBadgeList>::Proc(hdr, msg, result);
}
