// SmxSystemSpeakers.cpp: where the speakers stand and the order the software panner walks them in, the
// listeners, and the global 3D factors.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxPan.h"

#include <cstring>

namespace Smx {

namespace {

// Keeps the speaker layout, the listeners and the global 3D factors. A speaker mode picks a
// placement table and a channel count; setSpeakerPosition then turns each place into an angle, and
// sortSpeakers rebuilds speakerOrder from the angles. The mode can change only until the system is
// initialized. Listener calls store their vectors and derive a right vector from them.
struct Placement {
    int speaker;
    float x, z;
};

// The speakers a mode moves; the others keep where they stood.
const Placement STEREO[] = {{SPK_FL, -1, 0}, {SPK_FR, 1, 0}};
const Placement QUAD[] = {{SPK_FL, -1, 1}, {SPK_FR, 1, 1}, {SPK_BL, -1, -1}, {SPK_BR, 1, -1}};
const Placement FIVE[] = {{SPK_FL, -1, 1}, {SPK_FR, 1, 1}, {SPK_C, 0, 1}, {SPK_BL, -1, -1}, {SPK_BR, 1, -1}};
// Seven places for eight channels: the LFE has no entry and stays where DEFAULTS put it.
const Placement EIGHT[] = {{SPK_FL, -1, 1}, {SPK_FR, 1, 1},  {SPK_C, 0, 1}, {SPK_BL, -1, -1},
                           {SPK_BR, 1, -1}, {SPK_SL, -1, 0}, {SPK_SR, 1, 0}};
const Placement DEFAULTS[] = {{SPK_FL, -1, 1},  {SPK_FR, 1, 1},  {SPK_C, 0, 1},   {SPK_LFE, 0, 0},
                              {SPK_BL, -1, -1}, {SPK_BR, 1, -1}, {SPK_SL, -1, 0}, {SPK_SR, 1, 0}};

bool Differs(const float* a, const float* b) {
    return a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
}

void Copy(float* to, const float* from) {
    memcpy(to, from, 3 * sizeof(float));
}

} // namespace

SystemI::SystemI() {
    // All eight speakers are placed before the mode is set, since a mode moves just those in its
    // table. Stereo then shifts front left and right from z 1 to z 0.
    for (const Placement& p : DEFAULTS) setSpeakerPosition(p.speaker, p.x, p.z, true);
    setSpeakerMode(SPEAKERS_2);
}

Result SystemI::setSpeakerPosition(int speaker, float x, float z, bool active) {
    if (speaker < 0 || speaker >= 8) return RESULT_BAD_ARGUMENT;
    SpeakerRecord& record = speakers[speaker];
    record.index = speaker;
    record.x = x;
    record.y = 0.0f;
    record.z = z;
    record.active = active;
    // The angle is worked out from whole numbers in steps of 1/256: x = -1 becomes -256 and 0.5
    // becomes 128, while finer differences are lost.
    record.angle = speakerAngle(int(x * 256.0f), int(z * 256.0f));
    // A new angle or active state can change the order, so it is rebuilt at once.
    sortSpeakers();
    return RESULT_OK;
}

Result SystemI::setSpeakerMode(int mode) {
    if (initialized) return RESULT_AFTER_INIT;
    // Stored before any speaker is placed, because sortSpeakers reads it on each placement.
    speakerMode = mode;
    const Placement* table = nullptr;
    int count = 0, channels = -1;
    switch (mode) {
    case SPEAKERS_UNPLACED:
        // Leaves the places, the order and outputChannels as they were.
        return RESULT_OK;
    case SPEAKERS_1:
        channels = 1;
        break;
    case SPEAKERS_2:
        table = STEREO, count = 2, channels = 2;
        break;
    case SPEAKERS_4:
        table = QUAD, count = 4, channels = 4;
        break;
    case SPEAKERS_5:
    case SPEAKERS_6:
        // Modes 5 and 6 place the same speakers and differ in the channel count alone.
        table = FIVE, count = 5, channels = mode == SPEAKERS_5 ? 5 : 6;
        break;
    case SPEAKERS_8:
        table = EIGHT, count = 7, channels = 8;
        break;
    case SPEAKERS_2_MATRIX:
        // Five speakers are placed although the output has two channels; sortSpeakers therefore
        // has its own count for this mode.
        table = FIVE, count = 5, channels = 2;
        break;
    default:
        break;
    }
    // Set before the placements, as sortSpeakers takes its count from it in most modes.
    if (channels > 0) outputChannels = channels;
    for (int i = 0; i < count; ++i) setSpeakerPosition(table[i].speaker, table[i].x, table[i].z, true);
    // Needed for modes without a table, such as SPEAKERS_1, where no placement has triggered a
    // sort.
    sortSpeakers();
    return RESULT_OK;
}

// Fills speakerOrder by rising angle with a selection sort: each pass takes the smallest angle not
// yet picked. When speakers run out, the later passes find none either, so the null entries gather
// at the end.
void SystemI::sortSpeakers() {
    if (speakerMode == SPEAKERS_UNPLACED) return;
    for (SpeakerRecord*& entry : speakerOrder) entry = nullptr;
    // Bounds both the records searched and the entries filled. These two modes search six records,
    // more than their 4 and 2 output channels, to reach all the speakers they place.
    int count = speakerMode == SPEAKERS_4 || speakerMode == SPEAKERS_2_MATRIX ? 6 : outputChannels;
    if (count > 8) count = 8;
    bool picked[8] = {};
    for (int pass = 0; pass < count; ++pass) {
        int best = -1, bestAngle = 361;
        for (int i = 0; i < count; ++i) {
            const SpeakerRecord& s = speakers[i];
            if (!s.active || picked[i] || i == SPK_LFE || (i == SPK_C && speakerMode == SPEAKERS_4)) continue;
            // The strict comparison gives equal angles to the lower speaker number.
            if (s.angle < bestAngle) best = i, bestAngle = s.angle;
        }
        if (best < 0) continue;
        picked[best] = true;
        speakerOrder[pass] = &speakers[best];
    }
}

Result SystemI::set3DSettings(float doppler, float distance, float rolloff) {
    // Written so that a NaN fails every test.
    if (!(doppler >= 0.0f) || !(distance > 0.0f) || !(rolloff >= 0.0f)) return RESULT_BAD_ARGUMENT;
    dopplerScale = doppler;
    distanceFactor = distance;
    rolloffScale = rolloff;
    return RESULT_OK;
}

Result SystemI::get3DSettings(float* doppler, float* distance, float* rolloff) const {
    if (doppler) *doppler = dopplerScale;
    if (distance) *distance = distanceFactor;
    if (rolloff) *rolloff = rolloffScale;
    return RESULT_OK;
}

// A null vector leaves that attribute unchanged. The turned and moved flags are set here but not
// cleared.
Result SystemI::set3DListenerAttributes(int index, const float* position, const float* velocity,
                                        const float* forward, const float* up) {
    if (index < 0 || index >= SYSTEM_MAX_LISTENERS) return RESULT_BAD_ARGUMENT;
    Listener& l = listeners[index];
    if (forward) {
        if (Differs(forward, l.previousForward)) l.turned = true;
        // The current vector must be saved before it is overwritten on the next line.
        Copy(l.previousForward, l.forward);
        Copy(l.forward, forward);
    }
    if (up) {
        if (Differs(up, l.previousUp)) l.turned = true;
        Copy(l.previousUp, l.up);
        Copy(l.up, up);
    }
    if (position) {
        if (Differs(position, l.lastPosition)) l.moved = true;
        Copy(l.lastPosition, position);
        Copy(l.position, position);
    }
    if (velocity) {
        if (Differs(velocity, l.previousVelocity)) l.moved = true;
        Copy(l.previousVelocity, l.velocity);
        Copy(l.velocity, velocity);
    }
    float f[3], u[3];
    Copy(f, l.forward);
    Copy(u, l.up);
    // The flip works on copies, so get3DListenerAttributes returns the vectors as the caller gave
    // them.
    if (initFlags & INIT_FLIP_Z) f[2] = -f[2], u[2] = -u[2];
    // The cross product up x forward, not normalized: forward (0,0,1) and up (0,1,0) give right
    // (1,0,0), and with INIT_FLIP_Z (-1,0,0).
    l.right[0] = f[2] * u[1] - u[2] * f[1];
    l.right[1] = u[2] * f[0] - f[2] * u[0];
    l.right[2] = f[1] * u[0] - u[1] * f[0];
    return RESULT_OK;
}

Result SystemI::get3DListenerAttributes(int index, float* position, float* velocity, float* forward,
                                        float* up) const {
    if (index < 0 || index >= SYSTEM_MAX_LISTENERS) return RESULT_BAD_ARGUMENT;
    const Listener& l = listeners[index];
    if (position) Copy(position, l.position);
    if (velocity) Copy(velocity, l.velocity);
    if (forward) Copy(forward, l.forward);
    if (up) Copy(up, l.up);
    return RESULT_OK;
}

Result SystemI::get3DNumListeners(int* count) const {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = listenerCount;
    return RESULT_OK;
}

Result SystemI::getListener(int index, Listener** out) {
    // Bounded by listenerCount, whereas the attribute calls accept any index below
    // SYSTEM_MAX_LISTENERS, so a listener can be set up before it is counted.
    if (!out || index < 0 || index >= listenerCount) return RESULT_BAD_ARGUMENT;
    *out = &listeners[index];
    return RESULT_OK;
}

} // namespace Smx
