// EvtRecFile.cpp: the playback reader: a recording file read whole when its context takes it, its header
// checked, and its records handed to the context's replay queue.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Path.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Str.h"
#include "Platform/Error/PlatError.h"
#include "Platform/File/PlatFile.h"
#include "Platform/Path/PlatPath.h"

#include <cstring>

struct EventPlaybackFile {
    EventContext* context;
    uint8_t* data; // the whole recording, header included
    unsigned bytes;
    unsigned curr; // the next byte not yet handed on
    bool fromFile; // read from name when attached; else data holds a copy made at creation
    bool done;     // what is left can never be taken: it ended with a refused, broken or cut record
    wchar name[EVT_FILENAME_CHARS];
};

namespace {

constexpr wchar MEMORY_NAME[] = u"(memory)";
// Bytes the replay queue is kept ahead of the replay; the longest record, its id byte and length included.
constexpr unsigned FILL_BYTES = 4096;
constexpr unsigned MAX_RECORD_BYTES = 3 + EVENT_MAX_RECORD_BYTES;
// The largest file the recorder writes.
constexpr uint64_t MAX_FILE_BYTES = EVT_RECORD_HEADER_BYTES + (uint64_t)EVT_RECORD_LIMIT;

EventPlaybackFile* NewReader(const wchar* name, bool fromFile) {
    EventPlaybackFile* reader = new EventPlaybackFile;
    *reader = EventPlaybackFile{};
    reader->fromFile = fromFile;
    StrCopy(reader->name, name, EVT_FILENAME_CHARS);
    return reader;
}

// Reads the file whole into reader->data; false (logged) when it cannot.
bool ReadFile(EventPlaybackFile* reader) {
    char path[PLAT_PATH_NATIVE_BYTES];
    if (!PlatPathToNative(path, sizeof(path), reader->name)) {
        LogMsg(LOG_ERROR, u"Failed to open playback file '%s'", PathShow(reader->name).text);
        return false;
    }
    size_t bytes = 0;
    // Why: a recording is outside input; a file larger than the recorder ever writes is refused before any
    // of it is read into memory.
    reader->data = PlatFileReadAll(path, MAX_FILE_BYTES, &bytes);
    if (reader->data) {
        reader->bytes = (unsigned)bytes;
        return true;
    }
    const unsigned error = PlatErrorGetLast();
    if (error == PLAT_ERROR_FILE_TOO_LARGE)
        LogMsg(LOG_ERROR, u"Invalid playback file '%s': more bytes than a recording holds",
               PathShow(reader->name).text);
    else
        LogMsg(LOG_ERROR, u"Failed to open playback file '%s' [%u]", PathShow(reader->name).text, error);
    return false;
}

uint32_t ReadU32(const uint8_t* at) {
    return at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

} // namespace

EventPlaybackFile* EvtReaderCreateFile(const wchar* path) {
    if (!path) ASSERT_TEXT("recordFilename");
    return NewReader(path, true);
}

EventPlaybackFile* EvtReaderCreateMemory(const void* data, unsigned bytes) {
    ASSERT(!bytes || data);
    EventPlaybackFile* reader = NewReader(MEMORY_NAME, false);
    reader->bytes = bytes;
    reader->data = (uint8_t*)MEM_ALLOC(bytes ? bytes : 1);
    if (bytes) memcpy(reader->data, data, bytes);
    return reader;
}

bool EvtReaderAttach(EventPlaybackFile* reader, EventContext* context) {
    if (reader->context) ASSERT_TEXT("!m_context");
    if (reader->fromFile && !ReadFile(reader)) return false;
    // Why: a file that cannot be replayed is an error the player can fix, not a fault of the program: it
    // is refused with the reason and the replay ends at once, where a crash report would say nothing more.
    if (reader->bytes < EVT_RECORD_HEADER_BYTES || memcmp(reader->data, EVT_RECORD_MAGIC, 4) != 0) {
        LogMsg(LOG_ERROR, u"Invalid playback file '%s'", PathShow(reader->name).text);
        return false;
    }
    const uint32_t found = ReadU32(reader->data + 4);
    if (found != ExeGetBuildNumber()) {
        LogMsg(LOG_ERROR, u"Incorrect build id for playback file '%s': found %u, expected %u",
               PathShow(reader->name).text, found, ExeGetBuildNumber());
        return false;
    }
    reader->context = context;
    reader->curr = EVT_RECORD_HEADER_BYTES;
    return true;
}

bool EvtReaderFill(EventPlaybackFile* reader, unsigned queuedBytes) {
    if (!reader->context) ASSERT_TEXT("m_context");
    if (reader->done) return false;
    // Why: the replay's reader takes every queued buffer on each pass, so the queue is kept a little ahead
    // of the replay instead of holding the whole recording.
    if (queuedBytes >= FILL_BYTES) return true;
    const unsigned left = reader->bytes - reader->curr;
    unsigned chunk = left < FILL_BYTES ? left : FILL_BYTES;
    unsigned taken = chunk;
    EEvtStreamStop stop = EvtStreamPush(reader->context, reader->data + reader->curr, &taken);
    if (stop == EVT_STREAM_CUT && !taken && chunk < left) {
        // A record longer than a fill: offered whole.
        chunk = left < MAX_RECORD_BYTES ? left : MAX_RECORD_BYTES;
        taken = chunk;
        stop = EvtStreamPush(reader->context, reader->data + reader->curr, &taken);
    }
    if (taken > chunk) ASSERT_TEXT("m_curr <= m_term");
    reader->curr += taken;
    // The recording does not grow: a broken or refused record, or the end of the file, ends the reader.
    if (stop == EVT_STREAM_INVALID || stop == EVT_STREAM_CLOSED || chunk == left) reader->done = true;
    return taken != 0;
}

void EvtReaderDestroy(EventPlaybackFile* reader) {
    if (!reader) return;
    MemFree(reader->data);
    delete reader;
}
