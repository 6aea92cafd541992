// GmCtlSkImageEffect.cpp: the skill image's overlay classes: plain marks over one image of their art, the
// half-transparent cover, the adrenaline fill that blinks ever faster before it ends covered, the activity
// animation, the duration bar over the UI shell's flat progress bar, the recharge clock, the hotkey label,
// the loading picture that fades once its file arrives, and the requirement marks.
#include "Vq/Ui/Game/Controls/GmCtlSkImageEffect.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Random.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Game/GmClock.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiInput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Controls::SkillImage {
namespace {

// SkAnimation wraps at this number, so it must match the image count of the adrenaline and
// activity rows in SK_EFFECT_ARTS.
constexpr unsigned SK_EFFECT_ANIM_IMAGES = 16;
constexpr float SK_EFFECT_ANIM_STEP = 1.0f / 16;
// Blinking starts once this many seconds or fewer are left on the timer.
constexpr float SK_ADRENALINE_BLINK_WINDOW = 4;
// Shortest and longest wait between two blinks. An eighth of the time left is used between them,
// so the longest wait holds above about 2.67 seconds left and the shortest below 0.5.
constexpr float SK_ADRENALINE_BLINK_MIN = 1.0f / 16, SK_ADRENALINE_BLINK_MAX = 1.0f / 3;
// The inner bar counts whole units, so this sets how finely a share of the time can be shown: one
// unit is 0.01 percent.
constexpr uint32_t SK_DURATION_MAX = 10000;
constexpr uint32_t SK_DURATION_INNER_STYLE = 0x100;
constexpr float SK_DURATION_WIDTH = 0.85f, SK_DURATION_BOTTOM = 0.04f;
constexpr uint32_t SK_COVER_ART = 122685;
constexpr uint32_t SK_COVER_COLOUR = 0x80FFFFFF;
constexpr float SK_HOTKEY_SIDE = 24;
constexpr float SK_HOTKEY_DIMMED = 0.5f;
constexpr float SK_LOADING_POLL = 1, SK_LOADING_FADE = 1.5f;
constexpr uint32_t SK_TEXTURE_FLAGS = 16;

// The art of a class: file, format, list parameter and flags, image and art size, image count, and the
// image drawn (plain marks).
struct SkEffectArt {
    uint32_t fileId;
    unsigned format;
    uint32_t param, flags;
    GrImageDims image, art;
    // May be less than the art has room for: 32 x 32 images in 128 x 64 art leave eight places, of
    // which the combo links use six.
    unsigned count;
    // Read by SkMarkProc alone. The handler classes pass their own image number when they draw.
    unsigned drawn;
};

// These values index both SK_EFFECT_ARTS and s_skEffectLists, so their order must be the order of
// the table's rows.
enum : unsigned {
    SK_ART_DISABLED,
    SK_ART_ADRENALINE,
    SK_ART_MARK5,
    SK_ART_LOADING,
    SK_ART_HIGHLIGHT,
    SK_ART_ACTIVITY,
    SK_ART_ORDERED,
    SK_ART_READY,
    SK_ART_DROP,
    SK_ART_PROVIDED,
    SK_ART_REQUIRED,
    SK_ART_WEAPON,
    SK_ART_FAILED,
    SK_ARTS,
};
// The disabled and ordered marks use the same file with a different drawn image, and each still
// gets a list of its own.
constexpr SkEffectArt SK_EFFECT_ARTS[] = {
    {157942, 0, 7, 0x19A, {32, 32}, {64, 64}, 4, 3},         // disabled mark
    {143772, 15, 13, 0x18A, {64, 64}, {256, 256}, 16, 0},    // adrenaline fill
    {265557, 2, 7, 0x180, {56, 56}, {64, 64}, 1, 0},         // mark 5
    {257172, 19, 7, 0x19A, {56, 56}, {64, 64}, 1, 0},        // loading picture
    {144753, 21, 14, 0x100180, {64, 64}, {64, 64}, 1, 0},    // highlight
    {143774, 21, 14, 0x100180, {64, 64}, {256, 256}, 16, 0}, // activity
    {157942, 0, 7, 0x19A, {32, 32}, {64, 64}, 4, 1},         // ordered mark
    {143776, 21, 14, 0x100180, {64, 64}, {64, 64}, 1, 0},    // ready mark
    {265562, 2, 7, 0x19A, {56, 56}, {64, 64}, 1, 0},         // drop-target mark
    {164476, 0, 7, 0x19A, {32, 32}, {128, 64}, 6, 0},        // provided combo link
    {164477, 0, 7, 0x19A, {32, 32}, {128, 64}, 6, 0},        // required combo link
    {158160, 19, 7, 0x19A, {21, 64}, {128, 128}, 9, 0},      // required weapon kind
    {158162, 0, 7, 0x19A, {56, 56}, {64, 64}, 1, 0},         // requirement failed
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(SK_EFFECT_ARTS) / sizeof(SK_EFFECT_ARTS[0]) == SK_ARTS);

// One list per art, shared by every frame of the class that registered it. It is filled at class
// register and emptied at class unregister.
HFrameImageList s_skEffectLists[SK_ARTS];
HFrameImageList s_skCoverList;

void SkEffectListCreate(unsigned art) {
    // A list still present here means the art was registered twice without an unregister between,
    // and the assignment below would lose the first handle.
    if (s_skEffectLists[art]) ASSERT_TEXT("!sm_imageList");
    const SkEffectArt& a = SK_EFFECT_ARTS[art];
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(a.fileId, path);
    s_skEffectLists[art] = FrameImageListCreate(a.format, a.param, a.flags, a.image, a.art, path, a.count);
}

void SkEffectListClose(unsigned art) {
    HandleCloseIfValid(s_skEffectLists[art]);
    // Clearing the slot lets the class register again without tripping the assertion in
    // SkEffectListCreate, and makes SkEffectDraw skip the art.
    s_skEffectLists[art] = nullptr;
}

// Draws nothing when the art has no list, so a class whose list could not be made shows an empty
// overlay.
void SkEffectDraw(uint32_t frameId, const MathRect& rect, unsigned art, unsigned image, unsigned layer) {
    if (s_skEffectLists[art])
        FrameContentAddImage(frameId, rect, s_skEffectLists[art], image, layer, nullptr);
}

// The handler classes register their art through this wrapper: register and unregister reach no object.
template <class T> int32_t SkEffectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_REGISTER) {
        T::ClassRegister();
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CLASS_UNREGISTER) {
        T::ClassUnregister();
        return 0;
    }
    return UiCtlInstance<T>::Proc(hdr, msg, result);
}

