// TextCache.cpp: the string files of each language, the cache of string records with its expiry, the
// polling of files awaited from the archive, and the decode requests that TextDecode starts.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cstring>

// Turns coded strings into display text by repeated substitution. TextDecode copies the string
// into a request and asks for the ids it names: a cached string goes to readyList, a missing one
// puts its file on awaitedFiles. TextUpdate moves the clock, expires old strings, polls files and
// serves strings whose records are there. Serving substitutes the record into the waiting
// requests, which may uncover further ids and ask again. m_pendingCount holds the answers a
// request still needs, and at zero Complete delivers the text and recycles the request.
struct TextFile {
    bool downloadRequested;
    unsigned waitingMs;
    wchar path[FILE_ID_PATH_CHARS];
    HFile file;
    unsigned language;
    uint32_t firstId;
    uint32_t endId;
    bool awaited;
};

// Created by the first ask or by the reading of its file, whichever comes first. The requests in
// pending are borrowed pointers; allRequests owns them. Without data the string waits for its
// file.
struct TextString {
    uint32_t id;
    unsigned language;
    TArray<TextRequest*> pending;
    uint8_t* data; // a copy of the whole record, or null
    uint32_t lastUse;
    TextString* prev; // order of last use
    TextString* next;
    bool ready;
    unsigned serving; // being served: never expired meanwhile
};

