// SndDecodeThread.cpp: the decode thread, its queue and the decode tasks. Tasks run only on the thread and
// without the queue lock; the game thread queues them, reads their results after their done flag is set,
// and destroys them when it collects them or stops the thread.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Sound/Mp3/Mp3Api.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndFilter.h"
#include "Engine/Sound/Zidovode/SndMusicPlugin.h"
#include "Platform/Kernel/PlatThread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>

namespace {

// Runs MP3 decodes, ring-buffer streams and volume fades as tasks on one background thread. A
// queued task enters s_active; a pass runs each active task once and keeps those whose Run returns
// nonzero for the next pass, while the others move to s_finished. The smallest Interval among the
// kept tasks becomes the wait before the next pass. A handle object and its task point at each
// other, and a task whose handle is gone or that has a callback is deleted by SndDecodeCollect
// once finished. SndDecodeThreadStop joins the thread before it deletes what is left.
constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFF;
constexpr uint32_t STREAM_INTERVAL_MS = 166;
constexpr uint32_t FADE_INTERVAL_MS = 50;
constexpr uint32_t DECODE_INTERVAL_MS = 1;
// Ring length of an MP3 stream in decoded frames. With frames of 4608 bytes it is 700416 bytes,
// close to four seconds at 176400 bytes a second.
constexpr uint32_t STREAM_CHUNKS = 152;
// Bytes a refill leaves unwritten before the play position, so that it never writes right up to
// it.
constexpr uint32_t REFILL_SLACK = 32;
constexpr size_t OUTPUT_GROWTH = 256;
constexpr uint32_t PLUGIN_RING_SECONDS = 4;
// Bounds the rate a plug-in may report: times PLUGIN_RING_SECONDS it gives at most 24576000, so
// the ring size cannot overflow 32 bits.
constexpr uint32_t PLUGIN_MAX_BYTES_PER_SEC = 8 * 192000 * 4; // eight channels of 192 kHz, 32 bits

struct CDecodeTask;

// The object behind an HDecodeTask; either side may go first, each clears the other's link.
struct CDecodeHandleObj final : CRefObject {
    // Null once the task is deleted; SndDecodeGetResult then reports an end without a sound, and
    // SndDecodeSetCallback runs the callback at once.
    std::atomic<CDecodeTask*> task{nullptr};
    ~CDecodeHandleObj() override;
};

constexpr uint32_t DECODE_KEY = HANDLE_KEY('s', 'd', 'e', 'c');

// Base of all work on the thread. Run returns nonzero to be run again in the next pass and zero
// when it is over.
struct CDecodeTask {
    // Null for a fade, which never gets a handle, and after the owner closes its handle.
    std::atomic<CDecodeHandleObj*> handle{nullptr};
    uint32_t flags = 0;
    // Holds one reference of the task's own, given back in the destructor.
    CDeviceSound* sound = nullptr;
    // Set after sound, bufferBytes and format are written, so a reader that sees true may read
    // them without the queue lock.
    std::atomic<bool> done{false};
    uint32_t bufferBytes = 0;
    SndWaveFormat format{};
    SndFilter* meter = nullptr;
    std::atomic<FSndCallback> callback{nullptr};
    void* callbackParam = nullptr;