// A plain mark: image `drawn` of its art over the whole frame.
template <unsigned ART> int32_t SkMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // A mark keeps no object: the template argument fixes the art, and everything it draws comes
    // from the table and the shared list.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        SkEffectListCreate(ART);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        SkEffectListClose(ART);
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // Bit n of the mask asks for layer n. The image goes into layer 0, so it is added only
        // when bit 0 is set.
        if (content->layerMask & 1u)
            SkEffectDraw(hdr->frameId, content->client, ART, SK_EFFECT_ARTS[ART].drawn, 0);
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

// The 16-image animation the adrenaline fill and the activity overlay share: true when the image changed.
struct SkAnimation {
    // Image and time both start at random, so several overlays created together do not animate in
    // step.
    unsigned image = RandomRange(0, SK_EFFECT_ANIM_IMAGES - 1);
    float time = RandomFloat() * SK_EFFECT_ANIM_STEP;

    bool Step(float dt) {
        time += dt;
        if (time < SK_EFFECT_ANIM_STEP) return false;
        image = (image + 1) % SK_EFFECT_ANIM_IMAGES;
        // The overshoot is dropped and one call moves at most one image. With steps of 0.05 s the
        // image changes on every second step, each 0.1 s, and a long stall never skips images.
        time = 0;
        return true;
    }
};

