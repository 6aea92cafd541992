// GmMobileLayout.cpp: the mobile HUD's layout pass.
#include "Vq/Ui/Game/GmMobileLayout.h"

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"

#include <algorithm>

namespace {

// Arranges the touch HUD in one pass over the view's children, skipping those that do not exist.
// MlRect sets a fixed rectangle, while MlPlace hands a working rectangle to FrameMarginsPlace and
// returns where the child went. The order matters: the action cluster's cell size s also scales
// the party window and the weapon cluster, the party's left edge bounds the effects, and the
// compass's placement positions the action image strip.
constexpr float ML_MARGIN_PER_WIDTH = 15.0f / 1024.0f;
constexpr uint32_t ML_EDGE_1 = 0x1, ML_EDGE_4 = 0x4, ML_EDGE_8 = 0x8, ML_EDGE_16 = 0x10;

void MlRect(uint32_t view, uint32_t code, float x, float y, float w, float h) {
    if (const uint32_t child = FrameGetChild(view, code)) FrameSetRect(child, {x, y}, {w, h});
}

// FrameMarginsPlace of the child, when it exists, with a size record of mask {width, height}; the placed
// rectangle comes back (zero when the child is absent).
FrameMarginsParams MlPlace(uint32_t view, uint32_t code, uint32_t flags, MathRect* rect, uint32_t mask = 0,
                           float width = 0, float height = 0) {
    // The placed fields start at zero and reach FrameMarginsPlace only with a nonzero mask. A
    // caller that reads the placement back must therefore pass a mask, and must expect zeros for
    // an absent child.
    FrameMarginsParams params = {mask, width, height, {0, 0}, {0, 0}};
    if (const uint32_t child = FrameGetChild(view, code)) FrameMarginsPlace(child, flags, rect, mask ? &params : nullptr);
    return params;
}

} // namespace

