// CtlTextLocal.h: the text the label and the text button hold: a coded string and, once it arrived, its
// decoded text behind it in one buffer; or a plain text alone.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct CtlTextHolder {
    static constexpr int32_t DECODE_PENDING = -1;

    TArray<wchar> buffer; // the coded string with its terminator, then the decoded text with its own
    int32_t decodedStart = DECODE_PENDING; // 0: a plain text (the whole buffer)

    CtlTextHolder() { buffer.SetChunk(128); }
    // The text shown: the decoded or plain text; null while there is none.
    const wchar* Shown() const;
    // The coded string or the plain text; "" for none.
    const wchar* First() const;
    // Holds coded and asks the toolkit to decode it for frameId with code as the user value.
    void SetCoded(uint32_t frameId, const wchar* coded, uint32_t code);
    // Holds at most maxChars characters of text as a plain text.
    void SetLiteral(const wchar* text, unsigned maxChars);
    // Puts the decoded text behind the coded string (replacing an earlier one).
    void Decoded(const wchar* text);
    // Decodes the coded string again (a language change); false for no text or a plain one.
    bool Redecode(uint32_t frameId, uint32_t code);
};
