// Clipboard.cpp: clipboard text cut to the caller's size, over the platform's clipboard.
#include "Base/Services/Clipboard.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Services/ClipboardLocal.h"
#include "Platform/Clipboard/PlatClipboard.h"

namespace {

// Null selects the system's clipboard; a replacement is only borrowed, since nothing here frees
// it.
CPlatClipboard* s_clipboard = nullptr;

CPlatClipboard* Platform() {
    return s_clipboard ? s_clipboard : PlatClipboardSystem();
}

} // namespace

const wchar* ClipboardGetText(unsigned maxChars, TArray<wchar>* text) {
    ASSERT(maxChars);
    ASSERT(text);
    if (text->Count()) ASSERT_TEXT("!text->Count()");
    if (!Platform()->GetText(text) || !text->Count()) {
        // Drops whatever a failed read may have left, so the caller gets a terminated empty text.
        text->Trim(0);
        text->Add(0);
        return text->Ptr();
    }
    unsigned chars = StrLen(text->Ptr());
    if (chars > maxChars - 1) {
        chars = maxChars - 1;
        // The cut must not leave half a surrogate pair: with maxChars 5, three letters and one
        // pair (5 units) are cut to 4, then to 3.
        if (chars && (*text)[chars - 1] >= 0xD800 && (*text)[chars - 1] <= 0xDBFF) --chars;
    }
    text->Trim(chars);
    // Ptr is taken only after this, because adding may move the storage.
    text->Add(0);
    return text->Ptr();
}

void ClipboardSetText(const wchar* text) {
    ASSERT(text);
    if (!Platform()->SetText(text))
        LogMsg(LOG_ERROR, "ClipboardSetText: the clipboard cannot be written; nothing was set");
}

void ClipboardSetPlatform(CPlatClipboard* clipboard) {
    s_clipboard = clipboard;
}