    virtual ~CDecodeTask();
    virtual int Run() = 0;
    // Milliseconds the thread may sleep at most before it runs this task again.
    virtual uint32_t Interval() = 0;
    virtual bool IsStream() const { return false; }
};

CDecodeHandleObj::~CDecodeHandleObj() {
    if (CDecodeTask* t = task.load()) t->handle.store(nullptr);
}

// Guards both task lists, s_signalled and the pass counters of step mode.
std::mutex s_queueLock;
std::list<CDecodeTask*> s_active;
std::list<CDecodeTask*> s_finished;
std::condition_variable s_wake;
bool s_signalled = false; // auto-reset: a wait that sees it clears it
std::atomic<bool> s_running{false};
PlatThread* s_thread = nullptr;
bool s_threadExists = false;
uint32_t s_lastCollect = 0;
std::atomic<uint32_t> s_threadNowMs{0}; // the engine's frame clock, for the tasks on the thread
std::atomic<unsigned> s_decodesInFlight{0};

bool s_stepMode = false;
unsigned s_passesAsked = 0;
unsigned s_passesDone = 0;
bool s_threadEnded = false; // the thread left its loop (device failure or stop); no pass runs any more
uint32_t s_lastPassResult = 0;
std::condition_variable s_passDone;

CDecodeTask::~CDecodeTask() {
    SndFilterRelease(meter);
    if (sound) SndGetDevice()->Release(sound);
    if (CDecodeHandleObj* h = handle.load()) h->task.store(nullptr);
    // SndDecodeThreadStop clears s_running before it deletes tasks, so no callback runs at
    // shutdown. Derived destructors have already run here; a plug-in play is stopped before its
    // callback.
    if (s_running.load())
        if (FSndCallback cb = callback.load()) cb(callbackParam);
}

void FeedMeter(SndFilter* meter, const void* pcm, uint32_t bytes) {
    // The filter takes 16-bit samples, so an odd last byte is dropped: 7 bytes feed 6.
    if (meter && bytes) SndFilterFeed(meter, static_cast<const int16_t*>(pcm), bytes & ~1u);
}

// Keeps the file's data locked for as long as the task reads it.
struct CSourceRef {
    HFile file = nullptr;
    explicit CSourceRef(HFile f) : file(f ? HandleCast<HFile>(HandleDuplicate(f)) : nullptr) {}
    ~CSourceRef() { HandleCloseIfValid(file); }
};

// Lowers the volume in a straight line of the linear factor, not of millibels. With 200 ms, a run
// after 50 ms uses the factor 0.75, and the first run at or after 200 ms uses 0 and is the last.
class CFadeOutTask final : public CDecodeTask {
public:
    CFadeOutTask(CDeviceSound* s, uint32_t ms, int32_t baseMb)
        : m_ms(ms), m_start(s_threadNowMs.load()), m_base(baseMb) {
        sound = s;
        // The caller may release its reference while the fade still runs.
        SndGetDevice()->AddRef(s);
    }
    int Run() override {
        // Unsigned subtraction gives the right span even when the millisecond clock wraps.
        const uint32_t elapsed = s_threadNowMs.load() - m_start;
        // A duration of 0 would divide by zero, so it counts as silent from the first run.
        const float fraction = m_ms ? std::max(0.0f, 1.0f - float(elapsed) / float(m_ms)) : 0.0f;
        SndGetDevice()->SetVolume(sound, m_base + SndVolumeToMb(fraction));
        return fraction != 0.0f;
    }
    uint32_t Interval() override { return FADE_INTERVAL_MS; }

private:
    uint32_t m_ms, m_start;
    int32_t m_base;
};

// Decodes a whole source into m_out over several passes, then makes one sound of it. The source is
// opened in the constructor, on the queueing thread; only the decoding happens on the decode
// thread.
class CMp3DecodeTask final : public CDecodeTask {
public:
    CMp3DecodeTask(HFile file, const uint8_t* data, uint32_t bytes, uint32_t f, SndFilter* m) : m_file(file) {
        flags = f;
        meter = m;
        if (meter) SndFilterAddRef(meter);
        ++s_decodesInFlight;
        const uint32_t header = SndDecodeReadTrims(data, bytes, &m_leading, &m_trailing);
        // Points into the caller's data without a copy, which is why m_file must keep that data
        // locked until the task is deleted.
        m_source = data + header;
        m_sourceBytes = bytes - header;
        // A failed open is only noted here. The first Step then returns 0, and Finish sets done
        // without a sound. The size is clamped because the decoder takes an int.
        m_opened = Mp3Open(&m_mp3, m_source, int(std::min<uint32_t>(m_sourceBytes, INT32_MAX)), &format);
        m_out.reserve(size_t(bytes) * 16);
        if (meter) SndFilterStart(meter, &format, m_sourceBytes);
    }
    ~CMp3DecodeTask() override { --s_decodesInFlight; }

