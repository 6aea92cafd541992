// UiArt.cpp: the shared interface art: highlight, backdrop band, quad, banner, framed box, icon text and
// toggle image.
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Gr/GrFvf.h"

namespace {

// Draws interface art into frames through two kinds of code. The free functions add a piece of art
// to whichever frame the caller names, or build a quad's geometry for it. The frame procedures
// answer the content message by redrawing only the layers its mask asks for, and pass what they do
// not answer to their base procedure. The toggle image shares one image list among its frames,
// which exists from the registration of the class until it is unregistered.
constexpr GrImageDims UI_ART_HIGHLIGHT_DIMS = {16, 16};
constexpr float UI_ART_HIGHLIGHT_GROW = 2;

// The backdrop band: its height, the widest cap and the texture's layer operation, value and material.
constexpr float UI_ART_BACKDROP_HEIGHT = 128;
constexpr float UI_ART_BACKDROP_CAP = 384;
// Named constants because GrMaterialCreate takes their addresses, one entry for each texture
// layer.
constexpr uint32_t UI_ART_BACKDROP_OPERATION = 7, UI_ART_BACKDROP_LAYER_VALUE = 18;
constexpr uint32_t UI_ART_MATERIAL_FLAGS = 0x20003E0;

constexpr uint32_t UI_ART_BANNER_BLEND = 7, UI_ART_BANNER_FLAGS = 18;
constexpr float UI_ART_BANNER_HEIGHT = 64;

// Sizes the vertex buffer in UiArtBuildQuad: 4 corners of 3 + 2 * 8 floats make 76.
constexpr unsigned UI_ART_QUAD_MAX_LAYERS = 8;

constexpr MathRect UI_BOX_INSETS = {8, 14, 16, 10};
constexpr unsigned UI_ART_BASE_LAYER = 0;
constexpr float UI_ICON_TEXT_SIDE = 16;

// The toggle image: its list, made when the class is registered.
HFrameImageList s_toggleImageList = nullptr;
// Has to cover the indices that UiToggleImage returns, 0 to 2.
constexpr unsigned UI_TOGGLE_IMAGES = 3;
constexpr unsigned UI_TOGGLE_LAYER = 4;
constexpr MathVec2 UI_TOGGLE_SIZE = {32, 16};

// Without selected the plain highlight is returned whatever highlighted says; the caller has
// already left when both are 0.
uint32_t UiArtHighlightFile(uint32_t selected, uint32_t highlighted) {
    if (!selected) return UI_ART_HIGHLIGHT;
    return highlighted ? UI_ART_HIGHLIGHT_SELECTED_HOVER : UI_ART_HIGHLIGHT_SELECTED;
}

struct UiArtVertex {
    float x, y, z, u, v;
};
// The vertices go to the geoset as raw memory, so padding in the struct would shift each vertex
// after the first.
static_assert(sizeof(UiArtVertex) == 5 * sizeof(float), "five floats per vertex");

// Disabled is tested first and gives image 2 even for a checked button; hover, checked and pushed
// share image 1.
unsigned UiToggleImage(uint32_t frameId) {
    if (!FrameIsEnabled(frameId)) return 2;
    if (FrameHasMouseFocus(frameId) || CtlBtnIsChecked(frameId) || CtlBtnIsPushed(frameId)) return 1;
    return 0;
}

} // namespace

uint32_t UiArtDrawHighlight(uint32_t frameId, const MathRect& rect, uint32_t selected, uint32_t highlighted,
                            unsigned layer, HGrModel* outModel) {
    // Cleared before the early return, so the caller finds null when nothing is drawn.
    if (outModel) *outModel = nullptr;
    if (!selected && !highlighted) return 0;
    const float g = UI_ART_HIGHLIGHT_GROW;
    // Grows by 2 on each side: {10, 10, 50, 30} becomes {8, 8, 52, 32}.
    const MathRect grown = {rect.x0 - g, rect.y0 - g, rect.x1 + g, rect.y1 + g};
    FrameContentAddArtGrid(frameId, grown, UiArtPath(UiArtHighlightFile(selected, highlighted)).text,
                           UI_ART_HIGHLIGHT_DIMS, 0, 0, layer, outModel);
    return 1;
}

// Builds a band along the top of the area from two caps and a stretched middle. At width 1000 the
// caps are 384 wide and the columns lie at 0, 384, 616 and 1000. At width 600 the caps meet at
// 300, the middle has no width, and the extent is 300 / 384 = 0.78125.
void UiArtAddBackdrop(uint32_t frameId, const MathVec2& size, unsigned layer) {
    const float width = FrameRoundToPixels(size.x);
    float cap = UI_ART_BACKDROP_CAP, extent = 0.75f;
    // Why the Part's extent for narrow caps: the cap shows as much of the texture as it is wide.
    if (size.x - UI_ART_BACKDROP_CAP < UI_ART_BACKDROP_CAP) {
        cap = FrameRoundToPixels(size.x / 2);
        extent = (size.x / 2) / UI_ART_BACKDROP_CAP;
    }
    const float top = FrameRoundToPixels(size.y);
    const float bottom = FrameRoundToPixels(size.y - UI_ART_BACKDROP_HEIGHT);
    const float xs[4] = {0, cap, width - cap, width};
    // The right cap runs from extent back to 0, which mirrors the left one; the middle repeats a
    // single texture column because both its ends have the same u.
    const float us[4] = {1.0f / 1024, extent, extent, 0};
    UiArtVertex vertices[8];
    for (unsigned i = 0; i < 4; ++i) {
        vertices[2 * i] = {xs[i], top, 0, us[i], 1.0f / 256};
        vertices[2 * i + 1] = {xs[i], bottom, 0, us[i], 255.0f / 256};
    }
    // Even vertices are the top edge and odd ones the bottom, so each of the three sections takes
    // two triangles from four neighbouring vertices.
    static constexpr uint16_t indices[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
    HGrGeoset geoset = GrGeosetCreate(8, GR_VERTEX_XYZ_UV, vertices, 18, indices, 0);
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(UI_ART_BACKDROP).text, 0);
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &UI_ART_BACKDROP_OPERATION, &UI_ART_BACKDROP_LAYER_VALUE, nullptr,
                         nullptr, UI_ART_MATERIAL_FLAGS, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    FrameContentAddModels(frameId, 1, &model, layer);
    // Closes this function's own handles in the reverse order of their creation, after the model
    // has been added to the frame.
    HandleClose(model);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
}