float SkStepSeconds(uintptr_t record) {
    const float dt = ((const FrameMsgTimeStep*)record)->smoothed;
    // Why: a step that is not a finite, non-negative time would leave the timers stuck or running backwards.
    return std::isfinite(dt) && dt > 0 ? dt : 0;
}

// ---- Adrenaline fill (child 1) ----

class SkAdrenaline : public UiCtlHandler {
public:
    static void ClassRegister() { SkEffectListCreate(SK_ART_ADRENALINE); }
    static void ClassUnregister() { SkEffectListClose(SK_ART_ADRENALINE); }

    void OnCreate(uintptr_t) override { FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP); }

    // Returns true when the message belongs to this class, with its result in answer. Both
    // messages carry a pointer to a float, which must not be null.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == GM_CTL_SK_ADRENALINE_MSG_SET_FRACTION) {
            ASSERT(msg);
            const float value = *(const float*)msg;
            // The fraction is kept within 0 to 1 because OnContent turns it straight into a split
            // position and texture coordinates. A NaN or an infinity counts as empty.
            const float fraction = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f;
            if (fraction != m_fraction) {
                m_fraction = fraction;
                FrameContentInvalidateLayers(frameId, 1);
            }
            return true;
        }
        if (hdr->msgId == GM_CTL_SK_ADRENALINE_MSG_SET_BLINK) {
            ASSERT(msg);
            const float value = *(const float*)msg;
            m_timer = value > 0 ? value : 0; // a NaN starts no blinking either
            // A timer of 10 first blinks when 4 seconds are left. A timer of 2 gets the threshold
            // 2 and so blinks on the next step.
            m_threshold = std::min(m_timer, SK_ADRENALINE_BLINK_WINDOW);
            // Setting the timer also ends any covered phase, including the lasting one after an
            // earlier timer ran out, so the fill shows again.
            if (m_covered) FrameContentInvalidateLayers(frameId, 1);
            m_covered = 0;
            return true;
        }
        return false;
    }

    void OnTimeStep(uintptr_t record) override {
        const float dt = SkStepSeconds(record);
        if (m_animation.Step(dt)) FrameContentInvalidateLayers(frameId, 1);
        // Zero means not running, either never started or already run out. The image animation
        // above goes on regardless.
        if (!(m_timer > 0)) return;
        m_timer -= dt;
        if (m_timer <= 0) {
            m_timer = 0;
            // Set rather than toggled, so the fill ends covered whichever phase the last blink
            // left it in.
            m_covered = 1;
            FrameContentInvalidateLayers(frameId, 1);
        } else if (m_timer <= m_threshold) {
            // Each crossing flips between covered and shown.
            m_covered ^= 1;
            // The next flip comes an eighth of the remaining time later, within the two limits. At
            // 2 seconds left the wait is 0.25, giving the threshold 1.75. At 0.4 the eighth would
            // be 0.05, so 1/16 is used and the threshold is 0.3375. The waits shrink, so the
            // blinking speeds up.
            m_threshold = std::max(0.0f, m_timer - std::clamp(m_timer * 0.125f, SK_ADRENALINE_BLINK_MIN,
                                                              SK_ADRENALINE_BLINK_MAX));
            FrameContentInvalidateLayers(frameId, 1);
        }
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        HFrameImageList list = s_skEffectLists[SK_ART_ADRENALINE];
        // Leaves before the material is fetched, so no handle is open on this path.
        if (!(content->layerMask & 1u) || !list) return;
        MathVec2 size, origin;
        HGrMaterial material = FrameImageListGetImage(list, m_animation.image, &size, &origin);
        const MathRect& r = content->client;
        // Covered is drawn as an empty fill. m_fraction keeps its value, so the fill returns at
        // the right height when the phase flips.
        const float fraction = m_covered ? 0 : m_fraction;
        // The filled part runs from y0 up to the split. With a height of 64 and a fraction of 0.25
        // the split is 16 above y0, and the filled quad shows the last quarter of the image. At 0
        // or 1 one of the two quads would have no height and is left out.
        const float split = r.y0 + (r.y1 - r.y0) * fraction;
        // Quad A: the empty part above the fill, the image's first texel row stretched.
        if (split < r.y1)
            FrameContentAddMaterial(frameId, {r.x0, split, r.x1, r.y1}, material, origin,
                                    {origin.x + size.x, origin.y}, 0, nullptr);
        // Quad B: the filled part, the bottom share of the image.
        if (split > r.y0)
            FrameContentAddMaterial(frameId, {r.x0, r.y0, r.x1, split}, material,
                                    {origin.x, origin.y + size.y * (1 - fraction)},
                                    {origin.x + size.x, origin.y + size.y}, 0, nullptr);
        // The material handle from FrameImageListGetImage is this method's to close once both
        // quads have been added.
        HandleClose(material);
    }

