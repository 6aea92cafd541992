// SmxOutputDSoundRecord.cpp: recording through DirectSound's capture side: the capture device list and one
// capture buffer shaped as the sound recorded into.
#include "Smx/src/SmxOutputDSoundLocal.h"

#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"

#include <cstring>

namespace Smx {

namespace {

// Records through DirectSound by keeping a list of capture devices and at most one running device
// with one buffer, all held in OutputDSound. dsoundRecordCallbacks puts the functions into the
// output's descriptor. A start checks the sound, loads the entry points, builds the list, drops
// any earlier capture, and creates a buffer with the sound's own format and length, so a byte
// offset in one is an offset in the other. Position and lock calls then work on that buffer and
// fail while there is none. Stopping, a failed start and the output's teardown all end in
// ReleaseCaptureDevice.
const PlatGuid CAPTURE_SUBFORMAT_PCM = {
    0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const PlatGuid CAPTURE_SUBFORMAT_FLOAT = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Returning 1 keeps the enumeration going, so a skipped device does not hide those after it. The
// count moves last, which means a failed name copy leaves no half-filled entry, and names and
// GUIDs stay paired by index.
int AddCaptureDriver(const PlatGuid* guid, const char* description, const char*, void* context) {
    OutputDSound& o = *static_cast<OutputDSound*>(context);
    if (!guid || o.recordDriverCount >= DSOUND_MAX_DRIVERS)
        return 1; // the primary driver, or the list is full
    char* name = strDuplicate(description ? description : "");
    if (!name) return 1;
    o.recordDriverNames[o.recordDriverCount] = name;
    o.recordDriverGuids[o.recordDriverCount] = *guid;
    ++o.recordDriverCount;
    return 1;
}

// Builds the list once and then reuses it while recordEnumerated stays set. The flag is set even
// without an enumerate function, in which case the list is simply empty. Old names are freed
// before the callback appends new ones.
void EnumerateCapture(Output* output, OutputDSound& o) {
    if (o.recordEnumerated) return;
    dsoundLoad(output, o);
    dsoundFreeNames(o.recordDriverNames, &o.recordDriverCount);
    if (o.captureEnumerateFunction) o.captureEnumerateFunction(AddCaptureDriver, &o);
    o.recordEnumerated = true;
    output->recordDriversEnumerated = true;
}

// Stops and releases the buffer before the device that created it. Each pointer is nulled, so a
// repeated call does nothing, and clearing recordSound makes a later position query fail.
void ReleaseCaptureDevice(OutputDSound& o) {
    o.recordSound = nullptr;
    if (o.captureBuffer) {
        o.captureBuffer->Stop();
        o.captureBuffer->Release();
    }
    o.captureBuffer = nullptr;
    if (o.capture) o.capture->Release();
    o.capture = nullptr;
}

// The primary device is not counted: with two capture devices DirectSound calls back three times,
// and the count is 2.
Result DSoundGetRecordDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputDSound& o = dsoundOf(state->output);
    EnumerateCapture(state->output, o);
    *count = o.recordDriverCount;
    return RESULT_OK;
}

Result DSoundGetRecordDriverInfo(OutputState* state, int index, char* name, int nameLength, Guid* guid) {
    OutputDSound& o = dsoundOf(state->output);
    EnumerateCapture(state->output, o);
    if (index < 0 || index >= o.recordDriverCount) return RESULT_BAD_ARGUMENT;
    // The copy is cut to fit: a nameLength of 8 takes at most 7 characters and puts the terminator
    // in name[7].
    if (name && nameLength > 0) {
        strCopyN(name, o.recordDriverNames[index], size_t(nameLength - 1));
        name[nameLength - 1] = 0;
    }
    // Copies raw bytes between two GUID types, so Guid must keep the size and layout of PlatGuid.
    if (guid) memcpy(guid, &o.recordDriverGuids[index], sizeof(Guid));
    return RESULT_OK;
}

Result DSoundRecordStart(OutputState* state, int driver, SoundI* sound, bool loop) {
    if (!sound) return RESULT_BAD_ARGUMENT;
    Output* output = state->output;
    OutputDSound& o = dsoundOf(state->output);
    // The sound is checked before the running capture is touched, so a refused sound leaves that
    // capture going, while a failure further down leaves none. The channel limit is 16383, which
    // at 32 bits makes a block of 65532 bytes and still fits the 16-bit blockAlign.
    int bits = 0;
    // Why refused here: a format without a sample size (compressed, or none) has no capture layout, and
    // the position would later divide by it.
    // The capture buffer's size must fit the device's 32-bit length, or it would wrap to a smaller one.
    if (bitsFromFormat(sound->format, &bits) != RESULT_OK || bits == 0 || sound->channels <= 0 ||
        sound->channels > 0xFFFF / 4 || sound->lengthPcm == 0 || sound->lengthPcm == SOUND_LENGTH_UNKNOWN ||
        uint64_t(bits) * unsigned(sound->channels) / 8 * sound->lengthPcm > 0xFFFFFFFFull) {
        logError("DirectSound recording: the sound has no capturable format");
        return RESULT_BAD_FORMAT;
    }
    dsoundLoad(output, o);
    EnumerateCapture(output, o);
    // Why: a second start would otherwise leave the running capture device behind.
    ReleaseCaptureDevice(o);
    // An index outside the list, such as -1, is no error: the null GUID selects the default
    // capture device.
    const PlatGuid* guid =
        driver >= 0 && driver < o.recordDriverCount ? &o.recordDriverGuids[driver] : nullptr;
    if (!o.captureCreateFunction || o.captureCreateFunction(guid, &o.capture, nullptr) != PLAT_DS_OK) {
        o.capture = nullptr;
        logError("DirectSound recording: capture device %d could not be created", driver);
        return RESULT_DEVICE_CALL_FAILED;
    }
    const unsigned rate = unsigned(sound->defaultFrequency);
    PlatDsWaveFormat f = {};
    // The extensible wave format is used because its sub-format tells float samples from integer
    // ones.
    f.formatTag = 0xFFFE;
    f.channels = uint16_t(sound->channels);
    f.samplesPerSec = rate;
    // For 16-bit stereo this is 16 * 2 / 8 = 4 bytes, and at 44100 Hz the next line gives 176400
    // bytes per second.
    f.blockAlign = uint16_t(bits * sound->channels / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = uint16_t(bits);
    f.extraSize = 22;
    f.validBits = uint16_t(bits);
    f.channelMask = 0;
    f.subFormat = sound->format == SAMPLEFORMAT_FLOAT32 ? CAPTURE_SUBFORMAT_FLOAT : CAPTURE_SUBFORMAT_PCM;
    PlatDscBufferDesc desc = {};
    desc.size = 28;
    desc.flags = 0;
    // Cannot wrap, because the check at the top held this same product within 32 bits.
    desc.bufferBytes = f.blockAlign * sound->lengthPcm;
    desc.format = &f;
    if (o.capture->CreateCaptureBuffer(desc, &o.captureBuffer) != PLAT_DS_OK) {
        o.captureBuffer = nullptr;
        ReleaseCaptureDevice(o);
        logError("DirectSound recording: the capture device refused the format");
        return RESULT_BAD_FORMAT;
    }
    // With looping, capture wraps to the start of the buffer; without it, capture ends when the
    // buffer is full.
    if (o.captureBuffer->Start(loop ? 1 : 0) != PLAT_DS_OK) {
        ReleaseCaptureDevice(o);
        logError("DirectSound recording: capture did not start");
        return RESULT_DEVICE_CALL_FAILED;
    }
    // Set only once capture runs. The pointer is borrowed, and DSoundGetRecordPosition calls
    // through it, so the sound must outlive the recording.
    o.recordSound = sound;
    o.recordFormat = sound->format;
    o.recordLength = sound->lengthPcm;
    return RESULT_OK;
}

Result DSoundRecordStop(OutputState* state) {
    ReleaseCaptureDevice(dsoundOf(state->output));
    return RESULT_OK;
}

// Reports the read cursor, up to which captured data is complete, in samples per channel. For
// 16-bit stereo, byte 8820 becomes 8820 * 8 / 16 / 2 = 2205. The multiplication is done in 64 bits
// because read * 8 would overflow 32 bits from 512 MiB on.
Result DSoundGetRecordPosition(OutputState* state, unsigned* position) {
    if (!position) return RESULT_BAD_ARGUMENT;
    OutputDSound& o = dsoundOf(state->output);
    uint32_t read = 0;
    if (!o.captureBuffer || o.captureBuffer->GetCurrentPosition(nullptr, &read) != PLAT_DS_OK)
        return RESULT_DEVICE_CALL_FAILED;
    SoundI* sound = o.recordSound;
    unsigned bytes = 0;
    int kind = 0, format = 0, channels = 0, bits = 0;
    if (!sound) return RESULT_DEVICE_CALL_FAILED;
    Result result = sound->getLength(&bytes, UNIT_PCM_BYTES);
    if (result == RESULT_OK) result = sound->getFormatInfo(&kind, &format, &channels, &bits);
    if (result != RESULT_OK) return result;
    // Rejects a cursor outside the sound and keeps zero out of the divisions below.
    if (read >= bytes || bits <= 0 || channels <= 0) {
        *position = 0;
        return RESULT_DEVICE_CALL_FAILED;
    }
    *position = unsigned(uint64_t(read) * 8 / unsigned(bits) / unsigned(channels));
    return RESULT_OK;
}

Result DSoundLockRecordBuffer(OutputState* state, unsigned offset, unsigned length, void** region1,
                              void** region2, unsigned* length1, unsigned* length2) {
    if (!region1 || !length1) return RESULT_BAD_ARGUMENT;
    OutputDSound& o = dsoundOf(state->output);
    // A lock that runs past the end comes back in two pieces: in a 1000-byte buffer, 200 bytes at
    // 900 give 100 at the end and 100 at the start. r2 receives the second pointer when the caller
    // passes no region2.
    uint32_t l1 = 0, l2 = 0;
    void* r2 = nullptr;
    // Why checked: a refused lock leaves the regions unset, and the recorder would copy from them.
    if (!o.captureBuffer ||
        o.captureBuffer->Lock(offset, length, region1, &l1, region2 ? region2 : &r2, &l2, 0) != PLAT_DS_OK) {
        *region1 = nullptr;
        *length1 = 0;
        if (region2) *region2 = nullptr;
        if (length2) *length2 = 0;
        logError("DirectSound recording: the capture buffer refused a lock of %u bytes at %u", length,
                 offset);
        return RESULT_DEVICE_CALL_FAILED;
    }
    *length1 = l1;
    if (length2) *length2 = l2;
    return RESULT_OK;
}

// Succeeds without a buffer too, so an unlock that arrives after the recording was stopped is
// harmless.
Result DSoundUnlockRecordBuffer(OutputState* state, void* region1, void* region2, unsigned length1,
                                unsigned length2) {
    OutputDSound& o = dsoundOf(state->output);
    if (o.captureBuffer) o.captureBuffer->Unlock(region1, length1, region2, length2);
    return RESULT_OK;
}

} // namespace

void dsoundRecordCallbacks(OutputDescriptor& d) {
    d.getRecordDriverCount = DSoundGetRecordDriverCount;
    d.getRecordDriverInfo = DSoundGetRecordDriverInfo;
    d.recordStart = DSoundRecordStart;
    d.recordStop = DSoundRecordStop;
    d.getRecordPosition = DSoundGetRecordPosition;
    d.lockRecordBuffer = DSoundLockRecordBuffer;
    d.unlockRecordBuffer = DSoundUnlockRecordBuffer;
}

// Gives the output's close access to the file-local teardown; it may be called with nothing
// recording.
void dsoundReleaseCapture(OutputDSound& o) {
    ReleaseCaptureDevice(o);
}

} // namespace Smx
