// CrState.cpp: the creation step bar "State": six step buttons that show the current step, let the player
// jump to a step, and choose the pregame character view's camera preset for each step. The bar stands on the
// bottom-bar art; the current step's button shows its label on a highlight band, every other one the step
// image, with a done mark over the steps before the current one.
#include "Vq/Ui/Game/CharCreate/CharCreate.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"

#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Log.h"

namespace {

// The bar and its buttons share state in one direction only: a click is written to the creation
// context, and the bar then reads the step back and sends it to each button as
// CR_STATE_MSG_CURRENT. A button keeps its own copy of that step and derives its width, label
// visibility and art from it, so it must be told of every change. The same refresh sends the
// camera preset to the model frame. A button's child code is its step number, which creation,
// clicks, layout and refresh all rely on. The step images are one list that the buttons hold by a
// shared count.
constexpr unsigned CR_STATE_LAYOUT_TYPES = 3;
constexpr unsigned CR_STATE_MSG_CURRENT = 85; // step button: the current step
constexpr int32_t CR_STATE_BAR_TEXT_STYLE = 8, CR_STATE_LABEL_TEXT_STYLE = 7;
constexpr unsigned CR_STATE_BUTTON_MSG_91 = 91;
constexpr uintptr_t CR_STATE_BUTTON_MSG_91_VALUE = 16;
constexpr float CR_STATE_BUTTON_SIDE = 32, CR_STATE_LABEL_RAISE = 9;
constexpr uint32_t CR_STATE_LABEL_CHILD = 1;
// Text ids indexed by step, not in ascending order: step 2 takes 351 and step 3 takes 346.
const uint32_t s_crStateLabels[CREATE_STATES] = {348, 349, 351, 346, 347, 350};
// The buttons' art: one image list of 32 x 32 images in a 64 x 64 art grid shared by every button, and the
// current step's band, a strip whose 16-unit ends keep their size while the middle stretches.
constexpr uint32_t CR_STATE_ART_IMAGES = 144533;
constexpr unsigned CR_STATE_ART_IMAGE_COUNT = 4;
constexpr uint32_t CR_STATE_ART_BAND = 164424;
constexpr GrImageDims CR_STATE_BAND_DIMS = {64, 32};
constexpr float CR_STATE_BAND_END = 16;
constexpr unsigned CR_STATE_ART_LAYER = 2, CR_STATE_BAR_LAYER = 0;
HFrameImageList s_crStateImages = nullptr;
// Buttons alive: the first one created loads the list and the last one destroyed closes it.
unsigned s_crStateImageUsers = 0;

// The bar passes the address of a local of this type, so a button copies what it needs during
// creation and keeps no pointer to it.
struct CrStateButtonParam {
    uint32_t index;
    uint32_t step;
    uint32_t layoutType;
};

// One step's button. m_step is fixed at creation; m_current stays CR_STATE_NONE until the bar's
// first message, so a new button shows neither the band nor a done mark.
class CrStateButton : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId != CR_STATE_MSG_CURRENT) return false;
        m_current = (unsigned)msg;
        if (const uint32_t label = FrameGetChild(frameId, CR_STATE_LABEL_CHILD))
            FrameShow(label, m_current == m_step ? 1 : 0);
        // Only the current step's button makes room for its label, so a change of step changes the
        // width of both the old and the new one; the art changes with it and is rebuilt too.
        FrameInvalidateLayout(frameId);
        FrameContentInvalidate(frameId);
        *answer = 0;
        (void)result;
        return true;
    }
    void OnCreate(uintptr_t record) override {
        // The record points at the create parameter, which is itself the address of the
        // CrStateButtonParam, hence the two reads.
        const uintptr_t* param = (const uintptr_t*)record;
        const CrStateButtonParam* p = param ? (const CrStateButtonParam*)*param : nullptr;
        // A refused parameter leaves m_step at 0, which keeps the index into s_crStateLabels below
        // in range.
        if (!p || p->step >= CREATE_STATES || p->layoutType >= CR_STATE_LAYOUT_TYPES) {
            LogMsg(LOG_ERROR, "CrStateButton::OnCreate: no valid step; the button shows step 0");
        } else {
            m_step = p->step;
        }
        const uint32_t label = FrameCreate(frameId, 0, CR_STATE_LABEL_CHILD, CtlTextProc,
                                           (uintptr_t)TextGet(s_crStateLabels[m_step]), u"Label");
        FrameSetTextStyle(label, CR_STATE_LABEL_TEXT_STYLE);
        // Hidden until a CR_STATE_MSG_CURRENT names this button's step.
        FrameShow(label, 0);
        if (s_crStateImageUsers++ == 0)
            s_crStateImages = FrameImageListCreate(2, 7, 18, {32, 32}, {64, 64}, UiArtPath(CR_STATE_ART_IMAGES).text,
                                                   CR_STATE_ART_IMAGE_COUNT);
    }
    void OnDestroy() override {
        // The count falls even when the list could not be made, matching the increment in
        // OnCreate; only the close depends on the handle.
        if (--s_crStateImageUsers == 0 && s_crStateImages) {
            HandleClose(s_crStateImages);
            s_crStateImages = nullptr;
        }
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        const MathRect& c = content.client;
        const float cx = (c.x0 + c.x1) / 2, cy = (c.y0 + c.y1) / 2, half = CR_STATE_BUTTON_SIDE / 2;
        const CrStateLook look = CrStateButtonLook(m_step, m_current);
        if (look.band) {
            // The band reaches 8 units past the label on each side: a label 50 wide gets a band of
            // 66, inside the 82 that OnMeasure asks for.
            const float w = LabelSize().x + CR_STATE_BAND_END;
            const MathRect band = {cx - w / 2, cy - half, cx + w / 2, cy + half};
            const MathRect ends = {CR_STATE_BAND_END, 0, CR_STATE_BAND_END, 0};
            FrameContentAddArtGridEx(frameId, band, ends, UiArtPath(CR_STATE_ART_BAND).text, CR_STATE_BAND_DIMS, 0, 0,
                                     CR_STATE_ART_LAYER, nullptr);
            return;
        }
        // Without the image list the button draws no icon, but the current step's band, which does
        // not use the list, still appears.
        if (!s_crStateImages) return;
        const MathRect icon = {cx - half, cy - half, cx + half, cy + half};
        FrameContentAddImage(frameId, icon, s_crStateImages, look.image, CR_STATE_ART_LAYER, nullptr);
        // Why a layer of its own: quads of one layer and one material may be drawn in any order, and the done mark
        // must always lie over the step's image.
        if (look.done)
            FrameContentAddImage(frameId, icon, s_crStateImages, look.doneImage, CR_STATE_ART_LAYER + 1, nullptr);
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
        MathVec2 size = {CR_STATE_BUTTON_SIDE, CR_STATE_BUTTON_SIDE};
        if (m_current == m_step) size.x += LabelSize().x;
        *measure->result = size;
    }
    // Centres the label across the button and sets it 9 units above the base of the centred
    // 32-unit square: in a button of 82 x 32 a label 50 wide goes to x 16, y 9. A hidden label is
    // placed as well.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        const uint32_t label = FrameGetChild(frameId, CR_STATE_LABEL_CHILD);
        if (!label) return;
        const MathVec2 size = LabelSize();
        FrameSetRect(label,
                     {(layout->width - size.x) / 2, (layout->height - CR_STATE_BUTTON_SIDE) / 2 + CR_STATE_LABEL_RAISE},
                     size);
    }
    unsigned Step() const { return m_step; }
    unsigned Current() const { return m_current; }