private:
    float m_fraction = 1;
    SkAnimation m_animation;
    // Infinity stays infinity however many steps are taken off, so nothing blinks until a blink
    // message sets a real time.
    float m_timer = std::numeric_limits<float>::infinity();
    float m_threshold = 0;
    uint32_t m_covered = 0;
};

// ---- Activity overlay (child 9) ----

class SkActivity : public UiCtlHandler {
public:
    static void ClassRegister() { SkEffectListCreate(SK_ART_ACTIVITY); }
    static void ClassUnregister() { SkEffectListClose(SK_ART_ACTIVITY); }

    void OnCreate(uintptr_t) override { FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP); }
    void OnTimeStep(uintptr_t record) override {
        if (m_animation.Step(SkStepSeconds(record))) FrameContentInvalidateLayers(frameId, 1);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (content->layerMask & 1u)
            SkEffectDraw(frameId, content->client, SK_ART_ACTIVITY, m_animation.image, 0);
    }

private:
    SkAnimation m_animation;
};

// ---- Duration bar (child 3) ----

class SkDuration : public UiCtlHandler {
public:
    // No art of its own: the picture comes from the inner progress bar. SkEffectProc calls both
    // functions, so they must exist.
    static void ClassRegister() {}
    static void ClassUnregister() {}

    void OnCreate(uintptr_t) override {
        m_inner = FrameCreate(frameId, SK_DURATION_INNER_STYLE, 0, UiCtlProgressFlatProc, 0, nullptr);
        // SetTime reads this maximum back from the bar and scales by it, so it has to be set
        // before the first time message.
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_SET_MAX, SK_DURATION_MAX, nullptr);
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_SET_CURRENT, 0, nullptr);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        MathVec2 preferred;
        FrameGetPreferredSize(&preferred, m_inner);
        const float width = layout->width * SK_DURATION_WIDTH;
        const float pixel = FrameGetPixelSize();
        // Rounds the offset down to a whole pixel so the bar's edge stays sharp. With a height of
        // 64 and a pixel size of 0.5, 2.56 becomes 2.5.
        const float y = std::floor(layout->height * SK_DURATION_BOTTOM / pixel) * pixel;
        FrameSetRect(m_inner, {layout->width / 2 - width / 2, y}, {width, preferred.y});
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId == GM_CTL_SK_DURATION_MSG_SET_COLOR) {
            const uint32_t colour = (uint32_t)msg;
            // This class gets the colour in the message word, while the inner bar wants a pointer
            // to it, hence the address of the local copy.
            FrameSendMsg(m_inner, UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR, (uintptr_t)&colour, nullptr);
            return true;
        }
        if (hdr->msgId == GM_CTL_SK_DURATION_MSG_SET_TIME) {
            ASSERT(msg);
            SetTime(*(const TimePair*)msg);
            return true;
        }
        return false;
    }

