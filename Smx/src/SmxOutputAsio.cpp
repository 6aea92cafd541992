// SmxOutputAsio.cpp: the ASIO driver list read from the registry, the host layer that keeps the process's
// one current driver, and the output whose buffer step runs on the driver's thread.
#include "Smx/src/SmxOutputAsio.h"

#include "Smx/src/SmxConvert.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSound.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

// Process-wide host state: the current driver and the output its callbacks reach.
CPlatAsioDriver* s_driver = nullptr;
// The driver's callbacks carry no user pointer, so this is how they find their output. AsioInit
// sets it before createBuffers and AsioClose clears it; while it is null a buffer switch does
// nothing.
Output* s_target = nullptr;

// Lowers in place. The cast matters because tolower is undefined for a negative char, which
// characters above 127 can be.
void Lower(char* text) {
    for (; *text; ++text) *text = char(tolower((unsigned char)*text));
}

// Reads exactly the given number of hex digits, most significant first: "1F" gives 1, then 1 << 4
// | 15 = 31. A terminator fails like any other non-hex character, and out is written only on
// success. Eight digits is the most a uint32_t can hold.
bool HexField(const char* text, int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int c = tolower((unsigned char)text[i]);
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
    }
    *out = v;
    return true;
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"; false (and nothing written) for anything else.
bool ClsidFromString(const char* text, PlatAsioClsid* clsid) {
    // 38 is 32 hex digits, 4 dashes and 2 braces. The length is tested first, so the fixed
    // positions read after it all lie inside the text.
    if (strnlen(text, 101) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return false;
    uint32_t a = 0, b = 0, c = 0;
    if (!HexField(text + 1, 8, &a) || !HexField(text + 10, 4, &b) || !HexField(text + 15, 4, &c))
        return false;
    // Parsed into a local, so a bad digit in a late byte still leaves the caller's clsid
    // untouched.
    PlatAsioClsid g = {a, uint16_t(b), uint16_t(c), {}};
    // Where each of the last eight bytes starts in the text: 20 and 22 are the fourth group, 24 is
    // its dash, and 25 to 35 are the final twelve digits.
    static const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        uint32_t byte = 0;
        if (!HexField(text + at[i], 2, &byte)) return false;
        g.data4[i] = uint8_t(byte);
    }
    *clsid = g;
    return true;
}

// The class's in-process server file exists; only the first subkey of that name is looked at.
bool DriverFileExists(const char* clsidText) {
    char wanted[256] = {};
    snprintf(wanted, sizeof(wanted), "%s", clsidText);
    Lower(wanted);
    PlatAsioKey* classes = PlatAsioRegOpen(PLAT_HKEY_CLASSES_ROOT, "clsid");
    if (!classes) return false;
    bool found = false;
    char name[512] = {};
    for (unsigned i = 0; PlatAsioRegEnumKey(classes, i, name, sizeof(name)); ++i) {
        // Both sides are lowered so that strcmp ignores case. The lowered name is also used to
        // open the key below, which relies on key lookup ignoring case, as it does in the Windows
        // registry.
        Lower(name);
        if (strcmp(name, wanted) != 0) continue;
        PlatAsioKey* entry = PlatAsioRegOpenSub(classes, name);
        // Either handle can end up null, and both are closed below regardless, so PlatAsioRegClose
        // has to accept null.
        PlatAsioKey* server = entry ? PlatAsioRegOpenSub(entry, "InprocServer32") : nullptr;
        char path[512] = {};
        // The null value name asks for the key's default value, which for InprocServer32 holds the
        // path of the server file.
        found =
            server && PlatAsioRegQueryString(server, nullptr, path, sizeof(path)) && PlatAsioFileExists(path);
        PlatAsioRegClose(server);
        PlatAsioRegClose(entry);
        break;
    }
    PlatAsioRegClose(classes);
    return found;
}

} // namespace

