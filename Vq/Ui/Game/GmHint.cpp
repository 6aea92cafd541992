// GmHint.cpp: the hint queue's item: a hint box with a picture or a skill icon beside a text that explains
// something at the moment it matters; it waits for its turn and its time, fades in, stays and fades out.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmNoticeLocal.h"
#include "Vq/Ui/Game/GmQueueItem.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Shows one hint as an item of a frame queue. Creation picks the picture and text for the device
// in use, builds the child frames and leaves the box invisible until its turn. The time on screen
// comes from the record or, when that gives none, from the length of the text once it has been
// decoded. Starting to show fades the box in, sets the timer and broadcasts the hint's id. Layout
// and measuring share one routine, and the side for the picture follows the half of the screen the
// box is in.
constexpr uint32_t GM_HINT_CLASS_STYLE = 0x20;
constexpr uint32_t GM_HINT_BASE_FLAGS = 1;
constexpr uint32_t GM_HINT_TEXT_STYLE = 0x300;
constexpr uint32_t GM_HINT_PICTURE_STYLE = 0x8000;
constexpr int32_t GM_HINT_FONT_STYLE = 7;
constexpr float GM_HINT_PICTURE_SIZE = 96, GM_HINT_SKILL_SIZE = 64;
constexpr float GM_HINT_GAP = 4;
constexpr float GM_HINT_FADE = 1;
constexpr uint32_t GM_HINT_TIMER = 0;
constexpr unsigned GM_HINT_TEXT_CHARS = 128;
constexpr uint32_t GM_HINT_ALL_BITS = 0xFFFFFFFF;
constexpr uint32_t GM_HINT_PLACE_LEFT = 0x94, GM_HINT_PLACE_RIGHT = 0x98, GM_HINT_PLACE_TEXT = 0x30;
constexpr uint32_t GM_HINT_MEASURE_TEXT = 0x114;
constexpr float GM_HINT_MEASURE_BOTTOM = -10000;

bool GmHintHasText(const wchar* text) {
    return text && text[0];
}

class GmHint : public GmQueueItem {
public:
    GmHint() : GmQueueItem(GM_HINT_TIMER, GM_HINT_FADE) {}

    static void ClassCreate(FrameClassCreate* record) {
        *record->style |= GM_HINT_CLASS_STYLE;
        // The hint box's chrome; the hint's record is its own.
        record->baseProc = UiCtlTipProc;
        record->baseFlags = GM_HINT_BASE_FLAGS;
        record->baseCreateParam = 0;
    }

