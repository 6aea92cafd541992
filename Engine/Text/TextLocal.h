// TextLocal.h: the text context, the coded-string encoder and parser, the string-record unpacker and the
// grammar fix-ups, shared by the files of Engine/Text (and their tests and fuzz targets).
#pragma once

#include "Engine/Text/Text.h"

#include "Base/Rtl/Array.h"

#include <cstdint>
#include <unordered_map>

// ---- Limits that protect against hostile coded strings and string files ---------------------------------

constexpr unsigned TEXT_MAX_NESTING = 32;          // segments inside segments
constexpr unsigned TEXT_MAX_NUMBER_WORDS = 5;      // a 64-bit key needs five digits of base 0x7F00
constexpr unsigned TEXT_MAX_EXPANSION = 64 * 1024; // characters one decode may produce
constexpr unsigned TEXT_KEEP_FREE_BUFFERS = 16;
constexpr unsigned TEXT_EXPIRY_MS = 60000; // a string unused for longer is dropped
constexpr unsigned TEXT_EXPIRY_PER_UPDATE = 128;
constexpr unsigned TEXT_RECORD_HEADER_BYTES = 6;

// ---- Word classes -----------------------------------------------------------------------------------------

inline bool TextIsIdWord(wchar w) {
    return (w & 0x7FFF) >= WORD_VALUE_BASE;
}
inline bool TextIsParam(wchar w) {
    return w >= 0x101 && w <= 0x10F;
}
inline bool TextIsParamSegment(wchar w) {
    return w >= 0x10A && w <= 0x10C;
}
inline bool TextIsParamLiteral(wchar w) {
    return w >= 0x107 && w <= 0x109;
}
inline bool TextIsParamNumeric(wchar w) {
    return TextIsParam(w) && !TextIsParamSegment(w) && !TextIsParamLiteral(w);
}

// ---- The text context -----------------------------------------------------------------------------------

struct TextString;
struct TextFile;
struct TextSpan {
    unsigned start; // first character
    unsigned end;   // one past the last character
    unsigned spanType;
    const struct TextFixupRecord* fixup;
};

struct TextRequest {
    FTextDecodeResult resultFunc;
    void* param;
    unsigned current; // index of the buffer that holds the coded string
    TArray<wchar> m_buffer[2];
    unsigned language;
    unsigned m_pendingCount;
    unsigned isFeminine;
    bool failed; // delivers the empty text at completion
    bool inTable;
};

struct TextContext {
    // Scratch buffers: handed out since the last release, and free ones that keep their storage.
    TArray<TArray<wchar>*> handedOut;
    TArray<TArray<wchar>*> freeBuffers;

    // The pass under way, dumped to the log before a strict fault.
    const wchar* parserDebugDataStart;
    const wchar* parserDebugDataTerm;
    unsigned substituteTextId;
    const wchar* substituteText;

    // String cache: strings by (language, id), in order of last use, least recent first.
    std::unordered_map<uint64_t, TextString*> strings;
    TextString* lruFirst;
    TextString* lruLast;
    TArray<TextString*> readyList;
    TArray<TextFile*> m_fileArray[LANGUAGES];
    unsigned fileCount[LANGUAGES];
    TArray<TextFile*> awaitedFiles;
    FTextDownload m_downloadFunc;
    unsigned m_stringsPerFile;
    uint32_t clock;

    // Decode scratch.
    TArray<uint8_t> recordBytes;
    TArray<uint32_t> decodeIdArray;
    TArray<wchar> stringText;

    // Decode requests: pending ones (cancelled ones leave), finished records kept for reuse, and every
    // record made, which the context frees.
    TArray<TextRequest*> requestTable;
    TArray<TextRequest*> freeRequests;
    TArray<TextRequest*> allRequests;

    TArray<TextSpan> m_spanArray;

    unsigned isFeminine;
    unsigned language;
    unsigned strCount;
    const uint8_t* secureBits;
};

// The current property context's text context; made on first use.
TextContext* TextContextGet();
// A new, empty context and its end; used by the property-context slot and by tests that want isolation.
TextContext* TextContextCreate();
void TextContextDestroy(TextContext* context);

// A cleared scratch buffer.
TArray<wchar>* TextTakeBuffer(TextContext* context);

// ---- Encoder ----------------------------------------------------------------------------------------------

namespace TextEncode {
void Encode(TextContext* context, TArray<wchar>* target, unsigned textId, const TextArg* args);
void EncodeWithHeader(TArray<wchar>* target, const wchar* coded, const TextArg* args);
void AppendCoded(TArray<wchar>* target, const wchar* coded);
} // namespace TextEncode

// ---- Parser
// -------------------------------------------------------------------------------------------------

namespace CParser {
// The word after the coded string consumed from data, or null when it is malformed. strict: a malformed
// string logs the string and is a fatal assertion naming the broken condition.
const wchar* Validate(const wchar* data, const wchar* term, bool strict);
// Appends the id of every header whose parameters hold no header, in reading order. data..term must be
// valid.
void CollectIds(const wchar* data, const wchar* term, TArray<uint32_t>* idArray);
// The key of the last header with textId in reading order (0 when it has none or there is no such header).
uint64_t FindKey(const wchar* data, const wchar* term, uint32_t textId);
// One pass of a decode: headers of textId whose segments are resolved become literal runs holding
// stringText with their parameters filled in. Headers resolved in full by this pass add their ids to
// idArray. False (dest then undefined) when the result would exceed TEXT_MAX_EXPANSION characters.
bool Substitute(const wchar* data, const wchar* term, uint32_t textId, const wchar* stringText,
                TArray<wchar>* dest, TArray<uint32_t>* idArray);
void TranslateParams(const wchar* data, const wchar* term, unsigned firstType, unsigned lastType,
                     FTextMapParam mapFunc, TArray<wchar>* dest);
} // namespace CParser

// ---- String records ---------------------------------------------------------------------------------------

// Whether bytes (at least 6) start with a record that fits: size 6 or more, within bytes, bits 1 to 16.
bool TextRecordIsValid(const uint8_t* data, unsigned bytes);
// Unpacks a valid record into text (terminated; the text runs to its first 0); the payload is deciphered
// with key when it is nonzero. scratch receives the deciphered payload.
void TextRecordUnpack(const uint8_t* record, uint64_t key, TArray<uint8_t>* scratch, TArray<wchar>* text);

// ---- Grammar fix-ups
// ----------------------------------------------------------------------------------------

struct TextFixupRecord {
    uint32_t language;
    uint32_t type;
    uint32_t hash;
    uint32_t position;
};
constexpr uint32_t FIXUP_LANGUAGE_ANY = 18;
constexpr uint32_t FIXUP_POSITION_ANY = 2;

namespace TextFixup {
// Appends the display text of source (literal runs, terminated), its terminator included, to dest.
void Process(TextContext* context, TArray<wchar>* dest, const wchar* source, unsigned language,
             unsigned isFeminine);
const TextFixupRecord* Find(uint32_t hash, unsigned language, unsigned position);
// The table, sorted by hash, and its size (for tests).
const TextFixupRecord* Table(unsigned* count);
} // namespace TextFixup

// Replaces the current property context's text context with a new, empty one (tests start from scratch).
void TextContextReset();
