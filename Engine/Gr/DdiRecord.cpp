// DdiRecord.cpp: the recording back end of the tests and its printer of readable records.
#include "Engine/Gr/DdiRecord.h"

#include "Base/Rtl/Str.h"

#include <cstring>

namespace {

// Plays a graphics back end in memory. DdiRecordEntry stores each buffer it is given, then walks
// the records in it: Run answers queries through the addresses they carry and calls the engine's
// service routines, and the test's hook follows. The service table arrives with
// DDI_CMD_CREATE_CONTEXT, so commands that use services need a context created first. The setters
// change file-wide state that later commands read. DdiRecordFormat is separate from this path and
// turns record bytes into text by following the same length words.
struct Call {
    uint32_t contextId;
    // Start of the buffer in s_bytes. An offset and not a pointer, because that array may move as
    // it grows.
    uint32_t offset;
    uint32_t bytes;
};

// The game thread's.
TArray<uint8_t> s_bytes;
TArray<Call> s_calls;
uint32_t s_status[DDI_CMDS + 1];
FDdiRecordHook s_hook;
uint32_t s_width = DDI_RECORD_WIDTH, s_height = DDI_RECORD_HEIGHT;
uint32_t s_adapterFlags = GR_ADAPTER_HW_CURSOR;
uint32_t s_videoMemory = DDI_RECORD_VIDEO_MEMORY;
uint32_t s_caps;
uint32_t s_vendorId, s_deviceId;
TArray<DdiRecordDisplayMode> s_displayModes;
bool s_installed;
DdiServiceTable s_services;

// Indexed by command type. A null entry is a number without a command: Run answers it with
// DDI_STATUS_UNKNOWN_COMMAND and the printer shows it as "?" and the number.
const char* const CMD_NAMES[DDI_CMDS] = {
    "CLEAR",
    "SET_CLIP_PLANES",
    "DESTROY_WINDOW",
    "COPY_BACK_BUFFER",
    "SET_CURSOR",
    "DESTROY_CONTEXT",
    "DISABLE_CAPS",
    "GET_CAPS",
    "GET_WINDOW",
    "SET_HAZE",
    "SET_HAZE_HEIGHT",
    "IME",
    "CREATE_CONTEXT",
    "RECREATE_DEVICE",
    "SHOW_PERF_HUD",
    "PRESENT",
    "READ_BACK_BUFFER",
    "UPDATE_DEVICE",
    "SET_RENDER_TARGET",
    nullptr,
    "SET_VIEWPORT",
    "DRAW_BATCH",
    "BATCH_SET_TEXTURES",
    "BATCH_DRAW_DYNAMIC",
    "BATCH_DRAW_STATIC",
    "BATCH_SET_STATE",
    "GET_ADAPTER",
    "GET_DISPLAY_MODE",
    "RELEASE",
    "SET_LIGHT",
    "UPDATE_PERF_GRAPH",
    nullptr,
    "VALIDATE_SHADER",
    "TOUCH_TEXTURES",
    "UPDATE_TEXTURE_RECT",
};
static_assert(sizeof(CMD_NAMES) / sizeof(CMD_NAMES[0]) == DDI_CMDS);

// Per command type, bit w set: word w is the low word of an address (the next word its high word), or a
// float.
constexpr uint32_t ADDRESS_WORDS[DDI_CMDS] = {
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    1u << 2,
    0,
    0,
    0,
    1u << 3,
    0,
    0,
    0,
    1u << 2 | 1u << 7,
    0,
    0,
    0,
    0,
    0,
    0,
    1u << 10,
    1u << 10,
    0,
    1u << 4 | 1u << 6 | 1u << 8,
    1u << 4 | 1u << 6 | 1u << 8 | 1u << 10,
    0,
    0,
    1u << 3,
    0,
    0,
    0,
    0,
};
// Bit 31 also speaks for every word from 32 on, as a mask has no more bits. SET_CLIP_PLANES has
// bits 4 to 31 set, so all its words from 4 to the end print as floats, however long the record
// is.
constexpr uint32_t FLOAT_WORDS[DDI_CMDS] = {
    0,
    0xFFFFFFF0u,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    1u << 3 | 1u << 4,
    1u << 2 | 1u << 3,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0x3Cu,
    0,
    1u << 3,
    0,
    0,
    0,
    0,
    0,
    0,
    0x7FF0u,
    0,
    0,
    0,
    0,
    0,
};

// Marks a texture named by a command as built, when it is a live texture.
void MarkTexture(uint32_t contextId, uint32_t id) {
    // A mark on a dead id would stay behind and count for the next texture given that id. The
    // marks decide which contexts DdiIdRelease and DdiIdNotifyTextureRect send commands to.
    if (id != DDI_INVALID_ID && s_services.textureIsValid(id))
        s_services.idMarkCreated(contextId, DDI_TEXTURE, id);
}

uint32_t GetAdapter(const DdiCmdGetAdapter& cmd) {
    if (cmd.adapter) return DDI_STATUS_NO_ADAPTER;
    // Each of the three answers is optional: a null address is skipped, and so is a name buffer of
    // zero characters.
    if (wchar* name = DdiAddrTo<wchar>(cmd.name); name && cmd.nameChars)
        StrCopy(name, u"Recording", cmd.nameChars);
    if (uint32_t* flags = DdiAddrTo<uint32_t>(cmd.flags)) *flags = s_adapterFlags;
    if (uint32_t* memory = DdiAddrTo<uint32_t>(cmd.videoMemory)) *memory = s_videoMemory;
    return DDI_STATUS_OK;
}

// Unlike in GetAdapter, the four result addresses are written without a null test, so the command
// must carry all of them. They are left untouched when the adapter or mode does not exist.
uint32_t GetDisplayMode(const DdiCmdGetDisplayMode& cmd) {
    if (cmd.adapter) return DDI_STATUS_NO_ADAPTER;
    // A caller can count modes upwards until this answer: with the single mode of install, mode 0
    // succeeds and mode 1 ends the list.
    if (cmd.mode >= s_displayModes.Count()) return DDI_STATUS_NO_MODE;
    const DdiRecordDisplayMode& mode = s_displayModes[cmd.mode];
    *DdiAddrTo<uint32_t>(cmd.width) = mode.width;
    *DdiAddrTo<uint32_t>(cmd.height) = mode.height;
    *DdiAddrTo<uint32_t>(cmd.colorBits) = mode.colorBits;
    *DdiAddrTo<uint32_t>(cmd.refreshRate) = mode.refreshRate;
    return DDI_STATUS_OK;
}

void DdiRecordResetDisplayModes() {
    const DdiRecordDisplayMode mode = {640, 480, 24, 60};
    s_displayModes.Assign(&mode, 1);
}

void ReadBack(const DdiCmdReadBackBuffer& cmd) {
    TArray<uint8_t> image;
    image.SetCount(s_width * s_height * 4);
    for (uint32_t y = 0; y < s_height; ++y) {
        for (uint32_t x = 0; x < s_width; ++x) {
            // Rows are packed without padding, four bytes a pixel: at width 64, pixel (3, 2)
            // starts at byte (2 * 64 + 3) * 4 = 524.
            uint8_t* pixel = image.Ptr() + (y * s_width + x) * 4;
            // Only the low byte is kept, so the pattern repeats every 256 pixels: x = 300 gives
            // 44. The same holds for y.
            pixel[0] = (uint8_t)x;
            pixel[1] = (uint8_t)y;
            pixel[2] = 0x80;
            pixel[3] = 0xFF;
        }
    }
    const GrImageDims dest = {cmd.width, cmd.height}, source = {s_width, s_height};
    // One zero dimension is enough for null source bits. The convert routine is still called, and
    // it is handed both sizes, as nothing is scaled here.
    const void* bits = s_width && s_height ? image.Ptr() : nullptr;
    ((FDdiReadBackConvert)DdiAddrTo<void>(cmd.convert))(DdiAddrTo<void>(cmd.bits), cmd.format, &dest, bits,
                                                        GR_FORMAT_ABGR8888, &source, s_width * 4);
}

// Makes the calls and drops the answers. Metrics are asked for only when the device reports a
// mode; title and constants are asked for regardless.
void UpdateDevice(uint32_t contextId) {
    uint32_t mode = 0;
    int32_t value = 0;
    if (s_services.deviceGetMode(contextId, &mode)) {
        for (uint32_t metric = 0; metric < GR_METRICS; ++metric)
            s_services.deviceGetMetric(contextId, metric, &value);
    }
    s_services.deviceGetTitle(contextId);
    uint32_t count = 0;
    const float* constants = nullptr;
    s_services.deviceGetConstants(contextId, &count, &constants);
}

void PerfGraph(uint32_t contextId, uint32_t graphId) {
    const wchar* title = nullptr;
    const wchar* const* names = nullptr;
    const uint32_t* colours = nullptr;
    const GrPerfRange* range = nullptr;
    const wchar* const* toggleNames = nullptr;
    // Starts at zero so that a graph for which the service fills in nothing is not marked as built
    // below.
    uint32_t series = 0, toggleCount = 0, toggles = 0;
    s_services.perfGraphGetData(graphId, &title, &series, &names, &colours, &range, &toggleCount,
                                &toggleNames, &toggles);
    if (series) s_services.idMarkCreated(contextId, DDI_PERF_GRAPH, graphId);
}

// Does the command's work first and then returns the status scripted for its type, so a scripted
// failure does not suppress the side effects. The adapter and display-mode queries return their
// own result instead.
uint32_t Run(uint32_t contextId, const DdiCmd& cmd) {
    switch (cmd.type) {
    case DDI_CMD_CREATE_CONTEXT:
        // Copied by value, so later commands do not depend on the table's address. It must come
        // before the loop, which already calls through the copy.
        s_services = *DdiAddrTo<const DdiServiceTable>(((const DdiCmdCreateContext&)cmd).services);
        // Every mode gets its metrics before deviceSetMode below picks mode 0, so the values are
        // in place when the mode is chosen.
        for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
            s_services.deviceSetModeMetric(contextId, mode, 25, (int32_t)s_videoMemory, 0);
            s_services.deviceSetModeMetric(contextId, mode, DDI_RECORD_METRIC_CAPS, (int32_t)s_caps, 0);
            s_services.deviceSetModeMetric(contextId, mode, DDI_RECORD_METRIC_DEVICE_ID, (int32_t)s_deviceId,
                                           0);
            s_services.deviceSetModeMetric(contextId, mode, DDI_RECORD_METRIC_VENDOR_ID, (int32_t)s_vendorId,
                                           0);
        }
        // Why only with capabilities: a device reads metrics of its current mode, and a test that sets them
        // means them to be read; without, the device keeps no mode as before.
        if (s_caps) s_services.deviceSetMode(contextId, 0, 0);
        break;
    case DDI_CMD_UPDATE_DEVICE:
        UpdateDevice(contextId);
        break;
    case DDI_CMD_SET_CURSOR:
        MarkTexture(contextId, ((const DdiCmdSetCursor&)cmd).textureId);
        break;
    case DDI_CMD_COPY_BACK_BUFFER:
        MarkTexture(contextId, ((const DdiCmdId&)cmd).id);
        break;
    case DDI_CMD_SET_RENDER_TARGET:
        MarkTexture(contextId, ((const DdiCmdSetRenderTarget&)cmd).colourId);
        MarkTexture(contextId, ((const DdiCmdSetRenderTarget&)cmd).depthId);
        break;
    case DDI_CMD_TOUCH_TEXTURES: {
        const DdiCmdTouchTextures& touch = (const DdiCmdTouchTextures&)cmd;
        // The bit number is the texture id: bit 6 of word 2 is texture 70. Ids that have died
        // since they were touched are dropped by MarkTexture.
        for (uint32_t bit = 0; bit < touch.count * 32; ++bit)
            if (touch.words[bit / 32] >> (bit % 32) & 1) MarkTexture(contextId, bit);
        break;
    }
    case DDI_CMD_UPDATE_PERF_GRAPH:
        PerfGraph(contextId, ((const DdiCmdUpdatePerfGraph&)cmd).graphId);
        break;
    case DDI_CMD_READ_BACK_BUFFER:
        ReadBack((const DdiCmdReadBackBuffer&)cmd);
        break;
    case DDI_CMD_GET_WINDOW:
        *DdiAddrTo<uint64_t>(((const DdiCmdGetWindow&)cmd).window) = DDI_RECORD_WINDOW + contextId;
        break;
    case DDI_CMD_GET_ADAPTER:
        return GetAdapter((const DdiCmdGetAdapter&)cmd);
    case DDI_CMD_GET_DISPLAY_MODE:
        return GetDisplayMode((const DdiCmdGetDisplayMode&)cmd);
    case DDI_CMD_BATCH_SET_TEXTURES:
    case DDI_CMD_BATCH_DRAW_DYNAMIC:
    case DDI_CMD_BATCH_DRAW_STATIC:
    case DDI_CMD_BATCH_SET_STATE:
        return DDI_STATUS_UNKNOWN_COMMAND; // only inside a batch
    default:
        // The range test comes first, as it guards the lookup in CMD_NAMES and the one in s_status
        // below.
        if (cmd.type >= DDI_CMDS || !CMD_NAMES[cmd.type]) return DDI_STATUS_UNKNOWN_COMMAND;
        break;
    }
    return s_status[cmd.type];
}

