// PlatWinmm.cpp: the wave-out and wave-in stand-in. A device keeps the queue of headers handed to it; the
// SDL sink's thread (or the test, on the fake machine) plays from the front header or records into it.
#include "Platform/Audio/PlatWinmmFake.h"

#include "Platform/Audio/PlatAudioSink.h"
#include "Platform/Kernel/PlatCritSect.h"

#include <cstring>
#include <deque>
#include <map>
#include <new>

// Implements wave-out and wave-in over one shared stream: callers open a device, prepare headers,
// queue them, and get each back marked done. Playback and recording both consume the queue from
// its front, driven by the sink's callback or by a test stepping the last opened fake device. The
// stream's own lock guards its queue, progress and running flag, while a global lock guards the
// fake machine and its records. Where both are held, the global one is taken first. A device
// closes only once its queue is empty, so a reset comes first if headers remain.
struct PlatWaveStream {
    CPlatMutex lock;
    bool capture = false;
    // Fixed at open: a device keeps its kind when the fake machine is installed or removed later.
    bool fake = false;
    PlatWaveFormatEx format = {};
    // Stays null on a fake device, which only the test steps.
    PlatAudioSink* sink = nullptr;
    // Borrowed pointers: the caller keeps each header and its data alive until the header is
    // marked done.
    std::deque<PlatWaveHeader*> queue;
    uint32_t offset = 0;    // bytes of the front header played or filled
    uint32_t loopsDone = 0; // plays of the front looping header finished
    uint64_t position = 0;  // bytes played since the last reset
    bool running = false;
    FPlatWaveInCallback callback = nullptr;
    void* instance = nullptr;
};
// Both directions share the base's state and helpers; the separate types keep a wave-out handle
// from being passed to a wave-in call.
struct PlatWaveOut : PlatWaveStream {};
struct PlatWaveIn : PlatWaveStream {};

namespace {

CPlatCritSect s_waveLock; // the fake machine, its script and the devices it steps
bool s_waveFakeInstalled = false;
PlatWinmmFakeMachine s_waveMachine;
// By call name: the result to answer and how many more calls get it.
std::map<std::string, std::pair<PlatMmResult, unsigned>> s_waveFailures;
std::vector<PlatWaveFormatEx> s_outputOpens, s_inputOpens;
std::vector<uint8_t> s_wavePlayed;
// Not owned; Close clears these two so that the test's steps never reach a deleted device.
PlatWaveOut* s_lastOut = nullptr;
PlatWaveIn* s_lastIn = nullptr;

// Uses up one scripted failure of the named call. With {result, 2} stored, two calls get the
// result and the third finds a count of 0 and goes ahead. Without the fake machine the script is
// ignored.
PlatMmResult ScriptedWaveResult(const char* call) {
    CPlatCritSectScope scope(s_waveLock);
    if (!s_waveFakeInstalled) return PLAT_MMSYSERR_NOERROR;
    auto found = s_waveFailures.find(call);
    if (found == s_waveFailures.end() || found->second.second == 0) return PLAT_MMSYSERR_NOERROR;
    --found->second.second;
    return found->second.first;
}

bool ValidFormat(const PlatWaveFormatEx& f) {
    if (f.channels < 1 || f.channels > 8 || f.samplesPerSec < 1000 || f.samplesPerSec > 384000) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 24 && f.bitsPerSample != 32)
        return false;
    // The derived sizes must agree with the basic fields: 16-bit stereo at 48000 needs a
    // blockAlign of 16 / 8 * 2 = 4 and 4 * 48000 = 192000 bytes a second.
    if (f.blockAlign != f.bitsPerSample / 8 * f.channels ||
        f.avgBytesPerSec != f.blockAlign * f.samplesPerSec)
        return false;
    if (f.formatTag == PLAT_WAVE_FORMAT_PCM) return true;
    // A validBits of 0 passes here; SinkFormat then takes the container's full size.
    if (f.formatTag != PLAT_WAVE_FORMAT_EXTENSIBLE || f.extraSize < 22 || f.validBits > f.bitsPerSample)
        return false;
    if (f.subFormat == PLAT_SUBFORMAT_IEEE_FLOAT) return f.bitsPerSample == 32;
    return f.subFormat == PLAT_SUBFORMAT_PCM;
}