    int Run() override {
        const unsigned steps = SndGetDecodeSteps();
        // Zero steps pause the decode: the task stays active and asks again in the next pass.
        if (!steps) return 1;
        // The step limit ends the run after that many frames, so that other tasks, such as stream
        // refills, get their turn.
        for (unsigned i = 0; i < steps; ++i)
            if (!Step()) return Finish();
        return 1;
    }
    uint32_t Interval() override { return DECODE_INTERVAL_MS; }

private:
    // Decodes one frame to the end of m_out; returns 0 when the source has ended or cannot be
    // decoded further.
    int Step() {
        if (!m_opened) return 0;
        const size_t before = m_out.size();
        if (m_out.capacity() < before + MP3_MAX_FRAME_PCM_BYTES)
            m_out.reserve((before + MP3_MAX_FRAME_PCM_BYTES + OUTPUT_GROWTH - 1) / OUTPUT_GROWTH *
                          OUTPUT_GROWTH);
        // Makes room for the largest possible frame; the second resize takes back the part still
        // counted in room after the decode.
        m_out.resize(before + MP3_MAX_FRAME_PCM_BYTES);
        uint8_t* dst = m_out.data() + before;
        int room = MP3_MAX_FRAME_PCM_BYTES;
        const int result = Mp3Decode(&m_mp3, &dst, &room);
        m_out.resize(before + size_t(MP3_MAX_FRAME_PCM_BYTES - room));
        if (result > 0) return 1;
        // The trailing trim counts from the end of the audio, so trims can be cut only after the
        // last frame. PCM decoded before an error is kept.
        SndDecodeCutTrims(&m_out, m_leading, m_trailing, format.bitsPerSample);
        return 0;
    }
    int Finish() {
        bufferBytes = uint32_t(m_out.size());
        if (bufferBytes) {
            sound = SndGetDevice()->CreateSound(flags, &format, bufferBytes, m_out.data());
            FeedMeter(meter, m_out.data(), bufferBytes);
        }
        // Set even when no sound was made, since the owner would otherwise poll for ever.
        done.store(true);
        return 0;
    }

    CSourceRef m_file;
    Mp3Decoder m_mp3{};
    bool m_opened = false;
    std::vector<uint8_t> m_out;
    uint32_t m_leading = 0, m_trailing = 0;
    const uint8_t* m_source = nullptr;
    uint32_t m_sourceBytes = 0;
};

// Keeps a looping device sound filled as a ring. The first Run opens the source and fills the
// ring, and later ones write behind the play position. Derived classes supply OpenSource and Fill.
class CStreamTask : public CDecodeTask {
public:
    int Run() override {
        int more;
        if (!sound) {
            more = OpenSource();
            // Publishes the result of the opening, good or bad; a stream that opened goes on
            // running with done set.
            done.store(true);
        } else {
            more = Refill();
        }
        // Closing the handle or storing a callback ends the stream here, at its next run, even if
        // the source has more.
        return more && handle.load() && !callback.load();
    }
    uint32_t Interval() override { return STREAM_INTERVAL_MS; }
    bool IsStream() const override { return true; }

protected:
    virtual int OpenSource() = 0;
    // Returns 0 once the source has nothing more to give. produced is what the write position
    // moves on by, and includes silence written at the end.
    virtual int Fill(uint8_t* dest, uint32_t bytes, uint32_t* produced) = 0;
    virtual void OnEnd() {}

    // Needs format, bufferBytes and m_chunk set by OpenSource. A source that ends within this
    // first fill still counts as opened; its end is left to Refill.
    int OpenCommon() {
        CSoundDevice* device = SndGetDevice();
        sound = device->CreateSound(flags, &format, bufferBytes, nullptr);
        if (!sound) return 0;
        if (meter) SndFilterStart(meter, &format, bufferBytes);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        if (!device->Lock(sound, 0, bufferBytes, &p1, &b1, &p2, &b2)) {
            device->Release(sound);
            sound = nullptr;
            return 0;
        }
        uint32_t produced = 0;
        Fill(static_cast<uint8_t*>(p1), b1, &produced);
        FeedMeter(meter, p1, produced);
        // The sound was made without data, so whatever the source did not fill must be silenced
        // before it plays.
        std::memset(static_cast<uint8_t*>(p1) + produced, 0, b1 - produced);
        if (p2) std::memset(p2, 0, b2);
        device->Unlock(sound, p1, b1, p2, b2, produced);
        return 1;
    }