private:
    // Sets the bar once and gives it a rate, so it runs down by itself between messages. With 3 of
    // 12 seconds left and a maximum of 10000, the value is 2500 and the rate about -833 a second.
    void SetTime(const TimePair& time) {
        uint32_t max = 0, current = 0;
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_GET_MAX, 0, &max);
        // Must be read before the new value is sent, as the flash below compares the two.
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_GET_CURRENT, 0, &current);
        uint32_t value = 0;
        // Value and rate stay 0 when neither case below applies, such as a total of zero or a NaN,
        // which leaves the bar empty and still.
        float rate = 0;
        // An endless effect shows a full bar. Its rate stays 0, so the bar does not move.
        if (std::isinf(time.remaining) && time.remaining > 0) {
            value = max;
        } else if (time.total > 0 && std::isfinite(time.total) && std::isfinite(time.remaining)) {
            // Why: server times may be out of order; the bar never runs past its ends.
            const float share = std::clamp(time.remaining / time.total, 0.0f, 1.0f);
            value = (uint32_t)std::floor((float)max * share);
            rate = -(float)max / time.total;
        }
        // Flashes only when the bar jumps up, as when an effect is renewed. A correction downwards
        // goes unmarked.
        if (value > current) FrameSendMsg(m_inner, UI_CTL_PROGRESS_FLAT_MSG_FLASH, 0, nullptr);
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_SET_CURRENT, value, nullptr);
        FrameSendMsg(m_inner, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&rate, nullptr);
    }

    uint32_t m_inner = 0;
};

// ---- Recharge countdown clock (child 12) ----

class SkRecharge : public UiCtlHandler {
public:
    static void ClassRegister() {}
    static void ClassUnregister() {}

    // The model is built once over a unit square and scaled to the frame at each draw, so a change
    // of size needs no new model.
    SkRecharge() : m_clock(0) { m_model = m_clock.CreateModel({0, 0, 1, 1}); }
    ~SkRecharge() override { HandleCloseIfValid(m_model); }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != GM_CTL_SK_RECHARGE_MSG_SET_TIME) return false;
        ASSERT(msg);
        const TimePair& time = *(const TimePair*)msg;
        // Why: the clock asserts elapsed <= total; times from the server are brought into that order here.
        const float total = std::isfinite(time.total) && time.total > 0 ? time.total : 0;
        // Stays 0 when the remaining time equals the total or is not finite, which starts the
        // clock from the beginning. Otherwise 5 of 20 seconds left gives 15 elapsed, 25 left is
        // held at 0, and -1 left is held at 20.
        float elapsed = 0;
        if (time.remaining != time.total && std::isfinite(time.remaining))
            elapsed = std::clamp(total - time.remaining, 0.0f, total);
        m_clock.SetTime(elapsed, total);
        // Subscribed here and not at creation, because OnTimeStep drops the subscription when the
        // countdown ends and a new time has to start it again.
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        FrameContentInvalidateLayers(frameId, 1);
        return true;
    }

    void OnTimeStep(uintptr_t record) override {
        // True while the clock is still running, and each such step needs a redraw.
        if (m_clock.Advance(SkStepSeconds(record))) {
            FrameContentInvalidateLayers(frameId, 1);
            return;
        }
        // Unsubscribing comes before the notice. An owner that answers the notice with a new time
        // then keeps the subscription that message makes, and one that destroys this frame leaves
        // nothing to do here.
        FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        FrameNotify(frameId, GM_CTL_SK_RECHARGE_NOTIFY_DONE, 0, 0);
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!(content->layerMask & 1u) || !m_model) return;
        // The scale must be in the world transform before GrModelSetTransform is called. Starting
        // from identity keeps out whatever transform was set earlier.
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 scale = {content->width, content->height, 1};
        GrTransformScale(GR_TRANSFORM_WORLD, &scale);
        GrModelSetTransform(m_model, 0);
        FrameContentAddModels(frameId, 1, &m_model, 0);
    }

private:
    GmClock m_clock;
    HGrModel m_model = nullptr;
};

// ---- Loading picture (child 7) ----