// Both arrays need layerCount entries. The caller owns the returned geoset and has to close it.
HGrGeoset UiArtBuildQuad(const MathVec2& size, unsigned layerCount, const MathVec2* extents,
                         const MathVec2* origins) {
    ASSERT(layerCount >= 1 && layerCount <= UI_ART_QUAD_MAX_LAYERS);
    ASSERT(extents);
    ASSERT(origins);
    // Vertices are packed for the actual layer count, so one layer takes 5 floats per vertex and
    // two take 7.
    const unsigned stride = 3 + 2 * layerCount;
    float vertices[4 * (3 + 2 * UI_ART_QUAD_MAX_LAYERS)];
    // The order matters to the bit tests below: bit 0 of the index means the right side and bit 1
    // the bottom. With origin (0.25, 0) and extent (0.5, 1), corner 3 gets (0.75, 1).
    const MathVec2 corners[4] = {{0, size.y}, {size.x, size.y}, {0, 0}, {size.x, 0}};
    for (unsigned v = 0; v < 4; ++v) {
        float* out = vertices + v * stride;
        out[0] = corners[v].x;
        out[1] = corners[v].y;
        out[2] = 0;
        for (unsigned k = 0; k < layerCount; ++k) {
            out[3 + 2 * k] = origins[k].x + ((v & 1) ? extents[k].x : 0);
            out[4 + 2 * k] = origins[k].y + ((v & 2) ? extents[k].y : 0);
        }
    }
    static constexpr uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(layerCount), vertices, 6, indices, 0);
}

uint32_t UiArtAddBanner(uint32_t frameId, float width, unsigned layer) {
    HGrModel model = nullptr;
    FrameContentAddArt(frameId, {0, 0, width, UI_ART_BANNER_HEIGHT}, UiArtPath(UI_ART_BANNER).text, {256, 64},
                       {0, 0}, {256, 64}, UI_ART_BANNER_BLEND, UI_ART_BANNER_FLAGS, layer, &model);
    // The model is requested only to learn whether the art was added; its handle is closed again
    // at once.
    if (!model) return 0;
    HandleClose(model);
    return 1;
}

int32_t UiBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        // Skips the grid when the base layer was not asked for. The message still goes on to the
        // base procedure.
        if (content.layerMask & (1u << UI_ART_BASE_LAYER))
            FrameContentAddArtGrid(hdr->frameId, content.window, UiArtPath(UI_ART_BOX).text, {128, 128}, 0, 0,
                                   UI_ART_BASE_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = UI_BOX_INSETS;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiIconTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CONTENT) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << UI_ART_BASE_LAYER)) {
            // The text's origin: where its first line starts, the client's top-left corner (y grows upward).
            const float x = content.client.x0, y = content.client.y1;
            // A 16 by 16 square directly left of the text, reaching 12 below and 4 above its top
            // edge: for a corner at (20, 100) it is {4, 88, 20, 104}.
            FrameContentAddArt(hdr->frameId, {x - UI_ICON_TEXT_SIDE, y - 12, x, y + 4},
                               UiArtPath(UI_ART_INLINE_IMAGES).text, {64, 64}, {0, 0}, {16, 16}, 0, 0,
                               UI_ART_BASE_LAYER, nullptr);
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiToggleImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (s_toggleImageList) ASSERT_TEXT("!s_toggleImageList");
        s_toggleImageList = FrameImageListCreate(0, 0, 0, {32, 16}, {64, 32}, UiArtPath(UI_ART_TOGGLE).text,
                                                 UI_TOGGLE_IMAGES);
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_toggleImageList);
        // Reset so that registering the class again passes the check above.
        s_toggleImageList = nullptr;
        return 0;
    // Makes the button procedure the base, so messages not answered here get ordinary button
    // behaviour.
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        ((FrameClassCreate*)msg)->baseCreateParam = 0;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (content.layerMask & (1u << UI_TOGGLE_LAYER))
            FrameContentAddImage(hdr->frameId, content.client, s_toggleImageList, UiToggleImage(hdr->frameId),
                                 UI_TOGGLE_LAYER, nullptr);
        // Returns without calling the base, so the button's own content procedure does not run for
        // this frame.
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = UI_TOGGLE_SIZE;
        return 0;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 0, 0}; // the image fills the button
        return 0;
    case FRAME_MSG_MOUSE_HOVER:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_ENABLE:
    case CTL_BTN_MSG_CLICK:
    case CTL_BTN_MSG_SET_CHECKED:
        // The image depends on hover, press, check and enabled state, so these messages mark its
        // layer for redrawing and then go on to the button.
        FrameContentInvalidateLayers(hdr->frameId, 1u << UI_TOGGLE_LAYER);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