private:
    // The label's preferred size, or zero without a label. Measuring, layout and the band all use
    // it, so they agree on the width.
    MathVec2 LabelSize() const {
        MathVec2 size = {};
        if (const uint32_t label = FrameGetChild(frameId, CR_STATE_LABEL_CHILD)) FrameGetPreferredSize(&size, label);
        return size;
    }
    unsigned m_step = 0;
    unsigned m_current = CR_STATE_NONE;
};

int32_t CrStateButtonProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrStateButton>::Proc(hdr, msg, result);
}

// The bar borrows the context and does not release it. Refresh uses m_context unchecked; OnCreate
// subscribes to the change messages only once it has one.
class CrStateBar : public UiCtlHandler {
public:
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t* answer) {
        if (hdr->msgId != CR_MSG_STATE_CHANGED && hdr->msgId != CR_MSG_PROFESSION_CHANGED) return false;
        Refresh();
        *answer = 0;
        return true;
    }
    void OnCreate(uintptr_t record) override {
        const uintptr_t* param = (const uintptr_t*)record;
        m_context = param ? (CrContext*)*param : nullptr;
        if (!m_context) {
            LogMsg(LOG_ERROR, "CrStateBar::OnCreate: no creation context; the bar stays empty");
            return;
        }
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            const CrStateButtonParam param = {i, i, 1};
            const uint32_t button = FrameCreate(frameId, 0, i, CrStateButtonProc, (uintptr_t)&param, nullptr);
            FrameSetTextStyle(button, CR_STATE_BAR_TEXT_STYLE);
            FrameSendMsg(button, CR_STATE_BUTTON_MSG_91, CR_STATE_BUTTON_MSG_91_VALUE, nullptr);
        }
        // Comes after the loop because it sends the step to buttons that must already exist; it
        // also gives the model frame its first preset.
        Refresh();
        FrameSubscribeMsg(frameId, CR_MSG_STATE_CHANGED);
        FrameSubscribeMsg(frameId, CR_MSG_PROFESSION_CHANGED);
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        FrameSetDepthLayer(frameId, 1);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* notify = (const FrameNotifyRecord*)record;
        if (!m_context || !notify || notify->notifyId != FRAME_NOTIFY_MOUSE_DOWN || notify->wparam != 0) return;
        if (notify->childCode >= CREATE_STATES) return;
        // Refresh takes the step from the context again, so the bar shows what the context holds,
        // not merely what was clicked.
        m_context->SetState(notify->childCode);
        Refresh();
        CharCreateCallsGet().playSound(CR_SOUND_CLICK);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        UiArtAddBanner(frameId, content.client.x1 - content.client.x0, CR_STATE_BAR_LAYER);
    }
    // Lays the buttons side by side as one centred row. The widths are summed first because the
    // start depends on the total: five buttons of 32 and a current one of 82 make 242, so in a bar
    // 1024 wide the row starts at x 391. A missing button takes no room.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
        MathVec2 sizes[CREATE_STATES] = {};
        float total = 0;
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            if (const uint32_t button = FrameGetChild(frameId, i)) FrameGetPreferredSize(&sizes[i], button);
            total += sizes[i].x;
        }
        float x = (layout->width - total) / 2;
        for (uint32_t i = 0; i < CREATE_STATES; ++i) {
            if (const uint32_t button = FrameGetChild(frameId, i)) FrameSetRect(button, {x, 0}, sizes[i]);
            x += sizes[i].x;
        }
    }