// Appends through a pointer to the last link, so the list keeps the registry's order. Ids come
// from count and have no gaps: if the second of three subkeys names no existing file, the other
// two get ids 0 and 1. A missing root key leaves the list empty.
AsioDriverList::AsioDriverList() {
    PlatAsioKey* root = PlatAsioRegOpen(PLAT_HKEY_LOCAL_MACHINE, "software\\asio");
    if (!root) return;
    AsioDriverEntry** tail = &head;
    char subkey[ASIO_NAME_CHARS] = {};
    for (unsigned i = 0; PlatAsioRegEnumKey(root, i, subkey, sizeof(subkey)); ++i) {
        PlatAsioKey* key = PlatAsioRegOpenSub(root, subkey);
        char clsid[256] = {};
        if (key && PlatAsioRegQueryString(key, "clsid", clsid, sizeof(clsid)) && DriverFileExists(clsid)) {
            // Zeroed memory gives the entry a null driver, a null next and a zero clsid. If the
            // allocation fails the driver is left out and its id goes to the next one.
            AsioDriverEntry* entry = (AsioDriverEntry*)SMX_CALLOC(sizeof(AsioDriverEntry));
            if (entry) {
                entry->id = count;
                ClsidFromString(clsid, &entry->clsid); // left zero when it does not parse
                // Without a description value the subkey's own name becomes the name shown and
                // searched for.
                if (!PlatAsioRegQueryString(key, "description", entry->name, sizeof(entry->name)))
                    snprintf(entry->name, sizeof(entry->name), "%s", subkey);
                *tail = entry;
                tail = &entry->next;
                ++count;
            }
        }
        PlatAsioRegClose(key);
    }
    PlatAsioRegClose(root);
}

AsioDriverList::~AsioDriverList() {
    // Last entry first, as the drivers were created in list order.
    while (head) {
        // Walks to the last link on every pass. Clearing that link after the free shortens the
        // list by one, and when it is head itself the outer loop ends.
        AsioDriverEntry** last = &head;
        while ((*last)->next) last = &(*last)->next;
        if ((*last)->driver) (*last)->driver->release();
        // Only the pointer's value is compared here, as the object has already been released.
        // Clearing s_driver keeps the host layer from calling a driver that is gone.
        if ((*last)->driver == s_driver) s_driver = nullptr;
        SMX_FREE(*last);
        *last = nullptr;
    }
    count = 0;
}

// Ids start at 0, so the -1 that current holds when nothing is loaded matches no entry.
AsioDriverEntry* AsioDriverList::find(int id) const {
    for (AsioDriverEntry* e = head; e; e = e->next)
        if (e->id == id) return e;
    return nullptr;
}

// Returns 0 or one of the ASIO_E codes. A size of 0 or less counts as success with nothing
// written, so a buffer is terminated only when size is positive.
int AsioDriverList::getName(int id, char* buffer, int size) const {
    if (!buffer) return ASIO_E_NULL_ARGUMENT;
    const AsioDriverEntry* e = find(id);
    if (!e) return ASIO_E_NO_SUCH_DRIVER;
    if (size <= 0) return 0;
    const int length = int(strnlen(e->name, sizeof(e->name)));
    if (length < size) {
        memcpy(buffer, e->name, size_t(length) + 1);
    } else if (size >= 4) {
        // For size 8 and a 13-character name this copies 4 characters, then "..." with its
        // terminator, filling the 8 bytes exactly. At size 4 only the dots remain.
        memcpy(buffer, e->name, size_t(size - 4));
        memcpy(buffer + size - 4, "...", 4);
    } else {
        // Why not size - 4 characters: below 4 that count is negative; what fits is written instead.
        memcpy(buffer, e->name, size_t(size - 1));
        buffer[size - 1] = 0;
    }
    return 0;
}

