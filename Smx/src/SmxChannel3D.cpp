// SmxChannel3D.cpp: a 3D channel's placement, and what each update computes from it for the voices: the
// distance to the nearest listener, the distance gain by roll-off, the cone gain, the doppler pitch and the
// occlusion moving smoothly towards its target.
#include "Smx/src/SmxChannel.h"

#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxSystem.h"

#include <algorithm>
#include <cmath>

namespace Smx {

namespace {

constexpr unsigned ROLLOFF_BITS = MODE_ROLLOFF_INVERSE | MODE_ROLLOFF_LINEAR | MODE_ROLLOFF_TABLE;
// Speed of sound in metres per second; the distance factor turns it into the caller's units.
constexpr float SPEED_OF_SOUND = 340.0f;
// How far occlusion moves towards its target per millisecond.
constexpr float OCCLUSION_PER_MS = 0.002f;

// A null vector counts as free of NaN, so set3DAttributes can be given only a position or only a
// velocity. Infinite values pass.
bool HasNaN(const float* v) {
    return v && (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]));
}

float Length(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The result stops at the target and never overshoots: from 0.2 towards 0.5 with a step of 0.4 it
// is 0.5, not 0.6.
float MoveTowards(float current, float target, float step) {
    return current < target ? std::min(current + step, target) : std::max(current - step, target);
}

} // namespace

