// EvtRec.cpp: the recorder: every event a context handles appended to in-memory buffers, and the recording
// written to its file, readable by its owner only, when the context ends.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Product.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"

#include <bit>
#include <cstring>

// Why: the data of an event is a block of little-endian 32-bit words as the program holds them, written as
// they are; a big-endian host would have to swap each id's words.
static_assert(std::endian::native == std::endian::little, "records are written as the host holds them");

constexpr uint32_t V = EVT_RECORD_VAR;
const uint32_t s_recordSizes[EVENT_IDS] = {
    4,  4,  4,  12, V,  4, 0, 16, 0, 0, 8,  4,  4,  16, 8,  8, //  0..15
    V,  0,  V,  12, 12, V, 0, 12, V, 4, 12, 12, 0,  24, 24, 0, // 16..31
    24, 24, 24, 8,  V,  0, 0, 8,  0, 8, 0,  20, 20, 20, 4,  8, // 32..47
};

// A buffer of records; the data follows the struct.
struct EvtRecBuffer {
    EvtRecBuffer* next;
    uint32_t used;
    uint32_t capacity;
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct EvtRecorder {
    uint64_t total; // bytes of records kept
    uint32_t limit;
    EvtRecBuffer* head;
    EvtRecBuffer* tail;
    // Bytes the next record may take without a look at the limit or a new buffer: the lesser of what the
    // limit leaves and the tail's free space less the HEAD_SLACK. 0 until the first buffer.
    uint32_t room;
};

namespace {

constexpr unsigned BUFFER_BYTES = 8192;
constexpr unsigned BUFFER_STEP = 1024;
// Every record's head is stored as three bytes (id, then the length as for a variable size) and the data
// written after the one or three that count, so a record of one byte may write two bytes past its end.
constexpr unsigned HEAD_SLACK = 2;

FEvtRecordObserver s_recordObserver = nullptr;

EvtRecBuffer* AddBuffer(EvtRecorder* recorder, unsigned size) {
    unsigned capacity = size > BUFFER_BYTES ? size : BUFFER_BYTES;
    capacity = (capacity + BUFFER_STEP - 1) / BUFFER_STEP * BUFFER_STEP;
    EvtRecBuffer* buffer = (EvtRecBuffer*)MEM_ALLOC(sizeof(EvtRecBuffer) + capacity);
    buffer->next = nullptr;
    buffer->used = 0;
    buffer->capacity = capacity;
    if (recorder->tail)
        recorder->tail->next = buffer;
    else
        recorder->head = buffer;
    recorder->tail = buffer;
    return buffer;
}

void FreeBuffers(EvtRecorder* recorder) {
    while (EvtRecBuffer* buffer = recorder->head) {
        recorder->head = buffer->next;
        MemFree(buffer);
    }
    recorder->tail = nullptr;
    recorder->total = 0;
}

// The recording would pass its limit: it is dropped, and nothing more is recorded or saved.
void Drop(EventContext* context) {
    LogMsg(LOG_ERROR, u"EvtRecord: the recording for '%s' would pass %u bytes; it is dropped and not saved",
           context->recordFilename, context->recorder->limit);
    EvtRecordFree(context);
    context->recordFilename[0] = 0;
}

// Before a record of size bytes that is larger than the room: drops the recording when the record would
// pass the limit (false), else starts a buffer when the tail has no space for it; sets the room anew.
bool MakeRoom(EventContext* context, unsigned size) {
    EvtRecorder* recorder = context->recorder;
    if (recorder->total + size > recorder->limit) {
        Drop(context);
        return false;
    }
    EvtRecBuffer* buffer = recorder->tail;
    if (!buffer || buffer->capacity - buffer->used < size + HEAD_SLACK)
        buffer = AddBuffer(recorder, size + HEAD_SLACK);
    const uint64_t limitLeft = recorder->limit - recorder->total;
    const uint32_t spaceLeft = buffer->capacity - buffer->used - HEAD_SLACK;
    recorder->room = limitLeft < spaceLeft ? (uint32_t)limitLeft : spaceLeft;
    return true;
}

} // namespace

void EvtRecordStart(EventContext* context, uint32_t limitBytes) {
    if (context->recorder) ASSERT_TEXT("!context->recorder");
    EvtRecorder* recorder = new EvtRecorder;
    *recorder = EvtRecorder{0, limitBytes, nullptr, nullptr, 0};
    context->recorder = recorder;
    // Why: the file will hold every key the player types, passwords included; that it is being made is said.
    LogMsg(LOG_PERF, u"EventContextCreate: recording every event to '%s', typed keys and passwords included",
           context->recordFilename);
}

void EvtRecordFree(EventContext* context) {
    if (EvtRecorder* recorder = context->recorder) {
        FreeBuffers(recorder);
        delete recorder;
        context->recorder = nullptr;
    }
}

// The limit and the buffer space are looked at only when the record is larger than the room left; below
// that, a record is its head and data stored without a branch on its id, size or source.
void EvtRecord(EventContext* context, unsigned id, unsigned bytes, const void* data, bool source) {
    if (s_recordObserver) s_recordObserver(context, id, bytes, data, source);
    EvtRecorder* recorder = context->recorder;
    if (!recorder) return;
    if (id >= EVENT_IDS) ASSERT_TEXT("id < arrsize(s_sizeof)");
    const uint32_t fixed = s_recordSizes[id];
    if (fixed != EVT_RECORD_VAR && fixed != bytes)
        ASSERT_TEXT("s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    // The queue's 16-bit length bounds every record the program handles.
    ASSERT(bytes <= EVENT_MAX_RECORD_BYTES);

    const unsigned head = 1 + 2 * (unsigned)(fixed == EVT_RECORD_VAR);
    const unsigned size = head + bytes;
    if (size > recorder->room && !MakeRoom(context, size)) return;
    EvtRecBuffer* buffer = recorder->tail;
    uint8_t* at = buffer->Data() + buffer->used;
    at[0] = (uint8_t)(id | (unsigned)source * EVT_RECORD_SOURCE);
    at[1] = (uint8_t)bytes;
    at[2] = (uint8_t)(bytes >> 8);
    // Why: an event without data may come without a pointer, which memcpy must not be given even for 0 bytes.
    memcpy(at + head, bytes ? data : at, bytes);
    EvtSecretMask(id, bytes, data, at + head);
    buffer->used += size;
    recorder->total += size;
    recorder->room -= size;
}

namespace {

// The pieces of a recording file: the header, then each buffer's records.
struct CRecordPieces {
    uint8_t header[EVT_RECORD_HEADER_BYTES];
    bool headerGiven;
    const EvtRecBuffer* buffer;
};

void StartPieces(CRecordPieces* pieces, const EvtRecorder* recorder) {
    const uint32_t build = ExeGetBuildNumber();
    memcpy(pieces->header, EVT_RECORD_MAGIC, sizeof(EVT_RECORD_MAGIC));
    for (unsigned i = 0; i < 4; ++i) pieces->header[4 + i] = (uint8_t)(build >> (8 * i));
    pieces->headerGiven = false;
    pieces->buffer = recorder->head;
}

bool NextPiece(void* state, const void** data, size_t* bytes) {
    CRecordPieces* pieces = static_cast<CRecordPieces*>(state);
    if (!pieces->headerGiven) {
        pieces->headerGiven = true;
        *data = pieces->header;
        *bytes = sizeof(pieces->header);
        return true;
    }
    const EvtRecBuffer* buffer = pieces->buffer;
    if (!buffer) return false;
    pieces->buffer = buffer->next;
    *data = const_cast<EvtRecBuffer*>(buffer)->Data();
    *bytes = buffer->used;
    return true;
}

// Writes the recording to path. Why: a new file made for the owner alone (0600) that replaces the name, so
// that what the player typed is never readable by others, also when a file of that name was there with a
// wider mode. Async-signal-safe.
bool WriteRecording(const EvtRecorder* recorder, const char* path) {
    CRecordPieces pieces;
    StartPieces(&pieces, recorder);
    return PlatFileSaveAtomic(path, 0600, NextPiece, &pieces);
}

} // namespace

bool EvtRecordSave(EventContext* context) {
    if (!context->recordFilename[0] || !context->recorder) return false;
    char path[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(path, sizeof(path), context->recordFilename)) {
        LogMsg(LOG_ERROR, u"EvtRecordSave: '%s' is no path the system takes; the recording is not saved",
               context->recordFilename);
        return false;
    }
    if (!WriteRecording(context->recorder, path)) {
        LogMsg(LOG_ERROR, "EvtRecordSave: writing '%s' failed [%u]; the recording is not saved", path,
               PlatErrorGetLast());
        return false;
    }
    return true;
}

bool EvtRecordSaveInCrash(const EventContext* context, char* path, unsigned pathBytes) {
    if (!context->recordFilename[0] || !context->recorder) return false;
    return PlatPathToNative(path, pathBytes, context->recordFilename) &&
           WriteRecording(context->recorder, path);
}

void EvtTestSetRecordObserver(FEvtRecordObserver observer) {
    s_recordObserver = observer;
}
