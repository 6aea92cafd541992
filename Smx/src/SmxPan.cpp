/*
 * Turns eight speaker levels into a mix matrix with one row per output speaker and one column per
 * input channel. speakerMixMatrix checks the combination, clears the matrix and picks a routine by
 * channel count; these add their levels through Matrix, which uses RowOf to drop speakers the
 * layout lacks. Channels can instead be routed as separate mono inputs or as left and right pairs.
 * The other public functions translate channel masks, speaker modes, rows and directions. Apart
 * from constant tables there is no shared state; the caller owns the output array.
 */
#include "Smx/src/SmxPan.h"

#include <cstdint>

#include <cmath>
#include <initializer_list>

namespace Smx {

namespace {

// Output row of each speaker in a speaker mode, -1 where the mode has no such speaker.
int RowOf(int mode, int speaker) {
    // Indexed by mode and then speaker, with neither checked: speakerMixMatrix has already refused
    // invalid modes. The table in speakerOfRow is the inverse of this one, so a change to either
    // needs the same change in the other.
    static const int ROWS[8][8] = {
        {-1, -1, -1, -1, -1, -1, -1, -1}, // unplaced
        {0, -1, -1, -1, -1, -1, -1, -1},  // one
        {0, 1, -1, -1, -1, -1, -1, -1},   // two
        {0, 1, -1, -1, 2, 3, -1, -1},     // four
        {0, 1, 2, -1, 3, 4, -1, -1},      // five
        {0, 1, 2, 3, 4, 5, -1, -1},       // six
        {0, 1, 2, 3, 4, 5, 6, 7},         // eight
        {0, 1, -1, -1, -1, -1, -1, -1},   // two carrying a matrix
    };
    return ROWS[mode][speaker];
}

// View of the caller's array, stored row after row with count columns. Levels are added rather
// than stored, so several speakers can fold into one cell, and the array must be zero beforehand.
struct Matrix {
    int mode;
    int count;
    float* out;
    // Adds level for input (1-based) to the row of a speaker, or to a row number given directly.
    void speaker(int spk, int input, float level) { row(RowOf(mode, spk), input, level); }
    void row(int r, int input, float level) {
        // Input 2 on row 1 of a 6-column matrix lands at 1 * 6 + 2 - 1 = 7. A negative row,
        // RowOf's answer for a missing speaker, is ignored.
        if (r >= 0) out[r * count + input - 1] += level;
    }
};

// The power of one side's front, half the centre and a quarter of its back, for layouts without those
// speakers.
float SidePower(const float* l, int front, int back) {
    // Levels are squared, weighted and rooted, so the parts combine as power and not as amplitude:
    // front 0.5, centre 0.5 and back 0 give sqrt(0.25 + 0.125), about 0.61.
    return std::sqrt(l[front] * l[front] + 0.5f * l[SPK_C] * l[SPK_C] + 0.25f * l[back] * l[back]);
}

void Mono(Matrix& m, const float* l) {
    const float pl = SidePower(l, SPK_FL, SPK_BL), pr = SidePower(l, SPK_FR, SPK_BR);
    switch (m.mode) {
    case SPEAKERS_1:
        return m.row(0, 1, pl);
    case SPEAKERS_2:
        m.row(0, 1, pl);
        return m.row(1, 1, pr);
    case SPEAKERS_4:
        // This layout has no centre speaker, so both fronts take the centre level on top of their
        // own.
        m.speaker(SPK_FL, 1, l[SPK_FL] + l[SPK_C]);
        m.speaker(SPK_FR, 1, l[SPK_FR] + l[SPK_C]);
        m.speaker(SPK_BL, 1, l[SPK_BL]);
        return m.speaker(SPK_BR, 1, l[SPK_BR]);
    case SPEAKERS_2_MATRIX: {
        const float fl = l[SPK_FL] * l[SPK_FL], fr = l[SPK_FR] * l[SPK_FR], c = l[SPK_C] * l[SPK_C];
        const float bl = l[SPK_BL] * l[SPK_BL], br = l[SPK_BR] * l[SPK_BR];
        // The back levels enter the left row negative and the right row positive; a matrix decoder
        // recognises surround sound by such opposite phase. A back left level of 1 alone gives
        // -0.872 and 0.49. The levels are squared first.
        m.row(0, 1, fl + 0.707f * c - 0.872f * bl - 0.49f * br);
        return m.row(1, 1, fr + 0.707f * c + 0.49f * bl + 0.872f * br);
    }
    default: // five, six and eight: each speaker its own level
        for (int s = 0; s < 8; ++s) m.speaker(s, 1, l[s]);
    }
}

// The front four rows of a stereo source on a centre and LFE layout.
void StereoFront(Matrix& m, const float* l) {
    m.speaker(SPK_FL, 1, l[SPK_FL]);
    m.speaker(SPK_FR, 2, l[SPK_FR]);
    // Each input gives half, so two equal inputs together reach the speaker's full level. With
    // five speakers the LFE lines have no effect, as RowOf has no row for it.
    for (int s : {SPK_C, SPK_LFE}) {
        m.speaker(s, 1, 0.5f * l[s]);
        m.speaker(s, 2, 0.5f * l[s]);
    }
}

void Stereo(Matrix& m, const float* l) {
    switch (m.mode) {
    case SPEAKERS_1:
        return Mono(m, l); // the count of 1 leaves the second input silent
    case SPEAKERS_2:
        m.row(0, 1, SidePower(l, SPK_FL, SPK_BL));
        return m.row(1, 2, SidePower(l, SPK_FR, SPK_BR));
    case SPEAKERS_4:
        m.speaker(SPK_FL, 1, l[SPK_FL]);
        m.speaker(SPK_FR, 2, l[SPK_FR]);
        m.speaker(SPK_BL, 1, l[SPK_BL]);
        return m.speaker(SPK_BR, 2, l[SPK_BR]);
    case SPEAKERS_2_MATRIX: {
        const float fl = l[SPK_FL] * l[SPK_FL], fr = l[SPK_FR] * l[SPK_FR], c = l[SPK_C] * l[SPK_C];
        const float bl = l[SPK_BL] * l[SPK_BL], br = l[SPK_BR] * l[SPK_BR];
        // The same weights as in Mono, but each input carries only the back level of its own side,
        // while the centre goes from both inputs to both rows.
        m.row(0, 1, fl + 0.707f * c - 0.872f * bl);
        m.row(0, 2, 0.707f * c - 0.49f * br);
        m.row(1, 1, 0.707f * c + 0.49f * bl);
        return m.row(1, 2, fr + 0.707f * c + 0.872f * br);
    }
    default: // five, six, eight (RowOf drops the speakers a mode lacks)
        StereoFront(m, l);
        m.speaker(SPK_BL, 1, l[SPK_BL]);
        m.speaker(SPK_BR, 2, l[SPK_BR]);
        m.speaker(SPK_SL, 1, l[SPK_SL]);
        return m.speaker(SPK_SR, 2, l[SPK_SR]);
    }
}

void Quad(Matrix& m, const float* l) {
    switch (m.mode) {
    case SPEAKERS_1:
        m.row(0, 1, l[SPK_FL]);
        return m.row(0, 3, 0.5f * l[SPK_BL]);
    case SPEAKERS_2:
        m.row(0, 1, l[SPK_FL]);
        m.row(0, 3, 0.5f * l[SPK_BL]);
        m.row(1, 2, l[SPK_FR]);
        return m.row(1, 4, 0.5f * l[SPK_BR]);
    case SPEAKERS_2_MATRIX:
        m.row(0, 1, l[SPK_FL] * l[SPK_FL]);
        m.row(0, 3, 0.5f * l[SPK_BL] * l[SPK_BL]);
        m.row(1, 2, l[SPK_FR] * l[SPK_FR]);
        return m.row(1, 4, 0.5f * l[SPK_BR] * l[SPK_BR]);
    case SPEAKERS_4:
        m.speaker(SPK_FL, 1, l[SPK_FL]);
        m.speaker(SPK_FR, 2, l[SPK_FR]);
        m.speaker(SPK_BL, 3, 0.5f * l[SPK_BL]);
        return m.speaker(SPK_BR, 4, 0.5f * l[SPK_BR]);
    case SPEAKERS_8:
        StereoFront(m, l);
        // A back input feeds two speakers on its side here, back and side, at half level each.
        for (int s : {SPK_BL, SPK_SL}) m.speaker(s, 3, 0.5f * l[s]);
        for (int s : {SPK_BR, SPK_SR}) m.speaker(s, 4, 0.5f * l[s]);
        return;
    default: // five and six
        StereoFront(m, l);
        m.speaker(SPK_BL, 3, l[SPK_BL]);
        return m.speaker(SPK_BR, 4, l[SPK_BR]);
    }
}

// Six inputs (FL, FR, C, LFE, BL, BR); eight add SL and SR as inputs 7 and 8.
void Surround(Matrix& m, const float* l, bool eight) {
    switch (m.mode) {
    case SPEAKERS_1:
        for (int s = 0; s < (eight ? 8 : 6); ++s) m.row(0, s + 1, l[s]);
        return;
    case SPEAKERS_2:
        m.row(0, 1, l[SPK_FL]);
        m.row(1, 2, l[SPK_FR]);
        for (int r : {0, 1}) {
            m.row(r, 3, 0.5f * l[SPK_C]);
            m.row(r, 4, 0.5f * l[SPK_LFE]);
        }
        m.row(0, 5, 0.5f * l[SPK_BL]);
        m.row(1, 6, 0.5f * l[SPK_BR]);
        if (eight) {
            m.row(0, 7, 0.75f * l[SPK_SL]);
            m.row(1, 8, 0.75f * l[SPK_SR]);
        }
        return;
    case SPEAKERS_2_MATRIX: // eight inputs have no matrix here (refused by the caller)
        m.row(0, 1, l[SPK_FL] * l[SPK_FL]);
        m.row(1, 2, l[SPK_FR] * l[SPK_FR]);
        for (int r : {0, 1}) {
            m.row(r, 3, 0.5f * l[SPK_C] * l[SPK_C]);
            m.row(r, 4, 0.5f * l[SPK_LFE]);
        }
        m.row(0, 5, l[SPK_BL] * l[SPK_BL]);
        return m.row(1, 6, l[SPK_BR] * l[SPK_BR]);
    case SPEAKERS_4:
        m.speaker(SPK_FL, 1, l[SPK_FL]);
        m.speaker(SPK_FR, 2, l[SPK_FR]);
        // Without a centre speaker its input is halved between the two fronts, and the LFE input
        // is spread in quarters over all four speakers.
        for (int s : {SPK_FL, SPK_FR}) m.speaker(s, 3, 0.5f * l[SPK_C]);
        for (int s : {SPK_FL, SPK_FR, SPK_BL, SPK_BR}) m.speaker(s, 4, 0.25f * l[SPK_LFE]);
        m.speaker(SPK_BL, 5, l[SPK_BL]);
        m.speaker(SPK_BR, 6, l[SPK_BR]);
        break;
    case SPEAKERS_5:
        for (int s : {SPK_FL, SPK_FR, SPK_C}) m.speaker(s, s + 1, l[s]);
        m.speaker(SPK_BL, 5, l[SPK_BL]);
        m.speaker(SPK_BR, 6, l[SPK_BR]);
        if (eight) {
            // The sides have no speaker here: each folds half into its front and half into its back.
            m.speaker(SPK_FL, 7, 0.5f * l[SPK_SL]);
            m.speaker(SPK_BL, 7, 0.5f * l[SPK_SL]);
            m.speaker(SPK_FR, 8, 0.5f * l[SPK_SR]);
            m.speaker(SPK_BR, 8, 0.5f * l[SPK_SR]);
        }
        return;
    case SPEAKERS_6:
        for (int s = 0; s < 6; ++s) m.speaker(s, s + 1, l[s]);
        break;
    default: // eight speakers
        for (int s = 0; s < 6; ++s) m.speaker(s, s + 1, l[s]);
        if (eight) {
            m.speaker(SPK_SL, 7, l[SPK_SL]);
            m.speaker(SPK_SR, 8, l[SPK_SR]);
        } else {
            // Six inputs carry no side channels, so each side speaker is fed half from the front
            // and half from the back input of its side.
            m.speaker(SPK_SL, 1, 0.5f * l[SPK_SL]);
            m.speaker(SPK_SL, 5, 0.5f * l[SPK_SL]);
            m.speaker(SPK_SR, 2, 0.5f * l[SPK_SR]);
            m.speaker(SPK_SR, 6, 0.5f * l[SPK_SR]);
        }
        return;
    }
    if (eight) { // four and six speakers: the sides fold into the front and back of their side
        m.speaker(SPK_FL, 7, 0.5f * l[SPK_SL]);
        m.speaker(SPK_BL, 7, 0.5f * l[SPK_SL]);
        m.speaker(SPK_FR, 8, 0.5f * l[SPK_SR]);
        m.speaker(SPK_BR, 8, 0.5f * l[SPK_SR]);
    }
}

} // namespace

// When both flags are set, separate mono wins over stereo pairs.
int panKindOfMask(unsigned channelMask) {
    if (channelMask & CHANNELMASK_EACH_MONO) return PAN_KIND_EACH_MONO;
    if (channelMask & CHANNELMASK_STEREO_PAIRS) return PAN_KIND_STEREO_PAIRS;
    return PAN_KIND_SPEAKERS;
}

// Returns 0 for the unplaced mode and for values outside the table, which speakerMixMatrix takes
// as a refusal. The matrix mode has two rows, like plain stereo.
int speakerModeRows(int speakerMode) {
    static const int ROWS[8] = {0, 1, 2, 4, 5, 6, 8, 2};
    return speakerMode >= 0 && speakerMode < 8 ? ROWS[speakerMode] : 0;
}

int speakerOfRow(int speakerMode, int row) {
    static const int ROWS[8][8] = {
        {-1, -1, -1, -1, -1, -1, -1, -1},
        {SPK_FL, -1, -1, -1, -1, -1, -1, -1},
        {SPK_FL, SPK_FR, -1, -1, -1, -1, -1, -1},
        {SPK_FL, SPK_FR, SPK_BL, SPK_BR, -1, -1, -1, -1},
        {SPK_FL, SPK_FR, SPK_C, SPK_BL, SPK_BR, -1, -1, -1},
        {SPK_FL, SPK_FR, SPK_C, SPK_LFE, SPK_BL, SPK_BR, -1, -1},
        {SPK_FL, SPK_FR, SPK_C, SPK_LFE, SPK_BL, SPK_BR, SPK_SL, SPK_SR},
        {SPK_FL, SPK_FR, -1, -1, -1, -1, -1, -1},
    };
    // Values outside the table give -1, the same answer as for a row the mode does not have.
    if (speakerMode < 0 || speakerMode >= 8 || row < 0 || row >= 8) return -1;
    return ROWS[speakerMode][row];
}

// Whole degrees from 0 to 359, with positive z at 0 and positive x at 90. The arc tangent is
// replaced by a straight line within each quadrant, in integers, so angles between the 45 degree
// steps are approximate: x = 1, z = 2 gives 30 where the exact angle is about 26.6.
int speakerAngle(int x, int z) {
    if (x == 0 && z == 0) return 0;
    // Neither divisor can be 0: x and z are whole numbers, not both 0, so A + Z or A - Z is at least 1024.
    const int64_t X = int64_t(x) * 1024, Z = int64_t(z) * 1024, A = (X < 0 ? -X : X) + 1;
    int64_t a = 0;
    if (Z >= 0)
        a = 804 - (((Z - A) / ((A + Z) >> 10)) * 804 >> 10);
    else
        a = 2412 - (((A + Z) / ((A - Z) >> 10)) * 804 >> 10);
    if (X < 0) a = -a;
    // In these units 804 is 45 degrees and 3216 is 180. For x = 1, z = 1 the quotient above is 0,
    // so a is 804 and the result 45. For x = -1, z = 0 it is -1609, which gives -90 and then 270.
    int64_t degrees = a * 180 / 3216;
    if (degrees < 0) degrees += 360;
    if (degrees >= 360) degrees -= 360;
    return int(degrees);
}

// Returns the number of columns written, or 0 when the combination is refused, in which case out
// is untouched. out must hold rows * columns floats.
int speakerMixMatrix(const float levels[8], int speakerMode, int channels, int kind, float* out) {
    const int rows = speakerModeRows(speakerMode);
    if (rows == 0 || channels <= 0 || channels > PAN_MAX_COLUMNS) return 0;
    // The routes for separate inputs and pairs write to row 1, which a single speaker does not
    // have, so that mode falls back to speaker placement and takes at most 8 channels.
    if (speakerMode == SPEAKERS_1) {
        if (channels > 8) return 0;
        kind = PAN_KIND_SPEAKERS;
    }
    // Speaker placement has no routine for 3, 5 or 7 channels.
    if (kind == PAN_KIND_SPEAKERS && channels <= 8 && channels % 2 == 1 && channels != 1) return 0;
    if (kind == PAN_KIND_SPEAKERS && channels == 8 && speakerMode == SPEAKERS_2_MATRIX) return 0;
    // Mono output of a stereo source uses one column, so the returned count can be lower than
    // channels.
    const int count = channels == 1 || (speakerMode == SPEAKERS_1 && channels == 2) ? 1 : channels;
    for (int i = 0; i < rows * count; ++i) out[i] = 0.0f;
    Matrix m{speakerMode, count, out};
    if (kind == PAN_KIND_EACH_MONO) {
        const bool centreRow =
            speakerMode == SPEAKERS_5 || speakerMode == SPEAKERS_6 || speakerMode == SPEAKERS_8;
        for (int i = 1; i <= channels; ++i) {
            if (centreRow) {
                m.speaker(SPK_C, i, levels[SPK_C]);
            } else {
                // Without a centre speaker each input goes to both fronts at 0.707, which keeps
                // its power: 2 * 0.707 * 0.707 is about 1.
                m.row(0, i, 0.707f * levels[SPK_C]);
                m.row(1, i, 0.707f * levels[SPK_C]);
            }
        }
    } else if (kind == PAN_KIND_STEREO_PAIRS || channels > 8) {
        // Odd inputs go to the front left row, even ones to the front right. More than 8 channels
        // come here under speaker placement too, since there are no speakers to give them.
        for (int i = 1; i <= channels; ++i)
            m.row(i % 2 == 1 ? 0 : 1, i, levels[i % 2 == 1 ? SPK_FL : SPK_FR]);
    } else if (channels == 1) {
        Mono(m, levels);
    } else if (channels == 2) {
        Stereo(m, levels);
    } else if (channels == 4) {
        Quad(m, levels);
    } else {
        // Only 6 and 8 channels remain at this point under speaker placement.
        Surround(m, levels, channels == 8);
    }
    return count;
}

} // namespace Smx
