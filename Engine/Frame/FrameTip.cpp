// FrameTip.cpp: tooltips: each frame's tooltip record (the frame to create for it and its placement), the
// one active tooltip that the mouse layer chooses, and the tooltip frame shown for it.
#include "Engine/Frame/FrameLocal.h"

#include <cstring>

// A frame's tooltip; the copy of the creation parameter, when it has one, follows the record.
struct FrameTipRecord {
    uint32_t style;
    FrameProc proc;
    uintptr_t param;     // the copy's address when paramBytes is nonzero
    uint32_t paramBytes; // bytes the record holds room for
    uint32_t anchor;
    uint32_t align;
    float offsetX, offsetY;
};

namespace {

// The tooltip frame is the root's child with this code.
constexpr uint32_t TIP_CHILD_CODE = 0xFFFFFFFF;
constexpr uint32_t DEFAULT_ANCHOR = FRAME_TIP_RIGHT | FRAME_TIP_TOP;
constexpr uint32_t DEFAULT_ALIGN = FRAME_TIP_LEFT | FRAME_TIP_BOTTOM;

CFrame* s_active = nullptr; // the frame whose tooltip is the active one

void* ParamCopy(FrameTipRecord* record) {
    return record + 1;
}

CFrame* ShownTip() {
    const uint32_t tipId = FrameGetChild(1, TIP_CHILD_CODE);
    return tipId ? FrameFromId(tipId) : nullptr;
}

void DestroyShown() {
    if (CFrame* tip = ShownTip()) FrameDestroy(tip->msg.m_frameId);
}

bool WithinTree(CFrame* frame, CFrame* ancestor) {
    for (; frame; frame = FrameParent(frame))
        if (frame == ancestor) return true;
    return false;
}

void PlaceTip(CFrame* owner, uint32_t tipId) {
    if (owner != s_active) ASSERT_TEXT("this == s_active");
    const FrameTipRecord* record = owner->tip.m_tip;
    if (!record) ASSERT_TEXT("m_tip");
    MathVec2 size;
    FrameGetPreferredSize(&size, tipId);
    const MathRect& rect = owner->rect.m_windowRect;
    const float anchorX = (record->anchor & FRAME_TIP_LEFT)    ? rect.x0
                          : (record->anchor & FRAME_TIP_RIGHT) ? rect.x1
                                                               : (rect.x0 + rect.x1) / 2;
    const float anchorY = (record->anchor & FRAME_TIP_BOTTOM) ? rect.y0
                          : (record->anchor & FRAME_TIP_TOP)  ? rect.y1
                                                              : (rect.y0 + rect.y1) / 2;
    const float x = anchorX - ((record->align & FRAME_TIP_LEFT)    ? 0
                               : (record->align & FRAME_TIP_RIGHT) ? size.x
                                                                   : size.x / 2);
    const float y = anchorY - ((record->align & FRAME_TIP_BOTTOM) ? 0
                               : (record->align & FRAME_TIP_TOP)  ? size.y
                                                                  : size.y / 2);
    FrameSetRect(tipId, {x + record->offsetX, y + record->offsetY}, size);
}

void Show(CFrame* owner) {
    if (owner != s_active) ASSERT_TEXT("this == s_active");
    const FrameTipRecord* record = owner->tip.m_tip;
    if (!record || !record->proc) return;
    const uint32_t ownerId = owner->msg.m_frameId;
    uint32_t cancel = 0;
    FrameMsgTooltipQuery query = {ownerId, record->proc, record->param, &cancel};
    FrameMsgBroadcast(FRAME_MSG_TOOLTIP_QUERY, (uintptr_t)&query, nullptr);
    // Why: a subscriber may have destroyed the owner or changed what is active.
    if (cancel || !FrameValidate(ownerId) || s_active != owner || !owner->tip.m_tip) return;
    record = owner->tip.m_tip;
    if (!record->proc) return;
    const uint32_t tipId = FrameCreate(0, record->style | FRAME_STYLE_POPUP, TIP_CHILD_CODE, record->proc,
                                       record->param, nullptr);
    if (!tipId) ASSERT_TEXT("frame");
    if (!FrameValidate(tipId) || !FrameValidate(ownerId) || s_active != owner) return;
    FrameSetMouseMask(tipId, 0, 0xFFFFFFFF);
    PlaceTip(owner, tipId);
}

// The active tooltip's contents or placement changed: it is shown again at once.
void Reshow(CFrame* owner) {
    if (owner != s_active) return;
    DestroyShown();
    if (s_active == owner) Show(owner);
}

// The record of the frame with room for paramBytes, the placement kept (or the defaults for a new one).
FrameTipRecord* Reserve(CFrame* frame, unsigned paramBytes) {
    FrameTipRecord* old = frame->tip.m_tip;
    if (old && old->paramBytes >= paramBytes) return old;
    FrameTipRecord* record = (FrameTipRecord*)MEM_ALLOC_ZERO(sizeof(FrameTipRecord) + paramBytes);
    if (old) {
        record->anchor = old->anchor;
        record->align = old->align;
        record->offsetX = old->offsetX;
        record->offsetY = old->offsetY;
        MemFree(old);
    } else {
        record->anchor = DEFAULT_ANCHOR;
        record->align = DEFAULT_ALIGN;
    }
    frame->tip.m_tip = record;
    return record;
}

} // namespace

