// PlatWasapi.cpp: the core audio stand-in. Endpoints are SDL's devices (or the fake machine's); a stream's
// buffer is a ring the owner writes and the device drains (render), or a queue of packets the device
// fills and the owner takes (capture). Padding is what the device has not taken yet, the clock what it has.
#include "Platform/Audio/PlatWasapiFake.h"

#include "Platform/Kernel/PlatCritSect.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <new>

// Device, client and stream objects keep a bare pointer to one of these records and never free it.
// After a record is made only its script changes, in Record.
struct PlatWasapiEndpoint {
    int flow;
    std::string guid;
    std::string description;
    std::string friendlyName;
    std::string sinkName; // the SDL device; empty for fake endpoints
    bool fake;
    PlatWasapiFakeEndpoint script; // fake endpoints only
};

// Shared by a client and the services it hands out, each counted in references. lock guards the
// ring, the two counters, the packet queue and started, because the sink's callback or a test's
// play call can touch them while the owner works. staging and stagedFrames belong to the owner
// alone and are used without it.
struct PlatWasapiStream {
    CPlatMutex lock;
    PlatWasapiEndpoint* endpoint = nullptr;
    std::atomic<int> references{1};
    bool initialised = false;
    bool started = false;
    PlatWaveFormat format = {};
    unsigned frameBytes = 0;
    uint32_t bufferFrames = 0;
    PlatAudioSink* sink = nullptr;
    // Render: the ring and its two counters in frames (written - consumed is the padding).
    std::vector<uint8_t> ring;
    // Both only grow and are reduced modulo bufferFrames when a ring position is needed. That
    // keeps a full ring (difference equal to bufferFrames) distinct from an empty one (difference
    // 0).
    uint64_t written = 0, consumed = 0;
    // What GetBuffer hands out. The owner fills a contiguous block here and ReleaseBuffer copies
    // it into the ring, so the owner never meets the wrap.
    std::vector<uint8_t> staging;
    uint32_t stagedFrames = 0;
    // Capture: packets waiting, the front one handed out while held.
    std::deque<std::vector<uint8_t>> packets;
    // The sum of frames over packets, changed with every push and pop so that the padding can be
    // read without walking the queue.
    uint64_t queuedFrames = 0;
    bool packetHeld = false;
};