// The extensible tail is read only when the tag says it is there, so a plain PCM format may leave
// those fields unset. An extensible format with 24 valid bits in a 32-bit container keeps both
// numbers.
PlatWaveFormat SinkFormat(const PlatWaveFormatEx& f) {
    const bool extensible = f.formatTag == PLAT_WAVE_FORMAT_EXTENSIBLE;
    return {f.channels,
            f.samplesPerSec,
            f.bitsPerSample,
            extensible && f.validBits ? f.validBits : f.bitsPerSample,
            extensible ? f.channelMask : 0,
            extensible && f.subFormat == PLAT_SUBFORMAT_IEEE_FLOAT};
}

// The named device of one direction: the fake machine's, else SDL's.
bool DeviceName(bool capture, unsigned id, std::string* name, PlatWinmmFakeDevice* script) {
    CPlatCritSectScope scope(s_waveLock);
    if (s_waveFakeInstalled) {
        const std::vector<PlatWinmmFakeDevice>& list = capture ? s_waveMachine.inputs : s_waveMachine.outputs;
        if (id >= list.size()) return false;
        *name = list[id].name;
        // A copy, so the caller can go on using the script after the lock is left. On the SDL path
        // script is left untouched.
        if (script) *script = list[id];
        return true;
    }
    char text[256] = {};
    if (int(id) >= PlatAudioSinkDeviceCount(capture) ||
        !PlatAudioSinkDeviceName(capture, int(id), text, sizeof(text)))
        return false;
    *name = text;
    return true;
}

unsigned DeviceCount(bool capture) {
    CPlatCritSectScope scope(s_waveLock);
    if (s_waveFakeInstalled)
        return unsigned(capture ? s_waveMachine.inputs.size() : s_waveMachine.outputs.size());
    return unsigned(PlatAudioSinkDeviceCount(capture));
}

PlatMmResult Caps(bool capture, unsigned id, char* name, unsigned bytes) {
    // A size of 0 must be refused here, since bytes - 1 below would wrap to a huge count.
    if (!name || bytes == 0) return PLAT_MMSYSERR_INVALPARAM;
    std::string found;
    if (!DeviceName(capture, id, &found, nullptr)) return PLAT_MMSYSERR_BADDEVICEID;
    // One byte is kept for the terminator: "Speakers" into 8 bytes copies 7 characters and gives
    // "Speaker".
    const size_t n = found.size() < bytes - 1 ? found.size() : bytes - 1;
    memcpy(name, found.data(), n);
    name[n] = 0;
    return PLAT_MMSYSERR_NOERROR;
}

