// UiCtlAnimSelection.cpp: the animated selection border: two rings over the unit square whose texture runs
// round them, scaled to the frame.
#include "Vq/Ui/Controls/UiCtlLinkLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"

#include <cmath>
#include <new>

namespace {

// The border's texture (our own number: the art is content).
constexpr uint32_t UI_ANIM_SELECTION_TEXTURE = 990101;
constexpr unsigned UI_ANIM_SELECTION_LAYER = 9;
constexpr uint32_t UI_ANIM_SELECTION_TIMER = 0;
// Sets how smoothly the border moves, about 60 steps a second, not how fast: UiAnimTimer
// multiplies the speed by the time elapsed.
constexpr float UI_ANIM_SELECTION_PERIOD = 0.01666f;
// Texture widths per unit of elapsed time. One width spans the whole ring, so 0.5 takes the
// pattern round in 2 units and 0.2 in 5.
constexpr float UI_ANIM_SELECTION_SPEED = 0.5f, UI_ANIM_SELECTION_SPEED_THIN = 0.2f;
// Fractions of the frame's size, not pixels. A 77 x 77 frame gets a border of 10, while one of 154
// x 77 gets 20 at the sides and 10 at the top and bottom, because each axis is scaled by itself.
constexpr float UI_ANIM_SELECTION_WIDTH = 10.0f / 77, UI_ANIM_SELECTION_WIDTH_THIN = 4.0f / 77;
// The two rings' materials: the same texture, translucent and additive, both following the texture transform.
constexpr uint32_t UI_ANIM_SELECTION_OPERATIONS[2] = {7, 8};
constexpr uint32_t UI_ANIM_SELECTION_LAYER_FLAGS = GR_TEXFLAG_TRANSFORM;
constexpr uint32_t UI_ANIM_SELECTION_MATERIAL_FLAGS = 0x20003E0;

// One per frame, held in the frame's parameter word from UiAnimCreate to UiAnimDestroy. It owns
// the model handle.
struct UiAnimSelection {
    uint32_t frameId = 0;
    float offset = 0;
    float speed = UI_ANIM_SELECTION_SPEED;
    HGrModel model = nullptr;
};

struct UiAnimVertex {
    float x, y, z, u, v;
};

// A ring round the unit square, border width t: vertices 2k on the outer edge and 2k + 1 on the inner one at
// the corners (0, 0), (1, 0), (1, 1), (0, 1), (0, 0), u running 0 to 1; texture rows vOuter to vInner.
HGrGeoset UiAnimRing(float t, float vOuter, float vInner) {
    // The fifth corner repeats the first so that u can end at 1. With four corners the last side
    // would run from 0.75 back to 0 and show the texture reversed and squeezed.
    const MathVec2 outer[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const MathVec2 inner[5] = {{t, t}, {1 - t, t}, {1 - t, 1 - t}, {t, 1 - t}, {t, t}};
    UiAnimVertex vertices[10];
    for (unsigned k = 0; k < 5; ++k) {
        const float u = 0.25f * (float)k;
        vertices[2 * k] = {outer[k].x, outer[k].y, 0, u, vOuter};
        vertices[2 * k + 1] = {inner[k].x, inner[k].y, 0, u, vInner};
    }
    uint16_t indices[24];
    for (uint16_t side = 0; side < 4; ++side) {
        const uint16_t a = (uint16_t)(2 * side);
        // Two triangles for each side, sharing the edge from a + 1 to a + 2. Side 0 gives 0, 2, 1
        // and 1, 2, 3; side 3 gives 6, 8, 7 and 7, 8, 9, ending on the repeated corner.
        const uint16_t quad[6] = {
            a, (uint16_t)(a + 2), (uint16_t)(a + 1), (uint16_t)(a + 1), (uint16_t)(a + 2), (uint16_t)(a + 3)};
        for (unsigned i = 0; i < 6; ++i) indices[6 * side + i] = quad[i];
    }
    return GrGeosetCreate(10, GR_VERTEX_XYZ_UV, vertices, 24, indices, 0);
}

HGrModel UiAnimModel(float t) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_ANIM_SELECTION_TEXTURE, path);
    HGrTexture texture = GrTextureCreateFromFile(path, 0);
    // The rings lie on the same spot but read different halves of the texture: the first takes
    // rows 0.5 to 1, the second rows 0 to 0.5. Their order pairs them with
    // UI_ANIM_SELECTION_OPERATIONS.
    HGrGeoset geosets[2] = {UiAnimRing(t, 0.5f, 1.0f), UiAnimRing(t, 0.0f, 0.5f)};
    HGrMaterial materials[2];
    for (unsigned i = 0; i < 2; ++i)
        materials[i] =
            GrMaterialCreate(1, &texture, &UI_ANIM_SELECTION_OPERATIONS[i], &UI_ANIM_SELECTION_LAYER_FLAGS,
                             nullptr, nullptr, UI_ANIM_SELECTION_MATERIAL_FLAGS, GR_SORT_DEFAULT);
    HGrModel model = GrModelCreate(2, geosets, materials, nullptr, nullptr);
    for (unsigned i = 0; i < 2; ++i) {
        // The handles made here are closed once the model is built, so the model's handle is the
        // one thing the caller has to close.
        HandleClose(geosets[i]);
        HandleClose(materials[i]);
    }
    HandleClose(texture);
    // GrModelSetTextureTransform is given no matrix, so the current texture transform has to be
    // set first. Identity matches the starting offset of 0.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, 0);
    return model;
}