void Append(TArray<char>* text, const char* part) {
    text->Add(part, (unsigned)strlen(part));
}

void FormatRecord(const uint32_t* words, uint32_t count, const char* indent, TArray<char>* text) {
    char part[64];
    // Word 0 is the record's length and word 1 its type. A record too short to hold a type gets
    // DDI_CMDS, which has no name and prints as unknown.
    const uint32_t type = count > 1 ? words[1] : DDI_CMDS;
    const char* name = type < DDI_CMDS ? CMD_NAMES[type] : nullptr;
    if (name)
        StrPrintf(part, sizeof(part), "%s%s", indent, name);
    else
        StrPrintf(part, sizeof(part), "%s? %u", indent, type);
    Append(text, part);
    const uint32_t addresses = name ? ADDRESS_WORDS[type] : 0, floats = name ? FLOAT_WORDS[type] : 0;
    for (uint32_t w = 2; w < count; ++w) {
        // An address takes two words but prints once. For GET_WINDOW, words 2 and 3 become one
        // "addr", or "null" when both are zero; the extra increment steps over the high word. The
        // w < 32 test keeps the shift defined.
        if (w < 32 && addresses >> w & 1) {
            const bool set = words[w] || (w + 1 < count && words[w + 1]);
            Append(text, set ? " addr" : " null");
            ++w;
            continue;
        }
        if ((w < 32 && floats >> w & 1) || (w >= 32 && floats >> 31 & 1)) {
            float value;
            // Reads the word's bits as a float; a pointer cast would break the aliasing rules.
            memcpy(&value, &words[w], sizeof(value));
            StrPrintf(part, sizeof(part), " %g", (double)value);
        } else {
            StrPrintf(part, sizeof(part), " 0x%08x", words[w]);
        }
        Append(text, part);
    }
    Append(text, "\n");
}

} // namespace

