// CtlEditLocal.h: the edit's object, shared by its message handling, its drawing and its input-method side,
// and the seam through which it reaches the input method (tests record it).
#pragma once

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlTextLocal.h"

#include "Base/Rtl/Array.h"

// How the edit talks to the input method and the text services; tests swap in a recorder.
struct CtlEditImeOps {
    void (*command)(unsigned command, uint32_t a, uint32_t b);
    void (*setText)(const wchar* text, unsigned chars);
    void (*setSelection)(unsigned caret, unsigned start, unsigned end);
    void (*setTextRect)(int left, int top, int right, int bottom);
};
// Test seam: the operations used; null restores the real ones (the device's command, the text services).
void CtlEditSetImeOps(const CtlEditImeOps* ops);
const CtlEditImeOps& CtlEditIme();
// Test seam: called with every text block of a password edit just before it is released.
void CtlEditSetSecretFreeObserver(void (*observer)(const wchar* block, unsigned chars));

// The indices drawing uses (the caret rule).
struct CtlEditCaret {
    uint32_t primary, secondary, cursor, selection;
    uint32_t blinkSelection, showCaret;
};

// A shown line for drawing behind the text: its characters in the display text, its rectangle and the x of
// its first character.
struct CtlEditLineSpan {
    uint32_t start, chars;
    MathRect rect;
    float x;
};

class CCtlEdit {
public:
    explicit CCtlEdit(uint32_t frameId);
    virtual ~CCtlEdit();
    CCtlEdit(const CCtlEdit&) = delete;
    CCtlEdit& operator=(const CCtlEdit&) = delete;

    // The operations a variant replaces; 1 when the cursor was set.
    virtual unsigned SetCursorFromPoint(const MathVec2& point);
    virtual void SetText(const wchar* text);
    virtual void BuildContent(const FrameMsgContent& content);
    virtual void AfterCreate();
    virtual void KeyDown(const FrameMsgKey& key);
    void MouseDown(const FrameMsgMouse& mouse);
    virtual void MouseWheel(const FrameMsgMouse&) {}
    virtual void ChildNotify(const FrameNotifyRecord&) {}

    // ---- Text and selection (CtlEdit.cpp) ----
    uint32_t Styles() const { return FrameTestStyles(frame, 0xFFFFFFFF); }
    unsigned Length() const { return text.Count() - 1; }
    unsigned Room() const;
    wchar FilterChar(wchar ch, wchar previous, wchar next) const;
    // Re-filters the whole text (when allowed) and cuts it to the capacity; the text services hear of it.
    void Refilter(bool styledOnly, bool report);
    unsigned DeleteRange(uint32_t a, uint32_t b);
    void DeleteSelection();
    void InsertChar(const FrameMsgChar& ch);
    void Insert(const wchar* source, unsigned chars);
    void Invalidate();
    // Sends a notification; false when the frame went away meanwhile.
    bool Notify(unsigned notifyId);
    void Copy();
    void Cut();
    void Paste();
    void SelectAll();
    // The text shown: the prompt while empty, asterisks for a password, else the text; terminated.
    void GetDisplayText(TArray<wchar>* display) const;
    bool PromptShown() const;
    void SetPrompt(const wchar* coded);
    void PromptDecoded(const FrameMsgTextDecoded& decoded);
    void PromptRedecode();
    void Focus(bool gained);
    void MouseMove(const FrameMsgMouse& mouse);
    void UpdateCapsWarning(bool on);
    void FadeCapsWarning();
    void LayoutCapsWarning(const FrameMsgLayout& layout);
    unsigned ShowOsk();
    // Keeps a password's characters from lingering in freed memory: grows or replaces the block itself.
    void ReserveText(unsigned count);
    void WipeText();

    // ---- Drawing (CtlEditDraw.cpp) ----
    CtlEditCaret GetCaret(unsigned displayChars) const;
    float IndicatorMargin() const;
    // Marks and composition clauses behind the characters of each line span.
    void DrawMarks(const wchar* display, unsigned chars, const CtlEditLineSpan* spans,
                   unsigned spanCount) const;
    void Measure(const FrameMsgMeasure& measure) const;

    // ---- Input method (CtlEditIme.cpp) ----
    bool IsImeFocus() const;
    void CompleteComposition();
    void ImeOn();
    void ImeEnd(bool notify);
    void ReportText() const;
    void ReportSelection() const;
    void ImeStatus(const FrameMsgImeStatus& status);
    void ImeSelection(const FrameMsgImeSelection& selection);
    void ImeComposition(const FrameMsgImeComposition& record);
    void PlaceImeWindows(float contentWidth);
    void ImeChildOpen(uint32_t childCode, const void* record);
    void ImeChildClose(uint32_t childCode);

    uint32_t frame;
    uint32_t cursorIndex = 0;
    uint32_t selectionTermIndex = 0;
    TArray<CtlEditImeAttr> imeAttrs;
    uint32_t composing = 0;
    uint32_t imeOn = 0;
    uint32_t targetAsSelection = 0;
    uint32_t imeLanguage = 0;
    uint32_t imeStatus = 0;
    MathVec2 caretAnchor = {0, 0};
    uint32_t laidOut = 0;
    uint32_t oskShown = 0;
    uint32_t oskPending = 0;
    float scrollOffset = 0;
    uint32_t m_maxCharCount = 0xFFFF;
    uint32_t readOnly = 0;
    TArray<wchar> text;   // terminated; Count() >= 1
    CtlTextHolder prompt; // the coded prompt, then its decoded text
    TArray<uint32_t> marks;
    MathVec2 pressPoint = {0, 0};
};

// The process-wide frame of the edit that talks to the input method (0: none).
extern uint32_t g_ctlEditImeFocus;
// The whole display text measured and its width up to index.
float CtlEditTextWidth(uint32_t frameId, const wchar* text, unsigned chars);
// The character index of text at x (nearer edge rule), within chars characters.
unsigned CtlEditHitTest(uint32_t frameId, const wchar* text, unsigned chars, float x);
bool CtlEditIsSpace(wchar ch);
// The edit's object for a new frame: the multi-line one under CTL_EDIT_STYLE_MULTILINE.
CCtlEdit* CtlEditCreateObject(uint32_t frameId, uint32_t styles);
CCtlEdit* CtlEditCreateMultiLine(uint32_t frameId);
// The children's procedures before a class on top changes them (CTL_EDIT_MSG_GET_CHILD_PROCS).
CtlEditChildProcs CtlEditDefaultChildProcs();
// The edit's answer to FRAME_MSG_DRAW_LAYER: the colours of its own kinds.
int32_t CtlEditDrawLayer(const FrameMsgHdr* hdr, const FrameMsgDrawLayer& layer);