class SkLoading : public UiCtlHandler {
public:
    static void ClassRegister() { SkEffectListCreate(SK_ART_LOADING); }
    static void ClassUnregister() { SkEffectListClose(SK_ART_LOADING); }

    void OnCreate(uintptr_t record) override {
        // The create record points to the file id. Zero is refused because there would be no file
        // to wait for.
        m_pendingFileId = (uint32_t) * (const uintptr_t*)record;
        if (!m_pendingFileId) ASSERT_TEXT("m_pendingFileId");
        FrameSetTimer(frameId, 0, SK_LOADING_POLL);
    }
    // Checks once a second and sets the timer again only while the file is missing. The first
    // check also waits a second, so the picture stays for at least that long plus the 1.5 second
    // fade, which then destroys the frame.
    void OnTimer(uintptr_t) override {
        if (FileExists(nullptr, m_pendingFileId, 0))
            FrameFadeOpacity(frameId, 1, 0, SK_LOADING_FADE, FRAME_FADE_DESTROY);
        else
            FrameSetTimer(frameId, 0, SK_LOADING_POLL);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (content->layerMask & 1u) SkEffectDraw(frameId, content->client, SK_ART_LOADING, 0, 0);
    }

private:
    uint32_t m_pendingFileId = 0;
};

// ---- Hotkey label (child 6) ----

class SkHotkey : public UiCtlHandler {
public:
    static void ClassRegister() {}
    static void ClassUnregister() {}

    void OnCreate(uintptr_t) override {
        FrameSubscribeMsg(frameId, FRAME_MSG_INPUT_DEVICE);
        FrameSubscribeMsg(frameId, FRAME_MSG_GAMEPAD_MODIFIER);
    }

    int32_t Refresh() {
        // Without an action nothing is drawn, so a change of device or modifier needs no redraw.
        if (m_action) FrameContentInvalidateLayers(frameId, 1);
        return 0;
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != GM_CTL_SK_HOTKEY_MSG_SET_ACTION) return false;
        const uint32_t action = (uint32_t)msg;
        // Zero clears the label. Otherwise the id must lie in the key range, with CONST_KEY_TERM
        // itself already outside it.
        if (action != 0 && !(action >= CONST_KEY_FIRST && action < CONST_KEY_TERM))
            ASSERT_TEXT("(actionId >= CONST_KEY_FIRST && actionId < CONST_KEY_TERM) || actionId == 0");
        if (action != m_action) {
            m_action = action;
            FrameContentInvalidate(frameId);
        }
        return true;
    }

    // Asks for a square of 24 at most and for less when the space offered is smaller, each side
    // being limited separately.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        *measure->result = {std::min(measure->width, SK_HOTKEY_SIDE),
                            std::min(measure->height, SK_HOTKEY_SIDE)};
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if (!(content->layerMask & 1u) || !m_action) return;
        HFrameImageList list = nullptr;
        unsigned image = 0;
        FrameGamepadBindingDesc binding = {};
        uint8_t kind = UI_BINDING_ART_NONE;
        // An action with no binding art for the current device shows nothing, and the frame's
        // opacity stays as it was.
        if (!UiInputGetBindingArt(m_action, &list, &image, nullptr, &binding, &kind) || !list) return;
        // Dimmed only for a gamepad binding that needs a modifier which is not held. Keyboard art
        // and gamepad bindings without a modifier are drawn in full.
        const bool full = kind != UI_BINDING_ART_GAMEPAD || !binding.modifier ||
                          FrameIsGamepadModifierHeld(binding.modifier);
        // The opacity is chosen during the draw, so holding or releasing a modifier takes effect
        // through the redraw that Refresh asks for.
        FrameSetOpacity(frameId, full ? 1.0f : SK_HOTKEY_DIMMED);
        FrameContentAddImage(frameId, content->client, list, image, 0, nullptr);
    }

    uint32_t m_action = 0;
};

