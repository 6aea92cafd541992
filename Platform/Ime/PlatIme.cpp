// PlatIme.cpp: the input method on SDL's text input and text-editing events.
#include "Platform/Ime/PlatIme.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Str.h"
#include "Platform/Ime/PlatImeSystem.h"
#include "Platform/Library/PlatSdl.h"

#include <cstdlib>
#include <cstring>

namespace {

// Attributes of the composition's characters (as the system numbers them).
constexpr uint8_t ATTR_INPUT = 0, ATTR_TARGET_CONVERTED = 1;

// Longest composition or result kept, in UTF-16 units.
constexpr unsigned MAX_CHARS = 256;

class CPlatImeSdl final : public CPlatImeBackEnd {
public:
    uint32_t GetKeyboardLayout() override;
    void SetEnabled(HPlatWindow window, bool enabled) override;
    int GetCompositionString(uint32_t index, void* dest, unsigned bytes) override;
    bool GetCandidateInfo(PlatImeCandInfo*) override { return false; }
    unsigned GetCandidate(unsigned, wchar* dest, unsigned chars) override {
        if (chars) dest[0] = 0;
        return 0;
    }
    bool GetOpenStatus() override { return PlatSdl().SDL_WasInit(SDL_INIT_VIDEO) && m_enabled; }
    uint32_t GetConversionMode() override { return IME_CMODE_NATIVE; }
    bool Notify(uint32_t action, uint32_t index, uint32_t value) override;
    unsigned GetVirtualKey(HPlatWindow) override { return 0; }
    void SetTextRect(HPlatWindow window, const PlatImeRect& pixels) override;

    void OnEditing(HPlatWindow window, const char* text, int start, int length);
    bool OnCommit(HPlatWindow window, const char* text);

private:
    void EndComposition(HPlatWindow window, bool commit);

    HPlatWindow m_window{};
    bool m_enabled = false;
    bool m_composing = false;
    wchar m_comp[MAX_CHARS + 1] = {};
    unsigned m_compChars = 0;
    unsigned m_cursor = 0;
    unsigned m_selected = 0; // characters selected after the cursor: the clause being converted
    wchar m_result[MAX_CHARS + 1] = {};
    unsigned m_resultChars = 0;
};

CPlatImeSdl s_systemIme;
CPlatImeBackEnd* s_fakeIme;

// Language id of the user's locale for the input method's keyboard layout: the languages with input
// methods get their own, everything else US English.
uint16_t LocaleLanguage() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* locale = nullptr;
    for (const char* name : names) {
        locale = getenv(name);
        if (locale && *locale) break;
    }
    if (!locale) return 0x0409;
    if (!strncmp(locale, "ja", 2)) return 0x0411;
    if (!strncmp(locale, "ko", 2)) return 0x0412;
    if (!strncmp(locale, "zh", 2)) {
        if (!strncmp(locale, "zh_TW", 5) || !strncmp(locale, "zh_HK", 5) || !strncmp(locale, "zh_MO", 5))
            return 0x0404;
        return 0x0804;
    }
    return 0x0409;
}

int Utf8ToUnits(const char* text, wchar* dest, unsigned chars) {
    int count = StrFromUtf8(dest, text, chars);
    return count < 0 ? 0 : count;
}

void CPlatImeSdl::SetTextRect(HPlatWindow, const PlatImeRect& pixels) {
    if (!PlatSdl().SDL_WasInit(SDL_INIT_VIDEO)) return;
    // Why: the text input's rectangle belongs to the window with the keyboard focus, which is the one
    // the text goes to.
    int width = 0, height = 0, pixelWidth = 0, pixelHeight = 0;
    if (SDL_Window* focus = PlatSdl().SDL_GetKeyboardFocus()) {
        PlatSdl().SDL_GetWindowSize(focus, &width, &height);
        PlatSdl().SDL_GetWindowSizeInPixels(focus, &pixelWidth, &pixelHeight);
    }
    const PlatImeRect r = PlatImeScaleRect(pixels, width, height, pixelWidth, pixelHeight);
    SDL_Rect rect = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    PlatSdl().SDL_SetTextInputRect(&rect);
}

uint32_t CPlatImeSdl::GetKeyboardLayout() {
    const uint32_t language = LocaleLanguage();
    return language << 16 | language;
}

