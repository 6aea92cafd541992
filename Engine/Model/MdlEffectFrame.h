// MdlEffectFrame.h: the per-frame steps that keep a model's parts in step with its state. The game thread.
#pragma once

class MdlInstance;

// The colour step: with MODEL_FLAG_MATERIALS_DIRTY (opacity, colour parameter or set changed) the parts
// take the base colour once and the flag is cleared, so the model may go idle again. Colour tracks of the
// animation (MODEL_FLAG_COLOR_TRACKS) keep the step running; the debug colour (flag 0x1000) is left alone.
void MdlFrameColor(MdlInstance* instance);