private:
    void Refresh() {
        const unsigned step = m_context->GetState();
        // An out-of-range step changes nothing: buttons and camera keep their last state.
        if (step >= CREATE_STATES) return;
        for (uint32_t i = 0; i < CREATE_STATES; ++i)
            if (const uint32_t button = FrameGetChild(frameId, i)) FrameSendMsg(button, CR_STATE_MSG_CURRENT, step, nullptr);
        FrameInvalidateLayout(frameId);
        // Stays set for the life of the bar, so going back does not restore the first preset:
        // steps 0, 3, 0 send presets 0, 2, 3.
        if (step >= 3) m_appearanceVisited = true;
        const uint32_t preset = CrStateCameraPreset(step, m_appearanceVisited);
        if (const uint32_t model = m_context->GetModelFrame()) FrameSendMsg(model, CR_MODEL_MSG_CAMERA, preset, nullptr);
    }

    CrContext* m_context = nullptr;
    bool m_appearanceVisited = false;
};

} // namespace

// With current 3, step 1 gets image 2 under done mark 1, step 3 the band, and step 4 image 2
// alone. The range test on current matters because CREATE_STATES, meaning no step yet, is above
// every step and would otherwise mark them all done. The image numbers are filled in even where
// the band or a missing done mark makes OnContent ignore them.
CrStateLook CrStateButtonLook(unsigned step, unsigned current) {
    CrStateLook look = {};
    look.band = step == current;
    look.image = 2;
    look.done = current < CREATE_STATES && step < current;
    look.doneImage = 1;
    return look;
}

uint32_t CrStateCameraPreset(unsigned step, bool appearanceVisited) {
    switch (step) {
    case 3: return 2;
    case 4: return 1;
    case 5: return 3;
    default: return appearanceVisited ? 3 : 0;
    }
}

int32_t CrStateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CrStateBar>::Proc(hdr, msg, result);
}