namespace {

constexpr unsigned POLL_FAST_MS = 32;
constexpr unsigned POLL_SLOW_MS = 128;
constexpr unsigned POLL_FAST_UNTIL_MS = 256;

uint64_t StringKey(unsigned language, uint32_t id) {
    return (uint64_t)language << 32 | id;
}

uint16_t RecordSize(const uint8_t* record) {
    // Little-endian size of the whole record, this field included: bytes 2C 01 give 0x012C, or
    // 300.
    return (uint16_t)(record[0] | record[1] << 8);
}

void LruUnlink(TextContext* context, TextString* string) {
    (string->prev ? string->prev->next : context->lruFirst) = string->next;
    (string->next ? string->next->prev : context->lruLast) = string->prev;
    string->prev = string->next = nullptr;
}

void LruTouch(TextContext* context, TextString* string) {
    string->lastUse = context->clock;
    if (context->lruLast == string) return;
    // A new string is not linked yet and has to skip LruUnlink, which would overwrite both ends of
    // the list with null.
    if (string->prev || string->next || context->lruFirst == string) LruUnlink(context, string);
    string->prev = context->lruLast;
    (context->lruLast ? context->lruLast->next : context->lruFirst) = string;
    context->lruLast = string;
}

TextString* FindString(TextContext* context, unsigned language, uint32_t id) {
    auto it = context->strings.find(StringKey(language, id));
    return it == context->strings.end() ? nullptr : it->second;
}

TextString* FindOrCreateString(TextContext* context, unsigned language, uint32_t id) {
    TextString*& slot = context->strings[StringKey(language, id)];
    if (!slot) {
        slot = new TextString{};
        slot->id = id;
        slot->language = language;
        slot->pending.SetChunk(64);
    }
    LruTouch(context, slot);
    return slot;
}

void DropString(TextContext* context, TextString* string) {
    LruUnlink(context, string);
    context->strings.erase(StringKey(string->language, string->id));
    delete[] string->data;
    delete string;
}

void MakeReady(TextContext* context, TextString* string) {
    if (string->ready) return;
    string->ready = true;
    context->readyList.Add(string);
}

void Await(TextContext* context, TextFile* file) {
    if (file->awaited) return;
    file->awaited = true;
    context->awaitedFiles.Add(file);
}

void Complete(TextContext* context, TextRequest* request);
void Continue(TextContext* context, TextRequest* request, uint32_t id, const uint8_t* record);

// Asks for the string (language, id) on behalf of request; false when no file of the language holds it.
bool AskString(TextContext* context, unsigned language, uint32_t id, TextRequest* request) {
    ASSERT(language < LANGUAGES);
    const unsigned perFile = context->m_stringsPerFile;
    // Zero per file means TextSetDownloadFunc has not run, and is tested ahead of the division.
    // With 16 per file, id 20 lies in file 1 and fails if the language has a single file.
    if (!perFile || id / perFile >= context->m_fileArray[language].Count()) {
        LogMsg(LOG_ERROR, "Text: string %u is beyond the string files of language %u", id, language);
        return false;
    }
    TextString* string = FindOrCreateString(context, language, id);
    string->pending.Add(request);
    // Even a cached string is queued rather than served here: the caller is still walking
    // decodeIdArray, which Continue needs empty.
    if (string->data)
        MakeReady(context, string);
    else
        Await(context, context->m_fileArray[language][id / perFile]);
    return true;
}

// Asks for every id in decodeIdArray; an id that cannot be served fails the request.
void AskCollected(TextContext* context, TextRequest* request) {
    for (unsigned i = 0; i < context->decodeIdArray.Count(); ++i) {
        // An id that cannot be served adds no count, but the others stay counted, so a failed
        // request still waits for their answers. The caller holds one count of its own, which
        // keeps the total above zero meanwhile.
        if (AskString(context, request->language, context->decodeIdArray[i], request))
            ++request->m_pendingCount;
        else
            request->failed = true;
    }
    context->decodeIdArray.Trim(0);
}

void Serve(TextContext* context, TextString* string) {
    // Cleared before the results run, so that a new ask can queue the string again.
    string->ready = false;
    // The pending list is taken out first: a result may ask for this string again.
    TArray<TextRequest*> pending(std::move(string->pending));
    string->pending.SetChunk(64);
    // A result may start a decode, whose update runs Expire while data is still being read here.
    ++string->serving;
    for (unsigned i = pending.Count(); i-- > 0;) Continue(context, pending[i], string->id, string->data);
    --string->serving;
}

void ServeReady(TextContext* context) {
    while (context->readyList.Count()) {
        TextString* string = context->readyList[0];
        const unsigned last = context->readyList.Count() - 1;
        // The entry leaves the list before it is served, since serving can add entries or run this
        // loop again. The last entry fills the hole: A, B, C are served as A, C, B.
        context->readyList[0] = context->readyList[last];
        context->readyList.Trim(last);
        Serve(context, string);
    }
}

void StoreRecord(TextContext* context, unsigned language, uint32_t id, const uint8_t* record, unsigned size) {
    TextString* string = FindString(context, language, id);
    // A record that is header and nothing more is kept when someone asked for the string, so that
    // the waiting requests get their answer.
    if (!string && size <= TEXT_RECORD_HEADER_BYTES) return;
    if (!string)
        string = FindOrCreateString(context, language, id);
    else
        LruTouch(context, string);
    // Data already held stays, since a Serve further up the call stack may be reading it.
    if (string->data) return;
    string->data = new uint8_t[size];
    memcpy(string->data, record, size);
}

// Stores every record of a resident file; false at the first invalid one.
bool WalkFile(TextContext* context, const TextFile* file, const uint8_t* data, unsigned bytes) {
    // Records lie end to end in id order, so an invalid one hides the start of those after it.
    // Those stored before it stay in the cache.
    unsigned offset = 0;
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        if (!TextRecordIsValid(data + offset, bytes - offset)) {
            LogMsg(LOG_ERROR, "Invalid text string file data at language %u string %u", file->language, id);
            return false;
        }
        const unsigned size = RecordSize(data + offset);
        StoreRecord(context, file->language, id, data + offset, size);
        offset += size;
    }
    return true;
}

// Whether the waiting time entered a new polling window.
bool TimeToLook(unsigned before, unsigned after) {
    // A wait of 0 looks at once. After that a look needs a window boundary: 40 to 60 ms stays in
    // window 1 of 32 ms, 60 to 70 crosses into window 2. Above 256 ms the windows are 128 ms wide,
    // so 300 to 350 does not look and 350 to 400 does.
    if (before == 0) return true;
    const unsigned window = before <= POLL_FAST_UNTIL_MS ? POLL_FAST_MS : POLL_SLOW_MS;
    return before / window != after / window;
}

