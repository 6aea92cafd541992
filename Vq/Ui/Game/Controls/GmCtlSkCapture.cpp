// GmCtlSkCapture.cpp: the capture flare: its one model of three quads in three transform groups, the fade
// and the turning of each quad at every prepare, and its end after three seconds.
#include "Vq/Ui/Game/Controls/GmCtlSkCapture.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace Controls::SkillImage {
namespace {

// Builds one model of three textured quads and animates it until its time runs out. OnCreate makes
// the model and subscribes to prepare messages; each prepare adds the elapsed time to m_seconds,
// and Pose turns that sum into a colour and one transform per quad. OnContent only hands the model
// to its layer. Once the time is past, OnPrepare destroys the frame, and OnDestroy closes the
// model.
constexpr uint32_t SK_CAPTURE_FVF = 259; // position, group, one texture set
constexpr uint32_t SK_CAPTURE_TEXTURE_OP = 4;
constexpr uint32_t SK_CAPTURE_LAYER_VALUE = 410;
constexpr uint32_t SK_CAPTURE_MATERIAL_FLAGS = 0x20003E0;
constexpr unsigned SK_CAPTURE_CATEGORY = 6;
constexpr uint32_t SK_CAPTURE_ALL_BITS = 0xFFFFFFFF;
constexpr float SK_CAPTURE_PI = 3.14159265f;
constexpr unsigned SK_CAPTURE_QUADS = 3;

// The layout must match SK_CAPTURE_FVF, and group picks which of the model's three transforms
// moves the vertex.
struct SkCaptureVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
static_assert(sizeof(SkCaptureVertex) == 24);

class SkCapture : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_CTL_SK_CAPTURE_ART, path);
        HGrTexture texture = GrTextureCreateFromFile(path, 0);
        SkCaptureVertex vertices[SK_CAPTURE_QUADS * 4];
        uint16_t indices[SK_CAPTURE_QUADS * 6];
        // Each row is left u, bottom v, right u, top v. The first two quads share one piece of the
        // art; the third uses another.
        static constexpr float UV[SK_CAPTURE_QUADS][4] = {
            {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
            {-0.0078125f, 0.0234375f, 0.3984375f, 0.4296875f},
            {0.390625f, 0.375f, 1.015625f, 1.0f},
        };
        static constexpr uint16_t QUAD_INDICES[6] = {0, 2, 1, 0, 3, 2};
        for (unsigned q = 0; q < SK_CAPTURE_QUADS; ++q) {
            const float* uv = UV[q];
            // Bottom left, bottom right, top right, top left.
            vertices[q * 4 + 0] = {-1, -1, 0, q, uv[0], uv[1]};
            vertices[q * 4 + 1] = {1, -1, 0, q, uv[2], uv[1]};
            vertices[q * 4 + 2] = {1, 1, 0, q, uv[2], uv[3]};
            vertices[q * 4 + 3] = {-1, 1, 0, q, uv[0], uv[3]};
            // Indices are shifted by four per quad: quad 1 turns 0, 2, 1 into 4, 6, 5.
            for (unsigned i = 0; i < 6; ++i) indices[q * 6 + i] = (uint16_t)(q * 4 + QUAD_INDICES[i]);
        }
        static constexpr uint32_t TRANSFORMS[SK_CAPTURE_QUADS] = {0, 1, 2};
        HGrGeoset geoset =
            GrGeosetCreateGrouped(SK_CAPTURE_QUADS * 4, SK_CAPTURE_FVF, vertices, SK_CAPTURE_QUADS * 6,
                                  indices, SK_CAPTURE_QUADS, nullptr, SK_CAPTURE_QUADS, TRANSFORMS, 0);
        HGrMaterial material = GrMaterialCreate(1, &texture, &SK_CAPTURE_TEXTURE_OP, &SK_CAPTURE_LAYER_VALUE,
                                                nullptr, nullptr, SK_CAPTURE_MATERIAL_FLAGS, 0);
        m_model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        GrModelSetCategory(m_model, SK_CAPTURE_CATEGORY);
        // These close only the local handles; m_model goes on being drawn after them and is closed
        // in OnDestroy.
        HandleClose(geoset);
        HandleClose(material);
        HandleClose(texture);
        FrameSetMouseMask(frameId, 0, SK_CAPTURE_ALL_BITS);
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        // Posing now sets the colour for time 0, which is fully transparent, so the model does not
        // start in its default colour.
        Pose();
    }

    void OnDestroy() override {
        HandleCloseIfValid(m_model);
        m_model = nullptr;
    }

    void OnContent(uintptr_t record) override {
        const FrameMsgContent* content = (const FrameMsgContent*)record;
        if ((content->layerMask & (1u << GM_CTL_SK_CAPTURE_LAYER)) && m_model)
            FrameContentAddModels(frameId, 1, &m_model, GM_CTL_SK_CAPTURE_LAYER);
    }

    void OnPrepare(uintptr_t record) override {
        const float elapsed = record ? *(const float*)record : 0;
        // A NaN or infinite step would spoil the sum for good, and a negative one would run the
        // flare backwards, so both are dropped.
        if (std::isfinite(elapsed) && elapsed > 0) m_seconds += elapsed;
        if (m_seconds > GM_CTL_SK_CAPTURE_SECONDS) {
            // Return at once: Pose would use the frame and model that are being destroyed.
            FrameDestroy(frameId);
            return;
        }
        Pose();
    }

