// PlatDsound.cpp: the DirectSound stand-in. A device object keeps its secondary buffers; while any plays,
// the device holds an SDL sink and mixes them (each at its frequency, volume and pan) to 44.1 kHz stereo.
// Every buffer is located in software and the device offers no property sets. On the fake machine
// nothing plays; the calls are checked, kept and recorded.
#include "Platform/Audio/PlatDsoundFake.h"

#include "Platform/Audio/PlatAudioSink.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>

// Answers DirectSound entry points, found by name through PlatDsEntry, with objects built here:
// Create makes a CDevice, which makes CBuffers, which hand out listener and 3D objects. The first
// Play opens the device's sink, and from then on the audio thread calls CDevice::SinkData to sum
// the playing buffers. The callbacks and the objects' methods meet under s_dsLock, so a sink must
// be closed without that lock: closing waits for a callback that takes it. With a fake machine
// installed, ScriptedDsResult can decide a call's result, no sink is opened and calls leave
// records for tests.
const PlatGuid PLAT_IID_DS3DBUFFER = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const PlatGuid PLAT_IID_DS3DLISTENER = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const PlatGuid PLAT_IID_KSPROPERTYSET = {
    0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

const PlatGuid PLAT_DSDEVID_DEFAULTPLAYBACK = {
    0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

// Compares raw bytes, which equals comparing the fields only as long as PlatGuid has no padding.
bool PlatGuidEqual(const PlatGuid& a, const PlatGuid& b) {
    return memcmp(&a, &b, sizeof(PlatGuid)) == 0;
}

namespace {

constexpr uint32_t MIX_RATE = 44100;
// The built-in device's identity when SDL runs the sound.
constexpr PlatGuid BUILT_IN_GUID = {
    0x7A61B3C1, 0x5E2D, 0x4F0A, {0x9B, 0x11, 0x3C, 0x52, 0x6D, 0x71, 0x08, 0x2E}};

CPlatCritSect s_dsLock; // the script, the records and every object's state
bool s_dsFake = false;
PlatDsFakeMachine s_dsMachine;
// For each call name, the result to return and how many more calls get it. A spent entry stays in
// the map with a count of zero, which reads as success.
std::map<std::string, std::pair<PlatHresult, unsigned>> s_dsFailures;
std::vector<PlatDsFakeCreated> s_created;
std::vector<PlatDscBufferDesc> s_captureCreated;
std::vector<PlatDsWaveFormat> s_captureFormats;
std::vector<PlatDs3DListener> s_listenerPushes;
std::vector<PlatDsFakeProperty> s_propertiesSet;
// Per method name, the values it was given, oldest first. It keeps the whole sequence, not just
// the latest value.
std::map<std::string, std::vector<int64_t>> s_lastBufferCalls;
PlatDs3DBuffer s_last3D = {};
// s_live counts secondary buffers and duplicates that are not yet released; primaries are left
// out. s_deferred3D and s_commits are plain tallies: a commit applies nothing and does not reset
// the deferred count.
int s_deferred3D = 0, s_commits = 0, s_live = 0, s_duplicates = 0;
// Byte cursors that the fake machine reports in place of real progress. Playing or capturing does
// not move them; tests set them.
uint32_t s_play = 0, s_write = 0, s_captureCursor = 0, s_readCursor = 0;
unsigned s_generation = 0; // raised by PlatDsFakeLoseBuffers

// Each call uses up one scripted failure. After PlatDsFakeFail("Stop", r, 2) the first two Stop
// calls return r and the third succeeds. It takes s_dsLock itself, and some callers already hold
// it, so the lock must be one that its own thread can enter again.
PlatHresult ScriptedDsResult(const char* call) {
    CPlatCritSectScope scope(s_dsLock);
    if (!s_dsFake) return PLAT_DS_OK;
    auto found = s_dsFailures.find(call);
    if (found == s_dsFailures.end() || found->second.second == 0) return PLAT_DS_OK;
    --found->second.second;
    return found->second.first;
}

// Later code divides by blockAlign and steps through bytes with it, so a format that passes here
// is what keeps those sums sound. The channel check comes first, which makes blockAlign at least
// 1.
bool ValidDsFormat(const PlatDsWaveFormat& f) {
    if (f.channels < 1 || f.channels > 8 || f.samplesPerSec < 100 || f.samplesPerSec > 200000) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
        return false;
    // The derived fields must agree with the basic ones: 16-bit stereo at 44100 needs a blockAlign
    // of 4 and 176400 bytes per second.
    if (f.blockAlign != f.bitsPerSample / 8 * f.channels ||
        f.avgBytesPerSec != f.blockAlign * f.samplesPerSec)
        return false;
    // Tag 1 is plain PCM, held to 16 bits and two channels. Wider or multichannel formats must
    // come as the extensible tag 0xFFFE with its 22 extra bytes.
    if (f.formatTag == 1) return f.bitsPerSample <= 16 && f.channels <= 2;
    return f.formatTag == 0xFFFE && f.extraSize >= 22 && f.validBits <= f.bitsPerSample;
}

bool IsFloat(const PlatDsWaveFormat& f) {
    return f.formatTag == 0xFFFE && f.subFormat.data1 == 3;
}

// Decodes one little-endian sample to the range -1 to just under 1. Only 32-bit samples are
// checked for float; float samples pass through unscaled.
float ReadSample(const uint8_t* p, const PlatDsWaveFormat& f) {
    switch (f.bitsPerSample) {
    case 8:
        // 8-bit PCM is unsigned with silence at 128: 0 gives -1.0, 128 gives 0 and 255 gives about
        // 0.992.
        return (float(p[0]) - 128.0f) / 128.0f;
    case 16:
        return float(int16_t(p[0] | p[1] << 8)) / 32768.0f;
    case 24:
        // The three bytes fill the top of a 32-bit word so that the sign bit lands in place;
        // dividing by 2^31 then gives the same scale as a 32-bit sample.
        return float(int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24)) /
               2147483648.0f;
    default: {
        uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        if (IsFloat(f)) {
            float v;
            memcpy(&v, &u, 4);
            return v;
        }
        return float(int32_t(u)) / 2147483648.0f;
    }
    }
}

// Turns hundredths of a decibel into an amplitude factor: 0 gives 1.0, -600 gives about 0.501 and
// -2000 gives 0.1. At -10000 and below the result is exact silence rather than 0.00001.
float Gain(int32_t millibels) {
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}

// Held through a shared_ptr by a buffer and its duplicates, so the samples live until the last of
// them is released, in whatever order that happens.
struct BufferData {
    std::vector<uint8_t> bytes;
    PlatDsWaveFormat format = {};
};

class CDevice;

// Property store of the fake machine. Set appends to the shared s_propertiesSet and Get reads from
// it, so a value set through one object is visible through another.
class CPropertySet final : public CPlatKsPropertySet {
public:
    PlatHresult Get(const PlatGuid& set, uint32_t id, void* data, uint32_t bytes,
                    uint32_t* returned) override {
        if (!data) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("PropertyGet");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        // Searches from the newest entry back, because Set appends and never replaces: the latest
        // value for an id wins. The copy is cut to the caller's size.
        for (auto it = s_propertiesSet.rbegin(); it != s_propertiesSet.rend(); ++it)
            if (PlatGuidEqual(it->set, set) && it->id == id) {
                const uint32_t n = uint32_t(it->data.size()) < bytes ? uint32_t(it->data.size()) : bytes;
                memcpy(data, it->data.data(), n);
                if (returned) *returned = n;
                return PLAT_DS_OK;
            }
        return PLAT_E_FAIL;
    }
    PlatHresult Set(const PlatGuid& set, uint32_t id, const void* data, uint32_t bytes) override {
        if (!data && bytes) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("PropertySet");
        if (scripted != PLAT_DS_OK) return scripted;
        // Set succeeds only for a property that the machine's support list names with bit 0x2.
        if (!Supported(set, id, 0x2)) return PLAT_E_FAIL;
        CPlatCritSectScope scope(s_dsLock);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        s_propertiesSet.push_back({set, id, std::vector<uint8_t>(p, p + bytes)});
        return PLAT_DS_OK;
    }
    PlatHresult QuerySupport(const PlatGuid& set, uint32_t id, uint32_t* support) override {
        if (!support) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        *support = 0;
        for (const PlatDsFakeSupport& s : s_dsMachine.support)
            if (PlatGuidEqual(s.set, set) && s.id == id) *support = s.support;
        return *support ? PLAT_DS_OK : PLAT_E_FAIL;
    }
    void Release() override { delete this; }

private:
    static bool Supported(const PlatGuid& set, uint32_t id, uint32_t bits) {
        CPlatCritSectScope scope(s_dsLock);
        for (const PlatDsFakeSupport& s : s_dsMachine.support)
            if (PlatGuidEqual(s.set, set) && s.id == id) return (s.support & bits) == bits;
        return false;
    }
};

// Keeps and records 3D parameters without affecting the sound: MixInto does not read them. The
// object has no link to the buffer it was asked from, and each query makes a new one with the
// defaults below.
class C3DBuffer final : public CPlatDs3DBuffer {
public:
    PlatDs3DBuffer params = {64, {}, {}, 360, 360, {0, 0, 1}, 0, 1.0f, 1000000000.0f, 0};

    PlatHresult GetAllParameters(PlatDs3DBuffer* out) override {
        // The caller fills in size before the call, and any value but 64 is refused, so a
        // structure of another layout is not overwritten.
        if (!out || out->size != 64) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        *out = params;
        return PLAT_DS_OK;
    }
    PlatHresult SetAllParameters(const PlatDs3DBuffer& in, uint32_t apply) override {
        if (in.size != 64 || in.mode > 2) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("BufferSetAll");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        params = in;
        Record(apply);
        return PLAT_DS_OK;
    }
    PlatHresult SetMinDistance(float d, uint32_t apply) override {
        return SetField(&params.minDistance, d, apply);
    }
    PlatHresult SetMaxDistance(float d, uint32_t apply) override {
        return SetField(&params.maxDistance, d, apply);
    }
    PlatHresult SetPosition(float x, float y, float z, uint32_t apply) override {
        CPlatCritSectScope scope(s_dsLock);
        params.position = {x, y, z};
        Record(apply);
        return PLAT_DS_OK;
    }
    PlatHresult SetMode(uint32_t mode, uint32_t apply) override {
        if (mode > 2) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        params.mode = mode;
        Record(apply);
        return PLAT_DS_OK;
    }
    PlatHresult QueryPropertySet(CPlatKsPropertySet** out) override {
        if (!out) return PLAT_E_INVALIDARG;
        *out = nullptr;
        const PlatHresult scripted = ScriptedDsResult("QueryPropertySet");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        if (!s_dsFake) return PLAT_E_NOINTERFACE; // the built-in device offers no property sets
        *out = new (std::nothrow) CPropertySet();
        return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
    }
    void Release() override { delete this; }

private:
    // Shared by both distance setters. Written as a negated comparison so that a NaN is refused
    // along with zero and negatives.
    PlatHresult SetField(float* field, float value, uint32_t apply) {
        if (!(value > 0.0f)) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        *field = value;
        Record(apply);
        return PLAT_DS_OK;
    }
    // Runs under s_dsLock, after the change. It saves the whole parameter set, so s_last3D shows
    // the buffer changed last, whichever object that was. Deferred changes take effect at once
    // here and are only counted.
    void Record(uint32_t apply) {
        s_last3D = params;
        if (apply == PLAT_DS3D_DEFERRED) ++s_deferred3D;
    }
};

// Records listener changes for tests; nothing in the mixer reads them. The apply argument is
// ignored, so deferred and immediate changes are recorded alike.
class CListener final : public CPlatDs3DListenerObject {
public:
    PlatHresult SetAllParameters(const PlatDs3DListener& params, uint32_t) override {
        if (params.size != 64) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("ListenerSetAll");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        s_listenerPushes.push_back(params);
        return PLAT_DS_OK;
    }
    PlatHresult SetPosition(float x, float y, float z, uint32_t apply) override {
        CPlatCritSectScope scope(s_dsLock);
        params.position = {x, y, z};
        return Push(apply);
    }
    PlatHresult SetOrientation(const PlatDsVector& front, const PlatDsVector& top, uint32_t apply) override {
        CPlatCritSectScope scope(s_dsLock);
        params.front = front;
        params.top = top;
        return Push(apply);
    }
    PlatHresult SetDistanceFactor(float factor, uint32_t apply) override {
        if (!(factor > 0.0f)) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        params.distanceFactor = factor;
        return Push(apply);
    }
    PlatHresult SetRolloffFactor(float factor, uint32_t apply) override {
        // Both bounds are inclusive, so 0 is accepted here, unlike the distance factor. The
        // negated form also refuses a NaN.
        if (!(factor >= 0.0f && factor <= 10.0f)) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        params.rolloffFactor = factor;
        return Push(apply);
    }
    PlatHresult CommitDeferredSettings() override {
        const PlatHresult scripted = ScriptedDsResult("Commit");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        ++s_commits;
        return PLAT_DS_OK;
    }
    void Release() override { delete this; }

private:
    PlatDs3DListener params = {64, {}, {}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 1.0f};

    // Each single change is recorded as the whole listener it leaves. Under s_dsLock.
    PlatHresult Push(uint32_t) {
        s_listenerPushes.push_back(params);
        return PLAT_DS_OK;
    }
};

// One playing position over sample data that may be shared. A primary buffer has no data, so
// methods that touch the samples must turn it away first. The object counts its references and
// deletes itself when the last one goes.
class CBuffer final : public CPlatDsBuffer {
public:
    // Not owning. CDevice::Release sets it to null in the secondary buffers it still lists, after
    // which Play fails but the buffer can still be released.
    CDevice* device;
    bool primary;
    uint32_t flags;
    std::shared_ptr<BufferData> data;
    // Kept fractional, because a buffer whose frequency differs from the mix rate advances by part
    // of a frame at a time. It stays below the number of frames in the data.
    double position = 0; // frames
    bool playing = false, looping = false;
    int32_t volume = 0, pan = 0;
    uint32_t frequency = 0;
    // The loss count at creation. PlatDsFakeLoseBuffers raises the global one, and the buffer
    // counts as lost until Restore copies it again.
    unsigned generation = s_generation;
    uint32_t references = 1;

    // For a secondary buffer the caller holds s_dsLock, since s_live changes here. The playing
    // frequency starts as the format's own rate.
    CBuffer(CDevice* d, bool isPrimary, uint32_t f, std::shared_ptr<BufferData> shared)
        : device(d), primary(isPrimary), flags(f), data(std::move(shared)) {
        if (!primary) ++s_live;
        frequency = data ? data->format.samplesPerSec : MIX_RATE;
    }

    // Only checks the format. The mix stays at MIX_RATE stereo float whatever the primary is told.
    PlatHresult SetFormat(const PlatDsWaveFormat& format) override {
        if (!primary) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("SetFormat");
        if (scripted != PLAT_DS_OK) return scripted;
        return ValidDsFormat(format) ? PLAT_DS_OK : PLAT_DSERR_BADFORMAT;
    }
    PlatHresult QueryInterface(const PlatGuid& iid, void** out) override;
    // Hands out pointers straight into the sample bytes, which are not resized after creation.
    // Unlock therefore has nothing to copy back, and writes are heard by the duplicates sharing
    // the data too.
    PlatHresult Lock(uint32_t offset, uint32_t bytes, void** r1, uint32_t* l1, void** r2, uint32_t* l2,
                     uint32_t) override {
        if (!r1 || !l1 || primary) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        const PlatHresult scripted = ScriptedDsResult("Lock");
        if (scripted != PLAT_DS_OK) return scripted;
        if (Lost()) return PLAT_DSERR_BUFFERLOST;
        const uint32_t size = uint32_t(data->bytes.size());
        if (offset >= size || bytes == 0 || bytes > size) return PLAT_E_INVALIDARG;
        // A range that passes the end continues at the start: in 1000 bytes, offset 900 with 300
        // bytes gives a first part of 100 at 900 and a second part of 200 at 0.
        const uint32_t first = bytes < size - offset ? bytes : size - offset;
        *r1 = data->bytes.data() + offset;
        *l1 = first;
        if (r2) *r2 = bytes > first ? data->bytes.data() : nullptr;
        if (l2) *l2 = bytes - first;
        if (!r2 && bytes > first) return PLAT_E_INVALIDARG;
        return PLAT_DS_OK;
    }
    PlatHresult Unlock(void*, uint32_t, void*, uint32_t) override { return ScriptedDsResult("Unlock"); }
    PlatHresult Play(uint32_t, uint32_t, uint32_t playFlags) override;
    PlatHresult Stop() override {
        const PlatHresult scripted = ScriptedDsResult("Stop");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        // The position is kept, so a later Play continues from here. Going back to the start takes
        // SetCurrentPosition(0).
        playing = false;
        return PLAT_DS_OK;
    }
    PlatHresult Restore() override {
        CPlatCritSectScope scope(s_dsLock);
        // Only clears the lost state; the samples were not discarded and keep their contents.
        generation = s_generation;
        return PLAT_DS_OK;
    }
    PlatHresult SetVolume(int32_t mb) override {
        if (mb < -10000 || mb > 0) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        volume = mb;
        Note("SetVolume", mb);
        return PLAT_DS_OK;
    }
    PlatHresult SetPan(int32_t mb) override {
        if (mb < -10000 || mb > 10000 || !(flags & PLAT_DSBCAPS_CTRLPAN)) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        pan = mb;
        Note("SetPan", mb);
        return PLAT_DS_OK;
    }
    PlatHresult SetFrequency(uint32_t hz) override {
        const PlatHresult scripted = ScriptedDsResult("SetFrequency");
        if (scripted != PLAT_DS_OK) return scripted;
        if (hz < 100 || hz > 200000) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        frequency = hz;
        Note("SetFrequency", hz);
        return PLAT_DS_OK;
    }
    PlatHresult SetCurrentPosition(uint32_t bytes) override {
        const PlatHresult scripted = ScriptedDsResult("SetCurrentPosition");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        if (primary || bytes >= data->bytes.size()) return PLAT_E_INVALIDARG;
        // The division drops a partial frame: byte 1003 with 4-byte frames gives frame 250, which
        // is byte 1000.
        position = double(bytes / data->format.blockAlign);
        return PLAT_DS_OK;
    }
    PlatHresult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
        const PlatHresult scripted = ScriptedDsResult("GetCurrentPosition");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        if (primary) return PLAT_E_INVALIDARG;
        uint32_t p = s_play, w = s_write;
        if (!s_dsFake) {
            const uint32_t size = uint32_t(data->bytes.size());
            // Whole frames only, so the reported cursor is on a frame boundary. At frame 1000 of
            // 16-bit stereo at 44100 Hz, play is 4000 and write is 4000 + 441 * 4 = 5764, wrapped
            // at the buffer's size.
            p = uint32_t(position) * data->format.blockAlign;
            // Why ahead by a hundredth of a second: what lies between the cursors is already with the sink.
            w = (p + frequency / 100 * data->format.blockAlign) % size;
        }
        if (play) *play = p;
        if (write) *write = w;
        return PLAT_DS_OK;
    }
    PlatHresult GetStatus(uint32_t* status) override {
        if (!status) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("GetStatus");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        *status = playing ? PLAT_DSBSTATUS_PLAYING | (looping ? PLAT_DSBSTATUS_LOOPING : 0) : 0;
        return PLAT_DS_OK;
    }
    // Buffers live in software, so there is no hardware voice to claim and nothing that can fail.
    PlatHresult AcquireResources(uint32_t, uint32_t, void*) override { return PLAT_DS_OK; }
    PlatHresult GetCaps(uint32_t* outFlags, uint32_t* bytes) override {
        if (!outFlags || !bytes) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        *outFlags = flags;
        *bytes = data ? uint32_t(data->bytes.size()) : 0;
        return PLAT_DS_OK;
    }
    PlatHresult GetFormat(PlatDsWaveFormat* format) override {
        if (!format || primary) return PLAT_E_INVALIDARG;
        *format = data->format;
        return PLAT_DS_OK;
    }
    // Counted under the same lock as Release, so the two cannot lose each other's change.
    uint32_t AddRef() override {
        CPlatCritSectScope scope(s_dsLock);
        return ++references;
    }
    uint32_t Release() override;

    // Adds the buffer's next frames to out (stereo float at the mix rate). Under s_dsLock.
    void MixInto(float* out, unsigned frames) {
        const PlatDsWaveFormat& f = data->format;
        const size_t total = data->bytes.size() / f.blockAlign;
        if (total == 0) return;
        const float gain = Gain(volume);
        // Pan only attenuates the opposite side. At +600 the left channel drops to about half and
        // the right keeps its full gain; at -10000 the right is silent.
        const float left = gain * (pan > 0 ? Gain(-pan) : 1.0f), right = gain * (pan < 0 ? Gain(pan) : 1.0f);
        // Source frames per output frame: 22050 Hz gives 0.5, so each frame is used twice, and
        // 88200 Hz gives 2, so every other one is skipped. There is no interpolation between
        // frames.
        const double step = double(frequency) / MIX_RATE;
        const bool pcm16 = f.bitsPerSample == 16;
        // Testing playing each time ends the loop as soon as a one-shot buffer runs out; the rest
        // of out keeps what other buffers put there.
        for (unsigned i = 0; i < frames && playing; ++i) {
            const uint8_t* frame = data->bytes.data() + size_t(position) * f.blockAlign;
            float l, r;
            if (pcm16) { // the common case, read without the general sample decoder
                l = float(int16_t(frame[0] | frame[1] << 8)) * (1.0f / 32768.0f);
                // A mono sample feeds both sides. Of a format with more than two channels, only
                // the first two are heard.
                r = f.channels > 1 ? float(int16_t(frame[2] | frame[3] << 8)) * (1.0f / 32768.0f) : l;
            } else {
                l = ReadSample(frame, f);
                r = f.channels > 1 ? ReadSample(frame + f.bitsPerSample / 8, f) : l;
            }
            out[2 * i] += l * left;
            out[2 * i + 1] += r * right;
            position += step;
            // The remainder carries over so a loop stays in time: at 100 frames, 100.5 continues
            // at 0.5. fmod rather than one subtraction also covers a step longer than the whole
            // buffer.
            if (position >= double(total)) {
                if (looping)
                    position = std::fmod(position, double(total));
                else {
                    // A finished one-shot buffer is rewound, so the next Play starts from the
                    // beginning without a SetCurrentPosition.
                    position = 0;
                    playing = false;
                }
            }
        }
    }

private:
    // Only the fake machine loses buffers. Play and Lock refuse a lost one until Restore is
    // called.
    bool Lost() const { return s_dsFake && generation != s_generation; }
    void Note(const char* call, int64_t value) {
        if (s_dsFake) s_lastBufferCalls[call].push_back(value);
    }
};

// Owns the sink and lists, but does not own, its secondary buffers. The audio thread walks that
// list in SinkData, so it may change only under s_dsLock.
class CDevice final : public CPlatDirectSound {
public:
    std::vector<CBuffer*> buffers; // the secondary buffers and duplicates that exist
    PlatAudioSink* sink = nullptr;
    bool cooperative = false;

    PlatHresult SetCooperativeLevel(void* window, uint32_t level) override {
        if (!window || level < 1 || level > 3) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("SetCooperativeLevel");
        if (scripted != PLAT_DS_OK) return scripted;
        // Has to happen before any secondary buffer is made; CreateSoundBuffer refuses them until
        // then. A primary does not need it.
        cooperative = true;
        return PLAT_DS_OK;
    }
    PlatHresult GetCaps(PlatDsCaps* caps) override {
        if (!caps || caps->size != 96) return PLAT_E_INVALIDARG;
        const PlatHresult scripted = ScriptedDsResult("GetCaps");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        *caps = s_dsFake ? s_dsMachine.caps : PlatDsCaps{96, 0, 100, 200000, 0, 0, 0};
        // Set again because the fake machine's caps were just copied over the caller's structure,
        // size included.
        caps->size = 96;
        return PLAT_DS_OK;
    }
    PlatHresult CreateSoundBuffer(const PlatDsBufferDesc& desc, CPlatDsBuffer** out) override {
        // Two descriptor lengths are accepted, 36 and 20 bytes. A fake machine can be told to take
        // only the short one, to exercise a caller's second attempt.
        if (!out || (desc.size != 36 && desc.size != 20)) return PLAT_E_INVALIDARG;
        *out = nullptr;
        const bool primary = desc.flags & PLAT_DSBCAPS_PRIMARYBUFFER;
        const PlatHresult scripted = ScriptedDsResult(primary ? "CreatePrimary" : "CreateSoundBuffer");
        if (scripted != PLAT_DS_OK) return scripted;
        if (s_dsFake && s_dsMachine.only20ByteDescriptors && desc.size != 20) return PLAT_E_INVALIDARG;
        // A negative hardwareVoices means no limit. With 2 voices, the third request for a
        // hardware buffer is refused while the first two still exist, and works again once one is
        // released.
        if (s_dsFake && (desc.flags & PLAT_DSBCAPS_LOCHARDWARE) && s_dsMachine.hardwareVoices >= 0 &&
            HardwareBuffers() >= s_dsMachine.hardwareVoices)
            return PLAT_DSERR_ALLOCATED;
        if (primary) {
            // A primary comes without size or format and is not added to the list, so it is not
            // mixed and does not count as live.
            if (desc.bufferBytes || desc.format) return PLAT_E_INVALIDARG;
            *out = new (std::nothrow) CBuffer(this, true, desc.flags, nullptr);
            return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
        }
        if (!cooperative || !desc.format || !ValidDsFormat(*desc.format)) return PLAT_E_INVALIDARG;
        // Whole frames only. With 4-byte frames 4096 bytes pass and 4098 do not; MixInto relies on
        // this when it reads a full frame at the last position.
        if (desc.bufferBytes < 4 || desc.bufferBytes > 0x0FFFFFFF ||
            desc.bufferBytes % desc.format->blockAlign)
            return PLAT_E_INVALIDARG;
        if ((desc.flags & PLAT_DSBCAPS_CTRL3D) && desc.format->channels != 1 && desc.format->channels != 2)
            return PLAT_E_INVALIDARG;
        auto data = std::make_shared<BufferData>();
        data->bytes.assign(desc.bufferBytes, 0);
        data->format = *desc.format;
        // Taken before the constructor, which changes s_live, and held over push_back, which may
        // move the list while the audio thread would be reading it.
        CPlatCritSectScope scope(s_dsLock);
        CBuffer* b = new (std::nothrow) CBuffer(this, false, desc.flags, std::move(data));
        if (!b) return PLAT_E_OUTOFMEMORY;
        buffers.push_back(b);
        if (s_dsFake) {
            PlatDsFakeCreated record = {desc, *desc.format};
            s_created.push_back(record);
            s_created.back().desc.format = &s_created.back().format;
        }
        *out = b;
        return PLAT_DS_OK;
    }
    int HardwareBuffers() {
        CPlatCritSectScope scope(s_dsLock);
        int n = 0;
        // Duplicates are counted too, as they copy the original's flags.
        for (const CBuffer* b : buffers) n += (b->flags & PLAT_DSBCAPS_LOCHARDWARE) ? 1 : 0;
        return n;
    }
    PlatHresult DuplicateSoundBuffer(CPlatDsBuffer* original, CPlatDsBuffer** out) override {
        if (!original || !out) return PLAT_E_INVALIDARG;
        *out = nullptr;
        const PlatHresult scripted = ScriptedDsResult("DuplicateSoundBuffer");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        // The cast is unchecked: the original must be a buffer created by this implementation,
        // since no other class could be read as a CBuffer.
        CBuffer* from = static_cast<CBuffer*>(original);
        if (from->primary) return PLAT_E_INVALIDARG;
        // Shares the sample data but not the playing state: the duplicate starts stopped at frame
        // 0, with full volume, centred pan and the format's own frequency.
        CBuffer* b = new (std::nothrow) CBuffer(this, false, from->flags, from->data);
        if (!b) return PLAT_E_OUTOFMEMORY;
        buffers.push_back(b);
        ++s_duplicates;
        *out = b;
        return PLAT_DS_OK;
    }
    PlatHresult SetSpeakerConfig(uint32_t config) override {
        CPlatCritSectScope scope(s_dsLock);
        if (s_dsFake) s_dsMachine.speakerConfig = config;
        return PLAT_DS_OK;
    }
    PlatHresult GetSpeakerConfig(uint32_t* config) override {
        if (!config) return PLAT_E_INVALIDARG;
        CPlatCritSectScope scope(s_dsLock);
        *config = s_dsFake ? s_dsMachine.speakerConfig : 4;
        return PLAT_DS_OK;
    }
    void Release() override {
        PlatAudioSinkClose(sink); // outside s_dsLock: the sink's callback takes it
        CPlatCritSectScope scope(s_dsLock);
        // Why the buffers survive: their owner releases them; they only forget the device.
        for (CBuffer* b : buffers) b->device = nullptr;
        delete this;
    }

    // Runs on SDL's audio thread, or on the caller's through PlatDsFakeMix. A frame is two floats,
    // hence 8 bytes, and the output is cleared first because MixInto adds to it.
    static void SinkData(void* param, uint8_t* bytes, unsigned count) {
        CDevice* d = static_cast<CDevice*>(param);
        float* out = reinterpret_cast<float*>(bytes);
        const unsigned frames = count / 8;
        memset(bytes, 0, count);
        CPlatCritSectScope scope(s_dsLock);
        for (CBuffer* b : d->buffers)
            if (b->playing) b->MixInto(out, frames);
    }

    // The sink opens with the first buffer played, so that listing devices never starts SDL.
    bool EnsureSink() {
        // On the fake machine Play succeeds without a sink. Otherwise the sink, once open, is kept
        // until the device's Release and plays silence while no buffer is active.
        if (s_dsFake || sink) return true;
        const PlatWaveFormat f = {2, MIX_RATE, 32, 32, 0x3, true};
        // Asks for a hundredth of a second, 441 frames, which PlatAudioSinkOpen rounds up to 512.
        // The sink opens paused, so it has to be set running below.
        sink = PlatAudioSinkOpen(false, nullptr, f, MIX_RATE / 100, SinkData, this);
        if (sink) PlatAudioSinkPause(sink, false);
        return sink != nullptr;
    }
};

// The listener belongs to the primary and 3D parameters to secondary buffers, in both cases only
// if created with the CTRL3D flag. The new object does not hold a reference to this buffer; the
// caller releases it separately.
PlatHresult CBuffer::QueryInterface(const PlatGuid& iid, void** out) {
    if (!out) return PLAT_E_INVALIDARG;
    *out = nullptr;
    if (PlatGuidEqual(iid, PLAT_IID_DS3DLISTENER) && primary && (flags & PLAT_DSBCAPS_CTRL3D)) {
        const PlatHresult scripted = ScriptedDsResult("QueryListener");
        if (scripted != PLAT_DS_OK) return scripted;
        *out = static_cast<CPlatDs3DListenerObject*>(new (std::nothrow) CListener());
        return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
    }
    if (PlatGuidEqual(iid, PLAT_IID_DS3DBUFFER) && !primary && (flags & PLAT_DSBCAPS_CTRL3D)) {
        const PlatHresult scripted = ScriptedDsResult("Query3DBuffer");
        if (scripted != PLAT_DS_OK) return scripted;
        *out = static_cast<CPlatDs3DBuffer*>(new (std::nothrow) C3DBuffer());
        return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
    }
    return PLAT_E_NOINTERFACE;
}

PlatHresult CBuffer::Play(uint32_t, uint32_t, uint32_t playFlags) {
    const PlatHresult scripted = ScriptedDsResult(primary ? "PlayPrimary" : "Play");
    if (scripted != PLAT_DS_OK) return scripted;
    // Why the primary answers: playing it only keeps the output running, which the sink does anyway.
    if (primary) return (playFlags & PLAT_DSBPLAY_LOOPING) ? PLAT_DS_OK : PLAT_E_INVALIDARG;
    CPlatCritSectScope scope(s_dsLock);
    if (Lost()) return PLAT_DSERR_BUFFERLOST;
    // Device is null once the device has been released. Opening the sink comes before playing is
    // set, so a refused sink leaves the buffer stopped.
    if (!device || !device->EnsureSink()) return PLAT_E_FAIL;
    // The position is left alone, so this resumes where Stop left off. Playing a running buffer
    // again does not restart it; it only updates the loop flag.
    playing = true;
    looping = playFlags & PLAT_DSBPLAY_LOOPING;
    Note("Play", playFlags);
    return PLAT_DS_OK;
}

uint32_t CBuffer::Release() {
    CPlatCritSectScope scope(s_dsLock);
    // Under s_dsLock, so the audio thread is either done with this buffer or will not find it in
    // the list any more.
    if (--references) return references;
    if (!primary) {
        --s_live;
        if (device) std::erase(device->buffers, this);
    }
    delete this;
    return 0;
}

// Capture: the buffer fills from SDL's capture device, or from nothing on the fake machine.
class CCaptureBuffer final : public CPlatDsCaptureBuffer {
public:
    // Gets its size once at creation and keeps it, so pointers from Lock stay good until Release.
    // The audio thread writes at cursor, which stays below the ring's size.
    std::vector<uint8_t> ring;
    PlatDsWaveFormat format = {};
    PlatAudioSink* sink = nullptr;
    uint32_t cursor = 0;
    bool running = false, looping = false;

    PlatHresult Start(uint32_t flags) override {
        const PlatHresult scripted = ScriptedDsResult("CaptureStart");
        if (scripted != PLAT_DS_OK) return scripted;
        // The sink opens at the first Start and stays open until Release. Stop only clears
        // running, which makes SinkData drop what arrives, so a later Start does not reopen the
        // device.
        if (!s_dsFake && !sink) {
            const PlatWaveFormat f = {format.channels,
                                      format.samplesPerSec,
                                      format.bitsPerSample,
                                      format.validBits ? format.validBits : format.bitsPerSample,
                                      0,
                                      IsFloat(format)};
            sink = PlatAudioSinkOpen(true, nullptr, f, format.samplesPerSec / 100, SinkData, this);
            if (!sink) return PLAT_E_FAIL;
            // Data may arrive before running is set below; SinkData ignores it, so nothing is
            // recorded too early.
            PlatAudioSinkPause(sink, false);
        }
        CPlatCritSectScope scope(s_dsLock);
        running = true;
        looping = flags & 1;
        return PLAT_DS_OK;
    }
    PlatHresult Stop() override {
        CPlatCritSectScope scope(s_dsLock);
        running = false;
        return PLAT_DS_OK;
    }
    PlatHresult GetCurrentPosition(uint32_t* capture, uint32_t* read) override {
        const PlatHresult scripted = ScriptedDsResult("CaptureGetPosition");
        if (scripted != PLAT_DS_OK) return scripted;
        CPlatCritSectScope scope(s_dsLock);
        // Off the fake machine both cursors are the same byte: everything before it is already in
        // the ring and can be read.
        if (capture) *capture = s_dsFake ? s_captureCursor : cursor;
        if (read) *read = s_dsFake ? s_readCursor : cursor;
        return PLAT_DS_OK;
    }
    PlatHresult Lock(uint32_t offset, uint32_t bytes, void** r1, uint32_t* l1, void** r2, uint32_t* l2,
                     uint32_t) override {
        const uint32_t size = uint32_t(ring.size());
        if (!r1 || !l1 || offset >= size || bytes == 0 || bytes > size) return PLAT_E_INVALIDARG;
        // Splits a range at the ring's end like the playback Lock: 8 bytes from offset 996 of 1000
        // give 4 at the end and 4 at the start.
        const uint32_t first = bytes < size - offset ? bytes : size - offset;
        if (!r2 && bytes > first) return PLAT_E_INVALIDARG;
        *r1 = ring.data() + offset;
        *l1 = first;
        if (r2) *r2 = bytes > first ? ring.data() : nullptr;
        if (l2) *l2 = bytes - first;
        return PLAT_DS_OK;
    }
    PlatHresult Unlock(void*, uint32_t, void*, uint32_t) override { return PLAT_DS_OK; }
    void Release() override {
        // Without s_dsLock, because closing waits for a callback that may itself be waiting for
        // it.
        PlatAudioSinkClose(sink);
        delete this;
    }

    // Audio thread. Copies byte by byte until the block is used up or recording stops. With 2
    // bytes left in the ring and 4 arriving, a looping capture puts the last two at the start,
    // while a one-shot drops them.
    static void SinkData(void* param, uint8_t* bytes, unsigned count) {
        CCaptureBuffer* c = static_cast<CCaptureBuffer*>(param);
        CPlatCritSectScope scope(s_dsLock);
        for (unsigned i = 0; i < count && c->running; ++i) {
            c->ring[c->cursor] = bytes[i];
            if (++c->cursor < c->ring.size()) continue;
            c->cursor = 0;
            // A full ring ends a one-shot recording, with the cursor back at 0; a looping one goes
            // on and overwrites the oldest bytes.
            c->running = c->looping;
        }
    }
};

class CCapture final : public CPlatDirectSoundCapture {
public:
    PlatHresult CreateCaptureBuffer(const PlatDscBufferDesc& desc, CPlatDsCaptureBuffer** out) override {
        if (!out || desc.size != 28 || !desc.format) return PLAT_E_INVALIDARG;
        *out = nullptr;
        {
            CPlatCritSectScope scope(s_dsLock);
            if (s_dsFake) {
                // Recorded before the checks, so attempts that are refused show up as well. The
                // format is copied separately because the descriptor only points to the caller's.
                s_captureCreated.push_back(desc);
                s_captureFormats.push_back(*desc.format);
            }
        }
        const PlatHresult scripted = ScriptedDsResult("CreateCaptureBuffer");
        if (scripted != PLAT_DS_OK) return scripted;
        if (!ValidDsFormat(*desc.format) || desc.bufferBytes == 0 || desc.bufferBytes > 0x0FFFFFFF ||
            desc.bufferBytes % desc.format->blockAlign)
            return PLAT_DSERR_BADFORMAT;
        CCaptureBuffer* b = new (std::nothrow) CCaptureBuffer();
        if (!b) return PLAT_E_OUTOFMEMORY;
        b->ring.assign(desc.bufferBytes, 0);
        b->format = *desc.format;
        *out = b;
        return PLAT_DS_OK;
    }
    void Release() override { delete this; }
};

bool Missing(const char* name) {
    CPlatCritSectScope scope(s_dsLock);
    if (!s_dsFake) return false;
    for (const std::string& m : s_dsMachine.missingEntries)
        if (m == name) return true;
    return false;
}

// A null guid means the default device and is accepted as it is. A given one must be a device that
// EnumerateList would report in the current mode. Aggregation, a non-null outer, is refused.
PlatHresult Create(const PlatGuid* guid, CPlatDirectSound** out, void* outer) {
    if (!out || outer) return PLAT_E_INVALIDARG;
    *out = nullptr;
    const PlatHresult scripted = ScriptedDsResult("DirectSoundCreate");
    if (scripted != PLAT_DS_OK) return scripted;
    if (guid) {
        CPlatCritSectScope scope(s_dsLock);
        bool known = !s_dsFake && PlatGuidEqual(*guid, BUILT_IN_GUID);
        for (const PlatDsFakeDevice& d : s_dsMachine.devices)
            known = known || (s_dsFake && PlatGuidEqual(*guid, d.guid));
        if (!known) return PLAT_E_INVALIDARG;
    }
    *out = new (std::nothrow) CDevice();
    return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
}

// Collects the list under the lock and calls the callback after releasing it, so application code
// never runs inside s_dsLock. The primary driver comes first with a null guid, then the devices; a
// false return ends the listing.
PlatHresult EnumerateList(bool capture, FPlatDsEnumerateCallback callback, void* context) {
    if (!callback) return PLAT_E_INVALIDARG;
    std::vector<PlatDsFakeDevice> list;
    {
        CPlatCritSectScope scope(s_dsLock);
        if (s_dsFake)
            list = capture ? s_dsMachine.captureDevices : s_dsMachine.devices;
        else {
            char name[256] = {};
            // Asking the sink starts SDL's audio subsystem on first use. If there are devices but
            // no name could be had, name is still empty and the fixed text stands in; with
            // neither, only the primary entry is listed.
            if (PlatAudioSinkDefaultName(capture, name, sizeof(name)) ||
                PlatAudioSinkDeviceCount(capture) > 0)
                list.push_back({name[0] ? name : "Built-in Audio", BUILT_IN_GUID});
        }
    }
    const char* primary = capture ? "Primary Sound Capture Driver" : "Primary Sound Driver";
    if (!callback(nullptr, primary, "", context)) return PLAT_DS_OK;
    for (const PlatDsFakeDevice& d : list)
        if (!callback(&d.guid, d.name.c_str(), "", context)) break;
    return PLAT_DS_OK;
}

PlatHresult Enumerate(FPlatDsEnumerateCallback callback, void* context) {
    return EnumerateList(false, callback, context);
}

PlatHresult CaptureEnumerate(FPlatDsEnumerateCallback callback, void* context) {
    return EnumerateList(true, callback, context);
}

PlatHresult CaptureCreate(const PlatGuid* guid, CPlatDirectSoundCapture** out, void* outer) {
    if (!out || outer) return PLAT_E_INVALIDARG;
    *out = nullptr;
    const PlatHresult scripted = ScriptedDsResult("CaptureCreate");
    if (scripted != PLAT_DS_OK) return scripted;
    if (guid) {
        CPlatCritSectScope scope(s_dsLock);
        bool known = !s_dsFake && PlatGuidEqual(*guid, BUILT_IN_GUID);
        for (const PlatDsFakeDevice& d : s_dsMachine.captureDevices)
            known = known || (s_dsFake && PlatGuidEqual(*guid, d.guid));
        if (!known) return PLAT_E_INVALIDARG;
    }
    *out = new (std::nothrow) CCapture();
    return *out ? PLAT_DS_OK : PLAT_E_OUTOFMEMORY;
}

// The function's type is erased to void*, so the caller must cast it back to the exact signature
// that goes with the name.
struct Entry {
    const char* name;
    void* function;
};
// Only the default playback device is answered: the first one listed after the primary driver.
PlatHresult GetDeviceId(const PlatGuid* in, PlatGuid* out) {
    if (!in || !out || !PlatGuidEqual(*in, PLAT_DSDEVID_DEFAULTPLAYBACK)) return PLAT_E_INVALIDARG;
    CPlatCritSectScope scope(s_dsLock);
    if (!s_dsFake) {
        *out = BUILT_IN_GUID;
        return PLAT_DS_OK;
    }
    // A fake machine without playback devices has no default to name, so the call fails instead of
    // returning an empty guid.
    if (s_dsMachine.devices.empty()) return PLAT_E_FAIL;
    *out = s_dsMachine.devices.front().guid;
    return PLAT_DS_OK;
}

// Names with and without the 8 lead to the same function, so a caller that falls back to the older
// name gets the same objects.
const Entry s_entries[] = {
    {"GetDeviceID", reinterpret_cast<void*>(&GetDeviceId)},
    {"DirectSoundCreate8", reinterpret_cast<void*>(&Create)},
    {"DirectSoundCreate", reinterpret_cast<void*>(&Create)},
    {"DirectSoundEnumerateA", reinterpret_cast<void*>(&Enumerate)},
    {"DirectSoundCaptureCreate8", reinterpret_cast<void*>(&CaptureCreate)},
    {"DirectSoundCaptureCreate", reinterpret_cast<void*>(&CaptureCreate)},
    {"DirectSoundCaptureEnumerateA", reinterpret_cast<void*>(&CaptureEnumerate)},
};

} // namespace

