// MdlEffectFrame.h: the per-frame steps that keep a model's parts in step with its state. The game thread.
#pragma once

#include <cstdint>

class MdlInstance;

// The colour step: with MODEL_FLAG_MATERIALS_DIRTY (opacity, colour parameter or set changed) the parts
// take the base colour once and the flag is cleared, so the model may go idle again. Colour tracks of the
// animation (MODEL_FLAG_COLOR_TRACKS) keep the step running; the debug colour (flag 0x1000) is left alone.
void MdlFrameColor(MdlInstance* instance);

// The colour step also colours the parts by the colour tracks their materials name (at slot A's time or on
// the module clock). The material parameter tracks: every animated constant of the materials in use gets
// its track's value (0 without one), with MODEL_FLAG_MATERIAL_TRACKS.
void MdlFrameMaterialTracks(MdlInstance* instance);

// The visibility tracks of slot A's animation at slot A's time: each track that its gate bit lets through
// and whose step state is on switches its targets on, any other switches them off; only changes are sent.
void MdlFrameVisibility(MdlInstance* instance);

// Particle clouds advance once at least MDL_CLOUD_STEP_TICKS have gathered, by all of them at once; true
// while they have particles alive (also while they wait).
constexpr int32_t MDL_CLOUD_STEP_TICKS = 500;
bool MdlFrameClouds(MdlInstance* instance, int32_t ticks);

// Lightnings: sources and targets at their action points (or at the instance's lightning points), those of
// enabled points may strike; then each advances by ticks.
void MdlFrameLightnings(MdlInstance* instance, int32_t ticks);

// Light animations at slot A's time: colour, intensity and range from their tracks over the light's own.
void MdlFrameLightAnimation(MdlInstance* instance);

// The life left (seconds) among the instance's particles and its children's; with hide the geosets of all
// of them stop showing.
float MdlParticleTime(MdlInstance* instance, bool hide);
