// TextApi.cpp: the text context in its property-context slot, scratch buffers, and the operations that
// build and check coded strings.
#include "Engine/Text/TextLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"

#include <new>

// Keeps a text context in the property slot, made by the slot's creator or on first use, and runs
// the string-building calls on it. A builder picks a target, either the caller's buffer or a
// scratch one, lets TextEncode write into it and ends in Finish, which validates the whole result.
// Scratch buffers pass from freeBuffers to handedOut and return in TextReleaseBuffers. Malformed
// input to the builders asserts, while TextValidateCoded answers 0 and TextTranslateParams falls
// back to text id 0 when its result is malformed.
void TextCacheDestroy(TextContext* context); // TextCache.cpp

namespace {

void* CreateSlot() {
    return TextContextCreate();
}
void DestroySlot(void* object) {
    TextContextDestroy(static_cast<TextContext*>(object));
}

// The comma expression makes both registrations run during static initialisation; the variable
// exists to carry them.
[[maybe_unused]] const unsigned s_slot =
    (PropRegisterCreate(PROP_SLOT_TEXT, CreateSlot), PropRegisterDestroy(PROP_SLOT_TEXT, DestroySlot));

void ValidateFull(const wchar* data, const wchar* term) {
    // Validate answers how far it got, so anything other than term means the string is malformed
    // or stops early. Callers that accept malformed input pass false instead of true.
    const wchar* end = CParser::Validate(data, term, true);
    if (end != term) ASSERT_TEXT("CParser::Validate(data, term, true) == term");
}

const wchar* Finish(TArray<wchar>* target) {
    ValidateFull(target->Ptr(), target->Term());
    return target->Ptr();
}

// Copies existing (a valid coded string, or the lone TERM_FINAL) into a scratch buffer.
TArray<wchar>* CopyExisting(TextContext* context, const wchar* existing) {
    ASSERT(existing);
    // The count includes the terminator, so 1 means an empty string, which is not validated and is
    // stored as a lone TERM_FINAL. When existing is itself a scratch string, its buffer is still
    // in handedOut and cannot be picked as the target.
    const unsigned words = StrLen(existing) + 1;
    if (words > 1) ValidateFull(existing, existing + words);
    TArray<wchar>* target = TextTakeBuffer(context);
    if (words > 1)
        target->Assign(existing, words);
    else
        target->Add(TERM_FINAL);
    return target;
}

void RequireAppendable(const TArray<wchar>* buffer) {
    if (buffer->Count()) ValidateFull(buffer->Ptr(), buffer->Term());
}

void RequireCoded(const wchar* coded) {
    ASSERT(coded && *coded != TERM_FINAL);
    ValidateFull(coded, coded + StrLen(coded) + 1);
}

} // namespace

TextContext* TextContextCreate() {
    TextContext* context = new TextContext{};
    context->recordBytes.SetChunk(256);
    context->decodeIdArray.SetChunk(64);
    context->stringText.SetChunk(128);
    context->m_spanArray.SetChunk(16);
    return context;
}

void TextContextDestroy(TextContext* context) {
    if (!context) return;
    // The cache goes first because it finds its strings, files and requests through the context's
    // own lists.
    TextCacheDestroy(context);
    for (unsigned i = 0; i < context->handedOut.Count(); ++i) delete context->handedOut[i];
    for (unsigned i = 0; i < context->freeBuffers.Count(); ++i) delete context->freeBuffers[i];
    delete context;
}

TextContext* TextContextGet() {
    TextContext* context = static_cast<TextContext*>(PropGetSlot(PROP_SLOT_TEXT));
    if (!context) {
        // The default context runs no creators; its text context is made on first use.
        context = TextContextCreate();
        PropSetSlot(PROP_SLOT_TEXT, context);
    }
    return context;
}

TArray<wchar>* TextTakeBuffer(TextContext* context) {
    TArray<wchar>* buffer;
    if (context->freeBuffers.Count()) {
        buffer = context->freeBuffers[context->freeBuffers.Count() - 1];
        context->freeBuffers.Trim(context->freeBuffers.Count() - 1);
        buffer->Trim(0);
    } else {
        buffer = new TArray<wchar>;
        buffer->SetChunk(128);
    }
    context->handedOut.Add(buffer);
    return buffer;
}

void TextReleaseBuffers() {
    TextContext* context = TextContextGet();
    // From here on the strings handed out earlier may be overwritten or deleted. With 14 free and
    // 5 handed out, the list grows to 19 and the loop below deletes 3 to reach the limit of 16.
    context->freeBuffers.Add(context->handedOut.Ptr(), context->handedOut.Count());
    context->handedOut.Trim(0);
    while (context->freeBuffers.Count() > TEXT_KEEP_FREE_BUFFERS) {
        delete context->freeBuffers[0];
        // Order among free buffers does not matter: the last one fills the hole.
        context->freeBuffers[0] = context->freeBuffers[context->freeBuffers.Count() - 1];
        context->freeBuffers.Trim(context->freeBuffers.Count() - 1);
    }
}

