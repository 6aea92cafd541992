// CtlDragModel.cpp: the drag-model control keeps a duplicate of the model it shows and adds it to its
// content; it takes no mouse input, so a drag beneath it goes on.
#include "Engine/Controls/CtlDragModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"

namespace {

constexpr unsigned ASKED_LAYER = 5, MODEL_LAYER = 4;
constexpr uint32_t MOUSE_MASK_ALL = 0xffffffffu;

struct SDragModel {
    HGrModel model = nullptr;
};

void SetModel(SDragModel* d, uint32_t frameId, const HGrModel* model) {
    HandleCloseIfValid(d->model);
    d->model = model && *model ? HandleCast<HGrModel>(HandleDuplicate(*model)) : nullptr;
    FrameContentInvalidate(frameId);
}

} // namespace

int32_t CtlDragModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    if (!hdr->param) return 0;
    SDragModel* d = (SDragModel*)*hdr->param;
    switch (hdr->msgId) {
    case CTL_DRAG_MODEL_MSG_SET_MODEL:
        if (!d) ASSERT_TEXT("prop");
        SetModel(d, hdr->frameId, (const HGrModel*)msg);
        return 0;
    case FRAME_MSG_CREATE: {
        d = new SDragModel;
        *hdr->param = (uintptr_t)d;
        FrameSetMouseMask(hdr->frameId, 0, MOUSE_MASK_ALL);
        const HGrModel* model = (const HGrModel*)*(const uintptr_t*)msg;
        if (model) SetModel(d, hdr->frameId, model);
        return 0;
    }
    case FRAME_MSG_CONTENT:
        // The whole content is rebuilt at once, so asking for either layer rebuilds both.
        if (d && d->model && (((const FrameMsgContent*)msg)->layerMask & (1u << ASKED_LAYER)))
            FrameContentAddModels(hdr->frameId, 1, &d->model, MODEL_LAYER);
        return 0;
    case FRAME_MSG_DESTROY:
        if (d) HandleCloseIfValid(d->model);
        delete d;
        *hdr->param = 0;
        return 0;
    default:
        return 0;
    }
}

void CtlDragModelSetModel(uint32_t frameId, HGrModel model) {
    FrameSendMsg(frameId, CTL_DRAG_MODEL_MSG_SET_MODEL, model ? (uintptr_t)&model : 0, nullptr);
}