// Returns 0, an ASIO_E code or the failing HRESULT. The entry keeps ownership of the object; the
// caller gets a borrowed pointer that is valid until releaseDriver or the list's destructor.
int AsioDriverList::createDriver(int id, CPlatAsioDriver** driver) {
    if (!driver) return ASIO_E_NULL_ARGUMENT;
    AsioDriverEntry* e = find(id);
    if (!e) return ASIO_E_NO_SUCH_DRIVER;
    if (e->driver) return ASIO_E_ALREADY_CREATED;
    const PlatAsioHResult hr = PlatAsioCreateDriver(e->clsid, &e->driver);
    if (hr != PLAT_ASIO_S_OK) {
        // Reset so that a failed creation leaves the entry free for another attempt, whatever the
        // call stored there.
        e->driver = nullptr;
        return hr;
    }
    *driver = e->driver;
    return 0;
}

// An unknown id or a driver not created is ignored. current is not touched, so callers that
// release the current driver reset it to -1 themselves.
void AsioDriverList::releaseDriver(int id) {
    AsioDriverEntry* e = find(id);
    if (!e || !e->driver) return;
    if (e->driver == s_driver) s_driver = nullptr;
    e->driver->release();
    // Why forgotten: a released object kept here would make the driver impossible to create again.
    e->driver = nullptr;
}

bool AsioDriverList::loadDriver(const char* name) {
    int id = 0;
    char found[32] = {};
    for (; id < count; ++id)
        if (getName(id, found, sizeof(found)) == 0 && strcmp(found, name) == 0) break;
    if (id == count) return false;
    // The old driver's name is saved before anything is released, because the fallback at the end
    // finds it again by name.
    char previous[32] = {};
    if (current >= 0) getName(current, previous, sizeof(previous));
    // Released before the new one is created: when the same driver is loaded again, createDriver
    // would otherwise answer ASIO_E_ALREADY_CREATED.
    releaseDriver(current);
    current = -1;
    CPlatAsioDriver* made = nullptr;
    if (createDriver(id, &made) == 0) {
        s_driver = made;
        current = id;
        return true;
    }
    s_driver = nullptr;
    // Goes at most one level deep. current is -1 by now, so the nested call finds no previous name
    // and cannot fall back again. The result stays false even when the old driver comes back,
    // since the requested one is not running.
    if (previous[0] && strcmp(previous, name) != 0) loadDriver(previous);
    return false;
}

// Borrowed: the driver list that created the object releases it, so the pointer must not be kept
// past AsioClose or another loadDriver.
CPlatAsioDriver* asioCurrentDriver() {
    return s_driver;
}

// Conversions.

namespace {

// Bytes of one sample of a type, 0 for a type this output does not know.
unsigned BytesOf(int type) {
    // Types 16 to 20 share the table with 0 to 4 by subtracting 16: type 17 becomes 1 and gives 3
    // bytes. Type 12 falls outside the table and gives 0.
    if ((type >= 8 && type <= 11) || (type >= 24 && type <= 27)) return 4;
    static const unsigned sizes[5] = {2, 3, 4, 4, 8};
    const int base = type >= 16 ? type - 16 : type;
    return base >= 0 && base <= 4 ? sizes[base] : 0;
}

bool IsSilenceType(int type) {
    return (type >= 8 && type <= 11) || (type >= 24 && type <= 27);
}

// The library's format of a type's integer and float32 forms, else SAMPLEFORMAT_NONE.
int FormatOf(int type) {
    // The 8-byte type has no library format, so the callers recognise it by BytesOf returning 8
    // and convert it themselves.
    static const int formats[5] = {SAMPLEFORMAT_INT16, SAMPLEFORMAT_INT24, SAMPLEFORMAT_INT32,
                                   SAMPLEFORMAT_FLOAT32, SAMPLEFORMAT_NONE};
    const int base = type >= 16 ? type - 16 : type;
    return base >= 0 && base <= 4 ? formats[base] : SAMPLEFORMAT_NONE;
}

} // namespace

