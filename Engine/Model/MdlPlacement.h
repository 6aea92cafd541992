// MdlPlacement.h: the model view stack and the detail-level choice the animation update makes for every
// instance it walks. The game thread.
#pragma once

#include "Engine/Model/MdlInstance.h"

#include <cstdint>

// One model view: the viewer's position and the facing and upright billboard bases (three rows of four).
struct MdlView {
    MathVec3 position{};
    float bases[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                            {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
};
constexpr unsigned MODEL_VIEW_ABUSE = 10; // the first view count the stack may not reach

const MdlView& MdlCurrentView();
unsigned MdlViewCount();
// True while any ModelSuppressImpostors(1) is unmatched.
bool MdlImpostorsSuppressed();
// The detail level (1, 2 or 4) of a model of size at squared distance distanceSq from the viewer.
unsigned MdlDetailLevel(float distanceSq, float size);
// Loads the detail level the instance needs and hides or shows its geosets; the animate flags with the
// instance's own hiding added.
uint32_t MdlChooseLevel(MdlInstance* instance, uint32_t flags);

// The wind set by ModelSetWind; none at start.
const MathVec3& MdlWind();