void Unawait(TextContext* context, TextFile* file) {
    file->awaited = false;
    TArray<TextFile*>& list = context->awaitedFiles;
    for (unsigned i = 0; i < list.Count(); ++i) {
        if (list[i] != file) continue;
        for (unsigned k = i + 1; k < list.Count(); ++k) list[k - 1] = list[k];
        list.Trim(list.Count() - 1);
        return;
    }
}

// Looks at an awaited file when its polling window says so, and reads it once it is resident.
void PollFile(TextContext* context, TextFile* file, unsigned elapsedMs) {
    const unsigned before = file->waitingMs;
    file->waitingMs += elapsedMs;
    if (!TimeToLook(before, file->waitingMs)) return;
    if (!file->downloadRequested) {
        const uint32_t fileId = ExtractArchiveFileId(file->path, nullptr);
        if (fileId) {
            file->downloadRequested = true;
            ASSERT(context->m_downloadFunc);
            context->m_downloadFunc(fileId);
        }
    }
    if (!file->file) file->file = FileOpen(file->path, FILE_OPEN_READ, nullptr);
    if (!file->file || !FileIsReady(file->file)) return;
    unsigned bytes = 0;
    const void* data = FileLock(file->file, &bytes);
    const bool valid = WalkFile(context, file, (const uint8_t*)data, bytes);
    FileUnlock(file->file, data);
    HandleClose(file->file);
    file->file = nullptr;
    file->waitingMs = 0;
    // Has to come before the serving below, where a result may ask for strings of this file and
    // await it again.
    Unawait(context, file);
    if (!valid) return;
    for (uint32_t id = file->firstId; id < file->endId; ++id) {
        TextString* string = FindString(context, file->language, id);
        if (string && string->data && string->pending.Count()) Serve(context, string);
    }
}

void PollFiles(TextContext* context, unsigned elapsedMs) {
    if (!context->awaitedFiles.Count()) return;
    // Serving may change the list: walk a copy, skipping files that left it meanwhile.
    TArray<TextFile*> files;
    files.Assign(context->awaitedFiles.Ptr(), context->awaitedFiles.Count());
    for (unsigned i = 0; i < files.Count(); ++i)
        if (files[i]->awaited) PollFile(context, files[i], elapsedMs);
}

void Expire(TextContext* context) {
    unsigned dropped = 0;
    while (dropped < TEXT_EXPIRY_PER_UPDATE && context->lruFirst) {
        TextString* string = context->lruFirst;
        // The list runs from least to most recently used, so the first string that has to stay
        // ends the search. One that is exactly TEXT_EXPIRY_MS old stays.
        if (!string->data || string->pending.Count() || string->serving ||
            context->clock - string->lastUse <= TEXT_EXPIRY_MS)
            return;
        DropString(context, string);
        ++dropped;
    }
}

void Update(TextContext* context, unsigned elapsedMs) {
    // The clock moves first so that strings touched below carry the new time. ServeReady comes
    // last and drains what polling and serving have queued.
    context->clock += elapsedMs;
    Expire(context);
    PollFiles(context, elapsedMs);
    ServeReady(context);
}

void RemoveFromTable(TextContext* context, TextRequest* request) {
    if (!request->inTable) return;
    request->inTable = false;
    TArray<TextRequest*>& table = context->requestTable;
    for (unsigned i = 0; i < table.Count(); ++i) {
        if (table[i] != request) continue;
        table[i] = table[table.Count() - 1];
        table.Trim(table.Count() - 1);
        return;
    }
}

// Allowed once m_pendingCount is 0: until then strings hold pointers to the request, and a reused
// record would receive their answers.
void Release(TextContext* context, TextRequest* request) {
    request->resultFunc = nullptr;
    request->param = nullptr;
    context->freeRequests.Add(request);
}

