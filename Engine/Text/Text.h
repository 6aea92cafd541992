// Text.h: localised text. Coded strings (0-terminated arrays of 16-bit words naming texts of the per-language
// string files by id, with typed parameters) are built here, checked, and decoded into display text.
//
// Every call works on the text context of the calling thread's current property context (one thread at a
// time). Coded strings returned as "scratch" live in buffers that stay valid until the next
// TextReleaseBuffers on the same context.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>
#include <type_traits>

// ---- Words ---------------------------------------------------------------------------------------------

enum : wchar {
    TERM_FINAL = 0,        // end of the whole coded string
    TERM_INTERMEDIATE = 1, // end of a literal run or of an embedded segment
    CONCAT_CODED = 2,      // joins a further header-led part
    CONCAT_LITERAL = 3,    // opens a literal run that TERM_INTERMEDIATE closes
    STRING_CHAR_FIRST = 10,
};
constexpr wchar WORD_VALUE_BASE = 0x100;
constexpr wchar WORD_BIT_MORE = 0x8000;
constexpr uint32_t WORD_NUMBER_BASE = 0x7F00;

// Parameter types: 1-6 and 13-15 numbers, 7-9 literal texts, 10-12 embedded coded strings.
enum : unsigned {
    TEXT_PARAM_NUM1 = 1,
    TEXT_PARAM_STR1 = 7,
    TEXT_PARAM_SEGMENT1 = 10,
    TEXT_PARAM_LAST = 15,
};

// Languages; ids 11 to 16 have no string files.
enum : unsigned {
    LANGUAGE_ENGLISH = 0,
    LANGUAGE_KOREAN = 1,
    LANGUAGE_FRENCH = 2,
    LANGUAGE_GERMAN = 3,
    LANGUAGE_ITALIAN = 4,
    LANGUAGE_SPANISH = 5,
    LANGUAGES = 18,
};

// One element of a parameter list: a number, a wide text (literal types) or a coded string (segment
// types). Lists are (type, value) pairs ended by a type of 0; the variadic forms below build them.
struct TextArg {
    enum : unsigned { KIND_NUMBER, KIND_POINTER };
    unsigned kind;
    uint32_t number;
    const wchar* pointer;

    template <typename T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
    constexpr TextArg(T value) : kind(KIND_NUMBER), number((uint32_t)value), pointer(nullptr) {}
    constexpr TextArg(const wchar* text) : kind(KIND_POINTER), number(0), pointer(text) {}
};

// ---- Building coded strings ----------------------------------------------------------------------------

// Scratch coded string of textId with the parameters of args (pairs ended by type 0; may be null for
// none). A secure text id encodes text id 0 and logs an Error line. A list whose result does not validate
// (a type above 15, a null text) is a fatal assertion.
const wchar* TextFormatList(unsigned textId, const TextArg* args);
// The caller's buffer emptied and filled, or appended to (its TERM_FINAL becomes CONCAT_CODED; an empty
// buffer simply receives the string). A non-empty buffer must hold a valid coded string.
const wchar* TextFormatIntoList(TArray<wchar>* buffer, unsigned textId, const TextArg* args);
const wchar* TextAppendFormatList(TArray<wchar>* buffer, unsigned textId, const TextArg* args);
// Scratch copy of the header of coded (its id and key) with a new parameter list.
const wchar* TextFormatCodedList(const wchar* coded, const TextArg* args);
// Scratch copy of existing (a valid coded string, or a lone TERM_FINAL) followed by the formatted part.
const wchar* TextConcatFormatList(const wchar* existing, unsigned textId, const TextArg* args);

template <typename... A> const wchar* TextFormat(unsigned textId, A... args) {
    static_assert(sizeof...(A) % 2 == 0, "parameters come in (type, value) pairs");
    const TextArg list[] = {TextArg(args)..., TextArg(0u)};
    return TextFormatList(textId, list);
}
inline const wchar* TextGet(unsigned textId) {
    return TextFormatList(textId, nullptr);
}
template <typename... A> const wchar* TextFormatInto(TArray<wchar>* buffer, unsigned textId, A... args) {
    static_assert(sizeof...(A) % 2 == 0, "parameters come in (type, value) pairs");
    const TextArg list[] = {TextArg(args)..., TextArg(0u)};
    return TextFormatIntoList(buffer, textId, list);
}
inline const wchar* TextGetInto(TArray<wchar>* buffer, unsigned textId) {
    return TextFormatIntoList(buffer, textId, nullptr);
}
template <typename... A> const wchar* TextFormatCoded(const wchar* coded, A... args) {
    static_assert(sizeof...(A) % 2 == 0, "parameters come in (type, value) pairs");
    const TextArg list[] = {TextArg(args)..., TextArg(0u)};
    return TextFormatCodedList(coded, list);
}
template <typename... A> const wchar* TextAppendFormat(TArray<wchar>* buffer, unsigned textId, A... args) {
    static_assert(sizeof...(A) % 2 == 0, "parameters come in (type, value) pairs");
    const TextArg list[] = {TextArg(args)..., TextArg(0u)};
    return TextAppendFormatList(buffer, textId, list);
}
inline const wchar* TextAppend(TArray<wchar>* buffer, unsigned textId) {
    return TextAppendFormatList(buffer, textId, nullptr);
}
template <typename... A> const wchar* TextConcatFormat(const wchar* existing, unsigned textId, A... args) {
    static_assert(sizeof...(A) % 2 == 0, "parameters come in (type, value) pairs");
    const TextArg list[] = {TextArg(args)..., TextArg(0u)};
    return TextConcatFormatList(existing, textId, list);
}
inline const wchar* TextConcatId(const wchar* existing, unsigned textId) {
    return TextConcatFormatList(existing, textId, nullptr);
}