// Puts back the install defaults so that one test's script does not leak into the next. s_services
// is not reset: it keeps the last table until another context is created.
void DdiRecordInstall() {
    DdiRecordClearCalls();
    memset(s_status, 0, sizeof(s_status));
    s_hook = nullptr;
    s_width = DDI_RECORD_WIDTH;
    s_height = DDI_RECORD_HEIGHT;
    s_adapterFlags = GR_ADAPTER_HW_CURSOR;
    s_videoMemory = DDI_RECORD_VIDEO_MEMORY;
    s_vendorId = s_deviceId = 0;
    s_caps = 0;
    DdiRecordResetDisplayModes();
    GrDeviceRegisterEntry(GR_INTERFACE_RECORD, DdiRecordEntry);
    s_installed = true;
}

void DdiRecordUninstall() {
    GrDeviceRegisterEntry(GR_INTERFACE_RECORD, nullptr);
    s_installed = false;
    DdiRecordClearCalls();
}

bool DdiRecordIsInstalled() {
    return s_installed;
}

uint32_t DdiRecordEntry(uint32_t contextId, uint32_t bytes, const void* buffer) {
    // Must run before the bytes are added, while s_bytes.Count() is still the offset at which this
    // buffer will start. The buffer is stored before any record runs, so one that is refused
    // halfway is still recorded whole.
    s_calls.Add(Call{contextId, s_bytes.Count(), bytes});
    s_bytes.Add((const uint8_t*)buffer, bytes);
    uint32_t status = DDI_STATUS_OK;
    // The walk reads the caller's buffer and not the stored copy, so a hook that clears the calls
    // does not pull the current record away.
    const uint8_t* at = (const uint8_t*)buffer;
    const uint8_t* end = at + bytes;
    while (at + sizeof(DdiCmd) <= end) {
        const DdiCmd& cmd = *(const DdiCmd*)at;
        // A length below the header size could be zero, and the walk would then never advance. The
        // upper test compares with the bytes left, so no record reaches past the buffer.
        if (cmd.bytes < sizeof(DdiCmd) || cmd.bytes > (uint32_t)(end - at)) return DDI_STATUS_UNKNOWN_COMMAND;
        uint32_t step = cmd.bytes;
        if (cmd.type == DDI_CMD_DRAW_BATCH) {
            // A batch is stepped over as a whole: bytes covers its head record, batchBytes the
            // head with its sub-commands. Those therefore never reach Run or the hook; only the
            // head does.
            step = ((const DdiCmdDrawBatch&)cmd).batchBytes;
            if (step < sizeof(DdiCmdDrawBatch) || step > (uint32_t)(end - at))
                return DDI_STATUS_UNKNOWN_COMMAND;
            status = s_status[DDI_CMD_DRAW_BATCH];
        } else {
            status = Run(contextId, cmd);
        }
        if (status == DDI_STATUS_DEVICE_LOST || status == DDI_STATUS_NOT_READY) status = DDI_STATUS_OK;
        if (s_hook) s_hook(contextId, &cmd);
        at += step;
    }
    return status;
}