// Plays up to bytes of the queue into out (silence past its end); returns the bytes taken. Under the lock.
unsigned Play(PlatWaveStream* s, uint8_t* out, unsigned bytes) {
    unsigned done = 0;
    while (done < bytes && s->running && !s->queue.empty()) {
        PlatWaveHeader* h = s->queue.front();
        const uint32_t left = h->bufferLength - s->offset;
        const unsigned n = left < bytes - done ? left : bytes - done;
        if (out) memcpy(out + done, h->data + s->offset, n);
        done += n;
        s->offset += n;
        // Counts header bytes only, each pass of a loop included; the silence filled in at the end
        // does not move the position.
        s->position += n;
        // The request is full but the header is not finished; offset keeps the place for the next
        // call.
        if (s->offset < h->bufferLength) break;
        s->offset = 0;
        // Looping works within a single header, so it must carry both flags.
        const bool loop = (h->flags & PLAT_WHDR_BEGINLOOP) && (h->flags & PLAT_WHDR_ENDLOOP);
        // Why a header of no bytes ends at once: looping it would never give the thread back.
        if (loop && h->bufferLength > 0 && (h->loops == PLAT_WAVE_LOOP_FOREVER || ++s->loopsDone < h->loops))
            continue;
        // The count belongs to the front header and must start at 0 for the next one. With loops =
        // 3 the passes count 1, 2 and 3, and the third ends the header; loops of 0 or 1 both play
        // it once.
        s->loopsDone = 0;
        h->flags = (h->flags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
        s->queue.pop_front();
    }
    // 8-bit samples are unsigned with their middle at 0x80; the wider formats are signed or float,
    // where silence is all zero bytes.
    const uint8_t silence = s->format.bitsPerSample == 8 ? 0x80 : 0;
    if (out) memset(out + done, silence, bytes - done);
    return done;
}

// Records bytes into the queued headers; the filled ones go to filled. Returns the bytes kept. Under the
// lock.
unsigned RecordIntoHeaders(PlatWaveStream* s, const uint8_t* data, unsigned bytes,
                           std::vector<PlatWaveHeader*>* filled) {
    // Progress is kept in the header's own bytesRecorded. With two empty headers of 100 bytes, 150
    // bytes fill the first and leave the second at 50. Bytes that find no header, or arrive while
    // the stream is stopped, are dropped.
    unsigned done = 0;
    while (done < bytes && s->running && !s->queue.empty()) {
        PlatWaveHeader* h = s->queue.front();
        const uint32_t left = h->bufferLength - h->bytesRecorded;
        const unsigned n = left < bytes - done ? left : bytes - done;
        memcpy(h->data + h->bytesRecorded, data + done, n);
        h->bytesRecorded += n;
        done += n;
        if (h->bytesRecorded < h->bufferLength) break;
        h->flags = (h->flags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
        s->queue.pop_front();
        // Only collected here, so that the owner's callback runs after the lock is left.
        filled->push_back(h);
    }
    return done;
}

// Must be called without the stream's lock. The cast holds because filled has entries only for a
// wave-in stream; playback passes an empty list.
void CallBack(PlatWaveStream* s, const std::vector<PlatWaveHeader*>& filled) {
    for (PlatWaveHeader* h : filled)
        if (s->callback) s->callback(static_cast<PlatWaveIn*>(s), PLAT_WIM_DATA, s->instance, h);
}

// The sink's callback. It takes the stream's lock but not s_waveLock, so it never waits for a
// thread that holds the global lock while opening a device.
void WaveSinkData(void* param, uint8_t* data, unsigned bytes) {
    PlatWaveStream* s = (PlatWaveStream*)param;
    std::vector<PlatWaveHeader*> filled;
    s->lock.Enter();
    if (s->capture)
        RecordIntoHeaders(s, data, bytes, &filled);
    else
        Play(s, data, bytes);
    s->lock.Leave();
    CallBack(s, filled);
}

PlatMmResult Open(bool capture, PlatWaveStream* s, unsigned id, const PlatWaveFormatEx& format) {
    {
        CPlatCritSectScope scope(s_waveLock);
        // Noted before any check, so refused opens are in the record too.
        if (s_waveFakeInstalled) (capture ? s_inputOpens : s_outputOpens).push_back(format);
    }
    const PlatMmResult scripted = ScriptedWaveResult(capture ? "waveInOpen" : "waveOutOpen");
    if (scripted != PLAT_MMSYSERR_NOERROR) return scripted;
    std::string name;
    PlatWinmmFakeDevice script;
    if (!DeviceName(capture, id, &name, &script)) return PLAT_MMSYSERR_BADDEVICEID;
    if (!ValidFormat(format)) return PLAT_WAVERR_BADFORMAT;
    // Set before the sink is opened, because the sink's callback reads both.
    s->capture = capture;
    s->format = format;
    CPlatCritSectScope scope(s_waveLock);
    // From here the stream is bound to the fake machine or to SDL. A failure on either path leaves
    // no sink open, so the caller can simply delete the stream.
    s->fake = s_waveFakeInstalled;
    if (s->fake) {
        if (script.inUse) return PLAT_MMSYSERR_ALLOCATED;
        if (script.accepts && !script.accepts(format)) return PLAT_WAVERR_BADFORMAT;
        return PLAT_MMSYSERR_NOERROR;
    }
    // A fifth of a second of frames a callback at most, so the position moves in small steps.
    s->sink = PlatAudioSinkOpen(capture, name.c_str(), SinkFormat(format), format.samplesPerSec / 50,
                                WaveSinkData, s);
    return s->sink ? PLAT_MMSYSERR_NOERROR : PLAT_MMSYSERR_ERROR; // the sink logged why
}

PlatMmResult Prepare(PlatWaveStream* s, PlatWaveHeader* h, const char* call) {
    if (!s) return PLAT_MMSYSERR_INVALHANDLE;
    // Null data is accepted only for a header of no bytes.
    if (!h || (!h->data && h->bufferLength)) return PLAT_MMSYSERR_INVALPARAM;
    const PlatMmResult scripted = ScriptedWaveResult(call);
    if (scripted != PLAT_MMSYSERR_NOERROR) return scripted;
    h->flags = (h->flags & ~PLAT_WHDR_DONE) | PLAT_WHDR_PREPARED;
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult Unprepare(PlatWaveStream* s, PlatWaveHeader* h) {
    if (!s) return PLAT_MMSYSERR_INVALHANDLE;
    if (!h) return PLAT_MMSYSERR_INVALPARAM;
    // The playing or recording thread changes the same flags, so the queued test and the clearing
    // of PREPARED must be one step under the lock.
    s->lock.Enter();
    const bool queued = h->flags & PLAT_WHDR_INQUEUE;
    if (!queued) h->flags &= ~PLAT_WHDR_PREPARED;
    s->lock.Leave();
    return queued ? PLAT_WAVERR_STILLPLAYING : PLAT_MMSYSERR_NOERROR;
}

PlatMmResult Queue(PlatWaveStream* s, PlatWaveHeader* h, const char* call) {
    if (!s) return PLAT_MMSYSERR_INVALHANDLE;
    if (!h) return PLAT_MMSYSERR_INVALPARAM;
    if (!(h->flags & PLAT_WHDR_PREPARED)) return PLAT_WAVERR_UNPREPARED;
    const PlatMmResult scripted = ScriptedWaveResult(call);
    if (scripted != PLAT_MMSYSERR_NOERROR) return scripted;
    s->lock.Enter();
    // INQUEUE and DONE are swapped together: a header is marked as either waiting or finished,
    // never both.
    h->flags = (h->flags & ~PLAT_WHDR_DONE) | PLAT_WHDR_INQUEUE;
    // Recording fills from bytesRecorded on, so a header used again must start at 0.
    if (s->capture) h->bytesRecorded = 0;
    s->queue.push_back(h);
    s->lock.Leave();
    return PLAT_MMSYSERR_NOERROR;
}

// Stops the stream and hands back its queue done; returns the headers handed back.
std::vector<PlatWaveHeader*> Reset(PlatWaveStream* s) {
    // Done before the lock is taken: the callback needs that lock, so waiting for it while holding
    // the lock could hang both threads.
    PlatAudioSinkPause(s->sink, true); // no sink callback runs once it returns
    s->lock.Enter();
    s->running = false;
    // Keeps queue order. A partly recorded header keeps its bytesRecorded, which tells the owner
    // how much of it is valid.
    std::vector<PlatWaveHeader*> back(s->queue.begin(), s->queue.end());
    for (PlatWaveHeader* h : back) h->flags = (h->flags & ~PLAT_WHDR_INQUEUE) | PLAT_WHDR_DONE;
    s->queue.clear();
    s->offset = s->loopsDone = 0;
    s->position = 0;
    s->lock.Leave();
    return back;
}

// Leaves deletion to the caller, which knows the full type; the base has no virtual destructor. A
// header that loops forever never leaves the queue by itself, so such a device needs a reset
// before it can close.
PlatMmResult Close(PlatWaveStream* s) {
    if (!s) return PLAT_MMSYSERR_INVALHANDLE;
    s->lock.Enter();
    const bool queued = !s->queue.empty();
    s->lock.Leave();
    if (queued) return PLAT_WAVERR_STILLPLAYING;
    // The sink holds the stream as its callback parameter, so it must be closed before the caller
    // deletes the stream.
    PlatAudioSinkClose(s->sink);
    CPlatCritSectScope scope(s_waveLock);
    if (s_lastOut == s) s_lastOut = nullptr;
    if (s_lastIn == s) s_lastIn = nullptr;
    return PLAT_MMSYSERR_NOERROR;
}

} // namespace

unsigned PlatWaveOutGetNumDevs() {
    return DeviceCount(false);
}

PlatMmResult PlatWaveOutGetDevCaps(unsigned id, char* name, unsigned bytes) {
    return Caps(false, id, name, bytes);
}

PlatMmResult PlatWaveOutOpen(PlatWaveOut** device, unsigned id, const PlatWaveFormatEx& format) {
    if (!device) return PLAT_MMSYSERR_INVALPARAM;
    *device = nullptr;
    PlatWaveOut* s = new (std::nothrow) PlatWaveOut;
    if (!s) return PLAT_MMSYSERR_NOMEM;
    const PlatMmResult result = Open(false, s, id, format);
    if (result != PLAT_MMSYSERR_NOERROR) {
        delete s;
        return result;
    }
    CPlatCritSectScope scope(s_waveLock);
    // Only fake devices are remembered, since the test's steps must not play a stream the SDL
    // thread is driving.
    if (s->fake) s_lastOut = s;
    *device = s;
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveOutPrepareHeader(PlatWaveOut* device, PlatWaveHeader* header) {
    return Prepare(device, header, "waveOutPrepareHeader");
}

PlatMmResult PlatWaveOutUnprepareHeader(PlatWaveOut* device, PlatWaveHeader* header) {
    return Unprepare(device, header);
}

PlatMmResult PlatWaveOutWrite(PlatWaveOut* device, PlatWaveHeader* header) {
    // Also rejects a null device, so the lines below may use it.
    const PlatMmResult result = Queue(device, header, "waveOutWrite");
    if (result != PLAT_MMSYSERR_NOERROR) return result;
    device->lock.Enter();
    // Set before the sink is unpaused, or the first callback would give silence despite the queued
    // header. Every write sets it, which restarts a device after a reset.
    device->running = true;
    device->lock.Leave();
    PlatAudioSinkPause(device->sink, false);
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveOutGetPosition(PlatWaveOut* device, uint32_t* bytes) {
    if (!device) return PLAT_MMSYSERR_INVALHANDLE;
    if (!bytes) return PLAT_MMSYSERR_INVALPARAM;
    const PlatMmResult scripted = ScriptedWaveResult("waveOutGetPosition");
    if (scripted != PLAT_MMSYSERR_NOERROR) return scripted;
    device->lock.Enter();
    *bytes = uint32_t(device->position); // a 32-bit byte count wraps, as the real one does
    device->lock.Leave();
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveOutReset(PlatWaveOut* device) {
    if (!device) return PLAT_MMSYSERR_INVALHANDLE;
    Reset(device);
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveOutClose(PlatWaveOut* device) {
    const PlatMmResult result = Close(device);
    // On STILLPLAYING the device stays open and the handle remains valid.
    if (result == PLAT_MMSYSERR_NOERROR) delete device;
    return result;
}

unsigned PlatWaveInGetNumDevs() {
    return DeviceCount(true);
}

PlatMmResult PlatWaveInGetDevCaps(unsigned id, char* name, unsigned bytes) {
    return Caps(true, id, name, bytes);
}

PlatMmResult PlatWaveInOpen(PlatWaveIn** device, unsigned id, const PlatWaveFormatEx& format,
                            FPlatWaveInCallback callback, void* instance) {
    if (!device) return PLAT_MMSYSERR_INVALPARAM;
    *device = nullptr;
    PlatWaveIn* s = new (std::nothrow) PlatWaveIn;
    if (!s) return PLAT_MMSYSERR_NOMEM;
    // Set before Open, so that the stream is complete before a sink can deliver data to it.
    s->callback = callback;
    s->instance = instance;
    const PlatMmResult result = Open(true, s, id, format);
    if (result != PLAT_MMSYSERR_NOERROR) {
        delete s;
        return result;
    }
    CPlatCritSectScope scope(s_waveLock);
    if (s->fake) s_lastIn = s;
    *device = s;
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveInPrepareHeader(PlatWaveIn* device, PlatWaveHeader* header) {
    return Prepare(device, header, "waveInPrepareHeader");
}

PlatMmResult PlatWaveInUnprepareHeader(PlatWaveIn* device, PlatWaveHeader* header) {
    return Unprepare(device, header);
}

PlatMmResult PlatWaveInAddBuffer(PlatWaveIn* device, PlatWaveHeader* header) {
    // Only queues; unlike a wave-out write it does not start the device. Headers wait until
    // PlatWaveInStart, also after a reset.
    return Queue(device, header, "waveInAddBuffer");
}

PlatMmResult PlatWaveInStart(PlatWaveIn* device) {
    if (!device) return PLAT_MMSYSERR_INVALHANDLE;
    const PlatMmResult scripted = ScriptedWaveResult("waveInStart");
    if (scripted != PLAT_MMSYSERR_NOERROR) return scripted;
    device->lock.Enter();
    device->running = true;
    device->lock.Leave();
    PlatAudioSinkPause(device->sink, false);
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveInReset(PlatWaveIn* device) {
    if (!device) return PLAT_MMSYSERR_INVALHANDLE;
    // Reset has finished and left the lock before the first callback. These callbacks run on the
    // calling thread, and their headers may be partly filled or empty, so the owner must go by
    // bytesRecorded.
    CallBack(device, Reset(device));
    return PLAT_MMSYSERR_NOERROR;
}

PlatMmResult PlatWaveInClose(PlatWaveIn* device) {
    const PlatMmResult result = Close(device);
    if (result == PLAT_MMSYSERR_NOERROR) delete device;
    return result;
}

void PlatWinmmFakeInstall(const PlatWinmmFakeMachine& machine) {
    CPlatCritSectScope scope(s_waveLock);
    s_waveFakeInstalled = true;
    s_waveMachine = machine;
    s_waveFailures.clear();
    s_outputOpens.clear();
    s_inputOpens.clear();
    s_wavePlayed.clear();
}

// The lists of opens and the played bytes stay readable until the next install.
void PlatWinmmFakeUninstall() {
    CPlatCritSectScope scope(s_waveLock);
    s_waveFakeInstalled = false;
    s_waveMachine = {};
    s_waveFailures.clear();
}

void PlatWinmmFakeFail(const char* call, PlatMmResult result, unsigned times) {
    CPlatCritSectScope scope(s_waveLock);
    // Replaces an earlier script for the same call rather than adding to it; times of 0 cancels
    // it.
    s_waveFailures[call] = {result, times};
}

const std::vector<PlatWaveFormatEx>& PlatWinmmFakeOutputOpens() {
    // The live list, not a copy: later opens add to it and the next install empties it.
    return s_outputOpens;
}

const std::vector<PlatWaveFormatEx>& PlatWinmmFakeInputOpens() {
    return s_inputOpens;
}

unsigned PlatWinmmFakePlay(unsigned bytes) {
    // Held throughout, so that Close cannot finish and let the device be deleted during the step.
    CPlatCritSectScope scope(s_waveLock);
    if (!s_lastOut) return 0;
    std::vector<uint8_t> out(bytes);
    s_lastOut->lock.Enter();
    const unsigned played = Play(s_lastOut, out.data(), bytes);
    s_lastOut->lock.Leave();
    // Keeps only the bytes taken from headers: asking for 100 with 60 queued records 60 and leaves
    // out the 40 of silence.
    s_wavePlayed.insert(s_wavePlayed.end(), out.begin(), out.begin() + played);
    return played;
}

const std::vector<uint8_t>& PlatWinmmFakePlayed() {
    return s_wavePlayed;
}

unsigned PlatWinmmFakeRecord(const std::vector<uint8_t>& bytes) {
    PlatWaveIn* s = nullptr;
    std::vector<PlatWaveHeader*> filled;
    unsigned kept = 0;
    {
        CPlatCritSectScope scope(s_waveLock);
        if (!s_lastIn) return 0;
        s = s_lastIn;
        s->lock.Enter();
        kept = RecordIntoHeaders(s, bytes.data(), unsigned(bytes.size()), &filled);
        s->lock.Leave();
    }
    // Called after both locks are left, so the owner's callback holds up neither.
    CallBack(s, filled);
    return kept;
}
