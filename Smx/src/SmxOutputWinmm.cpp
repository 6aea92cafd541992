// SmxOutputWinmm.cpp: the wave-out output and its wave-in recording.
#include "Smx/src/SmxOutputWinmm.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include "Platform/Audio/PlatWinmm.h"

#include <atomic>

namespace Smx {

namespace {

// Playback and recording are opened and released independently: a null waveOut or waveIn marks
// that half as closed. The device callback raises completed and the record thread raises requeued,
// so their difference is the number of filled buffers still to be handled.
struct OutputWinmm {
    PlatWaveOut* waveOut;
    uint8_t* ring;
    unsigned ringBytes;
    int headerCount;
    PlatWaveHeader playHeader;
    uint8_t* playData; // the header's data pointer while it is prepared
    bool playing;
    // Recording.
    int recordFormat;
    PlatWaveIn* waveIn;
    Thread* recordThread;
    std::atomic<bool> recording;
    std::atomic<int> requeued;  // buffers handed back to the device
    std::atomic<int> completed; // buffers the device has filled
    // Header i describes block i of recordRing for the whole recording; only its place in the
    // device's queue changes.
    PlatWaveHeader recordHeaders[WINMM_RECORD_BLOCKS];
    uint8_t* recordData[WINMM_RECORD_BLOCKS];
    uint8_t* recordRing;
    unsigned recordBlockBytes;
    // Bytes of one sample over all channels. It is 0 until a recording has been set up, which
    // WinmmGetRecordPosition uses as its test.
    unsigned frameBytes;
    unsigned recordLength; // samples
};

// The output's fields lie in its object right after the polled base, zero-filled at creation.
OutputWinmm& WinmmOf(OutputState* state) {
    // The cast below needs the end of OutputPolled to be aligned for OutputWinmm. The space itself
    // comes from objectSize in s_winmm, which adds the two sizes.
    static_assert(sizeof(OutputPolled) % alignof(OutputWinmm) == 0);
    return *reinterpret_cast<OutputWinmm*>(reinterpret_cast<char*>(state->output) + sizeof(OutputPolled));
}

// The wave format of every open: PCM when it fits the plain form, else the extensible form.
Result WaveFormat(int channels, int format, int rate, bool extensible, PlatWaveFormatEx* out) {
    int bits = 0;
    Result result = bitsFromFormat(format, &bits);
    if (result != RESULT_OK) return result;
    if (bits == 0 || channels <= 0 || channels > 0xFFFF || rate <= 0) return RESULT_BAD_FORMAT;
    // Built in a local and copied out at the end, so a refused format leaves the caller's
    // structure untouched.
    PlatWaveFormatEx f = {};
    f.channels = uint16_t(channels);
    f.samplesPerSec = uint32_t(rate);
    f.bitsPerSample = uint16_t(bits);
    // Stereo 16-bit gives 4 bytes per frame, and at 44100 Hz 176400 bytes per second.
    f.blockAlign = uint16_t(bits * channels / 8);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    // Stereo 16-bit playback takes the plain form; 24-bit stereo or 16-bit with 8 channels takes
    // the extensible one. Recording passes extensible as true and so skips the plain form.
    f.formatTag =
        !extensible && bits <= 16 && channels <= 2 ? PLAT_WAVE_FORMAT_PCM : PLAT_WAVE_FORMAT_EXTENSIBLE;
    if (f.formatTag == PLAT_WAVE_FORMAT_EXTENSIBLE) {
        // The 22 bytes are the fields that the extensible structure adds after the basic one:
        // valid bits, channel mask and sub-format GUID.
        f.extraSize = 22;
        f.validBits = uint16_t(bits);
        f.subFormat = format == SAMPLEFORMAT_FLOAT32 ? PLAT_SUBFORMAT_IEEE_FLOAT : PLAT_SUBFORMAT_PCM;
    }
    *out = f;
    return RESULT_OK;
}

// The caller supplies the codes for a bad format and for other failures, because playback and
// recording report these differently; a device already in use has one code for both.
Result OpenError(PlatMmResult mm, Result badFormat, Result other) {
    if (mm == PLAT_WAVERR_BADFORMAT) return badFormat;
    if (mm == PLAT_MMSYSERR_ALLOCATED) return RESULT_DEVICE_IN_USE;
    return other;
}

// Shared by the playback and recording name queries. nameLength must be above 0, which both
// callers check, since the last character is overwritten with the terminator. A failed device
// query, such as an index past the last device, becomes a bad argument.
Result CopyName(PlatMmResult mm, const char* found, char* name, int nameLength) {
    if (mm != PLAT_MMSYSERR_NOERROR) return RESULT_BAD_ARGUMENT;
    strCopyN(name, found, size_t(nameLength));
    name[nameLength - 1] = 0;
    return RESULT_OK;
}

Result WinmmGetDriverCount(OutputState*, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = int(PlatWaveOutGetNumDevs());
    return RESULT_OK;
}

Result WinmmGetDriverName(OutputState*, int index, char* name, int nameLength) {
    if (!name || nameLength <= 0 || index < 0) return RESULT_BAD_ARGUMENT;
    char found[256] = {};
    return CopyName(PlatWaveOutGetDevCaps(unsigned(index), found, sizeof(found)), found, name, nameLength);
}

// Finds the capabilities by opening the device once per trial format and closing it again. A
// device that cannot be opened at the moment, for instance because it is in use, therefore gains
// no flags. Flags are added to what the caller already holds in caps.
Result WinmmGetDriverCaps(OutputState*, int index, unsigned* caps) {
    if (!caps || index < 0) return RESULT_BAD_ARGUMENT;
    static const struct {
        int channels, format;
        unsigned cap;
    } trials[] = {
        {8, SAMPLEFORMAT_INT16, DRIVERCAP_MULTICHANNEL}, {2, SAMPLEFORMAT_INT8, DRIVERCAP_PCM8},
        {2, SAMPLEFORMAT_INT16, DRIVERCAP_PCM16},        {2, SAMPLEFORMAT_INT24, DRIVERCAP_PCM24},
        {2, SAMPLEFORMAT_INT32, DRIVERCAP_PCM32},        {2, SAMPLEFORMAT_FLOAT32, DRIVERCAP_PCMFLOAT},
    };
    for (const auto& trial : trials) {
        PlatWaveFormatEx f = {};
        WaveFormat(trial.channels, trial.format, 44100, false, &f);
        PlatWaveOut* device = nullptr;
        if (PlatWaveOutOpen(&device, unsigned(index), f) != PLAT_MMSYSERR_NOERROR) continue;
        PlatWaveOutClose(device);
        *caps |= trial.cap;
    }
    return RESULT_OK;
}

// Undoes WinmmInit from whatever point it reached, and may run again because each pointer is
// cleared. The order matters: the reset takes the endlessly looping header back from the device,
// only then can it be unprepared, and only then may the ring it points to be freed.
void ReleasePlayback(OutputWinmm& w) {
    w.playing = false;
    if (w.waveOut) PlatWaveOutReset(w.waveOut);
    if (w.playData) PlatWaveOutUnprepareHeader(w.waveOut, &w.playHeader);
    w.playHeader.flags &= ~PLAT_WHDR_PREPARED;
    w.playData = nullptr;
    SMX_FREE(w.ring);
    w.ring = nullptr;
    w.ringBytes = 0;
    if (w.waveOut) PlatWaveOutClose(w.waveOut);
    w.waveOut = nullptr;
}

Result WinmmInit(OutputState* state, int driver, unsigned, int* rate, int outputChannels, int* format, int,
                 int, void*) {
    if (!rate || !format) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    SystemI* system = state->output->system;
    if (!system) return RESULT_NOT_STARTED;
    // A second init keeps the open device and its ring, without comparing the requested format to
    // the present one.
    if (w.waveOut) return RESULT_OK; // already open
    PlatWaveFormatEx f = {};
    Result result = WaveFormat(outputChannels, *format, *rate, false, &f);
    if (result != RESULT_OK) return result;
    // A negative driver index selects device 0.
    const PlatMmResult mm = PlatWaveOutOpen(&w.waveOut, driver < 0 ? 0 : unsigned(driver), f);
    if (mm != PLAT_MMSYSERR_NOERROR) {
        logError("wave-out device %d refused to open (%u)", driver, unsigned(mm));
        return OpenError(mm, RESULT_BAD_FORMAT, RESULT_DEVICE_UNAVAILABLE);
    }
    int blockLength = 0, blockCount = 0;
    // The ring holds all the mixer's blocks end to end: 4 blocks of 1024 samples in 16-bit stereo
    // make 4096 samples, or 16384 bytes.
    system->getDSPBufferSize(&blockLength, &blockCount);
    result =
        samplesToBytes(unsigned(blockLength) * unsigned(blockCount), &w.ringBytes, outputChannels, *format);
    if (result == RESULT_OK && w.ringBytes == 0) result = RESULT_BAD_ARGUMENT;
    if (result == RESULT_OK && !(w.ring = (uint8_t*)SMX_CALLOC(w.ringBytes))) result = RESULT_OUT_OF_MEMORY;
    if (result == RESULT_OK) {
        w.headerCount = 1;
        // One header spans the whole ring and both begins and ends the loop, so the device goes
        // round the same memory without being handed another buffer.
        w.playHeader = {
            w.ring, w.ringBytes, 0, 0, PLAT_WHDR_BEGINLOOP | PLAT_WHDR_ENDLOOP, PLAT_WAVE_LOOP_FOREVER};
        // playData is set only when the prepare succeeds, which tells ReleasePlayback whether
        // there is a header to unprepare.
        if (PlatWaveOutPrepareHeader(w.waveOut, &w.playHeader) != PLAT_MMSYSERR_NOERROR)
            result = RESULT_DEVICE_OPEN_FAILED;
        else
            w.playData = w.ring;
    }
    if (result != RESULT_OK) ReleasePlayback(w);
    return result;
}

// Needs a successful init. The mixer thread is started before the header is written, so the ring
// already has its producer when the device begins to play it.
Result WinmmStart(OutputState* state) {
    OutputWinmm& w = WinmmOf(state);
    if (!w.waveOut) return RESULT_NOT_STARTED;
    OutputPolled* output = static_cast<OutputPolled*>(state->output);
    Result result = output->startMixer();
    if (result != RESULT_OK) return result;
    w.playing = true;
    if (PlatWaveOutWrite(w.waveOut, &w.playHeader) != PLAT_MMSYSERR_NOERROR) {
        w.playing = false;
        // Why the thread stops too: a start that failed must not leave a mixer running on a silent ring.
        output->stopMixer();
        return RESULT_DEVICE_CALL_FAILED;
    }
    return RESULT_OK;
}

// Stops the mixer first, then resets the device, which gives the looping header back. Device, ring
// and prepared header all stay, so WinmmStart can write the same header again without another
// init. The result is that of stopping the mixer; the reset's own result is not reported.
Result WinmmStop(OutputState* state) {
    OutputWinmm& w = WinmmOf(state);
    const Result result = static_cast<OutputPolled*>(state->output)->stopMixer();
    w.playing = false;
    if (w.waveOut) PlatWaveOutReset(w.waveOut);
    return result;
}

Result WinmmGetHandle(OutputState* state, void** handle) {
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = WinmmOf(state).waveOut;
    return RESULT_OK;
}

Result WinmmGetPlayPosition(OutputState* state, unsigned* samples) {
    if (!samples) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    if (!w.waveOut) return RESULT_NOT_STARTED;
    // The device reports bytes, converted here to samples per channel: 16384 bytes in 16-bit
    // stereo are 16384 * 8 / 16 / 2 = 4096. The product is taken in 64 bits because bytes * 8
    // would overflow 32 bits from 512 MiB on. The result is not reduced to the ring's length.
    uint32_t bytes = 0;
    if (PlatWaveOutGetPosition(w.waveOut, &bytes) != PLAT_MMSYSERR_NOERROR) return RESULT_DEVICE_CALL_FAILED;
    int rate = 0, format = 0, channels = 0, bits = 0;
    state->output->system->getSoftwareFormat(&rate, &format, &channels);
    if (bitsFromFormat(format, &bits) != RESULT_OK || bits == 0 || channels <= 0) return RESULT_BAD_FORMAT;
    *samples = unsigned(uint64_t(bytes) * 8 / unsigned(bits) / unsigned(channels));
    return RESULT_OK;
}

Result WinmmLockBuffer(OutputState* state, unsigned offset, unsigned length, void** region1, void** region2,
                       unsigned* length1, unsigned* length2) {
    if (!region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    // The ring exists from a successful init until ReleasePlayback, whether or not the device is
    // playing.
    if (!w.ring) return RESULT_NOT_STARTED;
    lockRing(w.ring, w.ringBytes, offset, length, region1, region2, length1, length2);
    return RESULT_OK;
}

// Recording.

void WaveInCallback(PlatWaveIn*, unsigned message, void* instance, PlatWaveHeader*) {
    OutputWinmm& w = *(OutputWinmm*)instance;
    // Runs in the device's callback context, where calling wave functions can deadlock, so it only
    // counts the buffer and wakes the record thread. The recording flag filters out the buffers
    // that a reset returns during shutdown; they must not count as filled.
    if (message != PLAT_WIM_DATA || !w.recording) return;
    ++w.completed;
    w.recordThread->wake();
}

// Keeps the buffers queued: each filled one is taken out of the device and the one filled before it goes
// back, so the reader always has the newest whole buffer to itself.
Result RecordStep(void* param) {
    OutputWinmm& w = *(OutputWinmm*)param;
    while (w.recording && w.requeued < w.completed) {
        // Buffers fill in ring order, so the count alone gives the index. At the first turn
        // requeued is 0: buffer 0 is taken out and buffer 99, held back at the start, is queued.
        // At the next, buffer 1 comes out and 0 goes back.
        const int i = w.requeued % WINMM_RECORD_BLOCKS;
        PlatWaveInUnprepareHeader(w.waveIn, &w.recordHeaders[i]);
        const int back = (i + WINMM_RECORD_BLOCKS - 1) % WINMM_RECORD_BLOCKS;
        // A failure is logged and the count still advances; otherwise the loop would try the same
        // buffer again without end.
        if (PlatWaveInPrepareHeader(w.waveIn, &w.recordHeaders[back]) != PLAT_MMSYSERR_NOERROR ||
            PlatWaveInAddBuffer(w.waveIn, &w.recordHeaders[back]) != PLAT_MMSYSERR_NOERROR)
            logError("wave-in buffer %d could not be queued again", back);
        ++w.requeued;
    }
    return RESULT_OK;
}

// Serves both the normal stop and each failure in WinmmRecordStart after the thread object exists,
// so it copes with any part being absent. The flag falls first, so that neither the callback nor
// the thread takes on new work. The thread must end before the device closes, because RecordStep
// uses waveIn.
void ReleaseRecording(OutputWinmm& w) {
    w.recording = false;
    if (w.waveIn) PlatWaveInReset(w.waveIn); // no device callback runs once it returns
    if (w.recordThread) {
        w.recordThread->closeThread();
        memDelete(w.recordThread, __FILE__, __LINE__);
        w.recordThread = nullptr;
    }
    if (w.waveIn) {
        // Again: the thread's last turn may have handed a buffer back after the first reset.
        PlatWaveInReset(w.waveIn);
        // Goes over all headers, including the one not queued. This has to precede the freeing of
        // the ring, whose memory the headers point into.
        for (PlatWaveHeader& h : w.recordHeaders) PlatWaveInUnprepareHeader(w.waveIn, &h);
        PlatWaveInClose(w.waveIn);
    }
    w.waveIn = nullptr;
    for (int i = 0; i < WINMM_RECORD_BLOCKS; ++i) {
        w.recordHeaders[i] = {};
        w.recordData[i] = nullptr;
    }
    SMX_FREE(w.recordRing);
    w.recordRing = nullptr;
}

Result WinmmGetRecordDriverCount(OutputState*, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = int(PlatWaveInGetNumDevs());
    return RESULT_OK;
}

Result WinmmGetRecordDriverInfo(OutputState*, int index, char* name, int nameLength, Guid*) {
    if (!name || nameLength <= 0 || index < 0) return RESULT_BAD_ARGUMENT;
    char found[256] = {};
    return CopyName(PlatWaveInGetDevCaps(unsigned(index), found, sizeof(found)), found, name, nameLength);
}

// Records into a ring of its own, not into the sound, which supplies only format and rate here;
// callers fetch the data through WinmmLockRecordBuffer. Any failure after the device is opened
// goes through ReleaseRecording, so a later attempt starts from a closed state.
Result WinmmRecordStart(OutputState* state, int driver, SoundI* sound, bool) {
    if (!sound || sound->lengthPcm == 0) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    if (w.waveIn) return RESULT_BAD_ARGUMENT; // one recording at a time
    const int rate = int(sound->defaultFrequency);
    PlatWaveFormatEx f = {};
    Result result = WaveFormat(sound->channels, sound->format, rate, true, &f);
    if (result != RESULT_OK) return result;
    // At 44100 Hz a block is 220 samples, the fraction being dropped. In 16-bit stereo that is 880
    // bytes per block and 88000 for the ring of 100.
    const unsigned blockSamples = unsigned(rate) * 5 / 1000;
    // Why refused: below 200 Hz a 5 ms buffer holds no sample, and the device would fill nothing.
    if (blockSamples == 0) return RESULT_BAD_ARGUMENT;
    w.recordFormat = sound->format;
    w.frameBytes = f.blockAlign;
    w.recordBlockBytes = blockSamples * f.blockAlign;
    w.recordLength = blockSamples * WINMM_RECORD_BLOCKS;
    w.recordThread = memNew<Thread>(__FILE__, __LINE__, 0);
    if (!w.recordThread) return RESULT_OUT_OF_MEMORY;
    const PlatMmResult mm =
        PlatWaveInOpen(&w.waveIn, driver < 0 ? 0 : unsigned(driver), f, WaveInCallback, &w);
    if (mm != PLAT_MMSYSERR_NOERROR) {
        logError("wave-in device %d refused to open (%u)", driver, unsigned(mm));
        ReleaseRecording(w);
        return OpenError(mm, RESULT_FORMAT_REFUSED, RESULT_DEVICE_OPEN_FAILED);
    }
    w.recordRing = (uint8_t*)SMX_CALLOC(size_t(w.recordBlockBytes) * WINMM_RECORD_BLOCKS);
    if (!w.recordRing) {
        ReleaseRecording(w);
        return RESULT_OUT_OF_MEMORY;
    }
    for (int i = 0; i < WINMM_RECORD_BLOCKS; ++i) {
        w.recordData[i] = w.recordRing + size_t(i) * w.recordBlockBytes;
        w.recordHeaders[i] = {w.recordData[i], w.recordBlockBytes, 0, 0, 0, 0};
    }
    // The last buffer is held back so that RecordStep has one to queue when buffer 0 comes back
    // filled.
    for (int i = 0; i < WINMM_RECORD_BLOCKS - 1; ++i)
        if (PlatWaveInPrepareHeader(w.waveIn, &w.recordHeaders[i]) != PLAT_MMSYSERR_NOERROR ||
            PlatWaveInAddBuffer(w.waveIn, &w.recordHeaders[i]) != PLAT_MMSYSERR_NOERROR) {
            ReleaseRecording(w);
            return RESULT_DEVICE_OPEN_FAILED;
        }
    // Both counters must be zero before the flag is raised, since the callback and the thread act
    // on them from then on. The device starts last, when the thread it wakes is already there.
    w.requeued = w.completed = 0;
    w.recording = true;
    result = w.recordThread->initThread("SMX Record thread", RecordStep, &w, 3, 16384, 0, true, 0);
    if (result == RESULT_OK && PlatWaveInStart(w.waveIn) != PLAT_MMSYSERR_NOERROR)
        result = RESULT_RECORD_FAILED;
    if (result != RESULT_OK) ReleaseRecording(w);
    return result;
}

Result WinmmRecordStop(OutputState* state) {
    ReleaseRecording(WinmmOf(state));
    return RESULT_OK;
}

// Gives the start of the block after the last one handled, in samples within the ring. After 103
// buffers of 880 bytes with 4 bytes per frame it is 3 * 880 / 4 = 660. The counters outlive the
// recording, so the last position can still be read after a stop.
Result WinmmGetRecordPosition(OutputState* state, unsigned* samples) {
    if (!samples) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    if (w.frameBytes == 0) return RESULT_NOT_CREATED;
    *samples = unsigned(w.requeued % WINMM_RECORD_BLOCKS) * w.recordBlockBytes / w.frameBytes;
    return RESULT_OK;
}

Result WinmmLockRecordBuffer(OutputState* state, unsigned offset, unsigned length, void** region1,
                             void** region2, unsigned* length1, unsigned* length2) {
    if (!region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    OutputWinmm& w = WinmmOf(state);
    // With no recording the size is 0, so the test below refuses each offset and hands back null
    // regions.
    const unsigned ringBytes = w.recordRing ? w.recordBlockBytes * WINMM_RECORD_BLOCKS : 0;
    if (offset >= ringBytes) {
        *region1 = *region2 = nullptr;
        *length1 = *length2 = 0;
        return RESULT_BAD_ARGUMENT;
    }
    // A length beyond the ring is cut to one full turn, so no byte is handed out twice.
    lockRing(w.recordRing, ringBytes, offset, length < ringBytes ? length : ringBytes, region1, region2,
             length1, length2);
    return RESULT_OK;
}

// Works without an init or a recording, as both releases skip what is not there.
Result WinmmClose(OutputState* state) {
    OutputWinmm& w = WinmmOf(state);
    ReleaseRecording(w);
    ReleasePlayback(w);
    return RESULT_OK;
}

const OutputDescriptor s_winmm = [] {
    OutputDescriptor d = {};
    d.name = "SMX WinMM Output";
    d.version = 0x00010100;
    d.polled = 1;
    d.outputType = OUTPUT_WINMM;
    // Reserves room for the fields that WinmmOf finds behind the polled base; the two must change
    // together.
    d.objectSize = int(sizeof(OutputPolled) + sizeof(OutputWinmm));
    d.getDriverCount = WinmmGetDriverCount;
    d.getDriverName = WinmmGetDriverName;
    d.getDriverCaps = WinmmGetDriverCaps;
    d.init = WinmmInit;
    d.close = WinmmClose;
    d.start = WinmmStart;
    d.stop = WinmmStop;
    d.getHandle = WinmmGetHandle;
    d.getPlayPosition = WinmmGetPlayPosition;
    d.lockBuffer = WinmmLockBuffer;
    d.getRecordDriverCount = WinmmGetRecordDriverCount;
    d.getRecordDriverInfo = WinmmGetRecordDriverInfo;
    d.recordStart = WinmmRecordStart;
    d.recordStop = WinmmRecordStop;
    d.getRecordPosition = WinmmGetRecordPosition;
    d.lockRecordBuffer = WinmmLockRecordBuffer;
    return d;
}();

} // namespace

const OutputDescriptor* outputWinmmDescriptor() {
    return &s_winmm;
}

} // namespace Smx