void asioWriteChannel(void* buffer, int type, const float* mix, int stride, unsigned frames) {
    if (IsSilenceType(type) || !mix) {
        // A null mix also writes silence. For an unknown type BytesOf is 0, so the buffer stays as
        // it is.
        memset(buffer, 0, size_t(frames) * BytesOf(type));
        return;
    }
    const int format = FormatOf(type);
    if (format != SAMPLEFORMAT_NONE) {
        // The destination stride comes before the source stride: the driver's buffer holds one
        // channel packed, the mix is interleaved. asioReadChannel passes the two the other way
        // round.
        convertSamples(buffer, mix, format, SAMPLEFORMAT_FLOAT32, frames, 1, stride, 1.0f);
    } else if (BytesOf(type) == 8) {
        double* out = (double*)buffer;
        for (unsigned i = 0; i < frames; ++i) out[i] = mix[size_t(i) * unsigned(stride)];
    }
}

// Writes only every stride-th value, so the other channels interleaved in record keep their
// contents.
void asioReadChannel(float* record, int stride, const void* buffer, int type, unsigned frames) {
    if (IsSilenceType(type)) {
        for (unsigned i = 0; i < frames; ++i) record[size_t(i) * unsigned(stride)] = 0;
        return;
    }
    const int format = FormatOf(type);
    if (format != SAMPLEFORMAT_NONE) {
        convertSamples(record, buffer, SAMPLEFORMAT_FLOAT32, format, frames, stride, 1, 1.0f);
    } else if (BytesOf(type) == 8) {
        const double* in = (const double*)buffer;
        for (unsigned i = 0; i < frames; ++i) record[size_t(i) * unsigned(stride)] = float(in[i]);
    }
}

// The output.