void LogInvalidResult(const wchar* text) {
    LogMsg(LOG_ERROR, u"Invalid string:");
    char line[8 * 5 + 1];
    unsigned used = 0;
    for (const wchar* p = text; *p; ++p) {
        // Each word takes five characters, so eight fill 40 and leave room for the terminator. Ten
        // words give a line of eight and one of two.
        used += StrPrintf(line + used, sizeof(line) - used, "%04x ", (unsigned)*p);
        if (used >= 8 * 5 || !p[1]) {
            LogMsg(LOG_ERROR, "%s", line);
            used = 0;
        }
    }
}

void Complete(TextContext* context, TextRequest* request) {
    ASSERT(request->m_pendingCount);
    if (--request->m_pendingCount) return;
    TArray<wchar>& source = request->m_buffer[request->current];
    TArray<wchar>& dest = request->m_buffer[request->current ^ 1];
    // The two buffers swap roles at each pass: the last output is read while the next text is
    // written to the other.
    request->current ^= 1;
    dest.Trim(0);
    if (!request->failed)
        TextFixup::Process(context, &dest, source.Ptr(), request->language, request->isFeminine);
    if (!dest.Count()) dest.Add(0);
    for (unsigned i = 0; dest[i]; ++i) {
        if (dest[i] < 32 && dest[i] != '\n') {
            LogInvalidResult(dest.Ptr());
            dest.Trim(0);
            dest.Add(0);
            break;
        }
    }
    // Taken out before the call, so that a TextDecodeCancel made by the result passes over this
    // request.
    RemoveFromTable(context, request);
    if (request->resultFunc) request->resultFunc(request->param, dest.Ptr());
    // Last, because the text passed lies in the request's buffer, and a decode started by the
    // result could otherwise take the record and overwrite it.
    Release(context, request);
}

void Continue(TextContext* context, TextRequest* request, uint32_t id, const uint8_t* record) {
    if (!request->failed) {
        TArray<wchar>& source = request->m_buffer[request->current];
        TArray<wchar>& dest = request->m_buffer[request->current ^ 1];
        request->current ^= 1;
        dest.Trim(0);
        const wchar* term = source.Term();
        const uint64_t key = CParser::FindKey(source.Ptr(), term, id);
        TextRecordUnpack(record, key, &context->recordBytes, &context->stringText);
        const wchar* text = context->stringText.Ptr();
        for (const wchar* p = text; *p; ++p) {
            // Values below 10 include the control words of coded strings, so in a substituted text
            // they could change its structure.
            if (*p < STRING_CHAR_FIRST) {
                LogMsg(LOG_ERROR, "Text: string %u of language %u holds character %u", id, request->language,
                       (unsigned)*p);
                request->failed = true;
                break;
            }
        }
        ASSERT(!context->decodeIdArray.Count());
        if (!request->failed &&
            !CParser::Substitute(source.Ptr(), term, id, text, &dest, &context->decodeIdArray)) {
            LogMsg(LOG_ERROR, "Text: decoding string %u expands beyond %u characters", id,
                   TEXT_MAX_EXPANSION);
            request->failed = true;
            context->decodeIdArray.Trim(0);
        }
        if (!request->failed) {
            CParser::Validate(dest.Ptr(), dest.Term(), true);
            // New ids are counted before Complete below takes off the count for this string, so
            // the request cannot finish in between.
            AskCollected(context, request);
        }
        context->decodeIdArray.Trim(0);
    }
    Complete(context, request);
}

TextRequest* TakeRequest(TextContext* context) {
    if (context->freeRequests.Count()) {
        TextRequest* request = context->freeRequests[context->freeRequests.Count() - 1];
        context->freeRequests.Trim(context->freeRequests.Count() - 1);
        return request;
    }
    TextRequest* request = new TextRequest{};
    context->allRequests.Add(request);
    request->m_buffer[0].SetChunk(128);
    request->m_buffer[1].SetChunk(128);
    return request;
}

} // namespace