UiAnimSelection* UiAnimGet(const FrameMsgHdr* hdr) {
    return hdr->param ? (UiAnimSelection*)*hdr->param : nullptr;
}

void UiAnimCreate(const FrameMsgHdr* hdr) {
    if (*hdr->param) ASSERT_TEXT("!obj");
    const bool thin = (hdr->styles & UI_CTL_ANIM_SELECTION_STYLE_THIN) != 0;
    // Built in place on allocated memory, which is why UiAnimDestroy calls the destructor by hand
    // and then MemFree instead of delete.
    UiAnimSelection* obj = new (MEM_ALLOC(sizeof(UiAnimSelection))) UiAnimSelection();
    obj->frameId = hdr->frameId;
    obj->speed = thin ? UI_ANIM_SELECTION_SPEED_THIN : UI_ANIM_SELECTION_SPEED;
    obj->model = UiAnimModel(thin ? UI_ANIM_SELECTION_WIDTH_THIN : UI_ANIM_SELECTION_WIDTH);
    *hdr->param = (uintptr_t)obj;
    FrameSetTimer(hdr->frameId, UI_ANIM_SELECTION_TIMER, UI_ANIM_SELECTION_PERIOD);
}

void UiAnimDestroy(const FrameMsgHdr* hdr) {
    UiAnimSelection* obj = UiAnimGet(hdr);
    // The word is 0 when no object was made or it is already gone; destroying is then a no-op.
    if (!obj) return;
    *hdr->param = 0;
    HandleCloseIfValid(obj->model);
    obj->~UiAnimSelection();
    MemFree(obj);
}

void UiAnimTimer(UiAnimSelection* obj, const FrameMsgTimer& timer) {
    if (timer.code != UI_ANIM_SELECTION_TIMER) return;
    FrameSetTimer(obj->frameId, UI_ANIM_SELECTION_TIMER, UI_ANIM_SELECTION_PERIOD);
    // fmod keeps the offset below 1: 0.9 at speed 0.5 after 0.4 gives 1.1, stored as 0.1. Without
    // it the value would grow for as long as the frame lives and lose precision.
    obj->offset = std::fmod(obj->offset + obj->speed * timer.elapsed, 1.0f);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 shift = {-obj->offset, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
    GrModelSetTextureTransform(obj->model, 0);
    // The new transform is in the model already; this asks for the border's own layer again and
    // leaves the frame's other layers alone.
    FrameContentInvalidateLayers(obj->frameId, 1u << UI_ANIM_SELECTION_LAYER);
}

void UiAnimContent(UiAnimSelection* obj, const FrameMsgContent& content) {
    if (!(content.layerMask & (1u << UI_ANIM_SELECTION_LAYER))) return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // The rings are built on a unit square, so the frame's width and height serve directly as the
    // scale. A resized frame needs no new geometry.
    const MathVec3 scale = {content.width, content.height, 1};
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(obj->model, 0);
    FrameContentAddModels(obj->frameId, 1, &obj->model, UI_ANIM_SELECTION_LAYER);
}

} // namespace

// Takes the frame's parameter word itself, not its address; 0, meaning no object, reads as offset
// 0.
float UiCtlAnimSelectionGetOffset(uintptr_t instanceWord) {
    return instanceWord ? ((const UiAnimSelection*)instanceWord)->offset : 0.0f;
}

int32_t UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiAnimCreate(hdr);
        return 0;
    case FRAME_MSG_DESTROY:
        UiAnimDestroy(hdr);
        return 0;
    case FRAME_MSG_TIMER:
        if (UiAnimSelection* obj = UiAnimGet(hdr)) UiAnimTimer(obj, *(const FrameMsgTimer*)msg);
        // Timer and content messages go on to the base procedure too, while create and destroy end
        // here.
        break;
    case FRAME_MSG_CONTENT:
        if (UiAnimSelection* obj = UiAnimGet(hdr)) UiAnimContent(obj, *(const FrameMsgContent*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