void GmViewMobileLayout(uint32_t view, float W, float H) {
    MlRect(view, GM_HUD_JOYSTICK, 0, 0, 0.3f * W, H);
    // The zone starts at the joystick's right edge, so the two touch areas do not overlap. It
    // leaves the top fifth of the view free.
    MlRect(view, GM_HUD_SWIPE_ZONE, 0.3f * W, 0.2f * H, 0.7f * W, 0.8f * H);
    const float m = W * ML_MARGIN_PER_WIDTH;
    MlRect(view, GM_HUD_PROXIMITY, 0.5f * W + 38.4f, 0.5f * H - 96, 192, 128);

    // The centre column of bars.
    const float c = 0.22f * W;
    MathRect column = {(W - c) / 2, 4, (W + c) / 2, H - m};
    MlRect(view, GM_HUD_LEVEL_PROGRESS, column.x0 + 5, 4, c - 10, 20);
    FrameMarginsShrink(25, ML_EDGE_1, &column);
    // Health and energy meet at the column's middle, each c / 2 - 5 wide, which keeps the outer
    // ends 5 units inside the column like the level bar above.
    MlRect(view, GM_HUD_STAT_HEALTH, column.x0 + 5, column.y0, c / 2 - 5, 20);
    MlRect(view, GM_HUD_STAT_ENERGY, column.x0 + c / 2, column.y0, c / 2 - 5, 20);
    FrameMarginsShrink(25, ML_EDGE_1, &column);
    MlPlace(view, GM_HUD_TARGET, 0x121, &column, FRAME_MARGINS_INPUT_HEIGHT, 0, 32);
    FrameMarginsShrink(5, ML_EDGE_1, &column);
    MlPlace(view, GM_HUD_SKILL_MONITOR, 0x121, &column, FRAME_MARGINS_INPUT_HEIGHT, 0, 40);
    FrameMarginsShrink(5, ML_EDGE_1, &column);
    MlPlace(view, GM_HUD_SKILL_UPKEEP, 0x121, &column, FRAME_MARGINS_INPUT_HEIGHT, 0, 2 * GmEffectIconSize() + 4);
    const float columnLeft = (W - c) / 2, columnRight = (W + c) / 2;

    // The action cluster: its grid sets its aspect; as high as the budget allows while its width fits.
    uint32_t columns = 1, rows = 1;
    GmMobileClusterGrid(FrameGetChild(view, GM_HUD_MOBILE_ACTIONS), &columns, &rows);
    // At least one row and one column, because both counts are divisors below.
    columns = std::max(columns, 1u);
    rows = std::max(rows, 1u);
    const float room = std::max(W - m - (columnRight + m), 0.0f);
    // With W = 1024, H = 768 and a grid of 12 columns by 10 rows, m is 15 and room is 369.36. The
    // height budget is 330.6, but the width allows only 307.8, so s is 30.78 and the cluster fills
    // the room exactly.
    const float height = std::min(0.45f * H - m, room * (float)rows / (float)columns);
    const float s = std::max(height, 0.0f) / (float)rows;
    MathRect right = {columnRight + m, m, W - m, H - m};
    MlPlace(view, GM_HUD_MOBILE_ACTIONS, 0x109, &right, FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT,
            (float)columns * s, (float)rows * s);
    // Stands when there is no party window. MlPlace would return a zero position for the absent
    // child, and the effects' right edge would then land at -20.
    float partyLeft = W - m;
    if (FrameGetChild(view, GM_HUD_PARTY)) {
        FrameMarginsShrink(m, ML_EDGE_1, &right);
        FrameMarginsShrink(s / 2, ML_EDGE_8, &right);
        partyLeft = MlPlace(view, GM_HUD_PARTY, 0x48, &right, FRAME_MARGINS_INPUT_WIDTH, 8 * s).placedPosition.x;
    }

    // The left side: chat, the weapon cluster beside the joystick.
    const MathRect left = {m, m, columnLeft - m, H - m};
    // Chat and weapon cluster each start from their own copy of left, so that neither placement
    // can alter the other's rectangle.
    MathRect chat = left;
    MlPlace(view, GM_HUD_CHAT, 5, &chat, FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT, columnLeft - 2 * m,
            256);
    MathRect weapons = left;
    // The offset of four cells stops at the right edge, so a narrow view gives an empty rectangle
    // and not an inverted one.
    weapons.x0 = std::min(weapons.x0 + 4 * s, weapons.x1);
    MlPlace(view, GM_HUD_MOBILE_WEAPONS, 0x105, &weapons, FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT,
            10 * s, 2.5f * s);

    // The line at H - m of the left side: compass, mission progress, task tracker.
    MathRect line = {m, H - m, columnLeft - m, H - m};
    FrameMarginsShrink(18, ML_EDGE_16, &line);
    const FrameMarginsParams compass =
        MlPlace(view, GM_HUD_COMPASS, 0x114, &line, FRAME_MARGINS_INPUT_HEIGHT, 0, 0.325f * H);
    FrameMarginsShrink(m, ML_EDGE_16, &line);
    MlPlace(view, GM_HUD_MISSION_PROGRESS, 0x130, &line, FRAME_MARGINS_INPUT_HEIGHT, 0, 48);
    FrameMarginsShrink(m, ML_EDGE_16, &line);
    MlPlace(view, GM_HUD_TASK_TRACKER, 0x60, &line);

    // Without a compass both placed values are zero and the strip starts at x = 24.
    MlRect(view, GM_HUD_MOBILE_ACTION_IMAGES, compass.placedPosition.x + compass.placedSize.x + 24, H - m - 48, 0, 48);
    MlRect(view, GM_HUD_MOBILE_MENU_BUTTON, 0, H - 72, 72, 72);

    MathRect effects = {m, H - m - 71.2f, partyLeft - 20, H - m - 20};
    FrameMarginsShrink(0.25f * H, ML_EDGE_4, &effects);
    MlPlace(view, GM_HUD_EFFECTS, 0x30, &effects);
}