// No result function runs here; requests still pending are deleted along with the finished ones.
void TextCacheDestroy(TextContext* context) {
    while (context->lruFirst) DropString(context, context->lruFirst);
    for (unsigned language = 0; language < LANGUAGES; ++language) {
        TArray<TextFile*>& files = context->m_fileArray[language];
        for (unsigned i = 0; i < files.Count(); ++i) {
            if (files[i]->file) HandleClose(files[i]->file);
            delete files[i];
        }
    }
    for (unsigned i = 0; i < context->allRequests.Count(); ++i) delete context->allRequests[i];
}

void TextSetDownloadFunc(FTextDownload downloadFunc, unsigned stringsPerFile) {
    ASSERT(stringsPerFile);
    TextContext* context = TextContextGet();
    context->m_downloadFunc = downloadFunc;
    // Must not change once files are registered: their id ranges were computed with it, and
    // AskString divides by the current value.
    context->m_stringsPerFile = stringsPerFile;
}

void TextSetLanguageFiles(unsigned language, unsigned fileCount, const wchar* const* fileIds) {
    TextContext* context = TextContextGet();
    ASSERT(language < LANGUAGES && !context->m_fileArray[language].Count() && context->m_stringsPerFile);
    ASSERT(fileIds || !fileCount);
    for (unsigned i = 0; i < fileCount; ++i) {
        TextFile* file = new TextFile{};
        StrCopy(file->path, fileIds[i], FILE_ID_PATH_CHARS);
        file->language = language;
        file->firstId = i * context->m_stringsPerFile;
        file->endId = (i + 1) * context->m_stringsPerFile;
        context->m_fileArray[language].Add(file);
    }
}

void TextUpdate(unsigned elapsedMs) {
    Update(TextContextGet(), elapsedMs);
}

TextRequest* TextDecode(const wchar* coded, FTextDecodeResult resultFunc, void* param) {
    ASSERT(resultFunc);
    TextContext* context = TextContextGet();
    TextRequest* request = TakeRequest(context);
    request->resultFunc = resultFunc;
    request->param = param;
    request->language = context->language;
    request->isFeminine = context->isFeminine;
    request->failed = false;
    request->current = 0;
    ASSERT(!request->m_pendingCount);
    request->inTable = true;
    context->requestTable.Add(request);
    request->m_pendingCount = 1; // held until the start is done
    // Coded strings come from servers: a malformed one is an error, not a broken contract.
    TArray<wchar>& buffer = request->m_buffer[0];
    buffer.Trim(0);
    const unsigned words = coded ? StrLen(coded) + 1 : 0;
    if (!coded || !TextIsIdWord(*coded) || CParser::Validate(coded, coded + words, false) != coded + words) {
        LogMsg(LOG_ERROR, "Text: cannot decode a malformed coded string");
        request->failed = true;
    } else {
        buffer.Assign(coded, words);
        CParser::CollectIds(buffer.Ptr(), buffer.Term(), &context->decodeIdArray);
        AskCollected(context, request);
        // Serves the strings that are cached and looks at newly awaited files. The count held
        // above keeps the request from completing inside, so the earliest delivery is in the
        // Complete below.
        Update(context, 0);
    }
    Complete(context, request);
    return request;
}

void TextDecodeCancel(FTextDecodeResult resultFunc, void* param) {
    TextContext* context = TextContextGet();
    TArray<TextRequest*>& table = context->requestTable;
    // No step forward after a removal: the last entry moves into slot i and has to be tested as
    // well. From A, B, C with A removed, C is next.
    for (unsigned i = 0; i < table.Count();) {
        TextRequest* request = table[i];
        if (request->resultFunc != resultFunc || request->param != param) {
            ++i;
            continue;
        }
        // The record stays with its strings until the last arrives; its completion then frees it.
        RemoveFromTable(context, request);
        request->resultFunc = nullptr;
        request->param = nullptr;
    }
}