unsigned DdiRecordCallCount() {
    return s_calls.Count();
}

// index must be below DdiRecordCallCount. The pointer leads into s_bytes, so it holds only until
// another buffer is recorded or the calls are cleared. Either out parameter may be null.
const uint8_t* DdiRecordGetCall(unsigned index, uint32_t* contextId, uint32_t* bytes) {
    const Call& call = s_calls[index];
    if (contextId) *contextId = call.contextId;
    if (bytes) *bytes = call.bytes;
    return s_bytes.Ptr() + call.offset;
}

// Both go together, since the offsets in s_calls mean nothing without the bytes.
void DdiRecordClearCalls() {
    s_calls.Clear();
    s_bytes.Clear();
}

// Has no effect on the adapter and display-mode queries, which Run answers with their own status.
void DdiRecordSetStatus(uint32_t type, uint32_t status) {
    ASSERT(type < DDI_CMDS);
    s_status[type] = status;
}

void DdiRecordSetHook(FDdiRecordHook hook) {
    s_hook = hook;
}

void DdiRecordSetBackBuffer(uint32_t width, uint32_t height) {
    s_width = width;
    s_height = height;
}

void DdiRecordSetAdapterFlags(uint32_t flags) {
    s_adapterFlags = flags;
}

void DdiRecordSetAdapterMemory(uint32_t bytes) {
    s_videoMemory = bytes;
}

