// SmxChannelSoftware3D.cpp: a software voice placed among the speakers by the direction of its channel
// from the listener.
#include "Smx/src/SmxChannelSoftware.h"

#include "Smx/src/SmxPan.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>

namespace Smx {

namespace {

// Turns the channel's direction from a single listener into a table of levels, one row per speaker
// and one column per input channel, and passes it to the head connection. update3D runs the
// helpers in a fixed order: direction, spread, frequency, table, blend with the 2D settings,
// output rows, volume. Rows are indexed by speaker throughout; only at the end does speakerOfRow
// match them to output rows. Mono voices leave earlier, through setSpeakerMix.
constexpr int ROWS = 8;
constexpr int COLUMNS = 16;
constexpr float DIRECTION_LIMIT = 1.01f;
constexpr float SPEAKER_SHARE_AT_LISTENER = 1.4142135f;

float DotProduct(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Unit vectors give products within ±1 plus rounding. NaN must be refused because the products are
// converted to int next.
bool InRange(float v) {
    return v >= -DIRECTION_LIMIT && v <= DIRECTION_LIMIT; // false for NaN
}

// The rotation weight of input i for a spread over n channels: which side of the centre it goes to.
float SpreadWeight(int i, int n) {
    static const float FOUR[4] = {-1, 1, 0, 0};
    static const float SIX[6] = {-0.5f, 0.5f, 0, 0, -1, 1};
    static const float EIGHT[8] = {-0.333f, 0.333f, 0, 0, -1, 1, -0.667f, 0.667f};
    if (n == 4) return FOUR[i];
    if (n == 6) return SIX[i];
    if (n == 8) return EIGHT[i];
    // Even steps from -1 to 1: three channels get -1, 0 and 1. n must be above 1, or this divides
    // by zero.
    return 2.0f * float(i) / float(n - 1) - 1.0f;
}

// Pan speakers P and table rows R of a speaker mode.
void PanCounts(int mode, int* p, int* r) {
    // p leaves out the LFE, so six speakers pan over 5 but fill 6 rows. SPEAKERS_2_MATRIX is
    // panned like six speakers and folded to two rows later. Other modes get zeros, which skip the
    // placement and the row loop.
    switch (mode) {
    case SPEAKERS_2:
        *p = 2, *r = 2;
        return;
    case SPEAKERS_4:
        *p = 4, *r = 4;
        return;
    case SPEAKERS_5:
        *p = 5, *r = 5;
        return;
    case SPEAKERS_6:
    case SPEAKERS_2_MATRIX:
        *p = 5, *r = 6;
        return;
    case SPEAKERS_8:
        *p = 7, *r = 8;
        return;
    default:
        *p = 0, *r = 0;
        return;
    }
}

// Constant-power pan of angle a between the two speakers of speakerOrder around it, into column i of e.
void PanAround(SystemI* system, int a, int p, float (*e)[COLUMNS], int i) {
    int placed = 0;
    while (placed < ROWS && system->speakerOrder[placed]) ++placed;
    if (placed == 0) return;
    if (placed == 1) {
        e[system->speakerOrder[0]->index][i] = 1.0f;
        return;
    }
    for (int k = 1; k <= p && k <= placed; ++k) {
        const SpeakerRecord* first = system->speakerOrder[k - 1];
        const bool wraps = k == placed;
        const SpeakerRecord* second = wraps ? system->speakerOrder[0] : system->speakerOrder[k];
        // The last gap runs back to the first speaker, hence the 360. Between speakers at 330 and
        // 30 degrees it spans 330 to 390; angle 10 matches as 370, so f = 40 / 60 = 0.667 and the
        // levels are 0.577 and 0.816, whose squares add up to 1.
        const int from = first->angle, to = second->angle + (wraps ? 360 : 0);
        if (from == to) continue;
        if (!((from <= a && a < to) || (from <= a + 360 && a + 360 < to))) continue;
        const float f = float(a - from + (a < from ? 360 : 0)) / float(to - from);
        e[first->index][i] = std::sqrt(1.0f - f);
        e[second->index][i] = std::sqrt(f);
        return;
    }
}

} // namespace

Result ChannelSoftware::update3D() {
    if (!(mode & MODE_3D_SOUND)) return RESULT_OK;
    if (!sound && !dsp) return RESULT_BAD_HANDLE;
    if (!parent) return RESULT_OK;
    const VoiceParent& ch = *parent;
    const int n = std::min(sourceChannels(), COLUMNS);

    // 1. The direction of the channel from the listener.
    float x = 0.0f, z = 0.0f;
    int angle = 0;
    // With no listener or several, x and z stay 0 and the voice is placed as if it stood at the
    // listener.
    if (system->listenerCount == 1) {
        const Listener& listener = system->listeners[0];
        const bool relative = mode & MODE_LISTENER_RELATIVE;
        float rel[3], front[3], right[3];
        for (int k = 0; k < 3; ++k) {
            rel[k] = relative ? ch.position[k] : ch.position[k] - listener.position[k];
            front[k] = relative ? (k == 2 ? 1.0f : 0.0f) : listener.forward[k];
            right[k] = relative ? (k == 0 ? 1.0f : 0.0f) : listener.right[k];
        }
        // Negating both z components leaves the front product unchanged; only x can change,
        // through right's z, which is 0 in listener-relative mode.
        if (system->initFlags & INIT_FLIP_Z) {
            rel[2] = -rel[2];
            front[2] = -front[2];
        }
        const float d = std::sqrt(DotProduct(rel, rel));
        float u[3] = {};
        // A voice exactly at the listener keeps a zero direction instead of dividing by zero; its
        // listenerAngle becomes 90.
        if (d > 0.0f)
            for (int k = 0; k < 3; ++k) u[k] = rel[k] / d;
        x = DotProduct(u, right);
        z = DotProduct(u, front);
        if (!InRange(x) || !InRange(z)) return RESULT_LEVEL_RANGE;
        angle = speakerAngle(int(x * 256.0f), int(z * 256.0f));
        // Why: z may pass 1 by up to 0.01, where acos gives NaN.
        listenerAngle = std::acos(std::clamp(z, -1.0f, 1.0f)) * 57.2957763671875f;
    }

    // 2. A spread turns each input's direction away from the centre.
    float xs[COLUMNS], zs[COLUMNS];
    const float spread = ch.spreadAngle * 0.01745329f;
    for (int i = 0; i < n; ++i) {
        xs[i] = x;
        zs[i] = z;
        if (spread != 0.0f && n > 1) {
            // Half the spread goes to each side. For two channels, a spread of 90 degrees and a
            // voice straight ahead (x 0, z 1), input 0 has weight -1, so t is +45 degrees and x
            // becomes -0.707; input 1 gets x 0.707.
            const float t = SpreadWeight(i, n) * spread * -0.5f;
            xs[i] = std::cos(t) * x - std::sin(t) * z;
            zs[i] = std::cos(t) * z + std::sin(t) * x;
        }
    }

    // 3. Doppler reaches the frequency.
    Result r = setFrequency(ch.frequency);
    if (r != RESULT_OK) return r;
    const int speakerMode = system->speakerMode;
    if (speakerMode == SPEAKERS_UNPLACED || speakerMode == SPEAKERS_1)
        return setVolume((ch.flags & CHANNEL_FLAG_MUTED) ? 0.0f : ch.volume);

    // 5. The table of speaker rows by inputs.
    int p = 0, rows = 0;
    PanCounts(speakerMode, &p, &rows);
    float e[ROWS][COLUMNS] = {};
    const float lfe = system->speakers[SPK_LFE].active ? ch.speakerMix[SPK_LFE] : 0.0f;
    for (int i = 0; i < n; ++i) e[SPK_LFE][i] = lfe;

    // 6. The 3D placement.
    const float j = ch.panLevel3D;
    if (j > 0.0f && p > 0) {
        for (int i = 0; i < n; ++i) {
            // There is no direction to pan by, so every active speaker gets an equal share: 0.707
            // with p = 2, 0.283 with p = 5.
            if (xs[i] == 0.0f && zs[i] == 0.0f) {
                for (int s : {SPK_FL, SPK_FR, SPK_C, SPK_BL, SPK_BR, SPK_SL, SPK_SR})
                    e[s][i] = system->speakers[s].active ? SPEAKER_SHARE_AT_LISTENER / float(p) : 0.0f;
                continue;
            }
            const int a =
                xs[i] == x && zs[i] == z ? angle : speakerAngle(int(xs[i] * 256.0f), int(zs[i] * 256.0f));
            PanAround(system, a, p, e, i);
        }
    }

    // 7. The blend with the 2D settings, and a mono voice's levels.
    if (n == 1) {
        if (j < 1.0f) {
            for (int s = 0; s < ROWS; ++s) {
                if (ch.speakerMode == 0) {
                    // Pan -1 to 1 becomes b from 0 to 1, and pan 0 gives 0.707 on both front
                    // speakers. With j = 0.25 and a 3D level of 1, the blend is 0.25 + 0.75 ×
                    // 0.707 = 0.78.
                    const float b = (ch.pan + 1.0f) / 2.0f;
                    const float flat = s == SPK_FL ? std::sqrt(1.0f - b) : s == SPK_FR ? std::sqrt(b) : 0.0f;
                    e[s][0] = j * e[s][0] + (1.0f - j) * flat;
                } else if (s != SPK_LFE) {
                    const float flat = ch.speakerMode == 1 ? ch.speakerMix[s] : levelOf(s, 0);
                    e[s][0] = (1.0f - j) * flat + j * e[s][0];
                }
            }
        }
        // The LFE argument comes straight from the channel's mix, so the table's LFE row has no
        // effect on a mono voice.
        r = setSpeakerMix(e[SPK_FL][0], e[SPK_FR][0], e[SPK_C][0], ch.speakerMix[SPK_LFE], e[SPK_BL][0],
                          e[SPK_BR][0], e[SPK_SL][0], e[SPK_SR][0]);
        if (r != RESULT_OK) return r;
        return setVolume((ch.flags & CHANNEL_FLAG_MUTED) ? 0.0f : ch.volume);
    }
    if (j < 1.0f) {
        float flat[PAN_MAX_ROWS * PAN_MAX_COLUMNS] = {};
        int count = n;
        if (ch.speakerMode == 0) {
            const float b = (ch.pan + 1.0f) / 2.0f;
            // At the centre both sides are 1, and panning only lowers the far side: pan 0.5 gives
            // b = 0.75, left 0.5 and right 1.
            const float left = b > 0.5f ? 2.0f * (1.0f - b) : 1.0f, right = b > 0.5f ? 1.0f : 2.0f * b;
            const bool eachMono = n != 2 || (sound && (sound->channelMask & CHANNELMASK_EACH_MONO));
            const float levels[8] = {left,
                                     right,
                                     eachMono ? 1.0f : 0.0f,
                                     eachMono ? 1.0f : 0.0f,
                                     eachMono ? left : 0.0f,
                                     eachMono ? right : 0.0f,
                                     eachMono ? left : 0.0f,
                                     eachMono ? right : 0.0f};
            count = speakerMixMatrix(levels, speakerMode, n, PAN_KIND_SPEAKERS, flat);
        } else if (ch.speakerMode == 1) {
            count = speakerMixMatrix(ch.speakerMix, speakerMode, n,
                                     panKindOfMask(sound ? sound->channelMask : 0), flat);
        }
        for (int row = 0; row < speakerModeRows(speakerMode); ++row) {
            const int s = speakerOfRow(speakerMode, row);
            if (s < 0 || s == SPK_LFE) continue;
            for (int i = 0; i < n; ++i) {
                // flat holds count entries per row, so count is the stride, and inputs past it
                // have no 2D level. Mode 2 reads the parent's matrix instead.
                const float level =
                    ch.speakerMode == 2 ? levelOf(row, i) : (i < count ? flat[row * count + i] : 0.0f);
                e[s][i] = (1.0f - j) * level + j * e[s][i];
            }
        }
    }

    // 8. Several channels: each output row takes the table row of its own speaker.
    if (speakerMode == SPEAKERS_2_MATRIX) {
        for (int i = 0; i < n; ++i) {
            // One input's levels lie scattered over the rows of e, so they are gathered into an
            // array for the folding. Rows after the first two become 0, so the row loop below
            // sends nothing from them.
            float column[8], folded[PAN_MAX_ROWS * PAN_MAX_COLUMNS] = {};
            for (int s = 0; s < ROWS; ++s) column[s] = e[s][i];
            speakerMixMatrix(column, SPEAKERS_2_MATRIX, 1, PAN_KIND_SPEAKERS, folded);
            for (int s = 0; s < ROWS; ++s) e[s][i] = s < 2 ? folded[s] : 0.0f;
        }
    }
    for (int row = 0; row < rows; ++row) {
        const int s = speakerOfRow(speakerMode, row);
        if (s < 0) continue;
        // A failure here leaves the earlier rows set and the volume not renewed.
        if ((r = setSpeakerLevels(row, e[s], n)) != RESULT_OK) return r;
    }
    // 9.
    return setVolume((ch.flags & CHANNEL_FLAG_MUTED) ? 0.0f : ch.volume);
}

} // namespace Smx