// Null stands for an entry the library does not export, whether it is unknown here or listed as
// missing by the fake machine. The match is exact, including case.
void* PlatDsEntry(const char* name) {
    if (!name || Missing(name)) return nullptr;
    for (const Entry& e : s_entries)
        if (strcmp(e.name, name) == 0) return e.function;
    return nullptr;
}

bool PlatDsGetSystemDirectory(char* path, unsigned bytes) {
    if (!path || bytes == 0) return false;
    CPlatCritSectScope scope(s_dsLock);
    // The built-in device has no system folder of libraries, so the later graphics runtime is never found.
    const std::string folder = s_dsFake ? s_dsMachine.systemDirectory : std::string();
    // The terminator must fit too: an 11-character folder needs at least 12 bytes. Nothing is
    // written on failure.
    if (folder.empty() || folder.size() >= bytes) return false;
    memcpy(path, folder.c_str(), folder.size() + 1);
    return true;
}

// Only a unique non-null address that can pass as a window for SetCooperativeLevel; there is no
// window behind it.
void* PlatDsGetDesktopWindow() {
    static int s_desktop;
    return &s_desktop;
}

// The fake machine.

void PlatDsFakeInstall(const PlatDsFakeMachine& machine) {
    CPlatCritSectScope scope(s_dsLock);
    s_dsFake = true;
    s_dsMachine = machine;
    s_dsFailures.clear();
    s_created.clear();
    s_captureCreated.clear();
    s_captureFormats.clear();
    s_listenerPushes.clear();
    s_propertiesSet.clear();
    s_lastBufferCalls.clear();
    s_last3D = {};
    // s_live and s_generation are not reset with the rest. Buffers made earlier may still exist:
    // each takes one off s_live when released, and a generation count started again could match an
    // old buffer's number.
    s_deferred3D = s_commits = s_duplicates = 0;
    s_play = s_write = s_captureCursor = s_readCursor = 0;
}

