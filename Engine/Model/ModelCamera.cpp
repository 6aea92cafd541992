// ModelCamera.cpp: the animated cameras of a model's skeleton file, read on first use and sampled at the time
// of the model's main sequence.
#include "Engine/Model/ModelApi.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Riff.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlTrack.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned CAMERA_HEAD_BYTES = 48;
constexpr unsigned CAMERA_KEY_BYTES[3] = {16, 20, 8}; // position, rotation, field of view: a time, then values

// Reads the cameras of the skeleton's file once. Why not an assertion on a file that cannot be opened: the
// file comes from the content servers; a camera query on it answers "none" instead.
void ModelCameraRead(MdlSkeletonFile* file) {
    MdlSkeleton& skeleton = file->m_skeleton;
    if (skeleton.m_camerasRead) return;
    HFile handle = MdlOpen(file->m_name.c_str(), MDL_OPEN_NO_BLOAT);
    if (!handle) {
        skeleton.m_camerasRead = 1;
        LogMsg(LOG_ERROR, u"ModelGetCamera: model file '%s' cannot be opened; no cameras",
               file->m_name.c_str());
        return;
    }
    unsigned bytes = 0;
    const void* data = FileLock(handle, &bytes);
    const unsigned type = data ? RiffGetType(bytes, data) : 0;
    if (type != 2 && type != 5) {
        skeleton.m_camerasRead = 1;
        LogMsg(LOG_ERROR, u"Model: invalid model file '%s'", file->m_name.c_str());
    } else {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        if (const unsigned fail = MdlReadCameras(&skeleton, riff))
            LogMsg(LOG_ERROR, u"ModelGetCamera: the cameras of '%s' are unreadable (%u)", file->m_name.c_str(),
                   fail);
        skeleton.m_camerasRead = 1;
        if (riff) HandleClose(riff);
    }
    if (data) FileUnlock(handle, data);
    HandleClose(handle);
}

// One track of a camera: its keys split into times and values, as the samplers take them.
struct CameraTrack {
    std::vector<uint8_t> times, values;
    unsigned count = 0;
};

CameraTrack ModelCameraSplit(const uint8_t* keys, unsigned count, unsigned keyBytes) {
    CameraTrack track;
    track.count = count;
    track.times.resize(4 * (size_t)count);
    track.values.resize((size_t)(keyBytes - 4) * count);
    for (unsigned k = 0; k < count; ++k) {
        memcpy(&track.times[4 * (size_t)k], keys + (size_t)keyBytes * k, 4);
        memcpy(&track.values[(size_t)(keyBytes - 4) * k], keys + (size_t)keyBytes * k + 4, keyBytes - 4);
    }
    return track;
}

// The track's value at t into out (floats of the track's key, less its time); false when the track has no
// usable keys, which leaves out as it was. Why the check: key times come from the file, and the samplers
// assert increasing times.
bool ModelCameraSample(const CameraTrack& track, unsigned list, int32_t t, float* out) {
    if (!track.count) return false;
    const unsigned floats = (CAMERA_KEY_BYTES[list] - 4) / 4;
    if (track.count == 1) {
        memcpy(out, track.values.data(), 4 * floats);
        return true;
    }
    if (!MdlKeysValid(track.times.data(), track.count)) {
        LogMsg(LOG_ERROR, "ModelGetCamera: camera track %u has key times out of order; its own value is kept",
               list);
        return false;
    }
    const MdlKeys keys = {track.times.data(), track.values.data(), track.count};
    if (list == 0) MdlSampleVector(keys, t, out);
    if (list == 1) MdlSampleRotation(keys, t, out);
    if (list == 2) *out = MdlSampleScalar(keys, t);
    return true;
}

} // namespace

unsigned ModelGetCamera(HModel model, uint32_t id, MathVec3* position, float rotation[4], float* fov) {
    *position = {0, 0, 0};
    rotation[0] = -0.70710677f;
    rotation[1] = rotation[2] = 0;
    rotation[3] = 0.70710677f;
    *fov = 1.0f;
    MdlInstance* instance = MdlInstanceFromHandle(model, "model");
    MdlSkeletonFile* file = instance->m_skel;
    if (!file) return 0;
    ModelCameraRead(file);
    const MdlSkeleton& skeleton = file->m_skeleton;
    // The cameras were checked whole when read: every head and key list lies within the bytes.
    MdlCursor cursor(skeleton.m_cameras.data() + (skeleton.m_cameras.empty() ? 0 : 8),
                     skeleton.m_cameras.data() + skeleton.m_cameras.size());
    for (unsigned c = 0; c < skeleton.m_cameraCount; ++c) {
        const uint8_t* head = cursor.Take(CAMERA_HEAD_BYTES);
        const uint32_t counts[3] = {MdlU32(head + 36), MdlU32(head + 40), MdlU32(head + 44)};
        const uint8_t* keys[3];
        for (unsigned list = 0; list < 3; ++list)
            keys[list] = cursor.Take((uint64_t)counts[list] * CAMERA_KEY_BYTES[list]);
        if (MdlU32(head) != id) continue;
        MdlAdvanceSequences(instance, 0);
        const int32_t t = instance->m_seqSlot.time;
        float p[3], q[4], f;
        memcpy(p, head + 4, 12);
        memcpy(q, head + 16, 16);
        memcpy(&f, head + 32, 4);
        ModelCameraSample(ModelCameraSplit(keys[0], counts[0], CAMERA_KEY_BYTES[0]), 0, t, p);
        ModelCameraSample(ModelCameraSplit(keys[1], counts[1], CAMERA_KEY_BYTES[1]), 1, t, q);
        ModelCameraSample(ModelCameraSplit(keys[2], counts[2], CAMERA_KEY_BYTES[2]), 2, t, &f);
        *position = {p[0], p[1], p[2]};
        memcpy(rotation, q, 16);
        *fov = f;
        return 1;
    }
    LogMsg(LOG_ERROR, u"Animated camera %u not found in model %s", id, file->m_name.c_str());
    return 0;
}