void CPlatImeSdl::SetEnabled(HPlatWindow window, bool enabled) {
    if (!PlatSdl().SDL_WasInit(SDL_INIT_VIDEO)) return;
    const bool was = m_enabled;
    m_enabled = enabled;
    m_window = window;
    // Why: SDL delivers typed characters only while its text input runs; an input method switched off must
    // still let plain typing through, as the system's does, so text input stays on and only compositions
    // are refused while off.
    PlatSdl().SDL_StartTextInput();
    if (!enabled && m_composing) EndComposition(window, false);
    // Why: the layer learns the input method's open state from this notification, as it would from the
    // system when a context is associated.
    if (was != enabled && window != PLAT_WINDOW_NONE)
        PlatWindowPost(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
}

int CPlatImeSdl::GetCompositionString(uint32_t index, void* dest, unsigned bytes) {
    unsigned need;
    const void* source;
    uint8_t attrs[MAX_CHARS];
    uint32_t clauses[4];
    switch (index) {
    case GCS_CURSORPOS:
        return m_composing ? (int)m_cursor : -1;
    case GCS_COMPSTR:
        need = m_compChars * 2;
        source = m_comp;
        break;
    case GCS_RESULTSTR:
        need = m_resultChars * 2;
        source = m_result;
        break;
    case GCS_COMPATTR: {
        if (!m_composing) return -1;
        for (unsigned i = 0; i < m_compChars; ++i)
            attrs[i] = (i >= m_cursor && i < m_cursor + m_selected) ? ATTR_TARGET_CONVERTED : ATTR_INPUT;
        need = m_compChars;
        source = attrs;
        break;
    }
    case GCS_COMPCLAUSE: {
        if (!m_composing) return -1;
        // The selected run is the clause being converted; the text before and after it are clauses too.
        unsigned count = 0;
        clauses[count++] = 0;
        if (m_selected && m_cursor > 0) clauses[count++] = m_cursor;
        if (m_selected && m_cursor + m_selected < m_compChars) clauses[count++] = m_cursor + m_selected;
        clauses[count++] = m_compChars;
        need = count * 4;
        source = clauses;
        break;
    }
    default:
        return -1;
    }
    if (!bytes) return (int)need;
    if (need > bytes) need = bytes;
    memcpy(dest, source, need);
    return (int)need;
}

bool CPlatImeSdl::Notify(uint32_t action, uint32_t index, uint32_t) {
    if (action != NI_COMPOSITIONSTR || !PlatSdl().SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (index != CPS_CANCEL && index != CPS_COMPLETE) return false;
    if (m_composing) EndComposition(m_window, index == CPS_COMPLETE);
    PlatSdl().SDL_ClearComposition();
    return true;
}

void CPlatImeSdl::EndComposition(HPlatWindow window, bool commit) {
    // A committed composition reports only its result; a cancelled one an empty composition.
    uint32_t flags = GCS_COMPSTR | GCS_CURSORPOS;
    if (commit) {
        memcpy(m_result, m_comp, sizeof(m_result));
        m_resultChars = m_compChars;
        flags = GCS_RESULTSTR;
    }
    m_composing = false;
    m_compChars = m_cursor = m_selected = 0;
    m_comp[0] = 0;
    PlatWindowPost(window, WM_IME_COMPOSITION, 0, flags);
    PlatWindowPost(window, WM_IME_ENDCOMPOSITION, 0, 0);
}

void CPlatImeSdl::OnEditing(HPlatWindow window, const char* text, int start, int length) {
    m_window = window;
    if (!*text || !m_enabled) {
        if (m_composing) EndComposition(window, false);
        return;
    }
    m_compChars = (unsigned)Utf8ToUnits(text, m_comp, arrsize(m_comp));
    // Why: the positions come from the input method; they are bounded before they index the text.
    m_cursor = start < 0 ? 0 : (unsigned)start > m_compChars ? m_compChars : (unsigned)start;
    m_selected = length < 0 ? 0 : (unsigned)length;
    if (m_selected > m_compChars - m_cursor) m_selected = m_compChars - m_cursor;
    if (!m_composing) {
        m_composing = true;
        PlatWindowPost(window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    PlatWindowPost(window, WM_IME_COMPOSITION, 0,
                   GCS_COMPSTR | GCS_CURSORPOS | GCS_COMPATTR | GCS_COMPCLAUSE);
}

bool CPlatImeSdl::OnCommit(HPlatWindow window, const char* text) {
    if (!m_composing) return false;
    m_resultChars = (unsigned)Utf8ToUnits(text, m_result, arrsize(m_result));
    m_composing = false;
    m_compChars = m_cursor = m_selected = 0;
    m_comp[0] = 0;
    PlatWindowPost(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    PlatWindowPost(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

} // namespace

PlatImeRect PlatImeScaleRect(const PlatImeRect& pixels, int windowWidth, int windowHeight, int pixelWidth,
                             int pixelHeight) {
    if (windowWidth <= 0 || windowHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return pixels;
    auto x = [&](int v) { return (int)((int64_t)v * windowWidth / pixelWidth); };
    auto y = [&](int v) { return (int)((int64_t)v * windowHeight / pixelHeight); };
    return {x(pixels.left), y(pixels.top), x(pixels.right), y(pixels.bottom)};
}

CPlatImeBackEnd* PlatImeGet() {
    return s_fakeIme ? s_fakeIme : &s_systemIme;
}

void PlatImeSetFake(CPlatImeBackEnd* fake) {
    s_fakeIme = fake;
}

void PlatImeSystemOnEditing(HPlatWindow window, const char* textUtf8, int start, int length) {
    s_systemIme.OnEditing(window, textUtf8, start, length);
}

bool PlatImeSystemOnCommit(HPlatWindow window, const char* textUtf8) {
    return s_systemIme.OnCommit(window, textUtf8);
}