void PlatDsFakeUninstall() {
    CPlatCritSectScope scope(s_dsLock);
    s_dsFake = false;
    // Empties the script only. The records of what was created and set stay readable until the
    // next install.
    s_dsMachine = {};
    s_dsFailures.clear();
}

void PlatDsFakeFail(const char* call, PlatHresult result, unsigned times) {
    CPlatCritSectScope scope(s_dsLock);
    // Replaces an earlier script for the same call, including any failures left in it. It has an
    // effect only while a fake machine is installed, and installing one clears it, so install
    // first.
    s_dsFailures[call] = {result, times};
}

void PlatDsFakeLoseBuffers() {
    CPlatCritSectScope scope(s_dsLock);
    // Marks every existing buffer as lost at once by making its stored number stale; buffers
    // created afterwards take the new number and are fine.
    ++s_generation;
}

void PlatDsFakeSetCursors(uint32_t play, uint32_t write) {
    CPlatCritSectScope scope(s_dsLock);
    s_play = play;
    s_write = write;
}

void PlatDsFakeSetCaptureCursors(uint32_t capture, uint32_t read) {
    CPlatCritSectScope scope(s_dsLock);
    s_captureCursor = capture;
    s_readCursor = read;
}

const std::vector<PlatDsFakeCreated>& PlatDsFakeBuffersCreated() {
    return s_created;
}
const std::vector<PlatDscBufferDesc>& PlatDsFakeCaptureBuffersCreated() {
    return s_captureCreated;
}
const std::vector<PlatDsWaveFormat>& PlatDsFakeCaptureFormats() {
    return s_captureFormats;
}
int PlatDsFakeLiveBuffers() {
    CPlatCritSectScope scope(s_dsLock);
    return s_live;
}
int PlatDsFakeDuplicates() {
    CPlatCritSectScope scope(s_dsLock);
    return s_duplicates;
}
std::vector<PlatDs3DListener> PlatDsFakeListenerPushes() {
    CPlatCritSectScope scope(s_dsLock);
    return s_listenerPushes;
}
int PlatDsFakeCommits() {
    CPlatCritSectScope scope(s_dsLock);
    return s_commits;
}
const std::vector<PlatDsFakeProperty>& PlatDsFakePropertiesSet() {
    return s_propertiesSet;
}
std::vector<int64_t> PlatDsFakeBufferCalls(const char* call) {
    CPlatCritSectScope scope(s_dsLock);
    return s_lastBufferCalls[call];
}
// Runs the real mixing on the caller's thread, without SDL. Out must hold 2 * frames floats; its
// old contents are overwritten, and the playing buffers advance as if the audio had been heard.
void PlatDsFakeMix(CPlatDirectSound* device, float* out, unsigned frames) {
    CDevice::SinkData(static_cast<CDevice*>(device), reinterpret_cast<uint8_t*>(out), frames * 8);
}

PlatDs3DBuffer PlatDsFakeLast3DParameters() {
    CPlatCritSectScope scope(s_dsLock);
    return s_last3D;
}
int PlatDsFakeDeferred3DSets() {
    CPlatCritSectScope scope(s_dsLock);
    return s_deferred3D;
}