// Why: the input-device and modifier broadcasts are toolkit messages that UiCtlHandler has no operation for.
int32_t SkHotkeyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Both broadcasts could find a frame whose object slot is still empty, so the slot is tested
    // before Get is used.
    if ((hdr->msgId == FRAME_MSG_INPUT_DEVICE || hdr->msgId == FRAME_MSG_GAMEPAD_MODIFIER) && hdr->param &&
        *hdr->param)
        UiCtlInstance<SkHotkey>::Get(hdr)->Refresh();
    // The broadcasts are passed on as well, since Refresh only asks for a redraw.
    return SkEffectProc<SkHotkey>(hdr, msg, result);
}

// ---- Requirement marks (child 13) ----

class SkRequirement : public UiCtlHandler {
public:
    static void ClassRegister() {
        SkEffectListCreate(SK_ART_PROVIDED);
        SkEffectListCreate(SK_ART_REQUIRED);
        SkEffectListCreate(SK_ART_WEAPON);
        SkEffectListCreate(SK_ART_FAILED);
    }
    static void ClassUnregister() {
        SkEffectListClose(SK_ART_PROVIDED);
        SkEffectListClose(SK_ART_REQUIRED);
        SkEffectListClose(SK_ART_WEAPON);
        SkEffectListClose(SK_ART_FAILED);
    }

    // The set message answers 1 when the state changed and 0 when it did not, so the sender can
    // tell whether the marks differ.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId == GM_CTL_SK_REQUIREMENT_MSG_GET_FAILED) {
            *answer = (int32_t)m_state.failed;
            return true;
        }
        if (hdr->msgId != GM_CTL_SK_REQUIREMENT_MSG_SET) return false;
        ASSERT(msg);
        const RequirementState& state = *(const RequirementState*)msg;
        // The value equal to the number of weapon types means no weapon is required, so it is
        // allowed. This test also bounds the index into WEAPON_IMAGES in OnContent.
        if (state.weapon > SKILL_STIPULATIONS_WEAPON_TYPES)
            ASSERT_TEXT("msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
        if (state.provided == m_state.provided && state.required == m_state.required &&
            state.weapon == m_state.weapon && state.failed == m_state.failed) {
            *answer = 0;
            return true;
        }
        m_state = state;
        FrameContentInvalidate(frameId);
        *answer = 1;
        return true;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        const MathRect& r = content->client;
        if (!MathRectIsValid(r)) ASSERT_TEXT("MathRectIsValid(rect)");
        const float w = r.x1 - r.x0, h = r.y1 - r.y0;
        // The failure mark covers the whole frame in layer 0, while the link and weapon marks go
        // into layer 5.
        if ((content->layerMask & 1u) && m_state.failed) SkEffectDraw(frameId, r, SK_ART_FAILED, 0, 0);
        // 0x20 is bit 5, the layer of the remaining marks.
        if (!(content->layerMask & 0x20u)) return;
        // These three tables turn a link or weapon value into its place in the art, whose images
        // are in another order. A new value needs an entry here and an image in the art.
        static constexpr unsigned PROVIDED_IMAGES[] = {3, 0, 1, 2, 4, 5};
        static constexpr unsigned WEAPON_IMAGES[] = {3, 0, 4, 2, 5, 7, 8, 6, 1};
        static constexpr unsigned REQUIRED_IMAGES[] = {3, 0, 1, 2, 4};
        if (m_state.provided != COMBO_LINK_NONE) {
            if (m_state.provided >= std::size(PROVIDED_IMAGES))
                ASSERT_TEXT("No valid case for switch variable '\"\"'");
            // Four sevenths of the frame, at the x1, y1 corner. In a 56 x 56 frame that is 32 x
            // 32, exactly the size of the art's image.
            SkEffectDraw(frameId, {r.x1 - 4 * w / 7, r.y1 - 4 * h / 7, r.x1, r.y1}, SK_ART_PROVIDED,
                         PROVIDED_IMAGES[m_state.provided], 5);
        }
        // The weapon and the required link use the same side of the frame, so the link is shown
        // only when no weapon is required.
        if (m_state.weapon != SKILL_STIPULATIONS_WEAPON_TYPES) {
            // A 56 x 56 frame gives 21 x 64, the size of the weapon image. The mark is taller than
            // the frame and reaches 8 past its y0 edge.
            SkEffectDraw(frameId, {0, r.y1 - 8 * h / 7, 0.375f * w, r.y1}, SK_ART_WEAPON,
                         WEAPON_IMAGES[m_state.weapon], 5);
        } else if (m_state.required != COMBO_LINK_NONE) {
            if (m_state.required >= std::size(REQUIRED_IMAGES))
                ASSERT_TEXT("No valid case for switch variable '\"\"'");
            SkEffectDraw(frameId, {0, r.y1 - 4 * h / 7, 4 * w / 7, r.y1}, SK_ART_REQUIRED,
                         REQUIRED_IMAGES[m_state.required], 5);
        }
    }