const wchar* TextFormatList(unsigned textId, const TextArg* args) {
    TextContext* context = TextContextGet();
    TArray<wchar>* target = TextTakeBuffer(context);
    TextEncode::Encode(context, target, textId, args);
    return Finish(target);
}

const wchar* TextFormatIntoList(TArray<wchar>* buffer, unsigned textId, const TextArg* args) {
    ASSERT(buffer);
    buffer->Trim(0);
    TextEncode::Encode(TextContextGet(), buffer, textId, args);
    return Finish(buffer);
}

const wchar* TextAppendFormatList(TArray<wchar>* buffer, unsigned textId, const TextArg* args) {
    ASSERT(buffer);
    RequireAppendable(buffer);
    TextEncode::Encode(TextContextGet(), buffer, textId, args);
    return Finish(buffer);
}

const wchar* TextFormatCodedList(const wchar* coded, const TextArg* args) {
    RequireCoded(coded);
    TArray<wchar>* target = TextTakeBuffer(TextContextGet());
    // A string that starts with CONCAT_CODED, as TextConcat makes from an empty existing, has its
    // header one word further on.
    TextEncode::EncodeWithHeader(target, *coded == CONCAT_CODED ? coded + 1 : coded, args);
    return Finish(target);
}

const wchar* TextConcatFormatList(const wchar* existing, unsigned textId, const TextArg* args) {
    TextContext* context = TextContextGet();
    TArray<wchar>* target = CopyExisting(context, existing);
    // An empty existing leaves only its TERM_FINAL, which the encoder turns into CONCAT_CODED.
    TextEncode::Encode(context, target, textId, args);
    return Finish(target);
}

const wchar* TextAppendCoded(TArray<wchar>* buffer, const wchar* coded) {
    ASSERT(buffer);
    RequireCoded(coded);
    RequireAppendable(buffer);
    TextEncode::AppendCoded(buffer, coded);
    return Finish(buffer);
}

const wchar* TextConcat(const wchar* existing, const wchar* coded) {
    RequireCoded(coded);
    TArray<wchar>* target = CopyExisting(TextContextGet(), existing);
    TextEncode::AppendCoded(target, coded);
    return Finish(target);
}

const wchar* TextTranslateParams(const wchar* coded, unsigned firstType, unsigned lastType,
                                 FTextMapParam mapFunc) {
    RequireCoded(coded);
    ASSERT(mapFunc && firstType >= 1 && firstType <= lastType && lastType <= TEXT_PARAM_LAST);
    TArray<wchar>* target = TextTakeBuffer(TextContextGet());
    const wchar* term = coded + StrLen(coded) + 1;
    CParser::TranslateParams(coded, term, firstType, lastType, mapFunc, target);
    // The mapped strings come from the caller's function, so a bad result is replaced rather than
    // asserted, and an empty one is refused too. The fallback reuses the same buffer for the two
    // words 0x0100 and 0.
    if (CParser::Validate(target->Ptr(), target->Term(), false) == target->Term() && target->Count())
        return target->Ptr();
    target->Trim(0);
    target->Add(WORD_VALUE_BASE);
    target->Add(TERM_FINAL);
    return target->Ptr();
}

int TextValidateCoded(const wchar* string) {
    // Validate also accepts a string that starts with CONCAT_CODED, hence the separate test of the
    // first word.
    if (!string || !TextIsIdWord(*string)) return 0;
    const wchar* term = string + StrLen(string) + 1;
    return CParser::Validate(string, term, false) == term;
}

void TextSetSecureStrings(unsigned strCount, const uint8_t* bitArray) {
    TextContext* context = TextContextGet();
    LogMsg(LOG_DEBUG, "TextSetSecureStrings(%u)", strCount);
    ASSERT(!context->secureBits || context->strCount == strCount);
    context->strCount = strCount;
    context->secureBits = bitArray;
}

void TextSetLanguage(unsigned language) {
    ASSERT(language < LANGUAGES);
    // Affects decodes started later; a running one keeps the language copied into its request.
    TextContextGet()->language = language;
}

unsigned TextGetLanguage() {
    return TextContextGet()->language;
}

void TextSetFeminine(unsigned isFeminine) {
    TextContextGet()->isFeminine = isFeminine ? 1 : 0;
}

void TextContextReset() {
    // Requests still pending are deleted without a call to their result function, and language,
    // files and secure bits have to be set again. An empty slot is fine, as TextContextDestroy
    // then does nothing.
    TextContextDestroy(static_cast<TextContext*>(PropGetSlot(PROP_SLOT_TEXT)));
    PropSetSlot(PROP_SLOT_TEXT, TextContextCreate());
}