// A null argument leaves that vector as it was. The values are stored before the voices are told,
// so when a voice fails the channel already holds the new placement.
Result ChannelI::set3DAttributes(const float* newPosition, const float* newVelocity) {
    if (!is3D()) return RESULT_NOT_3D;
    // Why: a NaN placement would turn every gain the voices read into NaN.
    if (HasNaN(newPosition) || HasNaN(newVelocity)) return RESULT_BAD_ARGUMENT;
    // The comparison must come before the copies below, which would make the two equal. An
    // unchanged placement does not raise the flag, so update3D can skip its work.
    if (newPosition && !std::equal(newPosition, newPosition + 3, position)) flags |= CHANNEL_FLAG_CHANGED;
    if (newVelocity && !std::equal(newVelocity, newVelocity + 3, velocity)) flags |= CHANNEL_FLAG_CHANGED;
    if (newPosition) std::copy(newPosition, newPosition + 3, position);
    if (newVelocity) std::copy(newVelocity, newVelocity + 3, velocity);
    for (int i = 0; i < voiceCount; ++i) {
        if (!voices[i]) continue;
        const Result r = voices[i]->set3DAttributes();
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

Result ChannelI::set3DMinMaxDistance(float min, float max) {
    if (!is3D()) return RESULT_NOT_3D;
    // Written as a negated condition so that a NaN in either distance is refused too. The rule min
    // <= max is also what the clamp in update3D relies on.
    if (!(min >= 0.0f && min <= max)) return RESULT_BAD_ARGUMENT;
    if (min == minDistance && max == maxDistance) return RESULT_OK;
    minDistance = min;
    maxDistance = max;
    flags |= CHANNEL_FLAG_CHANGED;
    // With these modes the gain is computed here and not by the voice, so an update of zero
    // milliseconds recomputes it and setVolume applies it. Other voices are handed the range
    // instead.
    if (voices[0]->mode & ROLLOFF_BITS) {
        const Result r = update(0);
        if (r != RESULT_OK) return r;
        return setVolume(volume, false);
    }
    for (int i = 0; i < voiceCount; ++i) {
        if (!voices[i]) continue;
        const Result r = voices[i]->set3DDistanceRange();
        if (r != RESULT_OK) return r;
    }
    return RESULT_OK;
}

// Sets the current occlusion at once. With setTargets the targets follow, so updateOcclusion has
// nothing left to move; updateOcclusion itself passes false, so that a partial step does not
// replace the target it is heading for.
Result ChannelI::set3DOcclusion(float direct, float reverb, bool setTargets) {
    if (!is3D()) return RESULT_NOT_3D;
    if (std::isnan(direct) || std::isnan(reverb)) return RESULT_BAD_ARGUMENT;
    directOcclusion = std::clamp(direct, 0.0f, 1.0f);
    reverbOcclusion = std::clamp(reverb, 0.0f, 1.0f);
    if (setTargets) {
        directTarget = directOcclusion;
        reverbTarget = reverbOcclusion;
    }
    // Only the direct part lowers this gain: a direct occlusion of 0.3 gives 0.7. The reverb part
    // goes to the voices alone.
    occlusionGain = 1.0f - directOcclusion;
    for (int i = 0; i < voiceCount; ++i) {
        if (!voices[i]) continue;
        const Result r = voices[i]->set3DOcclusion(directOcclusion, reverbOcclusion);
        if (r != RESULT_OK) return r;
    }
    return updateSortKey();
}

// While the system holds geometry, the path from the first listener sets new targets when something
// moved; the current values move towards the targets.
Result ChannelI::updateOcclusion(int deltaMs) {
    ChannelReal* first = voices[0];
    if (!first || !(first->mode & MODE_3D_SOUND) || (first->mode & MODE_NO_OCCLUSION)) return RESULT_OK;
    const bool playingPaused = (first->voiceFlags & VOICE_PLAYING) && (first->voiceFlags & VOICE_PAUSED);
    if (system->geometry.count > 0 && system->listenerCount > 0) {
        // A voice that is playing but paused counts as moved, so its targets are queried on each
        // call.
        bool moved = system->geometry.changed || playingPaused || (flags & CHANNEL_FLAG_CHANGED);
        for (int i = 0; i < system->listenerCount; ++i) moved = moved || system->listeners[i].moved;
        if (moved) {
            const float* listener = system->listeners[0].position;
            float at[3] = {position[0], position[1], position[2]};
            // A listener-relative position is an offset, so the listener's position is added to
            // get the world position the geometry needs.
            if (first->mode & MODE_LISTENER_RELATIVE)
                for (int a = 0; a < 3; ++a) at[a] += listener[a];
            const Result r = system->geometry.getOcclusion(listener, at, &directTarget, &reverbTarget);
            if (r != RESULT_OK) return r;
        }
    }
    // With no time elapsed the targets may have been renewed above, but the current values stay.
    if (deltaMs == 0) return RESULT_OK;
    if (directOcclusion == directTarget && reverbOcclusion == reverbTarget) return RESULT_OK;
    float direct = directTarget, reverb = reverbTarget;
    // A paused voice skips the gradual move and takes the targets directly.
    if (!playingPaused) {
        // At 0.002 per millisecond, 20 ms moves the value by 0.04, and the whole way from 0 to 1
        // takes 500 ms.
        const float step = float(std::abs(deltaMs)) * OCCLUSION_PER_MS;
        direct = MoveTowards(directOcclusion, directTarget, step);
        reverb = MoveTowards(reverbOcclusion, reverbTarget, step);
    }
    return set3DOcclusion(direct, reverb, false);
}

// Recomputes only when the channel is flagged as changed or some listener moved. Results build up
// in locals and reach the channel's fields together at the end, except distance, which is written
// as each nearer listener is found.
Result ChannelI::update3D(int deltaMs) {
    if (!is3D()) return RESULT_OK;
    bool moved = false;
    for (int i = 0; i < system->listenerCount; ++i) moved = moved || system->listeners[i].moved;
    if (!(flags & CHANNEL_FLAG_CHANGED) && !moved) return RESULT_OK;

    const unsigned mode = voices[0]->mode;
    const bool relative = mode & MODE_LISTENER_RELATIVE;
    const bool flipZ = system->initFlags & INIT_FLIP_Z;
    float gain = 1.0f, cone = 1.0f, pitch = 1.0f;
    float nearest = 1e9f;
    for (int l = 0; l < system->listenerCount; ++l) {
        const Listener& listener = system->listeners[l];
        const float dopplerScale = system->dopplerScale * dopplerLevel;
        float r[3];
        for (int k = 0; k < 3; ++k) r[k] = relative ? position[k] : position[k] - listener.position[k];
        // Flipping z does not alter the length, and the cone's orientation is flipped as well, so
        // the dot product below stays consistent.
        if (flipZ) r[2] = -r[2];
        const float d = Length(r);
        // A listener counts only if strictly nearer than those before it, so on a tie the earlier
        // one stays. The negated form also skips a NaN distance.
        if (!(d < nearest)) continue;
        nearest = d;
        distance = d;

        if (mode & MODE_ROLLOFF_TABLE) {
            const int n = rolloffPoints ? rolloffPointCount : 0;
            // From the last point outwards its volume holds. Without a table n is 0 and the gain
            // stays 1.
            if (n > 0 && d >= rolloffPoints[n - 1].distance) {
                gain = rolloffPoints[n - 1].volume;
            } else {
                for (int i = 1; i < n; ++i) {
                    const RolloffPoint& a = rolloffPoints[i - 1];
                    const RolloffPoint& b = rolloffPoints[i];
                    if (d < a.distance || d >= b.distance) continue;
                    // The test above ensures a.distance <= d < b.distance, so the divisor is above
                    // zero. Between points (10, 1.0) and (20, 0.5), a distance of 15 gives t = 0.5
                    // and a gain of 0.75.
                    const float t = (d - a.distance) / (b.distance - a.distance);
                    gain = a.volume + (b.volume - a.volume) * t;
                    break;
                }
            }
        } else {
            float clamped = std::clamp(d, minDistance, maxDistance);
            if (mode & MODE_ROLLOFF_LINEAR) {
                const float range = maxDistance - minDistance;
                // With a range of 10 to 110, a distance of 35 gives 75 / 100 = 0.75. Equal
                // distances give 1 instead of a division by zero.
                gain = range <= 0.0f ? 1.0f : (maxDistance - clamped) / range;
            } else {
                // The scale stretches only the part beyond the minimum: minimum 1, scale 2 and
                // distance 3 give 1 + 2 * 2 = 5, hence a gain of 0.2 instead of a third.
                if (clamped > minDistance && system->rolloffScale != 1.0f)
                    clamped = minDistance + system->rolloffScale * (clamped - minDistance);
                // The lower bound prevents a division by zero when the minimum distance is 0; the
                // gain is then 0.
                gain = minDistance / std::max(clamped, 0.000001f);
            }
        }
        gain = std::clamp(gain, 0.0f, 1.0f);

        if (coneInsideAngle < 360.0f || coneOutsideAngle < 360.0f) {
            float angle = 0.0f;
            if (d > 0.0f) {
                float o[3] = {coneOrientation[0], coneOrientation[1], coneOrientation[2]};
                if (flipZ) o[2] = -o[2];
                // The vector r runs from listener to source, so the minus sign turns it round to
                // point at the listener. The clamp absorbs rounding and orientations longer than
                // one.
                const float k = std::clamp(-(o[0] * r[0] + o[1] * r[1] + o[2] * r[2]) / d, -1.0f, 1.0f);
                // Maps the value linearly to 0..360: straight ahead (1) gives 0, sideways (0)
                // gives 180, behind (-1) gives 360.
                angle = (1.0f - k) * 180.0f;
            }
            if (angle < coneInsideAngle) {
                cone = 1.0f;
            } else if (angle >= coneOutsideAngle) {
                cone = coneOutsideVolume;
            } else {
                // Here the angle lies between the two cone angles, so the divisor is positive.
                // Inside 90, outside 180, outside volume 0.2 and angle 135 give t = 0.5 and a cone
                // gain of 0.6.
                const float t = (angle - coneInsideAngle) / (coneOutsideAngle - coneInsideAngle);
                cone = t * coneOutsideVolume + (1.0f - t);
            }
        }

        pitch = 1.0f;
        // Doppler needs exactly one listener; with several the pitch stays 1.
        if (dopplerScale > 0.0f && system->listenerCount == 1) {
            // An elapsed time outside 1..1000 ms is replaced by one second, which also keeps the
            // division by dt valid.
            const float dt = deltaMs > 0 && deltaMs <= 1000 ? float(deltaMs) * 0.001f : 1.0f;
            float previous[3];
            for (int k = 0; k < 3; ++k) {
                // The earlier placement is worked out backwards from the velocities, not
                // remembered, so a jump in position alone causes no doppler. In relative mode the
                // listener's own motion is left out.
                previous[k] = position[k] - dt * velocity[k];
                if (!relative) previous[k] -= listener.position[k] - dt * listener.velocity[k];
            }
            const float sound = SPEED_OF_SOUND * system->distanceFactor;
            // The change in distance per second shifts the pitch: with a speed of sound of 340 and
            // a scale of 1, moving away at 34 gives 0.9 and approaching at 34 gives 1.1.
            pitch = (sound - (d - Length(previous)) / dt * dopplerScale) / sound;
            // Keeps the pitch above zero for sources receding faster than sound, and replaces a
            // NaN. An infinite pitch passes through.
            if (!(pitch >= 0.000001f)) pitch = 0.000001f;
        }
    }
    distanceGain = gain;
    coneGain = cone;
    dopplerPitch = pitch;
    return RESULT_OK;
}

} // namespace Smx