namespace {

// Placed directly behind the Output in one allocation. The code tests driverList and the buffer
// pointers before it first sets them, so this memory has to start zeroed.
struct OutputAsio {
    AsioDriverList* driverList;
    long inputChannels, outputChannels;
    long minBufferSize, maxBufferSize, blockSize, granularity;
    bool outputReadySupported;
    float* mixBuffer;
    float* recordBuffer;
    unsigned recordPosition; // samples
    bool recordLoop;
    SoundI* recordSound;
    // Copied from the sound when recording starts; it is both the channel limit and the interleave
    // stride of recordBuffer.
    int recordChannels;
    unsigned recordLength; // samples
    // Kept in the object and not on AsioInit's stack, because a driver may hold on to the pointer
    // given to createBuffers.
    PlatAsioCallbacks callbacks;
    PlatAsioBufferInfo* bufferInfos; // inputs first
    PlatAsioChannelInfo* channelInfos;
};

// Steps over the Output to the data behind it. The assertion ensures that sizeof(Output) is a
// multiple of OutputAsio's alignment, so the result is aligned whenever the Output is suitably
// placed.
OutputAsio& AsioOf(OutputState* state) {
    static_assert(sizeof(Output) % alignof(OutputAsio) == 0);
    return *reinterpret_cast<OutputAsio*>(reinterpret_cast<char*>(state->output) + sizeof(Output));
}

// The registry is read on first need and the list is then kept until AsioClose, so a driver
// installed in between does not show up.
Result EnsureList(OutputAsio& a) {
    if (a.driverList) return RESULT_OK;
    a.driverList = memNew<AsioDriverList>(__FILE__, __LINE__, 0);
    return a.driverList ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

// Releases by id and not through s_driver, which AsioInit clears when a driver refuses to start
// although the list still holds it.
void HostExit(OutputAsio& a) {
    if (a.driverList && a.driverList->current >= 0) a.driverList->releaseDriver(a.driverList->current);
    if (a.driverList) a.driverList->current = -1;
    s_driver = nullptr;
}

// The buffer step of one half, on the driver's thread.
void BufferStep(Output* output, long half) {
    OutputAsio& a = AsioOf(&output->state);
    SystemI* system = output->system;
    int rate = 0, format = 0, channels = 0;
    // channels is the interleave stride of the mix. mixBuffer was sized from AsioInit's
    // outputChannels, so the system's channel count must not be larger than that.
    if (!system || system->getSoftwareFormat(&rate, &format, &channels) != RESULT_OK || channels <= 0) return;
    const long inputs = a.inputChannels;
    const unsigned frames = unsigned(a.blockSize);
    if (output->recording && a.recordSound && a.recordBuffer) {
        for (long i = 0; i < inputs; ++i) {
            const PlatAsioBufferInfo& b = a.bufferInfos[i];
            // Inputs beyond the sound's channels are dropped. Sound channels without an input keep
            // the zeroes the buffer was allocated with.
            if (b.channelNum >= a.recordChannels) continue;
            // With 2 channels, position 512 and input 1, writing starts at float 512 * 2 + 1 =
            // 1025.
            float* at = a.recordBuffer + size_t(a.recordPosition) * unsigned(a.recordChannels) +
                        unsigned(b.channelNum);
            asioReadChannel(at, a.recordChannels, b.buffers[half], a.channelInfos[i].type, frames);
        }
        // The buffer is two blocks long, so a block starts at 0 or in the middle and never
        // straddles the end. With blocks of 512 the position goes 0, 512, 1024, and at 1024 it
        // wraps to 0 or, without looping, stays there and recording ends.
        a.recordPosition += frames;
        if (a.recordPosition >= a.recordLength) {
            if (a.recordLoop)
                a.recordPosition -= a.recordLength;
            else
                output->recording = false;
        }
    }
    // Recording comes first, so a failed mix does not lose the input. It does end the step before
    // any output is written or outputReady is called.
    if (Output::readFromMixer(&output->state, a.mixBuffer, frames) != RESULT_OK) return;
    for (long o = 0; o < a.outputChannels; ++o) {
        // The arrays list inputs first, so output o is found at inputs + o.
        const PlatAsioBufferInfo& b = a.bufferInfos[inputs + o];
        if (b.channelNum >= channels) continue;
        // The system keeps no output-channel map: device output n takes mix channel n.
        asioWriteChannel(b.buffers[half], a.channelInfos[inputs + o].type, a.mixBuffer + b.channelNum,
                         channels, frames);
    }
    // Tells the driver that this half is filled. It is called only if the driver accepted the same
    // call in AsioInit.
    if (a.outputReadySupported && s_driver) s_driver->outputReady();
}

// Both of the driver's switch callbacks end up here, so there is a single path into BufferStep.
PlatAsioTime* SwitchTimeInfo(PlatAsioTime*, long half, int32_t) {
    if (s_target) BufferStep(s_target, half);
    return nullptr;
}

void Switch(long half, int32_t processNow) {
    PlatAsioTime time = {};
    if (s_driver && s_driver->getSamplePosition(&time.samplePosition, &time.systemTime) == PLAT_ASE_OK)
        time.flags = 3;
    SwitchTimeInfo(&time, half, processNow);
}

// The callback table needs an entry for this event, but the output takes its rate solely from
// getSampleRate in AsioInit.
void RateChanged(double) {}

// Replies from the numbers alone and changes no state. value matters only for selector 1: (1, 4)
// gives 0 and (1, 5) gives 1. Unlisted selectors get 0.
long Message(long selector, long value, void*, double*) {
    switch (selector) {
    case 1:
        return value == 2 || value == 3 || (value >= 5 && value <= 9) ? 1 : 0;
    case 2:
        return 2;
    case 3:
    case 5:
    case 6:
    case 7:
        return 1;
    default:
        return 0;
    }
}

Result AsioGetDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    OutputAsio& a = AsioOf(state);
    Result result = EnsureList(a);
    if (result != RESULT_OK) return result;
    *count = a.driverList->count;
    return RESULT_OK;
}

Result AsioGetDriverName(OutputState* state, int index, char* name, int nameLength) {
    // A caller that gives no room for a name gets RESULT_OK before the registry is read.
    if (!name || nameLength <= 0) return RESULT_OK;
    OutputAsio& a = AsioOf(state);
    Result result = EnsureList(a);
    if (result != RESULT_OK) return result;
    a.driverList->getName(index, name, nameLength);
    return RESULT_OK;
}

Result AsioGetDriverCaps(OutputState* state, int, unsigned*) {
    OutputAsio& a = AsioOf(state);
    Result result = EnsureList(a);
    if (result != RESULT_OK) return result;
    return a.driverList->count > 0 ? RESULT_OK : RESULT_NO_DRIVER;
}

// The pointers are cleared because AsioClose calls this again after a failed init, and because it
// takes a non-null bufferInfos as the sign that there are driver buffers to dispose of.
void FreeBuffers(OutputAsio& a) {
    SMX_FREE(a.bufferInfos);
    SMX_FREE(a.channelInfos);
    SMX_FREE(a.mixBuffer);
    a.bufferInfos = nullptr;
    a.channelInfos = nullptr;
    a.mixBuffer = nullptr;
}

// The driver decides block size and rate, so the requested block length and count are ignored and
// rate and format are written back. The order is fixed: load the driver, init it, query sizes and
// channels, allocate, create the buffers, then read each channel's sample type.
Result AsioInit(OutputState* state, int driver, unsigned, int* rate, int outputChannels, int* format, int,
                int, void* extraDriverData) {
    if (!rate || !format || outputChannels <= 0) return RESULT_BAD_ARGUMENT;
    OutputAsio& a = AsioOf(state);
    Result result = EnsureList(a);
    if (result != RESULT_OK) return result;
    if (a.driverList->count == 0) return RESULT_DEVICE_UNAVAILABLE;
    char name[256] = {};
    // A negative driver number selects the first one in the list.
    a.driverList->getName(driver < 0 ? 0 : driver, name, sizeof(name));
    if (!a.driverList->loadDriver(name)) {
        logError("ASIO driver \"%s\" could not be loaded", name);
        return RESULT_DEVICE_UNAVAILABLE;
    }
    *format = SAMPLEFORMAT_FLOAT32;
    // The mix is requested as float32 whatever format the caller passed, since BufferStep treats
    // mixBuffer as floats and converts to each channel's own type afterwards.
    CPlatAsioDriver* d = s_driver;
    double deviceRate = 0;
    if (!d->init(extraDriverData)) {
        char error[124] = {};
        d->getErrorMessage(error);
        logError("ASIO driver \"%s\" refused to start: %s", name, error);
        s_driver = nullptr; // forgotten; the list still holds it and releases it
        return RESULT_DEVICE_UNAVAILABLE;
    }
    // The third value is the driver's preferred size. It becomes the block for createBuffers, for
    // mixing and for recording, so 0 or less cannot be used.
    if (d->getBufferSize(&a.minBufferSize, &a.maxBufferSize, &a.blockSize, &a.granularity) != PLAT_ASE_OK ||
        d->getSampleRate(&deviceRate) != PLAT_ASE_OK || a.blockSize <= 0)
        return RESULT_DEVICE_UNAVAILABLE;
    *rate = int(deviceRate);
    // A trial call: the answer shows whether the driver wants outputReady after each buffer step.
    a.outputReadySupported = d->outputReady() == PLAT_ASE_OK;
    if (d->getChannels(&a.inputChannels, &a.outputChannels) != PLAT_ASE_OK || a.inputChannels < 0 ||
        a.outputChannels < 0)
        return RESULT_DEVICE_UNAVAILABLE;
    const size_t all = size_t(a.inputChannels + a.outputChannels);
    // At least one element is requested, because a zero-sized allocation may return null and would
    // be taken for lack of memory.
    a.bufferInfos = (PlatAsioBufferInfo*)SMX_CALLOC(sizeof(PlatAsioBufferInfo) * (all ? all : 1));
    a.channelInfos = (PlatAsioChannelInfo*)SMX_CALLOC(sizeof(PlatAsioChannelInfo) * (all ? all : 1));
    // One block of interleaved floats: 512 frames of 2 channels make 1024 floats, or 4096 bytes.
    a.mixBuffer = (float*)SMX_CALLOC(sizeof(float) * size_t(a.blockSize) * unsigned(outputChannels));
    if (!a.bufferInfos || !a.channelInfos || !a.mixBuffer) {
        FreeBuffers(a);
        return RESULT_OUT_OF_MEMORY;
    }
    for (size_t i = 0; i < all; ++i) {
        const bool input = long(i) < a.inputChannels;
        a.bufferInfos[i].isInput = input;
        // Numbering starts again at 0 for the outputs: 2 inputs and 2 outputs give 0, 1, 0, 1.
        a.bufferInfos[i].channelNum = int32_t(input ? long(i) : long(i) - a.inputChannels);
    }
    a.callbacks = {Switch, RateChanged, Message, SwitchTimeInfo};
    // Set before createBuffers so that a callback finds its output as soon as the driver has the
    // callback table; taken back if the call fails.
    s_target = state->output;
    if (d->createBuffers(a.bufferInfos, long(all), a.blockSize, &a.callbacks) != PLAT_ASE_OK) {
        s_target = nullptr;
        FreeBuffers(a);
        return RESULT_DEVICE_OPEN_FAILED;
    }
    // The type read here selects the conversion in BufferStep, so this has to be done before
    // AsioStart.
    for (size_t i = 0; i < all; ++i) {
        a.channelInfos[i].channel = a.bufferInfos[i].channelNum;
        a.channelInfos[i].isInput = a.bufferInfos[i].isInput;
        if (d->getChannelInfo(&a.channelInfos[i]) != PLAT_ASE_OK) break;
    }
    return RESULT_OK;
}

Result AsioClose(OutputState* state) {
    OutputAsio& a = AsioOf(state);
    // The driver lets go of its buffers before the arrays are freed and before HostExit releases
    // it. The list is deleted last, as HostExit still needs it to find the driver.
    if (a.bufferInfos && s_driver) s_driver->disposeBuffers();
    // Compared first, so closing one output does not cut off another that has since become the
    // target.
    if (s_target == state->output) s_target = nullptr;
    FreeBuffers(a);
    HostExit(a);
    SMX_FREE(a.recordBuffer);
    a.recordBuffer = nullptr;
    a.recordSound = nullptr;
    if (a.driverList) memDelete(a.driverList, __FILE__, __LINE__);
    a.driverList = nullptr;
    return RESULT_OK;
}

// Having no current driver is reported like a failed start.
Result AsioStart(OutputState*) {
    return s_driver && s_driver->start() == PLAT_ASE_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

Result AsioStop(OutputState*) {
    return s_driver && s_driver->stop() == PLAT_ASE_OK ? RESULT_OK : RESULT_DEVICE_CALL_FAILED;
}

// The handle is the driver list itself, still owned by the output. It is null until a call has
// built the list and invalid after AsioClose.
Result AsioGetHandle(OutputState* state, void** handle) {
    if (!handle) return RESULT_BAD_ARGUMENT;
    *handle = AsioOf(state).driverList;
    return RESULT_OK;
}

// Capture runs inside the current driver's buffer step, so there is one record driver and not one
// for each list entry; AsioGetRecordDriverInfo accepts index 0 alone to match.
Result AsioGetRecordDriverCount(OutputState* state, int* count) {
    if (!count) return RESULT_BAD_ARGUMENT;
    Result result = EnsureList(AsioOf(state));
    if (result != RESULT_OK) return result;
    *count = 1;
    return RESULT_OK;
}

Result AsioGetRecordDriverInfo(OutputState* state, int index, char* name, int nameLength, Guid*) {
    if (index != 0) return RESULT_BAD_ARGUMENT;
    if (!name || nameLength <= 0) return RESULT_OK;
    OutputAsio& a = AsioOf(state);
    Result result = EnsureList(a);
    if (result != RESULT_OK) return result;
    a.driverList->getName(0, name, nameLength);
    return RESULT_OK;
}

Result AsioRecordStart(OutputState* state, int, SoundI* sound, bool loop) {
    if (!sound || sound->channels <= 0) return RESULT_BAD_ARGUMENT;
    OutputAsio& a = AsioOf(state);
    // blockSize is set by AsioInit, so recording cannot be prepared before the output is
    // initialised.
    if (a.blockSize <= 0) return RESULT_NOT_STARTED;
    // Two whole blocks, which BufferStep's wrap depends on. A block of 512 with 2 channels gives
    // 1024 frames, 2048 floats or 8192 bytes.
    const unsigned length = 2 * unsigned(a.blockSize);
    float* buffer = (float*)SMX_CALLOC(sizeof(float) * length * unsigned(sound->channels));
    if (!buffer) return RESULT_OUT_OF_MEMORY;
    // The old buffer is freed only once the new one exists, so running out of memory leaves the
    // earlier recording state intact.
    SMX_FREE(a.recordBuffer);
    a.recordBuffer = buffer;
    a.recordLoop = loop;
    a.recordLength = length;
    a.recordChannels = sound->channels;
    a.recordPosition = 0;
    a.recordSound = sound;
    return RESULT_OK;
}

Result AsioRecordStop(OutputState*) {
    return RESULT_OK;
}

// The position counts frames while AsioLockRecordBuffer takes bytes: position 512 of a 2-channel
// recording is byte 512 * 2 * 4 = 4096.
Result AsioGetRecordPosition(OutputState* state, unsigned* samples) {
    if (!samples) return RESULT_BAD_ARGUMENT;
    *samples = AsioOf(state).recordPosition;
    return RESULT_OK;
}

Result AsioLockRecordBuffer(OutputState* state, unsigned offset, unsigned length, void** region1,
                            void** region2, unsigned* length1, unsigned* length2) {
    if (!region1 || !region2 || !length1 || !length2) return RESULT_BAD_ARGUMENT;
    OutputAsio& a = AsioOf(state);
    if (!a.recordSound || !a.recordBuffer) return RESULT_NOT_CREATED;
    const unsigned bytes = a.recordLength * unsigned(a.recordChannels) * unsigned(sizeof(float));
    // The regions and lengths are cleared as well, so a caller that ignores the result sees empty
    // regions and not stale pointers.
    if (offset >= bytes) {
        *region1 = *region2 = nullptr;
        *length1 = *length2 = 0;
        return RESULT_BAD_ARGUMENT;
    }
    // The length is capped at the whole ring. With 8192 bytes, offset 6144 and length 4096, the
    // first region is the last 2048 bytes and the second is 2048 bytes from the start.
    lockRing((uint8_t*)a.recordBuffer, bytes, offset, length < bytes ? length : bytes, region1, region2,
             length1, length2);
    return RESULT_OK;
}

// The locked regions point straight into recordBuffer, so there is nothing to copy back.
Result AsioUnlockRecordBuffer(OutputState*, void*, void*, unsigned, unsigned) {
    return RESULT_OK;
}

// Filled once by the lambda during static initialisation. Callbacks not assigned here stay null,
// so a caller must test an entry before using it.
const OutputDescriptor s_asio = [] {
    OutputDescriptor d = {};
    d.name = "SMX ASIO Output";
    d.version = 0x00010100;
    // The driver's thread pulls the mix itself, so no mixer thread is needed, and no play position
    // or buffer lock callbacks are supplied.
    d.polled = 0;
    d.outputType = OUTPUT_ASIO;
    // Covers the Output and the OutputAsio behind it; AsioOf relies on both being in this one
    // block.
    d.objectSize = int(sizeof(Output) + sizeof(OutputAsio));
    d.getDriverCount = AsioGetDriverCount;
    d.getDriverName = AsioGetDriverName;
    d.getDriverCaps = AsioGetDriverCaps;
    d.init = AsioInit;
    d.close = AsioClose;
    d.start = AsioStart;
    d.stop = AsioStop;
    d.getHandle = AsioGetHandle;
    d.getRecordDriverCount = AsioGetRecordDriverCount;
    d.getRecordDriverInfo = AsioGetRecordDriverInfo;
    d.recordStart = AsioRecordStart;
    d.recordStop = AsioRecordStop;
    d.getRecordPosition = AsioGetRecordPosition;
    d.lockRecordBuffer = AsioLockRecordBuffer;
    d.unlockRecordBuffer = AsioUnlockRecordBuffer;
    return d;
}();

} // namespace

const OutputDescriptor* outputAsioDescriptor() {
    return &s_asio;
}

} // namespace Smx
