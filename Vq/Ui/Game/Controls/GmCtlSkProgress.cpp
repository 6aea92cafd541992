// GmCtlSkProgress.cpp: the skill progress control and its flashes: the row's children, its bar states and
// timing, its layout by shape and by the half of the screen it sits in, and the flashes' fades.
#include "Vq/Ui/Game/Controls/GmCtlSkProgress.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>

namespace {

// Each row keeps a small state behind hdr->param, and messages from the owner turn into messages
// to its bar child. START sets the bar's scale and rate, SET_SKILL fills the image, tooltip and
// label, and the finish and interrupt messages change the skin and add flash children. A moved or
// resized row works out which half of the screen it is in, and the next layout reads that to place
// the bar and the tooltip. Flashes are frames of their own: they fade in, wait on a timer, fade
// out and then destroy themselves, so the row never has to remove a finished one.
constexpr uint32_t SKPROG_CHILD_STYLE = 0x100;
constexpr uint32_t SKPROG_BAR_RUNNING = 3, SKPROG_BAR_FINISHED = 2, SKPROG_BAR_STOPPED = 0;
// Width over height from which the bar goes beside the image: 200 x 40 gives 5 and is wide, 40 x
// 40 gives 1 and is not.
constexpr float SKPROG_WIDE = 1.2f;
constexpr uint32_t SKPROG_TIP_ANCHOR = 3, SKPROG_TIP_ALIGN_UPPER = 10, SKPROG_TIP_ALIGN_LOWER = 3;
constexpr unsigned SKPROG_FLASH_TIMER = 0;
constexpr unsigned SKPROG_NOTIFY_MOUSE_DOWN = 5;

// Row 0 is the finish flash, rows 1 and 2 play together on an interrupt. The row index is also
// added to the first flash child code, so the order here must follow the order of those codes. Row
// 0 fades in over 0.2 s to opacity 0.8 and out over 1.1 s, 1.3 s in all; row 2 takes 1.3 + 2.5 =
// 3.8 s.
const GmCtlSkillProgressFlash SKPROG_FLASHES[3] = {
    {155927, 16, 16, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f},
    {155929, 16, 16, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f},
    {155931, 16, 16, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f},
};
// Indexed like SKPROG_FLASHES. The bar sits on layer 0 and the image on layer 1, so each child has
// a layer to itself.
constexpr int32_t SKPROG_FLASH_DEPTH[3] = {4, 3, 2};

struct GmSkProgressState {
    uint32_t frameId;
    uint32_t skillId;
    // 1 while the row's centre is below the middle of the screen; set on a rect change and read by
    // the layout.
    uint32_t lowerHalf;
};

bool SkProgHasImage(const FrameMsgHdr* hdr) {
    return !(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE);
}

uint32_t SkProgBar(uint32_t frameId) {
    return FrameGetChild(frameId, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
}

void SkProgBarSend(uint32_t frameId, unsigned msgId, uintptr_t value) {
    if (const uint32_t bar = SkProgBar(frameId)) FrameSendMsg(bar, msgId, value, nullptr);
}

// index (0 to 2) selects the art, the child code and the depth together. A row without an image
// has nothing to flash over, so the call does nothing there.
void SkProgFlash(const FrameMsgHdr* hdr, unsigned index) {
    if (!SkProgHasImage(hdr)) return;
    const uint32_t code = GM_CTL_SKILL_PROGRESS_CHILD_FLASH_FINISH + index;
    // Why: a second end of the same row restarts its flash instead of stacking a second child of that code.
    if (const uint32_t old = FrameGetChild(hdr->frameId, code)) FrameDestroy(old);
    const uint32_t flash = FrameCreate(hdr->frameId, 0, code, GmCtlSkillProgressFlashProc,
                                       (uintptr_t)&SKPROG_FLASHES[index], nullptr);
    FrameSetDepthLayer(flash, SKPROG_FLASH_DEPTH[index]);
    // The new child has no rect yet; SkProgLayout gives it the image's square.
    FrameInvalidateLayout(hdr->frameId);
}

// Builds the fixed children. The bar exists in every row, the image only without the NO_IMAGE
// style, so other code must test the style before it expects an image.
void SkProgCreate(const FrameMsgHdr* hdr) {
    // A nonzero slot would already hold a state, and overwriting it would lose the pointer that
    // DESTROY deletes.
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    *hdr->param = (uintptr_t) new GmSkProgressState{hdr->frameId, 0, 0};
    FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
    if (SkProgHasImage(hdr)) {
        const uint32_t image = FrameCreate(hdr->frameId, SKPROG_CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE,
                                           Controls::SkillImage::Proc, 0, nullptr);
        FrameSetDepthLayer(image, 1);
    }
    const uint32_t bar = FrameCreate(hdr->frameId, SKPROG_CHILD_STYLE, GM_CTL_SKILL_PROGRESS_CHILD_BAR,
                                     UiCtlProgressActionProc, 0, nullptr);
    FrameSetDepthLayer(bar, 0);
    FrameSetMouseMask(bar, 0, 0xFFFFFFFF);
    FrameSendMsg(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SKPROG_BAR_RUNNING, nullptr);
}

// Without full the bar keeps the value it had reached; only its skin and pulse change.
void SkProgFinish(const FrameMsgHdr* hdr, bool full) {
    SkProgFlash(hdr, 0);
    SkProgBarSend(hdr->frameId, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SKPROG_BAR_FINISHED);
    SkProgBarSend(hdr->frameId, UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT, 0);
    if (full) {
        // A current of 1 on a scale of 1 is full, whatever scale START had set before, such as
        // 1500.
        SkProgBarSend(hdr->frameId, CTL_PROGRESS_MSG_SET_MAX, 1);
        SkProgBarSend(hdr->frameId, CTL_PROGRESS_MSG_SET_CURRENT, 1);
    }
}

// Rate 0 freezes the bar where it was, since its maximum and current value are left alone. A later
// START sets the rate again.
void SkProgInterrupt(const FrameMsgHdr* hdr) {
    const float stop = 0;
    SkProgBarSend(hdr->frameId, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&stop);
    SkProgFlash(hdr, 1);
    SkProgFlash(hdr, 2);
    SkProgBarSend(hdr->frameId, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SKPROG_BAR_STOPPED);
    SkProgBarSend(hdr->frameId, UI_CTL_PROGRESS_ACTION_MSG_PULSE, 0);
}

// An id past the table becomes 0 before the comparison, so a bad id on an empty row is logged but
// changes nothing else. An unchanged id returns early and spares rebuilding the tooltip and label.
void SkProgSetSkill(const FrameMsgHdr* hdr, GmSkProgressState* s, uint32_t skill) {
    if (skill >= SKILLS) {
        LogMsg(LOG_ERROR, "GmCtlSkillProgressProc: skill %u is past the skill table; shown as no skill", skill);
        skill = 0;
    }
    if (skill == s->skillId) return;
    s->skillId = skill;
    if (SkProgHasImage(hdr)) {
        const uint32_t image = FrameGetChild(hdr->frameId, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE);
        if (!image) ASSERT_TEXT("iconFrameId");
        FrameSendMsg(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
        if (skill) {
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
            FrameSetTooltip(image, 0, GmTipSkillProc, (uintptr_t)&tip, sizeof tip);
        } else {
            // Otherwise the tooltip of the previous skill would stay on an empty image.
            FrameClearTooltip(image);
        }
    }
    // The label is set with or without an image; skill 0 sends null.
    SkProgBarSend(hdr->frameId, CTL_PROGRESS_MSG_SET_LABEL,
                  skill ? (uintptr_t)TextGet(ConstSkillGetData(skill)->nameText) : 0);
}

// The bar counts in milliseconds: 0.75 s gives a maximum of 750, run through at a rate of 1000.
// All the values are sent again, which also undoes the zero rate of an interrupt and the scale of
// 1 of a full finish.
void SkProgStart(uint32_t frameId, const float* seconds) {
    // Null, NaN, infinite, zero and negative times all become 0, so the conversion to an integer
    // below never sees them.
    const float t = seconds && std::isfinite(*seconds) && *seconds > 0 ? *seconds : 0;
    const float rate = 1000;
    SkProgBarSend(frameId, CTL_PROGRESS_MSG_SET_MAX, (uint32_t)std::ceil(t * 1000));
    SkProgBarSend(frameId, CTL_PROGRESS_MSG_SET_CURRENT, 0);
    SkProgBarSend(frameId, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&rate);
    SkProgBarSend(frameId, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SKPROG_BAR_RUNNING);
}

// The image is a square of the shorter side in the top left corner; y grows upwards. A wide row of
// 200 x 40 with a preferred bar height of 16 puts the bar at (40, 12), sized 160 x 16. A 40 x 40
// row puts it at y = -16 under the image, or at y = 40 above it in the lower half. The bar may
// therefore lie outside the row's own rect, always on the side towards the middle of the screen.
void SkProgLayout(const FrameMsgHdr* hdr, const GmSkProgressState& s, float w, float h) {
    const uint32_t id = hdr->frameId;
    const float side = std::min(w, h);
    const MathVec2 imagePos = {0, h - side};
    const uint32_t image = SkProgHasImage(hdr) ? FrameGetChild(id, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE) : 0;
    if (SkProgHasImage(hdr) && !image) ASSERT_TEXT("iconFrameId");
    if (image) FrameSetRect(image, imagePos, {side, side});
    const uint32_t bar = SkProgBar(id);
    MathVec2 barPos = {0, 0}, barSize = {0, 0};
    if (bar) {
        MathVec2 preferred = {0, 0};
        FrameGetPreferredSize(&preferred, bar);
        // The height test guards the division; a row of height 0 takes the other branch.
        if (h > 0 && w / h >= SKPROG_WIDE) {
            barSize = {w - side, std::min(preferred.y, h)};
            barPos = {side, h / 2 - barSize.y / 2};
        } else {
            barSize = {side, preferred.y};
            barPos = {0, s.lowerHalf ? h : h - side - preferred.y};
        }
        FrameSetRect(bar, barPos, barSize);
    }
    // Flashes come and go, so absent ones are skipped. The loop relies on the three flash codes
    // being consecutive.
    for (uint32_t code = GM_CTL_SKILL_PROGRESS_CHILD_FLASH_FINISH; code <= GM_CTL_SKILL_PROGRESS_CHILD_FLASH_INTERRUPT_2;
         ++code)
        if (const uint32_t flash = FrameGetChild(id, code)) FrameSetRect(flash, imagePos, {side, side});
    if (image) {
        // Moves the tooltip from the image to the bar, so that it does not cover the bar. In the
        // lower half the bar's height is added to reach its top edge: for the 40 x 40 row above
        // the offset is (0, 56), in the upper half (0, -16).
        const MathVec2 offset = {barPos.x - imagePos.x, barPos.y - imagePos.y + (s.lowerHalf ? barSize.y : 0)};
        FrameSetTooltipPlacement(image, SKPROG_TIP_ANCHOR, s.lowerHalf ? SKPROG_TIP_ALIGN_LOWER : SKPROG_TIP_ALIGN_UPPER,
                                 offset);
    }
}

void SkProgRectChanged(const FrameMsgHdr* hdr, GmSkProgressState* s, const FrameMsgRectChanged& rect) {
    MathVec2 centre = {0, 0}, root = {0, 0};
    const MathVec2 local = {rect.size.x / 2, rect.size.y / 2};
    FrameMapPoint(&centre, hdr->frameId, local, 0);
    FrameGetRootSize(&root);
    // On a screen 768 high, a centre at y = 300 is lower and one at exactly 384 is upper.
    const uint32_t lower = centre.y < root.y / 2 ? 1 : 0;
    // Only a change of half needs a new layout from here, so moves within one half cost nothing
    // more.
    if (lower == s->lowerHalf) return;
    s->lowerHalf = lower;
    FrameInvalidateLayout(hdr->frameId);
}

} // namespace

int32_t GmCtlSkillProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    GmSkProgressState* s = hdr->param ? (GmSkProgressState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        SkProgCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        // A press on any child is passed up as the row's own click, and the base procedure does
        // not see it.
        if (n.notifyId == SKPROG_NOTIFY_MOUSE_DOWN)
            return FrameNotify(hdr->frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_CLICK, n.wparam, n.lparam);
        // The child code is checked as well, so that only the bar's notification 7 reaches the
        // parent as the end of the row.
        if (n.notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_ENDED && n.childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR)
            return FrameNotify(hdr->frameId, GM_CTL_SKILL_PROGRESS_NOTIFY_ENDED, n.wparam, n.lparam);
        break;
    }
    case FRAME_MSG_RECT_CHANGED:
        if (s) SkProgRectChanged(hdr, s, *(const FrameMsgRectChanged*)msg);
        break;
    case FRAME_MSG_LAYOUT:
        if (s) SkProgLayout(hdr, *s, ((const FrameMsgLayout*)msg)->width, ((const FrameMsgLayout*)msg)->height);
        break;
    case GM_CTL_SKILL_PROGRESS_MSG_FINISH:
    case GM_CTL_SKILL_PROGRESS_MSG_FINISH_FULL:
        SkProgFinish(hdr, hdr->msgId == GM_CTL_SKILL_PROGRESS_MSG_FINISH_FULL);
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT:
        SkProgInterrupt(hdr);
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
        if (!result) ASSERT_TEXT("skillId");
        *(uint32_t*)result = s ? s->skillId : 0;
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL:
        if (s) SkProgSetSkill(hdr, s, (uint32_t)msg);
        return 0;
    case GM_CTL_SKILL_PROGRESS_MSG_START:
        SkProgStart(hdr->frameId, (const float*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Keeps its own copy of the create parameter, so the caller's struct need not outlive the
// creation.
int32_t GmCtlSkillProgressFlashProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const GmCtlSkillProgressFlash* flash = hdr->param ? (const GmCtlSkillProgressFlash*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        // msg points at a slot that holds the create parameter, hence the double dereference.
        const GmCtlSkillProgressFlash* create = (const GmCtlSkillProgressFlash*)*(const uintptr_t*)msg;
        if (!create) ASSERT_TEXT("msg.createParam");
        if (!create->artworkStaticFilename) ASSERT_TEXT("createParam.artworkStaticFilename");
        *hdr->param = (uintptr_t) new GmCtlSkillProgressFlash(*create);
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        FrameFadeOpacity(hdr->frameId, 0, create->opacity, create->fadeInSeconds, FRAME_FADE_FROM_SOURCE);
        // The timer fires when the fade-in is over. An infinite fade-out sets no timer, so that
        // flash stays until its frame is destroyed from outside.
        if (!std::isinf(create->fadeOutSeconds)) FrameSetTimer(hdr->frameId, SKPROG_FLASH_TIMER, create->fadeInSeconds);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete flash;
        *hdr->param = 0;
        break;
    case FRAME_MSG_TIMER:
        if (flash && ((const FrameMsgTimer*)msg)->code == SKPROG_FLASH_TIMER) {
            // Stops a further tick from starting the fade-out again.
            FrameKillTimer(hdr->frameId, SKPROG_FLASH_TIMER);
            // Starts from the opacity actually reached, so there is no jump if the fade-in has not
            // quite finished. The end of this fade destroys the frame, which frees the copy
            // through DESTROY.
            FrameFadeOpacity(hdr->frameId, FrameGetOpacity(hdr->frameId), 0, flash->fadeOutSeconds, FRAME_FADE_DESTROY);
        }
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (flash && (content.layerMask & 0x20)) {
            const MathRect corners = {flash->corners[0], flash->corners[1], flash->corners[2], flash->corners[3]};
            FrameContentAddArtGridEx(hdr->frameId, content.client, corners, UiArtPath(flash->artworkStaticFilename).text,
                                     {flash->artWidth, flash->artHeight}, 0, 0, 5, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
