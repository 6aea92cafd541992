// PlatIme.h: the window system's input method, shaped like the calls the input-method layer makes of it:
// the keyboard layout, turning text input on and off, the composition, the candidate list and the open
// state. Tests swap in a fake that returns scripted results and records its calls.
#pragma once

#include "Base/Rtl/Types.h"
#include "Platform/Window/PlatWindow.h"

#include <cstdint>

// PlatImeBackEnd::Notify actions and their values.
constexpr uint32_t NI_CLOSECANDIDATE = 0x11, NI_SELECTCANDIDATESTR = 0x12, NI_COMPOSITIONSTR = 0x15;
constexpr uint32_t NI_SETCANDIDATE_PAGESTART = 0x16;
constexpr uint32_t CPS_COMPLETE = 1, CPS_CANCEL = 4;
// Conversion-mode bit: the input method produces the language's own script.
constexpr uint32_t IME_CMODE_NATIVE = 1;

// A rectangle, right and bottom exclusive.
struct PlatImeRect {
    int left, top, right, bottom;
};

// Candidate list 0 of the input method: total entries, selected entry, first entry of the shown page, and
// the page's size as the input method reports them (unchecked: the caller bounds them).
struct PlatImeCandInfo {
    uint32_t count;
    uint32_t selection;
    uint32_t pageStart;
    uint32_t pageSize;
};

class CPlatImeBackEnd {
public:
    // The keyboard layout: language id in the low 16 bits, device in bits 16-31 (0xE... for a classic
    // input method).
    virtual uint32_t GetKeyboardLayout() = 0;
    // Text input on (the layer's input context associated with the window) or off.
    virtual void SetEnabled(HPlatWindow window, bool enabled) = 0;
    // One part of the current composition by GCS_* index, as the system's composition-string call answers:
    // GCS_COMPSTR and GCS_RESULTSTR: UTF-16 text; GCS_COMPATTR: one byte per character; GCS_COMPCLAUSE:
    // 32-bit character offsets. Bytes copied (at most bytes); with bytes 0 the bytes needed. GCS_CURSORPOS
    // answers the caret's character position. Negative when there is no such data.
    virtual int GetCompositionString(uint32_t index, void* dest, unsigned bytes) = 0;
    // False when no candidate list is open.
    virtual bool GetCandidateInfo(PlatImeCandInfo* info) = 0;
    // Candidate index as terminated text cut to chars - 1; characters written, 0 when there is none.
    virtual unsigned GetCandidate(unsigned index, wchar* dest, unsigned chars) = 0;
    virtual bool GetOpenStatus() = 0;
    virtual uint32_t GetConversionMode() = 0;
    // NI_* action on the layer's context; false when the input method cannot do it.
    virtual bool Notify(uint32_t action, uint32_t index, uint32_t value) = 0;
    // The real key behind a key message that the input method is processing (VK_PROCESSKEY); 0 when none.
    virtual unsigned GetVirtualKey(HPlatWindow window) = 0;
    // Where the focused text is, in the window's client pixels: the input method places its candidate and
    // composition windows beside it.
    virtual void SetTextRect(HPlatWindow window, const PlatImeRect& pixels) = 0;

protected:
    ~CPlatImeBackEnd() = default;
};

// The back end in use: the window system's unless a test set a fake. Window thread.
CPlatImeBackEnd* PlatImeGet();
// Test seam: use fake from now on (null: the window system's again). The fake stays the caller's.
void PlatImeSetFake(CPlatImeBackEnd* fake);
// A rectangle in a window's pixels in the window system's coordinates: scaled by the window's size over its
// size in pixels (they differ on a dense screen); unchanged when either size is unknown (0).
PlatImeRect PlatImeScaleRect(const PlatImeRect& pixels, int windowWidth, int windowHeight, int pixelWidth,
                             int pixelHeight);