// ---- What the mouse layer and the frame system call ----

void FrTipSetActive(CFrame* owner) {
    if (owner == s_active) return;
    CFrame* tip = ShownTip();
    if (tip && owner && WithinTree(owner, tip)) return;
    s_active = owner;
    if (tip) FrameDestroy(tip->msg.m_frameId);
    if (!owner || s_active != owner) return;
    if (!FrameValidate(owner->msg.m_frameId)) ASSERT_TEXT("CMsg::Validate(id)");
    Show(owner);
}

void FrameTooltipRemove(CFrame* frame) {
    if (frame == s_active) {
        s_active = nullptr;
        // Why: the tooltip must not outlive its owner; one already going (an ancestor of the owner) is left.
        CFrame* tip = ShownTip();
        if (tip && tip != frame && !(tip->state & FRAME_STATE_DESTROYING)) FrameDestroy(tip->msg.m_frameId);
    }
    MemFree(frame->tip.m_tip);
    frame->tip.m_tip = nullptr;
}

bool FrTipIsShownTip(const CFrame* frame) {
    const CRelation& relation = frame->relation;
    return relation.m_parent && !relation.m_parent->m_parent && relation.m_childCode == TIP_CHILD_CODE;
}

void FrTipSet(CFrame* frame, uint32_t style, FrameProc frameProc, uintptr_t createParam,
              unsigned createBytes) {
    const uint32_t frameId = frame->msg.m_frameId;
    // Why: the shown tooltip frame was created with the record's copy of the parameter; it goes before the
    // record may be reallocated, so that its classes never see freed memory.
    const bool active = frame == s_active;
    if (active) {
        DestroyShown();
        if (!FrameValidate(frameId)) return;
    }
    FrameTipRecord* record = Reserve(frame, createBytes);
    record->style = style;
    record->proc = frameProc;
    if (createBytes) {
        memcpy(ParamCopy(record), (const void*)createParam, createBytes);
        record->param = (uintptr_t)ParamCopy(record);
    } else {
        record->param = createParam;
    }
    record->paramBytes = createBytes;
    if (active && s_active == frame) Show(frame);
}

void FrTipSetPlacement(CFrame* frame, uint32_t anchorFlags, uint32_t alignFlags, const MathVec2& offset) {
    if (!frame->tip.m_tip) frame->tip.m_tip = (FrameTipRecord*)MEM_ALLOC_ZERO(sizeof(FrameTipRecord));
    FrameTipRecord* record = frame->tip.m_tip;
    record->anchor = anchorFlags;
    record->align = alignFlags;
    record->offsetX = offset.x;
    record->offsetY = offset.y;
    Reshow(frame);
}

// ---- Entry points ----

void FrameSetTooltip(uint32_t frameId, uint32_t style, FrameProc frameProc, uintptr_t createParam,
                     unsigned createBytes) {
    CFrame* frame = FrameArg(frameId);
    if (!frameProc) ASSERT_TEXT("frameProc");
    if (createBytes && !createParam) ASSERT_TEXT("!createBytes || createParam");
    FrTipSet(frame, style, frameProc, createParam, createBytes);
}

void FrameSetTooltipPlacement(uint32_t frameId, uint32_t anchorFlags, uint32_t alignFlags,
                              const MathVec2& offset) {
    FrTipSetPlacement(FrameArg(frameId), anchorFlags, alignFlags, offset);
}

void FrameClearTooltip(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    if (FrameTipRecord* record = frame->tip.m_tip) {
        record->style = 0;
        record->proc = nullptr;
        record->param = 0;
        record->paramBytes = 0;
    }
    // The owner stays active without a tooltip frame: a later FrameSetTooltip shows at once.
    if (frame == s_active) DestroyShown();
}

unsigned FrameHasTooltip(uint32_t frameId) {
    const FrameTipRecord* record = FrameArg(frameId)->tip.m_tip;
    return record && record->proc ? 1 : 0;
}