// Appends a copy of coded (non-null, non-empty, valid) to the buffer as TextAppendFormat does.
const wchar* TextAppendCoded(TArray<wchar>* buffer, const wchar* coded);
// Scratch copy of existing followed by coded; an empty existing (a lone TERM_FINAL) gives a string that
// starts with CONCAT_CODED.
const wchar* TextConcat(const wchar* existing, const wchar* coded);

// Maps a number to a coded string, or null for an empty text.
using FTextMapParam = const wchar* (*)(uint32_t value);
// Scratch copy of coded whose numeric parameters of types firstType..lastType become segments 10 + (type -
// firstType) holding mapFunc(value), or empty literals 7 + (type - firstType) when it answers null. A result
// that does not validate becomes the coded string of text id 0.
const wchar* TextTranslateParams(const wchar* coded, unsigned firstType, unsigned lastType,
                                 FTextMapParam mapFunc);

// Copies outside text (a name or a line from a server, a file) into dest for use as a literal parameter:
// the characters below STRING_CHAR_FIRST, which no literal may hold, are left out; the copy is cut to
// destChars - 1 characters and always terminated. A null source copies as empty. Returns the characters
// written. A null dest or a destChars of 0 asserts.
unsigned TextCopyLiteral(wchar* dest, const wchar* source, unsigned destChars);

// Returns every scratch buffer handed out since the last call; keeps at most 16 free buffers.
void TextReleaseBuffers();

// Nonzero when string (from anywhere, for instance a server message) is a well-formed coded string whose
// first word is a text id. Never asserts.
int TextValidateCoded(const wchar* string);

// ---- Decoding ------------------------------------------------------------------------------------------

// Receives one finished decode: param as given to TextDecode, text valid only during the call.
using FTextDecodeResult = void (*)(void* param, const wchar* text);
struct TextRequest;

// Starts decoding coded into display text in the current language. resultFunc(param, text) runs exactly
// once unless cancelled, possibly before TextDecode returns (every string cached). A malformed coded
// string, or one that names a text the language has no file for, delivers the empty text and logs an
// Error line. A null resultFunc is a fatal assertion. The request returned is opaque and may already be
// finished (and reused) when TextDecode returns; cancel with TextDecodeCancel, never through it.
TextRequest* TextDecode(const wchar* coded, FTextDecodeResult resultFunc, void* param);
// Cancels every pending request of (resultFunc, param); their resultFunc is never called.
void TextDecodeCancel(FTextDecodeResult resultFunc, void* param);

// Advances the cache clock by elapsedMs, drops strings unused for over a minute, polls the string files
// awaited and serves the requests whose strings arrived.
void TextUpdate(unsigned elapsedMs);

// Asks for a string file by its archive file id; the cache then polls the archive until it is resident.
using FTextDownload = void (*)(uint32_t fileId);
void TextSetDownloadFunc(FTextDownload downloadFunc, unsigned stringsPerFile);
// Registers the string files of one language (archive paths, file i holds ids i * stringsPerFile onward).
// Once per language, after TextSetDownloadFunc.
void TextSetLanguageFiles(unsigned language, unsigned fileCount, const wchar* const* fileIds);
// The number of text ids and the bit array of secure ids (id i is bit i % 8 of byte i / 8, the same bits
// as little-endian 32-bit words), owned by the caller and outliving the context. A second call must pass
// the same count.
void TextSetSecureStrings(unsigned strCount, const uint8_t* bitArray);
void TextSetLanguage(unsigned language);
unsigned TextGetLanguage();
// The player character's sex for the feminine word forms: 1 for female.
void TextSetFeminine(unsigned isFeminine);
