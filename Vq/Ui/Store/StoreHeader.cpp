// StoreHeader.cpp: the store's logo with its caption and click, and the top bar's stripe.
#include "Vq/Ui/Store/StoreHeader.h"

#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr int32_t STORE_LOGO_TEXT_STYLE = 7;
constexpr uint32_t STORE_LOGO_TEXT_COLOUR = 0xFFF0E0B0;
constexpr uint32_t STORE_HEADER_BLEND = 7, STORE_HEADER_FLAGS = 18;
constexpr uint32_t STORE_HEADER_MOUSE_ALL = 0xFFFFFFFF;
constexpr unsigned STORE_HEADER_LAYER = 0;

// The art over rect, the whole file from its top-left.
void StoreHeaderAddArt(uint32_t frameId, const MathRect& rect, uint32_t art, const GrImageDims& dims) {
    FrameContentAddArt(frameId, rect, UiArtPath(art).text, dims, {0, 0}, dims, STORE_HEADER_BLEND,
                       STORE_HEADER_FLAGS, STORE_HEADER_LAYER, nullptr);
}

class CStoreLogo : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t caption = FrameCreate(frameId, 0x300, STORE_LOGO_CHILD_CAPTION, CtlTextProc, 0, nullptr);
        FrameSetTextStyle(caption, STORE_LOGO_TEXT_STYLE);
        CtlTextSetText(caption, TextGet(STORE_TEXT_LOGO));
        CtlTextSetColor(caption, STORE_LOGO_TEXT_COLOUR);
        // Why: a press on the caption is a press on the logo.
        FrameSetMouseMask(caption, 0, STORE_HEADER_MOUSE_ALL);
    }
    void OnMouseDown(uintptr_t record) override {
        if (record && ((const FrameMsgMouse*)record)->button == 0)
            FrameNotify(frameId, STORE_LOGO_NOTIFY_CLICK, 0, 0);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        StoreHeaderAddArt(frameId, content.client, STORE_LOGO_ART, {512, 128});
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t caption = FrameGetChild(frameId, STORE_LOGO_CHILD_CAPTION);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, caption, {layout.width, layout.height});
        FrameSetRect(caption, {(layout.width - size.x) / 2, (layout.height - size.y) / 2}, size);
    }
    void OnMeasure(uintptr_t record) override { *((const FrameMsgMeasure*)record)->result = STORE_LOGO_SIZE; }
};

class CStoreTopBar : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override { FrameSetMouseMask(frameId, 0, STORE_HEADER_MOUSE_ALL); }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        StoreHeaderAddArt(frameId, content.client, STORE_TOP_BAR_ART, {256, 8});
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        *measure.result = {measure.width, STORE_TOP_BAR_HEIGHT};
    }
};

} // namespace

int32_t StoreLogoProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreLogo>::Proc(hdr, msg, result);
}

int32_t StoreTopBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreTopBar>::Proc(hdr, msg, result);
}

void StoreHeaderLayout(uint32_t logo, uint32_t topBar, float width, float height) {
    // Why pinned to the top: the store may be laid out before it has its full size, and a frame anchored at
    // the bottom would then stay at the bottom when the store grows.
    if (topBar)
        FrameSetRectAnchored(topBar, {0, height - STORE_TOP_BAR_HEIGHT}, {width, STORE_TOP_BAR_HEIGHT},
                             FRAME_PIN_LEFT | FRAME_PIN_RIGHT | FRAME_PIN_TOP);
    if (logo)
        FrameSetRectAnchored(logo, {0, height - STORE_TOP_BAR_HEIGHT - STORE_LOGO_SIZE.y}, STORE_LOGO_SIZE,
                             FRAME_PIN_LEFT | FRAME_PIN_TOP);
}