    // Ring offset of the next refill. It stays 0 after the first fill, because a full ring wraps
    // to its start.
    uint32_t m_writePos = 0;
    uint32_t m_chunk = 0;

private:
    int Refill() {
        CSoundDevice* device = SndGetDevice();
        if (!sound) return 0;
        uint32_t play = 0;
        if (!device->GetPosition(sound, &play)) return 1;
        // Distance from the write to the play position around the ring. With play 1000, write 5000
        // and a ring of 8000 the difference wraps, and adding 8000 gives 4000. Equal positions
        // give 0, so nothing is written.
        uint32_t free = play - m_writePos;
        if (play < m_writePos) free += bufferBytes;
        if (free <= m_chunk + REFILL_SLACK) return 1;
        // Whole chunks only: 10000 free bytes with a chunk of 4608 give 9968 / 4608 = 2 chunks, or
        // 9216 bytes.
        const uint32_t n = (free - REFILL_SLACK) / m_chunk * m_chunk;
        if (!n || n > bufferBytes) return 1;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t b1 = 0, b2 = 0;
        if (!device->Lock(sound, m_writePos, n, &p1, &b1, &p2, &b2)) return 0;
        uint32_t produced1 = 0, produced2 = 0;
        int more = Fill(static_cast<uint8_t*>(p1), b1, &produced1);
        FeedMeter(meter, p1, produced1);
        // A second region exists when the range passes the ring's end. If the source ended in the
        // first one, the test below stops looping, so the second is not needed.
        if (p2 && b2 && more) {
            more = Fill(static_cast<uint8_t*>(p2), b2, &produced2);
            FeedMeter(meter, p2, produced2);
        }
        device->Unlock(sound, p1, b1, p2, b2, produced1 + produced2);
        // After the source's end, refills go on writing silence until one reaches the end of the
        // ring. Only then is looping turned off, so the sound plays out its tail and stops there.
        if (!more && uint64_t(m_writePos) + n >= bufferBytes) {
            device->StopLooping(sound);
            OnEnd();
            return 0;
        }
        m_writePos = uint32_t((uint64_t(m_writePos) + produced1 + produced2) % bufferBytes);
        return 1;
    }
};

class CMp3StreamTask final : public CStreamTask {
public:
    CMp3StreamTask(HFile file, const uint8_t* data, uint32_t bytes, uint32_t f, SndFilter* m)
        : m_file(file), m_source(data), m_sourceBytes(int(std::min<uint32_t>(bytes, INT32_MAX))) {
        flags = f;
        meter = m;
        if (meter) SndFilterAddRef(meter);
    }

private:
    int OpenSource() override {
        if (!Mp3Open(&m_mp3, m_source, m_sourceBytes, &format)) return 0;
        flags |= SND_FLAG_STREAMING;
        // One chunk is the PCM of one decoded frame, so the ring holds a whole number of frames.
        m_chunk =
            uint32_t(Mp3GetFrameBytes(int(format.samplesPerSec), format.channels, format.bitsPerSample / 8));
        bufferBytes = STREAM_CHUNKS * m_chunk;
        return OpenCommon();
    }
    // Fills dest completely, with silence after the end, so produced is the full size in both
    // cases.
    int Fill(uint8_t* dest, uint32_t bytes, uint32_t* produced) override {
        ASSERT(dest);
        *produced = bytes;
        int room = int(bytes);
        while (room > 0) {
            const int result = Mp3Decode(&m_mp3, &dest, &room);
            if (result > 0) {
                m_pcmSinceOpen = true;
                continue;
            }
            // A repeating sound starts over, unless its data gave nothing since the last start: looping then
            // would spin on the thread for ever.
            if (result == 0 && (flags & (SND_FLAG_LOOPING | SND_FLAG_REPEAT)) && m_pcmSinceOpen &&
                Mp3Open(&m_mp3, m_source, m_sourceBytes, nullptr)) {
                // Stays false until the new start yields PCM, which is what stops a second
                // fruitless restart. The reopen got no format pointer, so the format the owner may
                // be copying is left alone.
                m_pcmSinceOpen = false;
                continue;
            }
            if (result == 0 && (flags & (SND_FLAG_LOOPING | SND_FLAG_REPEAT)) && !m_ended)
                LogMsg(LOG_ERROR, "Sound stream gives no audio after starting over; it ends");
            // Refill may call again several times before the ring's end; this keeps the error to
            // one log line.
            m_ended = true;
            std::memset(dest, 0, size_t(room));
            return 0;
        }
        return 1;
    }

