// GmOverlay.cpp: the flash overlay: a 4 x 4 texture of its colour under a one-layer material, as one quad.
#include "Vq/Ui/Game/GmOverlay.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"

namespace {

// Paints a whole frame in one flat colour. Creation turns the colour into a texture, wraps that in
// a material and stores the material's handle in the frame's param word; each content message
// draws from that word, and destruction closes the handle and clears it. The word is the only
// state kept, so zero there means there is nothing to draw.
constexpr uint32_t GM_OVERLAY_TEXTURE_OP = 7, GM_OVERLAY_LAYER_FLAGS = 0x12, GM_OVERLAY_MATERIAL_FLAGS = 0x20003E0;

HGrMaterial GmOverlayMaterial(const FrameMsgHdr* hdr) {
    return hdr->param ? (HGrMaterial)*hdr->param : nullptr;
}

void GmOverlayCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    FrameSetMouseMask(hdr->frameId, 0, ~0u);
    // Two steps of indirection: msg points at the create parameter, and that word holds the
    // colour's address. A null msg and a zero word both end up as a null colour.
    const uint32_t* colour = msg ? (const uint32_t*)*(const uintptr_t*)msg : nullptr;
    // Why not an assertion: the colour travels in the agent views' message; without one nothing is drawn.
    if (!colour) {
        LogMsg(LOG_ERROR, "GmOverlayProc: the overlay was made without its colour; it draws nothing");
        return;
    }
    const HGrTexture texture = GrTextureCreateColor(colour);
    const uint32_t operation = GM_OVERLAY_TEXTURE_OP, layerFlags = GM_OVERLAY_LAYER_FLAGS;
    const HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, &layerFlags, nullptr, nullptr, GM_OVERLAY_MATERIAL_FLAGS, 0);
    // Only the material outlives this function; the local texture handle is released here.
    HandleCloseIfValid(texture);
    if (hdr->param) *hdr->param = (uintptr_t)material;
}

} // namespace

int32_t GmOverlayProc(const FrameMsgHdr* hdr, uintptr_t msg, void*) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        GmOverlayCreate(hdr, msg);
        break;
    case FRAME_MSG_CONTENT:
        if (const HGrMaterial material = GmOverlayMaterial(hdr)) {
            const FrameMsgContent& content = *(const FrameMsgContent*)msg;
            FrameContentAddMaterial(hdr->frameId, {0, 0, content.width, content.height}, material, {0, 0}, {1, 1},
                                    GM_OVERLAY_LAYER, nullptr);
        }
        break;
    case FRAME_MSG_DESTROY:
        if (hdr->param) {
            HandleCloseIfValid(GmOverlayMaterial(hdr));
            *hdr->param = 0;
        }
        break;
    default:
        break;
    }
    return 0;
}