    void OnCreate(uintptr_t record) override {
        // The record holds the create parameter, which is itself the pointer to the hint, hence
        // the two steps.
        const GmHintRecord* hint = (const GmHintRecord*)*(const uintptr_t*)record;
        // Set before the first early return, so that even an empty item stays invisible while it
        // waits.
        FrameSetOpacity(frameId, 0);
        if (!hint) {
            LogMsg(LOG_ERROR, "GmHintProc: a hint without its record leaves the queue at its turn");
            m_empty = true;
            return;
        }
        m_hintId = hint->hintId;
        // Milliseconds become seconds: 2500 gives 2.5. A result of 0 means that the time is to be
        // taken from the text later.
        m_seconds = (float)hint->milliseconds / 1000.0f;
        FrameSetTextStyle(frameId, GM_HINT_FONT_STYLE);
        const GmNoticeCalls& calls = GmNoticeCallsGet();
        const wchar* text = hint->text;
        uint32_t image = hint->image;
        // Picture and text are replaced independently, and only where the variant is given. The
        // gamepad's variants are applied second, so they win over the Steam Deck's when both
        // apply.
        if (calls.steamDeck()) {
            if (hint->imageSteamDeck) image = hint->imageSteamDeck;
            if (GmHintHasText(hint->textSteamDeck)) text = hint->textSteamDeck;
        }
        if (FrameIsGamepadActive()) {
            if (hint->imageGamepad) image = hint->imageGamepad;
            if (GmHintHasText(hint->textGamepad)) text = hint->textGamepad;
        }
        // The range includes its first id and excludes its end; the distance from the first id is
        // the skill bar slot. An empty slot gives skill 0 and no icon, yet the text below is still
        // made.
        if (m_hintId >= GM_HINT_ID_SKILL_FIRST && m_hintId < GM_HINT_ID_SKILL_TERM) {
            // A skill's hint shows the skill or nothing: never its picture.
            if (const uint32_t skill = calls.skillInSlot(m_hintId - GM_HINT_ID_SKILL_FIRST)) {
                if (const uint32_t icon =
                        FrameCreate(frameId, 0, GM_HINT_CHILD_SKILL, Controls::SkillImage::Proc, 0, nullptr)) {
                    FrameSendMsg(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, skill, nullptr);
                    FrameSetMouseMask(icon, 0, GM_HINT_ALL_BITS);
                }
            }
        } else if (image) {
            if (HGrMaterial material = calls.pictureMaterial(image)) {
                const CtlImgDesc desc = {material, {1, 1}, {0, 0}, {GM_HINT_PICTURE_SIZE, GM_HINT_PICTURE_SIZE}};
                FrameCreate(frameId, GM_HINT_PICTURE_STYLE, GM_HINT_CHILD_PICTURE, CtlImgProc, (uintptr_t)&desc, nullptr);
                // The material handle is owned here and is closed once the picture frame has been
                // created.
                HandleClose(material);
            } else {
                LogMsg(LOG_ERROR, "GmHintProc: picture %u of hint %u cannot be shown", image, m_hintId);
            }
        }
        if (GmHintHasText(text)) {
            if (const uint32_t child = FrameCreate(frameId, GM_HINT_TEXT_STYLE, GM_HINT_CHILD_TEXT, CtlTextMlProc,
                                                   (uintptr_t)text, nullptr)) {
                FrameSetTextStyle(child, GM_HINT_FONT_STYLE);
                FrameSetMouseMask(child, 0, GM_HINT_ALL_BITS);
            }
        } else if (m_seconds == 0) {
            // Why: without a time and a text to time it by, the hint would hold the queue forever.
            LogMsg(LOG_ERROR, "GmHintProc: hint %u has neither a time nor a text; it leaves the queue at its turn",
                   m_hintId);
            m_empty = true;
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // Only the text child's decoded notice matters, because the text's length cannot be known
        // before decoding.
        if (notify.childCode != GM_HINT_CHILD_TEXT || notify.notifyId != CTLTEXTML_NOTIFY_DECODED) return;
        // A time given by the record takes precedence over the text's length.
        if (m_seconds != 0) return;
        TArray<wchar> text;
        CtlTextMlGetDecodedText(notify.childId, &text);
        // The time counts what a 128-character buffer holds of the text.
        wchar buffer[GM_HINT_TEXT_CHARS] = {};
        // At most 127 characters are copied, so the last of the zeroed 128 stays as the
        // terminator: a text of 200 is timed by its first 127.
        if (text.Count()) std::copy_n(text.Ptr(), std::min<unsigned>(text.Count(), GM_HINT_TEXT_CHARS - 1), buffer);
        TimeKnown(GmTextDisplaySeconds(buffer));
    }

    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        MathVec2 centre = {rect.size.x / 2, rect.size.y / 2}, inRoot, root;
        FrameMapPoint(&inRoot, frameId, centre, 0);
        FrameGetRootSize(&root);
        // With a root 1280 wide, a centre at 300 is left and one at exactly 640 is right.
        const bool leftHalf = inRoot.x < root.x / 2;
        // A new layout is asked for only when the box changes halves, not on each move within one.
        if (leftHalf != m_leftHalf) {
            m_leftHalf = leftHalf;
            FrameInvalidateLayout(frameId);
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The bottom lies far below zero, so the room offered for measuring the text's height is
        // not limited to the box.
        MathRect margins = {0, GM_HINT_MEASURE_BOTTOM, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.result);
    }


private:
    void StartShowing() override {
        FrameKillTimer(frameId, GM_HINT_TIMER);
        FrameFadeOpacity(frameId, 0, 1, GM_HINT_FADE, 0);
        // The extra second covers the fade-in: a hint of 4 seconds fades for 1 and then stands
        // fully visible for 4 before the timer fires.
        FrameSetTimer(frameId, GM_HINT_TIMER, m_seconds + 1);
        const uint32_t shown[] = {m_hintId};
        FrameBroadcastMsg(UI_MSG_GAME_1A1, (uintptr_t)shown, nullptr);
        FrameActivate(frameId);
    }

    // The picture (or else the skill icon) on the side towards the screen's edge, the text in the rest;
    // with occupied, measured instead of placed, the width the two parts' and the height the greater.
    void PlaceOrMeasure(MathRect* margins, MathVec2* occupied) const {
        uint32_t image = FrameGetChild(frameId, GM_HINT_CHILD_PICTURE);
        float size = GM_HINT_PICTURE_SIZE;
        if (!image) {
            image = FrameGetChild(frameId, GM_HINT_CHILD_SKILL);
            size = GM_HINT_SKILL_SIZE;
        }
        MathVec2 imageSize = {0, 0}, textSize = {0, 0};
        if (image) {
            const uint32_t flags = m_leftHalf ? GM_HINT_PLACE_LEFT : GM_HINT_PLACE_RIGHT;
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, size, size, {}, {}};
            // Dropping the top flag leaves the side the picture sits on, so the gap is taken
            // between picture and text and not from the height.
            const uint32_t edge = (flags & ~FRAME_MARGINS_TOP) & FRAME_MARGINS_EDGE_FLAGS;
            // Both branches take the picture's room out of the margins before the text is handled,
            // so measuring and placing give the text the same kind of remainder.
            if (occupied) {
                FrameMarginsMeasure(image, flags, margins, &imageSize, &params);
                FrameMarginsConsume(GM_HINT_GAP, edge, margins, &imageSize);
            } else {
                FrameMarginsPlace(image, flags, margins, &params);
                FrameMarginsShrink(GM_HINT_GAP, edge, margins);
            }
        }
        if (const uint32_t text = FrameGetChild(frameId, GM_HINT_CHILD_TEXT)) {
            if (occupied)
                FrameMarginsMeasure(text, GM_HINT_MEASURE_TEXT, margins, &textSize, nullptr);
            else
                FrameMarginsPlace(text, GM_HINT_PLACE_TEXT, margins, nullptr);
        }
        // A 96-high picture beside a text 40 high gives a height of 96; without a picture or icon
        // the text's height alone counts.
        if (occupied) *occupied = {imageSize.x + textSize.x, std::max(size * (image ? 1.0f : 0.0f), textSize.y)};
    }

    uint32_t m_hintId = 18;
    bool m_leftHalf = true;
};

} // namespace

int32_t GmHintProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Messages for the frame reach the handlers above through the GmHint instance that
    // UiCtlInstance keeps for it.
    return UiCtlInstance<GmHint>::Proc(hdr, msg, result);
}