private:
    // The colour and the three quads' transforms for the time so far.
    void Pose() {
        const float t = std::min(m_seconds / GM_CTL_SK_CAPTURE_SECONDS, 1.0f);
        // The alpha fills all four bytes, so colour and opacity fade together: 0.5 gives
        // floor(127.5) = 127, colour 0x7F7F7F7F.
        const uint32_t byte = (uint32_t)std::floor(GmCtlSkCaptureAlpha(m_seconds) * 255);
        const uint32_t colour = byte << 24 | byte << 16 | byte << 8 | byte;
        GrModelSetColor(m_model, &colour);
        MathVec2 size = {0, 0};
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        // Quads run from -1 to 1, so base is half a side: a 56 by 56 frame gives 44.8, a quad 89.6
        // wide before its own scale.
        const float base = 0.8f * (size.x + size.y) / 2;
        // Why: before its first layout the frame has no size, and a scale of 0 is no transform.
        if (!(base > 0)) return;
        // Shrink goes from 1 to 0.75. The third quad goes from 1.5 to 0.75, and the second turns
        // against the other two.
        const float shrink = 1 - t * 0.25f;
        const struct {
            float scale, angle;
        } quads[SK_CAPTURE_QUADS] = {
            {shrink, t * SK_CAPTURE_PI},
            {shrink, -(t * SK_CAPTURE_PI * 3 / 5)},
            {((1 - t) * 0.5f + 0.5f) * 1.5f, t * SK_CAPTURE_PI * 0.5f},
        };
        const MathVec3 centre = {size.x / 2, size.y / 2, 0};
        const MathVec3 axis = {0, 0, -1};
        for (unsigned i = 0; i < SK_CAPTURE_QUADS; ++i) {
            const float d = base * quads[i].scale;
            const MathVec3 scale = {d, d, 1};
            // Starting from identity keeps one quad's transform out of the next. The x and y
            // scales are equal, so turning does not skew the quad.
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            GrTransformTranslate(GR_TRANSFORM_WORLD, &centre);
            GrTransformScale(GR_TRANSFORM_WORLD, &scale);
            GrTransformRotate(GR_TRANSFORM_WORLD, quads[i].angle, &axis);
            GrModelSetTransform(m_model, i);
        }
    }

    HGrModel m_model = nullptr;
    float m_seconds = 0;
};

} // namespace

float GmCtlSkCaptureAlpha(float seconds) {
    // With three seconds in all, 0.15 s gives t 0.05 and alpha 0.5, 1.5 s gives 1, and 2.85 s
    // gives t 0.95 and 0.5 again.
    const float t = std::min(seconds / GM_CTL_SK_CAPTURE_SECONDS, 1.0f);
    float alpha = 1;
    if (t <= 0.1f)
        alpha = t / 0.1f;
    else if (t > 0.9f)
        alpha = 1 - (t - 0.9f) / 0.1f;
    // Negative seconds would give a negative alpha, and float rounding may stray just past the
    // ends; both are held to 0..1.
    return std::clamp(alpha, 0.0f, 1.0f);
}

int32_t GmCtlSkCaptureProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<SkCapture>::Proc(hdr, msg, result);
}

} // namespace Controls::SkillImage
