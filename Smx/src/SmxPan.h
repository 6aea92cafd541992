// SmxPan.h: the level matrices that place a voice's input channels among the output speakers.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

// Rows of a speaker mix matrix are output channels, at most 8; columns are input channels, at most 16.
constexpr int PAN_MAX_ROWS = 8;
constexpr int PAN_MAX_COLUMNS = 16;

// Matrix kinds picked from a sound's channel mask.
enum PanKind : int {
    PAN_KIND_SPEAKERS = 0,  // inputs in speaker order (FL, FR, C, LFE, BL, BR, SL, SR; FL, FR, BL, BR for 4)
    PAN_KIND_EACH_MONO = 1, // every input is a centre signal
    PAN_KIND_STEREO_PAIRS = 2, // inputs alternate left and right
};

// The kind of a channel mask: CHANNELMASK_EACH_MONO wins over CHANNELMASK_STEREO_PAIRS.
int panKindOfMask(unsigned channelMask);

// Fills out (rows of the speaker mode × count floats, row-major, stride count) from the eight speaker
// levels (SPK_FL .. SPK_SR) for `channels` inputs and returns count: the columns the matrix sets, 0 when the
// mode and layout have no matrix (the caller then leaves its levels alone). out holds at least
// PAN_MAX_ROWS × PAN_MAX_COLUMNS floats.
int speakerMixMatrix(const float levels[8], int speakerMode, int channels, int kind, float* out);

// Output rows of a speaker mode (0 for modes without a matrix).
int speakerModeRows(int speakerMode);

// The speaker (SPK_*) of each output row of a speaker mode; -1 past its rows.
int speakerOfRow(int speakerMode, int row);

// The direction (x to the right, z to the front, both × 256) in whole degrees clockwise from the front:
// front 0, right 90, back 180, left 270; the fixed-point arithmetic the speaker angles are made with.
int speakerAngle(int x, int z);

} // namespace Smx
