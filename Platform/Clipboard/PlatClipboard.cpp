// PlatClipboard.cpp: the clipboard on SDL2, with a clipboard of the process's own when no video runs.
#include "Platform/Clipboard/PlatClipboard.h"

#include "Base/Rtl/Str.h"
#include "Platform/Kernel/PlatCritSect.h"
#include "Platform/Library/PlatSdl.h"

namespace {

// UTF-8 to UTF-16 appended to text; false for invalid UTF-8.
bool AppendFromUtf8(TArray<wchar>* text, const char* utf8) {
    unsigned bytes = StrLen(utf8);
    unsigned start = text->Count();
    // Why: UTF-16 never needs more units than UTF-8 has bytes.
    text->SetCount(ArrayCheckCount((uint64_t)start + bytes + 1, sizeof(wchar)));
    int chars = StrFromUtf8(text->Ptr() + start, utf8, bytes + 1, bytes);
    if (chars < 0) {
        text->Trim(start);
        return false;
    }
    text->Trim(start + (unsigned)chars + 1);
    return true;
}

class CPlatClipboardSystem final : public CPlatClipboard {
public:
    bool GetText(TArray<wchar>* text) override {
        if (PlatSdl().SDL_WasInit(SDL_INIT_VIDEO)) {
            if (!PlatSdl().SDL_HasClipboardText()) return false;
            char* utf8 = PlatSdl().SDL_GetClipboardText();
            if (!utf8) return false;
            bool got = AppendFromUtf8(text, utf8);
            PlatSdl().SDL_free(utf8);
            return got;
        }
        CPlatCritSectScope scope(m_lock);
        if (!m_own.Count()) return false;
        text->Add(m_own.Ptr(), m_own.Count());
        return true;
    }

    bool SetText(const wchar* text) override {
        if (PlatSdl().SDL_WasInit(SDL_INIT_VIDEO)) {
            TArray<char> utf8;
            utf8.SetCount(StrUtf8Bytes(text));
            StrToUtf8(utf8.Ptr(), text, utf8.Count());
            return PlatSdl().SDL_SetClipboardText(utf8.Ptr()) == 0;
        }
        CPlatCritSectScope scope(m_lock);
        m_own.Assign(text, StrLen(text) + 1);
        return true;
    }

private:
    CPlatCritSect m_lock;
    TArray<wchar> m_own; // the process's own clipboard: the text and its terminator, or nothing
};

} // namespace

CPlatClipboard* PlatClipboardSystem() {
    static CPlatClipboardSystem s_system;
    return &s_system;
}