void DdiRecordSetCaps(uint32_t caps) {
    s_caps = caps;
}

void DdiRecordSetAdapterIds(uint32_t vendorId, uint32_t deviceId) {
    s_vendorId = vendorId;
    s_deviceId = deviceId;
}

void DdiRecordSetDisplayModes(const DdiRecordDisplayMode* modes, unsigned count) {
    ASSERT(modes || !count);
    s_displayModes.Assign(modes, count);
}

void DdiRecordFormat(const void* buffer, uint32_t bytes, TArray<char>* text) {
    const uint32_t* words = (const uint32_t*)buffer;
    const uint32_t total = bytes / 4;
    uint32_t at = 0, batchEnd = 0;
    while (at + 2 <= total) {
        const uint32_t count = words[at] / 4;
        // Lengths are in bytes, counts in words. A count below 2 cannot hold length and type, and
        // zero would loop forever; such a record, or one past the end, ends the text early.
        if (count < 2 || at + count > total) break;
        FormatRecord(words + at, count, at < batchEnd ? "  " : "", text);
        // Set after the head is printed, so the head itself is not indented. With the head at word
        // 10 and a batch of 80 bytes, batchEnd is 30 and records starting before word 30 are
        // indented.
        if (words[at + 1] == DDI_CMD_DRAW_BATCH && count >= 4) batchEnd = at + words[at + 3] / 4;
        at += count;
    }
    // Added on every call, so text from a second call into the same array follows a 0.
    text->Add('\0');
}

// Points at the file's own copy: its contents change with the next context creation, while the
// address stays the same.
const DdiServiceTable* DdiRecordServices() {
    return &s_services;
}
