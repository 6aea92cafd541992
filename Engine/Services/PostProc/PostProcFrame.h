// PostProcFrame.h: the order of a post-processed frame: which scene draws and full-screen passes run,
// between which surfaces, for the frame's effect mask. The renderer walks this list on the device.
#pragma once

#include <cstdint>

// Surface slots the passes read and write.
enum EPostSurface : uint8_t {
    POST_SURFACE_BACK_BUFFER = 0,
    POST_SURFACE_BACK_BUFFER_DEPTH = 1,
    POST_SURFACE_HALF_A = 2,
    POST_SURFACE_HALF_B = 3,
    POST_SURFACE_QUARTER_A = 4,
    POST_SURFACE_QUARTER_B = 5,
    POST_SURFACE_SCENE = 6,
    POST_SURFACE_SCRATCH = 7,
    POST_SURFACE_DEPTH = 8,
    POST_SURFACES = 9,
};

enum EPostProcOp : uint8_t {
    POSTPROC_OP_BEGIN_SCENE,    // dest, depth, clear flags
    POSTPROC_OP_DRAW_SCENE,     // dest, depth, draw flags
    POSTPROC_OP_DRAW_OVERLAY,   // dest, depth, draw flags; then a device flush
    POSTPROC_OP_SSAO,           // source (depth), dest
    POSTPROC_OP_BLUR_H,         // source, dest
    POSTPROC_OP_BLUR_V,         // source, dest
    POSTPROC_OP_APPLY_AO,       // source, dest
    POSTPROC_OP_MOTION_BLUR,    // source, dest
    POSTPROC_OP_COPY,           // source, dest
    POSTPROC_OP_DOWNSAMPLE4,    // source, dest
    POSTPROC_OP_HD_DOWNSAMPLE,  // source, dest, used size, first
    POSTPROC_OP_HD_UPSAMPLE,    // source, dest, used size
    POSTPROC_OP_DISTORT,        // source (scene), bloom, dest
    POSTPROC_OP_BLOOM_TINT,     // source (scene), bloom, dest
    POSTPROC_OP_BLOOM_SATURATE, // source (scene), bloom, dest
    POSTPROC_OP_BLOOM_SCREEN,   // source (scene), bloom, dest
    POSTPROC_OP_BLOOM,          // source (scene), bloom, dest
    POSTPROC_OP_FXAA,           // source, dest
    POSTPROC_OP_END_PASSES,
};

struct PostProcStep {
    uint8_t op; // EPostProcOp
    uint8_t source;
    uint8_t bloom;
    uint8_t dest;
    uint8_t depth;
    uint8_t first;
    uint32_t flags; // clear flags or draw flags
    uint32_t usedWidth, usedHeight;
};

// Draw flags of the scene: everything, the opaque sort orders only, the rest, the overlay's sort order.
constexpr uint32_t POSTPROC_DRAW_ALL = 0;
constexpr uint32_t POSTPROC_DRAW_OVERLAY = 2;
constexpr uint32_t POSTPROC_DRAW_OPAQUE = 4;
constexpr uint32_t POSTPROC_DRAW_REST = 8;

// What decides a frame's order.
struct PostProcFrameInput {
    uint32_t mask;       // effects of this frame (active, overlay, limited to the enabled effects)
    uint32_t activeMask; // the update's mask (decides the high-definition pyramid)
    uint32_t fadeFlags;  // distortion running
    uint32_t bloomAddSmooth;
    float tintAmount;
    uint32_t clearFlags;    // 2 depth, plus 1 colour
    unsigned msaa;          // multisample level
    unsigned width, height; // back buffer
    bool overlay;           // an overlay list that is not empty
};

// The most steps a frame takes (the largest pyramid of a 32-bit back buffer included).
constexpr unsigned POSTPROC_MAX_STEPS = 96;

// Writes the frame's steps into steps (POSTPROC_MAX_STEPS of room) and returns their count.
unsigned PostProcPlanFrame(const PostProcFrameInput& in, PostProcStep* steps);