    CSourceRef m_file;
    Mp3Decoder m_mp3{};
    const uint8_t* m_source;
    int m_sourceBytes;
    bool m_pcmSinceOpen = false;
    bool m_ended = false;
};

// Music the plug-in makes: it gives its own format and as much data as it has; when it has none the ring
// gets silence and the stream ends.
class CPluginStreamTask final : public CStreamTask {
public:
    explicit CPluginStreamTask(uint32_t playNumber) : m_playNumber(playNumber) { flags = SND_FLAG_STREAMING; }
    ~CPluginStreamTask() override { SndMusicPluginStop(m_playNumber); }

private:
    int OpenSource() override {
        if (!SndMusicPluginGetFormat(m_playNumber, &format))
            return 0;
        const uint32_t rate = format.avgBytesPerSec;
        // A zero block would divide by zero below, and a zero rate would make an empty ring.
        if (!format.blockAlign || !rate || rate > PLUGIN_MAX_BYTES_PER_SEC) {
            LogMsg(LOG_ERROR, "Sound music plug-in gave an unusable format (%u bytes a second, block %u)",
                   format.avgBytesPerSec, unsigned(format.blockAlign));
            return 0;
        }
        bufferBytes = format.avgBytesPerSec * PLUGIN_RING_SECONDS;
        // Cuts the ring to whole sample blocks, so that wrapping never splits one.
        bufferBytes -= bufferBytes % format.blockAlign;
        m_chunk = bufferBytes / 100;
        // A ring under 100 bytes gives a chunk of 0, by which Refill would divide.
        if (!m_chunk)
            return 0;
        return OpenCommon();
    }
    int Fill(uint8_t* dest, uint32_t bytes, uint32_t* produced) override {
        ASSERT(dest);
        const uint32_t got = SndMusicPluginGetData(m_playNumber, dest, bytes);
        // A short delivery is not the end: the write position moves on only by what came, and the
        // next refill continues there.
        if (got) {
            *produced = got;
            return int(got);
        }
        std::memset(dest, 0, bytes);
        *produced = bytes;
        return 0;
    }

    uint32_t m_playNumber;
};

void Queue(CDecodeTask* task) {
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        s_active.push_back(task);
        // Remembered in a flag because the thread may be in a pass and not waiting; its next wait
        // then returns at once.
        s_signalled = true;
    }
    s_wake.notify_one();
}

uint32_t RunPass() {
    std::unique_lock<std::mutex> lock(s_queueLock);
    // The null marker splits the list into tasks already run, before it, and tasks still to run,
    // after it. With A and B queued: M A B, A M B, A B M, and the pass ends. Tasks queued
    // meanwhile join at the back and run in this pass too.
    auto marker = s_active.insert(s_active.begin(), nullptr);
    uint32_t result = INFINITE_WAIT;
    for (;;) {
        auto it = std::next(marker);
        if (it == s_active.end()) break;
        CDecodeTask* task = *it;
        // Lets the game thread queue tasks during a long Run. The iterator stays valid, since
        // others only append and this thread alone removes entries.
        lock.unlock();
        const int more = task->Run();
        lock.lock();
        if (!more) {
            s_finished.splice(s_finished.end(), s_active, it);
        } else {
            result = std::min(result, task->Interval());
            s_active.splice(marker, s_active, it);
        }
    }
    s_active.erase(marker);
    return result;
}

unsigned ThreadMain(void*) {
    uint32_t timeout = INFINITE_WAIT;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(s_queueLock);
            if (s_stepMode) {
                s_wake.wait(lock, [] { return s_passesAsked > s_passesDone || !s_running.load(); });
            } else if (timeout == INFINITE_WAIT) {
                s_wake.wait(lock, [] { return s_signalled; });
            } else {
                s_wake.wait_for(lock, std::chrono::milliseconds(timeout), [] { return s_signalled; });
            }
            // Cleared before the pass, so a task queued during it sets the flag anew and is not
            // missed.
            s_signalled = false;
            if (!s_running.load()) break;
        }
        timeout = RunPass();
        if (s_stepMode) {
            std::lock_guard<std::mutex> lock(s_queueLock);
            s_lastPassResult = timeout;
            ++s_passesDone;
            s_passDone.notify_all();
        }
        if (!s_running.load() || SndGetDevice()->HasFailed()) break;
    }
    std::lock_guard<std::mutex> lock(s_queueLock);
    s_threadEnded = true;
    s_passesDone = s_passesAsked; // a test waiting for a pass after the end is not left hanging
    s_passDone.notify_all();
    return 0;
}

CDecodeHandleObj* HandleObj(HDecodeTask task) {
    auto* obj = static_cast<CDecodeHandleObj*>(HandleGetObject(task, DECODE_KEY));
    if (!obj) ASSERT_TEXT("handle");
    return obj;
}