private:
    // No links, no weapon and failed set, which is also what the failed query answers before the
    // first set message. A first message with just these values counts as no change.
    RequirementState m_state = {COMBO_LINK_NONE, COMBO_LINK_NONE, SKILL_STIPULATIONS_WEAPON_TYPES, 1};
};

} // namespace

int32_t DisabledMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_DISABLED>(hdr, msg, result);
}
int32_t AdrenalineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkAdrenaline>(hdr, msg, result);
}
int32_t DurationBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkDuration>(hdr, msg, result);
}

int32_t UnavailableCoverProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        if (s_skCoverList) ASSERT_TEXT("!sm_imageList");
        // Built by hand from one texture instead of through SkEffectListCreate, which is why the
        // cover has a list outside the table.
        s_skCoverList = FrameImageListCreateEmpty(GR_FORMAT_BLOCK4, 7, 0x19A, {56, 56});
        if (!s_skCoverList) return 0;
        // The first index taken from a new list. The draw below asks for image 0, so no other
        // image may be allocated before this one.
        const unsigned index = FrameImageListAllocIndex(s_skCoverList);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(SK_COVER_ART, path);
        HGrTexture texture = GrTextureCreateFromFile(path, SK_TEXTURE_FLAGS);
        FrameImageListSetImage(s_skCoverList, index, texture, {0, 0}, 0, 0);
        // The list has been given the texture, so the local handle is no longer needed.
        HandleClose(texture);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_skCoverList);
        s_skCoverList = nullptr;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        if (!(content->layerMask & 1u) || !s_skCoverList) return 0;
        // The other overlays pass null for the model. The cover asks for it because the colour has
        // to be set on the model itself.
        HGrModel model = nullptr;
        FrameContentAddImage(hdr->frameId, content->client, s_skCoverList, 0, 0, &model);
        if (model) {
            // The alpha byte 0x80 is 128 of 255, so the picture beneath shows through at about
            // half strength.
            GrModelSetColor(model, &SK_COVER_COLOUR);
            HandleClose(model);
        }
        return 0;
    }
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}

int32_t Mark5Proc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_MARK5>(hdr, msg, result);
}
int32_t HotkeyLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkHotkeyProc(hdr, msg, result);
}
int32_t LoadingPictureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkLoading>(hdr, msg, result);
}
int32_t HighlightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_HIGHLIGHT>(hdr, msg, result);
}
int32_t ActivityProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkActivity>(hdr, msg, result);
}
// Has its own art constant although the disabled mark uses the same file. Two procs with one
// constant would share a list slot, and the second to register would trip the assertion.
int32_t OrderedMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_ORDERED>(hdr, msg, result);
}
int32_t ReadyMarkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_READY>(hdr, msg, result);
}
int32_t RechargeClockProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkRecharge>(hdr, msg, result);
}
int32_t RequirementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkEffectProc<SkRequirement>(hdr, msg, result);
}
int32_t DropTargetProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return SkMarkProc<SK_ART_DROP>(hdr, msg, result);
}

} // namespace Controls::SkillImage