namespace {

// Where both locks are needed, this one is taken before a stream's lock, as in PlatWasapiFakePlay.
// Taking it while holding a stream's lock would risk a deadlock.
CPlatCritSect s_lock; // the endpoint records, the fake machine and its script
std::deque<PlatWasapiEndpoint> s_endpoints; // every record ever handed out: pointers stay valid
bool s_fakeInstalled = false;
PlatWasapiFakeMachine s_machine;
// Call name to the result it answers and the number of times left.
std::map<std::string, std::pair<PlatHResult, unsigned>> s_failures;
PlatWasapiFakeInit s_lastInit;
// The render and capture streams last initialised on fake endpoints, which the test's play and
// packet calls act on. They hold no reference; Unref clears them before the stream goes.
PlatWasapiStream* s_lastRender = nullptr;
PlatWasapiStream* s_lastCapture = nullptr;
std::vector<uint8_t> s_played;
std::atomic<int> s_comDepth{0};

// A scripted failure of the named call, else PLAT_S_OK.
PlatHResult Scripted(const char* call) {
    // Each matching call uses up one of the scripted times: after PlatWasapiFakeFail("Start",
    // PLAT_E_FAIL, 2) two Start calls fail and the third goes through. A used-up entry stays in
    // the map with count 0 and is ignored.
    CPlatCritSectScope scope(s_lock);
    if (!s_fakeInstalled) return PLAT_S_OK;
    auto found = s_failures.find(call);
    if (found == s_failures.end() || found->second.second == 0) return PLAT_S_OK;
    --found->second.second;
    return found->second.first;
}

// 64-bit FNV-1a with the starting value left to the caller, so one text can give two different
// hashes. The loop takes unsigned chars because a negative char would be sign-extended and disturb
// the upper bits of h.
uint64_t Fnv(const std::string& text, uint64_t seed) {
    uint64_t h = seed;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// A stable GUID text for an SDL device, so that the same device keeps its id from run to run.
std::string GuidOf(int flow, const std::string& name) {
    // The flow is part of the key so that an output and an input with the same name get different
    // ids. The device's index is not, so a changed listing order leaves ids alone; two devices of
    // one flow with the same name share an id.
    const std::string key = std::to_string(flow) + name;
    const uint64_t a = Fnv(key, 0xcbf29ce484222325ull), b = Fnv(key, 0x84222325cbf29ce4ull);
    char text[40];
    // The two hashes supply the 128 bits: a fills the first three groups (32, 16 and 16 bits), b
    // the last two (16 and 48). The text is 36 characters, so it fits in 40 with its terminator.
    snprintf(text, sizeof(text), "%08X-%04X-%04X-%04X-%012llX", unsigned(a >> 32), unsigned(a >> 16) & 0xFFFF,
             unsigned(a) & 0xFFFF, unsigned(b >> 48), (unsigned long long)(b & 0xFFFFFFFFFFFFull));
    return text;
}

// Finds the record with the same identity or appends one; the caller holds s_lock. An endpoint
// whose description or name has changed gets a new record, so objects made earlier keep reading
// the old text.
PlatWasapiEndpoint* Record(PlatWasapiEndpoint endpoint) {
    for (PlatWasapiEndpoint& known : s_endpoints)
        if (known.fake == endpoint.fake && known.flow == endpoint.flow && known.guid == endpoint.guid &&
            known.description == endpoint.description && known.friendlyName == endpoint.friendlyName) {
            // The script is not part of the identity. Refreshing it in place means that clients
            // already made on this endpoint answer by the newly installed machine.
            known.script = endpoint.script;
            return &known;
        }
    // Appending to a deque does not move its elements, which a vector could do. The pointers given
    // out earlier depend on this.
    s_endpoints.push_back(std::move(endpoint));
    return &s_endpoints.back();
}

PlatWasapiEndpoint* FakeRecord(const PlatWasapiFakeEndpoint& e) {
    return Record({e.flow, e.guid, e.description, e.friendlyName, "", true, e});
}

// The SDL name serves both as the friendly name and as the key for opening the sink. The script
// stays at its defaults and is not consulted, since users of it test fake first.
PlatWasapiEndpoint* SinkRecord(int flow, const char* name) {
    PlatWasapiFakeEndpoint none;
    return Record({flow, GuidOf(flow, name), flow == PLAT_FLOW_RENDER ? "Speakers" : "Microphone", name, name,
                   false, none});
}

// Each mask has as many bits set as there are channels, for example 0x33 has four and 0x63F eight.
// A count without an entry here, such as 3, gives 0, which names no speaker positions.
uint32_t MaskOf(unsigned channels) {
    switch (channels) {
    case 1:
        return 0x4;
    case 2:
        return 0x3;
    case 4:
        return 0x33;
    case 6:
        return 0x3F;
    case 8:
        return 0x63F;
    default:
        return 0;
    }
}

// Judges the sample container alone: 32-bit float, or integers of 8, 16, 24 or 32 bits. Whether
// rate and channels suit the device is a separate test that the callers make for shared mode.
bool ContainerOk(const PlatWaveFormat& f) {
    if (f.channels == 0 || f.rate == 0) return false;
    if (f.isFloat) return f.bits == 32;
    return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
}

void Unref(PlatWasapiStream* stream) {
    // fetch_sub returns the count before the subtraction, so the caller that sees 1 held the last
    // reference.
    if (!stream || stream->references.fetch_sub(1) != 1) return;
    {
        // The last-stream pointers are cleared under s_lock before the delete. PlatWasapiFakePlay
        // and PlatWasapiFakeCapturePacket hold s_lock while they use them, so neither can be left
        // with a freed stream.
        CPlatCritSectScope scope(s_lock);
        if (s_lastRender == stream) s_lastRender = nullptr;
        if (s_lastCapture == stream) s_lastCapture = nullptr;
    }
    delete stream;
}

// The device takes up to frames of the ring into out (silence where the ring runs short). Under the lock.
unsigned Drain(PlatWasapiStream* s, uint8_t* out, unsigned frames) {
    // Example: with a ring of 480 frames, consumed 470 and written 485, a request for 20 finds 15
    // waiting. They come from positions 470 to 479 and then 0 to 4, and the last 5 frames of out
    // become silence.
    const uint64_t waiting = s->written - s->consumed;
    const unsigned n = waiting < frames ? unsigned(waiting) : frames;
    for (unsigned i = 0; i < n; ++i) {
        const size_t at = size_t((s->consumed + i) % s->bufferFrames) * s->frameBytes;
        memcpy(out + size_t(i) * s->frameBytes, s->ring.data() + at, s->frameBytes);
    }
    // Only real frames count. The silence added when the ring runs short does not advance the
    // clock that GetPosition reports.
    s->consumed += n;
    // 8-bit integer samples are unsigned with their midpoint at 0x80; the other accepted formats
    // are silent at zero.
    const uint8_t silence = !s->format.isFloat && s->format.bits == 8 ? 0x80 : 0;
    memset(out + size_t(n) * s->frameBytes, silence, size_t(frames - n) * s->frameBytes);
    return n;
}

// The device records bytes: they wait as one packet; a full buffer drops the oldest (an overrun).
void Deliver(PlatWasapiStream* s, const uint8_t* data, unsigned bytes) {
    // Bytes after the last whole frame are dropped: 10 bytes at 4 bytes a frame make a packet of 2
    // frames.
    const unsigned frames = bytes / s->frameBytes;
    if (frames == 0) return;
    s->packets.emplace_back(data, data + size_t(frames) * s->frameBytes);
    s->queuedFrames += frames;
    // With room for 480 frames, a third packet of 200 makes 600, so the oldest goes and 400
    // remain. The newest packet is kept even if it alone exceeds the buffer. While the front one
    // is held nothing is dropped, because the owner has a pointer into it, so the queue may pass
    // bufferFrames until a delivery after the release.
    while (s->queuedFrames > s->bufferFrames && s->packets.size() > 1 && !s->packetHeld) {
        s->queuedFrames -= s->packets.front().size() / s->frameBytes;
        s->packets.pop_front();
    }
}

// The callback given to PlatAudioSinkOpen, with the stream as param. It takes the stream's lock
// and not s_lock, so long enumerations do not hold up the sound.
void SinkData(void* param, uint8_t* data, unsigned bytes) {
    PlatWasapiStream* s = (PlatWasapiStream*)param;
    s->lock.Enter();
    if (s->endpoint->flow == PLAT_FLOW_CAPTURE)
        Deliver(s, data, bytes);
    else
        Drain(s, data, bytes / s->frameBytes);
    s->lock.Leave();
}

} // namespace

PlatHResult PlatWasapiCoInitialize() {
    ++s_comDepth;
    return PLAT_S_OK;
}

void PlatWasapiCoUninitialize() {
    --s_comDepth;
}

PlatHResult PlatWasapiCreateEnumerator(CPlatMMDeviceEnumerator** enumerator) {
    if (!enumerator) return PLAT_E_POINTER;
    *enumerator = nullptr;
    {
        CPlatCritSectScope scope(s_lock);
        // This comes before the script, so a machine without COM does not use up a scripted
        // CoCreateInstance failure.
        if (s_fakeInstalled && !s_machine.com) return PLAT_REGDB_E_CLASSNOTREG;
    }
    PlatHResult hr = Scripted("CoCreateInstance");
    if (PlatFailed(hr)) return hr;
    *enumerator = new (std::nothrow) CPlatMMDeviceEnumerator;
    return *enumerator ? PLAT_S_OK : PLAT_E_OUTOFMEMORY;
}

// The role is ignored: the same endpoint answers for every role.
PlatHResult CPlatMMDeviceEnumerator::GetDefaultAudioEndpoint(int flow, int, CPlatMMDevice** device) {
    if (!device) return PLAT_E_POINTER;
    *device = nullptr;
    PlatHResult hr = Scripted("GetDefaultAudioEndpoint");
    if (PlatFailed(hr)) return hr;
    PlatWasapiEndpoint* endpoint = nullptr;
    {
        CPlatCritSectScope scope(s_lock);
        if (s_fakeInstalled) {
            const int index = flow == PLAT_FLOW_CAPTURE ? s_machine.defaultCapture : s_machine.defaultRender;
            // A negative or too large default index is how a test describes a machine without a
            // default device for that flow.
            if (index < 0 || size_t(index) >= s_machine.endpoints.size()) return PLAT_E_NOTFOUND;
            endpoint = FakeRecord(s_machine.endpoints[size_t(index)]);
        } else {
            char name[256];
            if (!PlatAudioSinkDefaultName(flow == PLAT_FLOW_CAPTURE, name, sizeof(name))) return PLAT_E_NOTFOUND;
            endpoint = SinkRecord(flow, name);
        }
    }
    *device = new (std::nothrow) CPlatMMDevice;
    if (!*device) return PLAT_E_OUTOFMEMORY;
    (*device)->endpoint = endpoint;
    return PLAT_S_OK;
}

PlatHResult CPlatMMDeviceEnumerator::EnumAudioEndpoints(int flow, unsigned, CPlatMMDeviceCollection** devices) {
    if (!devices) return PLAT_E_POINTER;
    *devices = nullptr;
    PlatHResult hr = Scripted("EnumAudioEndpoints");
    if (PlatFailed(hr)) return hr;
    // Records are gathered under s_lock and the collection is built after it is released. That
    // works because the records stay put.
    std::vector<PlatWasapiEndpoint*> found;
    {
        CPlatCritSectScope scope(s_lock);
        if (s_fakeInstalled) {
            for (const PlatWasapiFakeEndpoint& e : s_machine.endpoints)
                if (flow == PLAT_FLOW_ALL || e.flow == flow) found.push_back(FakeRecord(e));
        } else {
            // For SDL devices asked for with PLAT_FLOW_ALL, outputs come before inputs. Fake
            // endpoints keep the order of the machine's list instead.
            for (int f = PLAT_FLOW_RENDER; f <= PLAT_FLOW_CAPTURE; ++f) {
                if (flow != PLAT_FLOW_ALL && flow != f) continue;
                const int count = PlatAudioSinkDeviceCount(f == PLAT_FLOW_CAPTURE);
                for (int i = 0; i < count; ++i) {
                    char name[256];
                    // A device whose name cannot be read is skipped, so the collection may be
                    // shorter than the sink's count.
                    if (PlatAudioSinkDeviceName(f == PLAT_FLOW_CAPTURE, i, name, sizeof(name)))
                        found.push_back(SinkRecord(f, name));
                }
            }
        }
    }
    CPlatMMDeviceCollection* collection = new (std::nothrow) CPlatMMDeviceCollection;
    if (!collection) return PLAT_E_OUTOFMEMORY;
    collection->count = unsigned(found.size());
    // One extra element keeps the array from being empty when nothing was found. count, not the
    // array's size, tells how many entries are valid.
    collection->endpoints = new (std::nothrow) PlatWasapiEndpoint*[found.size() + 1];
    if (!collection->endpoints) {
        delete collection;
        return PLAT_E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < found.size(); ++i) collection->endpoints[i] = found[i];
    *devices = collection;
    return PLAT_S_OK;
}

void CPlatMMDeviceEnumerator::Release() {
    // There is no reference count here, so a single Release ends the object. The same holds for
    // devices and collections.
    delete this;
}

PlatHResult CPlatMMDeviceCollection::GetCount(unsigned* out) const {
    if (!out) return PLAT_E_POINTER;
    *out = count;
    return PLAT_S_OK;
}

// Each call makes a new device object that the caller must release. It points at the lasting
// record, so it stays usable after the collection is released.
PlatHResult CPlatMMDeviceCollection::Item(unsigned index, CPlatMMDevice** device) const {
    if (!device) return PLAT_E_POINTER;
    *device = nullptr;
    if (index >= count) return PLAT_E_NOTFOUND;
    *device = new (std::nothrow) CPlatMMDevice;
    if (!*device) return PLAT_E_OUTOFMEMORY;
    (*device)->endpoint = endpoints[index];
    return PLAT_S_OK;
}

void CPlatMMDeviceCollection::Release() {
    // Frees the array of pointers only; the records belong to s_endpoints.
    delete[] endpoints;
    delete this;
}

PlatHResult CPlatMMDevice::GetId(char* id, unsigned bytes) const {
    if (!id || bytes == 0) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetId");
    if (PlatFailed(hr)) return hr;
    // The comparison prints as 0 for render and 1 for capture. With a 36-character GUID the id has
    // 55 characters, so it needs 56 bytes.
    const int written = snprintf(id, bytes, "{0.0.%d.00000000}.{%s}", endpoint->flow == PLAT_FLOW_CAPTURE,
                                 endpoint->guid.c_str());
    // snprintf returns the length the whole text needs, so a value of bytes or more means the id
    // was cut and the call fails. GetStringProperty, by contrast, cuts a long text and still
    // succeeds.
    return written >= 0 && unsigned(written) < bytes ? PLAT_S_OK : PLAT_E_OUTOFMEMORY;
}

PlatHResult CPlatMMDevice::GetStringProperty(const PlatPropertyKey& key, char* value, unsigned bytes) const {
    if (!value || bytes == 0) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetValue");
    if (PlatFailed(hr)) return hr;
    const std::string* text = nullptr;
    if (memcmp(&key, &PLAT_PKEY_DEVICE_DESCRIPTION, sizeof(key)) == 0) text = &endpoint->description;
    if (memcmp(&key, &PLAT_PKEY_INTERFACE_FRIENDLY_NAME, sizeof(key)) == 0) text = &endpoint->friendlyName;
    if (!text) return PLAT_E_NOTFOUND;
    snprintf(value, bytes, "%s", text->c_str());
    return PLAT_S_OK;
}

PlatHResult CPlatMMDevice::GetDataFlow(int* flow) const {
    if (!flow) return PLAT_E_POINTER;
    *flow = endpoint->flow;
    return PLAT_S_OK;
}

PlatHResult CPlatMMDevice::ActivateAudioClient(CPlatAudioClient** client) {
    if (!client) return PLAT_E_POINTER;
    *client = nullptr;
    PlatHResult hr = Scripted("Activate");
    if (PlatFailed(hr)) return hr;
    CPlatAudioClient* made = new (std::nothrow) CPlatAudioClient;
    // The stream is tried only if the client was allocated, so a null stream covers both failures;
    // deleting a null made is harmless.
    PlatWasapiStream* stream = made ? new (std::nothrow) PlatWasapiStream : nullptr;
    if (!stream) {
        delete made;
        return PLAT_E_OUTOFMEMORY;
    }
    // The stream's initial reference belongs to the client. It has no format or buffer until
    // Initialize, and it carries the endpoint itself because SinkData is given nothing but the
    // stream.
    stream->endpoint = endpoint;
    made->endpoint = endpoint;
    made->stream = stream;
    *client = made;
    return PLAT_S_OK;
}

void CPlatMMDevice::Release() {
    delete this;
}

PlatHResult CPlatAudioClient::GetMixFormat(PlatWaveFormat* format) {
    if (!format) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetMixFormat");
    if (PlatFailed(hr)) return hr;
    if (endpoint->fake) {
        *format = endpoint->script.mixFormat;
        return PLAT_S_OK;
    }
    if (!PlatAudioSinkGrantedFormat(endpoint->flow == PLAT_FLOW_CAPTURE, endpoint->sinkName.c_str(), format))
        return PLAT_E_FAIL;
    // The mask is derived from the granted channel count, whatever the sink filled in. A fake
    // endpoint's mask is passed on as scripted.
    format->channelMask = MaskOf(format->channels);
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::IsFormatSupported(int shareMode, const PlatWaveFormat& format,
                                                PlatWaveFormat* closest) {
    PlatHResult hr = Scripted("IsFormatSupported");
    if (PlatFailed(hr)) return hr;
    // A scripted answer other than PLAT_S_OK settles the question for both share modes, before the
    // format itself is looked at.
    if (endpoint->fake && endpoint->script.formatAnswer != PLAT_S_OK) {
        if (endpoint->script.formatAnswer == PLAT_S_FALSE && closest) *closest = endpoint->script.mixFormat;
        return endpoint->script.formatAnswer;
    }
    if (!ContainerOk(format)) return PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT;
    if (shareMode == PLAT_SHARE_EXCLUSIVE) return PLAT_S_OK; // the sink converts whatever it is given
    PlatWaveFormat mix = {};
    // Going through GetMixFormat means that a scripted failure of that call also surfaces here,
    // and likewise in a shared Initialize.
    hr = GetMixFormat(&mix);
    if (PlatFailed(hr)) return hr;
    // Only rate and channels must match the mix. With a 48000 Hz stereo float mix, 16-bit stereo
    // at 48000 is accepted, while 44100 gets PLAT_S_FALSE and the mix as the closest format.
    if (mix.rate == format.rate && mix.channels == format.channels) return PLAT_S_OK;
    if (closest) *closest = mix;
    return PLAT_S_FALSE;
}

PlatHResult CPlatAudioClient::GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) {
    PlatHResult hr = Scripted("GetDevicePeriod");
    if (PlatFailed(hr)) return hr;
    // Periods are in units of 100 ns: 100000 is 10 ms and 30000 is 3 ms. Either pointer may be
    // null.
    if (defaultPeriod) *defaultPeriod = endpoint->fake ? endpoint->script.defaultPeriod : 100000;
    if (minimumPeriod) *minimumPeriod = endpoint->fake ? endpoint->script.minimumPeriod : 30000;
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::Initialize(int shareMode, unsigned, int64_t duration, int64_t periodicity,
                                         const PlatWaveFormat& format) {
    PlatHResult hr = Scripted("Initialize");
    if (PlatFailed(hr)) return hr;
    // A client can be initialised once. A refusal further down leaves initialised false, and the
    // calls that need a buffer keep answering that it is not initialised.
    if (stream->initialised) return PLAT_AUDCLNT_E_ALREADY_INITIALIZED;
    if (endpoint->fake && PlatFailed(endpoint->script.formatAnswer)) return endpoint->script.formatAnswer;
    if (!ContainerOk(format) || duration <= 0) return PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT;
    // Shared mode insists on the mix's rate and channels, as IsFormatSupported does. A fake
    // endpoint scripted to answer PLAT_S_FALSE skips the test, so a test can see which format the
    // owner chose to open.
    if (shareMode == PLAT_SHARE_SHARED && !(endpoint->fake && endpoint->script.formatAnswer == PLAT_S_FALSE)) {
        PlatWaveFormat mix = {};
        hr = GetMixFormat(&mix);
        if (PlatFailed(hr)) return hr;
        if (mix.rate != format.rate || mix.channels != format.channels) return PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT;
    }
    // Rounded up, as a device never gives less than the duration asked for.
    const uint64_t frames = (uint64_t(duration) * format.rate + 9999999u) / 10000000u;
    // Durations count 10000000 units to the second: 100000 at 44100 Hz is exactly 441 frames, and
    // 30000 is 132.3, which becomes 133. The upper limit of 16777216 frames bounds the ring's
    // allocation.
    if (frames == 0 || frames > (1u << 24)) return PLAT_AUDCLNT_E_UNSUPPORTED_FORMAT;
    // Format, frame size, buffer size and ring are set before the sink is opened, because SinkData
    // works from them.
    stream->format = format;
    stream->frameBytes = PlatWaveFrameBytes(format);
    stream->bufferFrames = uint32_t(frames);
    if (endpoint->flow == PLAT_FLOW_RENDER) stream->ring.assign(size_t(frames) * stream->frameBytes, 0);
    if (!endpoint->fake) {
        // The sink runs on a fixed 10 ms period, 480 frames at 48000 Hz. The caller's periodicity
        // is only recorded, for fake endpoints.
        const unsigned periodFrames = unsigned(uint64_t(100000) * format.rate / 10000000u);
        stream->sink = PlatAudioSinkOpen(endpoint->flow == PLAT_FLOW_CAPTURE, endpoint->sinkName.c_str(), format,
                                         periodFrames, SinkData, stream);
        if (!stream->sink) return PLAT_E_FAIL;
    }
    stream->initialised = true;
    CPlatCritSectScope scope(s_lock);
    if (endpoint->fake) {
        s_lastInit = {shareMode, duration, periodicity, format, endpoint->guid};
        (endpoint->flow == PLAT_FLOW_CAPTURE ? s_lastCapture : s_lastRender) = stream;
    }
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::GetBufferSize(uint32_t* frames) {
    if (!frames) return PLAT_E_POINTER;
    if (!stream->initialised) return PLAT_AUDCLNT_E_NOT_INITIALIZED;
    *frames = stream->bufferFrames;
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::GetCurrentPadding(uint32_t* frames) {
    if (!frames) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetCurrentPadding");
    if (PlatFailed(hr)) return hr;
    if (!stream->initialised) return PLAT_AUDCLNT_E_NOT_INITIALIZED;
    // The lock is needed because the callback moves these counts. For capture, a packet that is
    // held still counts until ReleaseBuffer.
    stream->lock.Enter();
    *frames = endpoint->flow == PLAT_FLOW_CAPTURE ? uint32_t(stream->queuedFrames)
                                                  : uint32_t(stream->written - stream->consumed);
    stream->lock.Leave();
    return PLAT_S_OK;
}

// The common path of the three Get...Client and GetClock calls; call is the name a test scripts.
// The service gets its own reference, so the stream outlives the client's Release if a service is
// still held.
template <class Service> PlatHResult MakeService(PlatWasapiStream* stream, const char* call, Service** out) {
    if (!out) return PLAT_E_POINTER;
    *out = nullptr;
    PlatHResult hr = Scripted(call);
    if (PlatFailed(hr)) return hr;
    if (!stream->initialised) return PLAT_AUDCLNT_E_NOT_INITIALIZED;
    Service* service = new (std::nothrow) Service;
    if (!service) return PLAT_E_OUTOFMEMORY;
    // Counted only once the service exists, so a failed allocation leaves the count as it was.
    ++stream->references;
    service->stream = stream;
    *out = service;
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::GetRenderClient(CPlatAudioRenderClient** client) {
    // Only render streams are given a ring, so a render client on a capture stream would have
    // nowhere to write.
    if (endpoint->flow != PLAT_FLOW_RENDER) return PLAT_E_FAIL;
    return MakeService(stream, "GetRenderClient", client);
}

PlatHResult CPlatAudioClient::GetClock(CPlatAudioClock** clock) {
    return MakeService(stream, "GetClock", clock);
}

PlatHResult CPlatAudioClient::GetCaptureClient(CPlatAudioCaptureClient** client) {
    if (endpoint->flow != PLAT_FLOW_CAPTURE) return PLAT_E_FAIL;
    return MakeService(stream, "GetCaptureClient", client);
}

PlatHResult CPlatAudioClient::Start() {
    PlatHResult hr = Scripted("Start");
    if (PlatFailed(hr)) return hr;
    if (!stream->initialised) return PLAT_AUDCLNT_E_NOT_INITIALIZED;
    stream->lock.Enter();
    // PlatWasapiFakePlay looks at this flag. A fake endpoint has no sink, so there the flag alone
    // decides whether frames are taken.
    stream->started = true;
    stream->lock.Leave();
    PlatAudioSinkPause(stream->sink, false);
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClient::Stop() {
    if (!stream->initialised) return PLAT_AUDCLNT_E_NOT_INITIALIZED;
    // Stopping discards nothing: the ring, the packets and the counters stay, and a later Start
    // goes on from the same position.
    PlatAudioSinkPause(stream->sink, true);
    stream->lock.Enter();
    stream->started = false;
    stream->lock.Leave();
    return PLAT_S_OK;
}

void CPlatAudioClient::Release() {
    PlatAudioSinkClose(stream->sink); // no callback runs after this
    // Services may keep the stream alive beyond this point, so it must not keep a pointer to the
    // closed sink.
    stream->sink = nullptr;
    Unref(stream);
    delete this;
}

PlatHResult CPlatAudioRenderClient::GetBuffer(uint32_t frames, uint8_t** data) {
    if (!data) return PLAT_E_POINTER;
    *data = nullptr;
    PlatHResult hr = Scripted("GetBuffer");
    if (PlatFailed(hr)) return hr;
    // A buffer of at least one frame must be released before the next is asked for. A request for
    // zero frames leaves stagedFrames at 0 and does not count as outstanding.
    if (stream->stagedFrames) return PLAT_AUDCLNT_E_OUT_OF_ORDER;
    stream->lock.Enter();
    // With a buffer of 480 and 100 frames waiting, 380 are free. The result still holds after the
    // lock is left, because the device can only raise consumed and so add room; written moves only
    // in ReleaseBuffer.
    const uint64_t room = stream->bufferFrames - (stream->written - stream->consumed);
    stream->lock.Leave();
    if (frames > room) return PLAT_AUDCLNT_E_BUFFER_TOO_LARGE;
    // The extra byte keeps the vector from being empty, so a request for zero frames also gets a
    // usable pointer. Resizing may move the storage, so a pointer from an earlier GetBuffer must
    // not be kept.
    stream->staging.resize(size_t(frames) * stream->frameBytes + 1);
    stream->stagedFrames = frames;
    *data = stream->staging.data();
    return PLAT_S_OK;
}

PlatHResult CPlatAudioRenderClient::ReleaseBuffer(uint32_t frames, unsigned flags) {
    // Fewer frames than were asked for is allowed, and the rest of the staging is discarded; 0
    // abandons the buffer. Asking for more fails and leaves the buffer outstanding.
    if (frames > stream->stagedFrames) return PLAT_E_FAIL;
    if (flags & PLAT_BUFFERFLAGS_SILENT) memset(stream->staging.data(), 0, size_t(frames) * stream->frameBytes);
    stream->lock.Enter();
    for (uint32_t i = 0; i < frames; ++i) {
        const size_t at = size_t((stream->written + i) % stream->bufferFrames) * stream->frameBytes;
        memcpy(stream->ring.data() + at, stream->staging.data() + size_t(i) * stream->frameBytes,
               stream->frameBytes);
    }
    // Raised in the same locked section as the copy, so the device never counts frames that are
    // not in the ring yet.
    stream->written += frames;
    stream->lock.Leave();
    stream->stagedFrames = 0;
    return PLAT_S_OK;
}

void CPlatAudioRenderClient::Release() {
    Unref(stream);
    delete this;
}

// The clock runs in bytes: at 48000 Hz and 8 bytes a frame the frequency is 384000. After 24000
// frames GetPosition gives 192000, and the quotient is 0.5 seconds.
PlatHResult CPlatAudioClock::GetFrequency(uint64_t* frequency) {
    if (!frequency) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetFrequency");
    if (PlatFailed(hr)) return hr;
    *frequency = uint64_t(stream->format.rate) * stream->frameBytes;
    return PLAT_S_OK;
}

PlatHResult CPlatAudioClock::GetPosition(uint64_t* position, uint64_t* counter) {
    if (!position) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetPosition");
    if (PlatFailed(hr)) return hr;
    stream->lock.Enter();
    *position = stream->consumed * stream->frameBytes;
    stream->lock.Leave();
    // No time stamp is kept with the position, so a caller that asks for one gets 0.
    if (counter) *counter = 0;
    return PLAT_S_OK;
}

void CPlatAudioClock::Release() {
    Unref(stream);
    delete this;
}

PlatHResult CPlatAudioCaptureClient::GetNextPacketSize(uint32_t* frames) {
    if (!frames) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetNextPacketSize");
    if (PlatFailed(hr)) return hr;
    // Looks at the front packet without taking it, so a held packet is still reported until it is
    // released.
    stream->lock.Enter();
    *frames = stream->packets.empty() ? 0 : uint32_t(stream->packets.front().size() / stream->frameBytes);
    stream->lock.Leave();
    return PLAT_S_OK;
}

PlatHResult CPlatAudioCaptureClient::GetBuffer(uint8_t** data, uint32_t* frames, unsigned* flags) {
    if (!data || !frames) return PLAT_E_POINTER;
    PlatHResult hr = Scripted("GetCaptureBuffer");
    if (PlatFailed(hr)) return hr;
    if (flags) *flags = 0;
    stream->lock.Enter();
    // An empty queue answers with its own code, a null pointer and 0 frames. Nothing is held then,
    // so ReleaseBuffer must not follow.
    if (stream->packets.empty()) {
        stream->lock.Leave();
        *data = nullptr;
        *frames = 0;
        return PLAT_AUDCLNT_S_BUFFER_EMPTY;
    }
    // The front packet stays where it is while held: new packets are appended behind it.
    stream->packetHeld = true;
    *data = stream->packets.front().data();
    *frames = uint32_t(stream->packets.front().size() / stream->frameBytes);
    stream->lock.Leave();
    return PLAT_S_OK;
}

PlatHResult CPlatAudioCaptureClient::ReleaseBuffer(uint32_t frames) {
    stream->lock.Enter();
    // A packet is given back whole: a partial count, or 0, is refused and the packet stays held.
    // packetHeld is tested first because the queue may be empty, and front() needs an element.
    if (!stream->packetHeld || frames != stream->packets.front().size() / stream->frameBytes) {
        stream->lock.Leave();
        return PLAT_AUDCLNT_E_OUT_OF_ORDER;
    }
    stream->queuedFrames -= frames;
    stream->packets.pop_front();
    stream->packetHeld = false;
    stream->lock.Leave();
    return PLAT_S_OK;
}

void CPlatAudioCaptureClient::Release() {
    Unref(stream);
    delete this;
}

// Starts a new script and new records. The endpoint records, the last streams and the COM depth
// carry over, so objects from an earlier machine still have valid pointers.
void PlatWasapiFakeInstall(const PlatWasapiFakeMachine& machine) {
    CPlatCritSectScope scope(s_lock);
    s_fakeInstalled = true;
    s_machine = machine;
    s_failures.clear();
    s_played.clear();
    s_lastInit = {};
}

// The played bytes and the last Initialize remain readable until the next install.
void PlatWasapiFakeUninstall() {
    CPlatCritSectScope scope(s_lock);
    s_fakeInstalled = false;
    s_machine = {};
    s_failures.clear();
}

void PlatWasapiFakeFail(const char* call, PlatHResult result, unsigned times) {
    CPlatCritSectScope scope(s_lock);
    // Replaces an earlier entry for the same call rather than adding to it; times of 0 cancels it.
    s_failures[call] = {result, times};
}

PlatWasapiFakeInit PlatWasapiFakeLastInit() {
    CPlatCritSectScope scope(s_lock);
    return s_lastInit;
}

// Stands in for the device's callback: the test decides when frames are taken. Holding s_lock
// throughout keeps the stream from being deleted meanwhile.
unsigned PlatWasapiFakePlay(unsigned frames) {
    CPlatCritSectScope scope(s_lock);
    PlatWasapiStream* s = s_lastRender;
    if (!s || !s->frameBytes) return 0;
    std::vector<uint8_t> out(size_t(frames) * s->frameBytes);
    s->lock.Enter();
    const unsigned played = s->started ? Drain(s, out.data(), frames) : 0;
    s->lock.Leave();
    // Only frames the owner wrote are recorded. Asked for 100 with 60 waiting, it records and
    // returns 60, leaving out the silence; a stopped stream gives 0.
    s_played.insert(s_played.end(), out.begin(), out.begin() + ptrdiff_t(played) * s->frameBytes);
    return played;
}

// Refers to the live record: later plays append to it and the next install empties it, so a test
// that compares two moments needs a copy.
const std::vector<uint8_t>& PlatWasapiFakePlayed() {
    return s_played;
}

// Follows the same rules as recorded sound from a sink, including the dropped partial frame and
// the overrun. The packet is queued whether or not the stream was started.
void PlatWasapiFakeCapturePacket(const std::vector<uint8_t>& bytes) {
    CPlatCritSectScope scope(s_lock);
    PlatWasapiStream* s = s_lastCapture;
    if (!s || !s->frameBytes) return;
    s->lock.Enter();
    Deliver(s, bytes.data(), unsigned(bytes.size()));
    s->lock.Leave();
}

int PlatWasapiFakeComDepth() {
    // Initialise calls minus uninitialise calls, so 0 means they balance.
    return s_comDepth.load();
}