// Must come before Queue: a stream that runs without a handle takes its owner for gone and ends.
HDecodeTask Attach(CDecodeTask* task) {
    auto* obj = new CDecodeHandleObj;
    obj->task.store(task);
    task->handle.store(obj);
    return HandleCast<HDecodeTask>(HandleCreate(obj, "HDecodeTask", DECODE_KEY, nullptr, nullptr));
}

void DestroyAll(std::list<CDecodeTask*>* tasks) {
    for (CDecodeTask* t : *tasks) delete t;
    tasks->clear();
}

} // namespace

int SndDecodeThreadStart() {
    Mp3Start();
    SndMusicPluginLoad();
    // Must be set before the thread exists, as ThreadMain leaves its loop when it reads false.
    s_running.store(true);
    ASSERT(!s_threadExists);
    s_signalled = false;
    s_passesAsked = s_passesDone = 0;
    s_threadEnded = false;
    s_thread = PlatThreadCreate(ThreadMain, nullptr, "DsDecodeThread", false, nullptr);
    if (!s_thread) {
        LogMsg(LOG_ERROR, "The sound decode thread could not be started");
        return 0;
    }
    s_threadExists = true;
    return 1;
}

void SndDecodeThreadStop() {
    s_running.store(false);
    if (s_threadExists) {
        {
            std::lock_guard<std::mutex> lock(s_queueLock);
            // Set after s_running is cleared, so a thread woken by it sees the stop and leaves.
            s_signalled = true;
        }
        s_wake.notify_all();
        PlatThreadWait(s_thread, 0xFFFFFFFFu);
        PlatThreadClose(s_thread);
        s_thread = nullptr;
        s_threadExists = false;
    }
    // The lists are emptied under the lock, but the tasks are deleted outside it.
    std::list<CDecodeTask*> active, finished;
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        active.swap(s_active);
        finished.swap(s_finished);
    }
    DestroyAll(&active);
    DestroyAll(&finished);
    // Comes last because deleting a plug-in stream still calls SndMusicPluginStop.
    SndMusicPluginUnload();
}

HDecodeTask SndDecodeStart(HFile file, const void* data, uint32_t bytes, uint32_t flags, SndFilter* meter) {
    if (!data) ASSERT_TEXT("fileDataPtr");
    const auto* src = static_cast<const uint8_t*>(data);
    CDecodeTask* task = (flags & SND_FLAG_STREAMING)
                            ? static_cast<CDecodeTask*>(new CMp3StreamTask(file, src, bytes, flags, meter))
                            : new CMp3DecodeTask(file, src, bytes, flags, meter);
    HDecodeTask handle = Attach(task);
    Queue(task);
    return handle;
}

HDecodeTask SndDecodeStartMusic(uint32_t playNumber) {
    if (!playNumber) ASSERT_TEXT("m_context");
    CDecodeTask* task = new CPluginStreamTask(playNumber);
    HDecodeTask handle = Attach(task);
    Queue(task);
    return handle;
}

void SndDecodeFadeOut(CDeviceSound* sound, uint32_t ms, int32_t baseMb) {
    if (!sound) ASSERT_TEXT("buffer");
    // No handle is attached, so SndDecodeCollect may delete the fade as soon as it finishes.
    Queue(new CFadeOutTask(sound, ms, baseMb));
}

int SndDecodeGetResult(HDecodeTask* handle, CDeviceSound** sound, uint32_t* bytes, SndWaveFormat* format) {
    *sound = nullptr;
    *bytes = 0;
    *format = {};
    CDecodeTask* task = HandleObj(*handle)->task.load();
    if (task && !task->done.load()) return 0;
    if (task && task->sound) {
        SndGetDevice()->AddRef(task->sound);
        *sound = task->sound;
        *bytes = task->bufferBytes;
        *format = task->format;
        // The handle stays open because closing it would end the stream.
        if (task->IsStream()) return 1;
    }
    // Without its handle the finished task becomes free for SndDecodeCollect.
    HandleClose(*handle);
    *handle = nullptr;
    return 1;
}

void SndDecodeSetCallback(HDecodeTask handle, FSndCallback callback, void* param) {
    CDecodeTask* task = HandleObj(handle)->task.load();
    if (!task) {
        if (callback) callback(param);
        return;
    }
    // Stored before the callback, so whoever sees the callback also sees its parameter.
    task->callbackParam = param;
    task->callback.store(callback);
}

