// MdlImpostor.h: impostors: a distant model drawn as one textured quad showing a picture rendered from one
// of eight directions around it. Pictures live in rectangles of render-target sheets, shared by the
// instances of one skeleton and geometry that face the same octant (a target set), and are rendered,
// evicted and given to the most used pictures as the view changes. The game thread.
#pragma once

#include "Engine/Model/MdlCache.h"

#include <cstdint>

constexpr unsigned MODEL_IMPOSTOR_ANGLES = 8;
constexpr int32_t MDL_IMPOSTOR_FADE_TICKS = 150000;
constexpr unsigned MDL_IMPOSTOR_SHEETS = 14, MDL_IMPOSTOR_SHEET_SIZE = 256;
constexpr uint32_t MDL_IMPOSTOR_CAPABILITY = 0x200000; // metric 19: pictures can be rendered
constexpr uint32_t MDL_IMPOSTOR_STEP_NEAR_ONLY = 0x1;  // update flag: nothing but the decision near
constexpr uint32_t MDL_IMPOSTOR_STEP_HOLD = 0x2;       // update flag: the fade and the uses stay

// The octant (0-7) of a horizontal direction (from a viewer to a model, or a model's forward).
unsigned MdlImpostorOctant(float x, float y);
// The picture size of a skeleton whose bounding cylinder 0 has radius r and height h.
void MdlImpostorPictureSize(float r, float h, unsigned* width, unsigned* height);

// Whether ModelImpostorsStart found the device able to render pictures.
bool MdlImpostorsAvailable();

// A new impostor of the files (the instance holds them) at position facing forward; variant is the
// creation flag 0x40 of the instance. Its id (never 0).
uint32_t MdlImpostorCreate(MdlGeometryFile* geometry, MdlSkeletonFile* skeleton, const MathVec3& position,
                           const MathVec3& forward, const MathVec3& up, uint32_t variant);
// Drops the impostor's target set and quad; id 0 is ignored.
void MdlImpostorRelease(uint32_t id);
// The model moved: a forward in another octant moves the impostor to that octant's target set.
void MdlImpostorPlace(uint32_t id, const MathVec3& position, const MathVec3& forward, const MathVec3& up);

// The impostor step of the animation update: 1 when the impostor takes over the drawing, 0 when the model
// is drawn. *engaged: the impostor is in use (far, or still fading).
unsigned MdlImpostorStep(uint32_t id, const MathVec3& viewPosition, float distanceSq, uint32_t clock,
                         uint32_t flags, bool* engaged);
// The fade in ticks (0 .. MDL_IMPOSTOR_FADE_TICKS; -1 before the first step).
int32_t MdlImpostorFade(uint32_t id);
// The impostor's quad model (null before it is needed).
HGrModel MdlImpostorQuad(uint32_t id);
// Makes the quad's transform 0: facing the view (basis: the view's facing basis), tilted by the view's
// height, scaled by scale.
void MdlImpostorPlaceQuad(uint32_t id, const float (*basis)[4], const MathVec3& viewPosition, float scale);
// Splits the model's opacity (0-255) between the quad (by the fade) and the model; the model's part.
uint32_t MdlImpostorSplitOpacity(uint32_t id, float opacity);

// The upkeep (the module clock before the advance): pictures drawn again after a device reset, and at most
// every 50000 ticks room made for the most used pictures when the sheets are full.
void MdlImpostorUpkeep(uint32_t clock);

// Counters for tests and benchmarks: rendered targets, live target sets.
unsigned MdlImpostorRenderedTargets();
unsigned MdlImpostorTargetSetOf(uint32_t id);