bool SndDecodeShouldStream(const void* data, uint32_t bytes, uint32_t flags) {
    if (bytes <= SND_DECODE_STREAM_ABOVE) return false;
    uint32_t leading = 0, trailing = 0;
    // Stream tasks apply no trims, so a repeating sound that has them is decoded whole, whatever
    // its size.
    if (SndDecodeReadTrims(data, bytes, &leading, &trailing) && (leading || trailing))
        return !(flags & (SND_FLAG_LOOPING | SND_FLAG_REPEAT));
    return true;
}

void SndDecodeCollect() {
    const uint32_t now = SndGetNowMs();
    // Done on each call, before the early return, as running fades take their time from it.
    s_threadNowMs.store(now);
    if (now - s_lastCollect < SND_DECODE_COLLECT_MS) return;
    s_lastCollect = now;
    std::list<CDecodeTask*> dead;
    {
        std::lock_guard<std::mutex> lock(s_queueLock);
        for (size_t left = s_finished.size(); left; --left) {
            CDecodeTask* task = s_finished.front();
            if (!task->handle.load() || task->callback.load()) {
                dead.splice(dead.end(), s_finished, s_finished.begin());
            } else {
                // A task still held by its owner ends this round, but goes to the back so that it
                // does not block the ones behind it next time.
                s_finished.splice(s_finished.end(), s_finished, s_finished.begin());
                break;
            }
        }
    }
    // Outside the lock, so a task's callback may queue new work without a deadlock.
    DestroyAll(&dead);
}

unsigned SndDecodeTasksInFlight() {
    return s_decodesInFlight.load();
}

uint32_t SndDecodeReadTrims(const void* data, uint32_t bytes, uint32_t* leading, uint32_t* trailing) {
    *leading = *trailing = 0;
    const auto* p = static_cast<const uint8_t*>(data);
    if (bytes < SND_AMP_HEADER_BYTES || std::memcmp(p, "AMP", 3)) return 0;
    // The trims start at the odd offset 3, so they are copied out byte by byte and not read
    // through a pointer.
    std::memcpy(leading, p + 3, 4);
    std::memcpy(trailing, p + 7, 4);
    return SND_AMP_HEADER_BYTES;
}

// A trim unit is one sample of one channel. For 1000 bytes of 16-bit PCM with trims 100 and 50,
// the cut is 300 bytes: 200 go from the front and 100 from the back, leaving 700.
bool SndDecodeCutTrims(std::vector<uint8_t>* pcm, uint32_t leading, uint32_t trailing,
                       unsigned bitsPerSample) {
    const uint64_t unit = bitsPerSample / 8;
    // Summed in 64 bits, since two large trims would overflow 32 and pass the size check.
    const uint64_t cut = (uint64_t(leading) + trailing) * unit;
    if (cut > pcm->size() || cut > 0xFFFFFFFFull) {
        LogMsg(LOG_ERROR, "Sound trims of %u and %u samples exceed its %u bytes of audio", leading, trailing,
               unsigned(pcm->size()));
        pcm->clear();
        return false;
    }
    const size_t lead = size_t(uint64_t(leading) * unit);
    pcm->erase(pcm->begin(), pcm->begin() + ptrdiff_t(lead));
    pcm->resize(pcm->size() - size_t(cut - lead));
    return true;
}

void SndDecodeSetStepModeForTest(bool on) {
    s_stepMode = on;
}

uint32_t SndDecodeRunPassForTest() {
    if (!s_threadExists || !s_stepMode) return INFINITE_WAIT; // no thread, or one that runs on its own
    std::unique_lock<std::mutex> lock(s_queueLock);
    if (s_threadEnded) return INFINITE_WAIT;
    // Each caller waits for its own pass number, so a pass finished earlier does not satisfy it.
    const unsigned ticket = ++s_passesAsked;
    s_wake.notify_all();
    s_passDone.wait(lock, [ticket] { return s_passesDone >= ticket; });
    return s_lastPassResult;
}

unsigned SndDecodeActiveCountForTest() {
    std::lock_guard<std::mutex> lock(s_queueLock);
    // While a pass is under way the count includes its null marker.
    return unsigned(s_active.size());
}

unsigned SndDecodeFinishedCountForTest() {
    std::lock_guard<std::mutex> lock(s_queueLock);
    return unsigned(s_finished.size());
}
