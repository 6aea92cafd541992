// FrameNonclient.cpp: the non-client area of window-like frames: their title and hotkey texts, decoded by
// the text service, and the tracking of the pressed and hovered element with the dragging and resizing by
// caption, edges and corners that follows from it.
#include "Engine/Frame/FrameLocal.h"

#include "Engine/Text/Text.h"

#include <algorithm>
#include <cstring>

namespace {

// One frame's texts: each holds the coded text and its terminator, then, once it arrived, the decoded text
// and its terminator.
struct TextEntry {
    CFrame* frame;
    TArray<wchar> hotkey;
    TArray<wchar> title;
};

constexpr unsigned TEXT_CHUNK = 128;
// The content layers drawn from the texts: the non-client area's (4) and the window chrome's title (3), which
// a title decoded after the first draw must reach too.
constexpr unsigned NC_LAYER_MASK = (1u << 3) | (1u << 4);
constexpr uint32_t CURSOR_STANDARD = 0;
constexpr float DRAG_THRESHOLD_SQ = 16.0f; // a press becomes a drag beyond 4 units
constexpr float MIN_TRACK_SIZE = 10.0f;
constexpr uint32_t LEFT_BUTTON = 1;

TArray<TextEntry*> s_texts; // sorted by frame address

CFrame* s_ncFocus = nullptr;
uint32_t s_click = 0;
uint32_t s_track = 0;
MathVec2 s_pressPoint = {0, 0};
MathVec2 s_startPos = {0, 0};
MathVec2 s_startSize = {0, 0};
bool s_dragStarted = false;
uint32_t s_lastCursor = CURSOR_STANDARD;
uint32_t s_inputFlags = 0; // FRAME_MOUSE_FROM_... of the input being handled

unsigned LowerBound(CFrame* frame) {
    TextEntry** begin = s_texts.Ptr();
    TextEntry** end = s_texts.Term();
    if (!begin) return 0;
    return (unsigned)(std::lower_bound(begin, end, frame,
                                       [](const TextEntry* entry, CFrame* key) {
                                           return (uintptr_t)entry->frame < (uintptr_t)key;
                                       }) -
                      begin);
}

TextEntry* FindEntry(CFrame* frame) {
    const unsigned index = LowerBound(frame);
    return index < s_texts.Count() && s_texts[index]->frame == frame ? s_texts[index] : nullptr;
}

TextEntry* GetEntry(CFrame* frame) {
    const unsigned index = LowerBound(frame);
    if (index < s_texts.Count() && s_texts[index]->frame == frame) return s_texts[index];
    TextEntry* entry = new TextEntry;
    entry->frame = frame;
    entry->hotkey.SetChunk(TEXT_CHUNK);
    entry->title.SetChunk(TEXT_CHUNK);
    s_texts.Insert(entry, index);
    return entry;
}

// The characters of the coded text with its terminator.
unsigned CodedLength(const TArray<wchar>& text) {
    for (unsigned i = 0; i < text.Count(); ++i)
        if (!text[i]) return i + 1;
    return text.Count();
}

const wchar* Decoded(const TArray<wchar>& text) {
    const unsigned coded = CodedLength(text);
    return text.Count() > coded ? text.Ptr() + coded : u"";
}

void Append(TArray<wchar>* text, const wchar* value) {
    unsigned chars = 0;
    while (value[chars]) ++chars;
    text->Add(value, chars + 1);
}

void OnEntryDecoded(TArray<wchar> TextEntry::*member, void* param, const wchar* text) {
    TextEntry* entry = FindEntry((CFrame*)param);
    if (!entry) return;
    TArray<wchar>& array = entry->*member;
    // Why: a result that arrives after an earlier one replaces it rather than following it.
    array.Trim(CodedLength(array));
    Append(&array, text ? text : u"");
    FrameContentInvalidateLayers(entry->frame->msg.m_frameId, NC_LAYER_MASK);
}

void OnTitleDecoded(void* param, const wchar* text) {
    OnEntryDecoded(&TextEntry::title, param, text);
}

void OnHotkeyDecoded(void* param, const wchar* text) {
    OnEntryDecoded(&TextEntry::hotkey, param, text);
}

void Request(CFrame* frame, TArray<wchar>* array, FTextDecodeResult proc) {
    // Why: a decode still pending for the text this one replaces would otherwise land after it.
    TextDecodeCancel(proc, frame);
    TextDecode(array->Ptr(), proc, frame);
}

void SetText(uint32_t frameId, const wchar* coded, const char* name, TArray<wchar> TextEntry::*member,
             FTextDecodeResult proc) {
    CFrame* frame = FrameArg(frameId);
    if (!coded) ASSERT_TEXT(name);
    TArray<wchar>& array = GetEntry(frame)->*member;
    array.Trim(0);
    Append(&array, coded);
    Request(frame, &array, proc);
}

// ---- Tracking ----

uint32_t Bit(uint32_t element) {
    // Why: a frame's own hit test may report any value; only the first 32 have a bit in the mask.
    return element < 32 ? 1u << element : 0;
}

void SetElements(uint32_t click, uint32_t track) {
    if (click == s_click && track == s_track) return;
    uint32_t mask = 0;
    if (click != s_click) mask |= Bit(click) | Bit(s_click);
    if (track != s_track) mask |= Bit(track) | Bit(s_track);
    s_click = click;
    s_track = track;
    if (!s_ncFocus) return;
    FrameMsgNcState record = {s_inputFlags, mask, click, track};
    FrameMsgSend(s_ncFocus, FRAME_MSG_NC_STATE, (uintptr_t)&record, nullptr);
}

uint32_t CursorOf(uint32_t element) {
    switch (element) {
    case FRAME_NC_TOP_LEFT:
    case FRAME_NC_BOTTOM_RIGHT:
        return 5;
    case FRAME_NC_TOP_RIGHT:
    case FRAME_NC_BOTTOM_LEFT:
        return 4;
    case FRAME_NC_RIGHT:
    case FRAME_NC_LEFT:
        return 2;
    case FRAME_NC_TOP:
    case FRAME_NC_BOTTOM:
        return 3;
    default:
        return CURSOR_STANDARD;
    }
}

void SetCursor(uint32_t element) {
    const uint32_t cursor = CursorOf(element);
    if (cursor == s_lastCursor) return;
    s_lastCursor = cursor;
    FrameCursorSelectSystem(cursor);
}

bool IsSizing(uint32_t element) {
    return element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_LEFT;
}
bool LeftSide(uint32_t e) {
    return e == FRAME_NC_TOP_LEFT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_LEFT;
}
bool RightSide(uint32_t e) {
    return e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_RIGHT;
}
bool TopSide(uint32_t e) {
    return e == FRAME_NC_TOP_LEFT || e == FRAME_NC_TOP_RIGHT || e == FRAME_NC_TOP;
}
bool BottomSide(uint32_t e) {
    return e == FRAME_NC_BOTTOM_RIGHT || e == FRAME_NC_BOTTOM_LEFT || e == FRAME_NC_BOTTOM;
}

void PressElement(CFrame* frame, float x, float y, uint32_t buttons, uint32_t element) {
    if (buttons != LEFT_BUTTON) return;
    s_pressPoint = {x, y};
    s_dragStarted = false;
    if (element == FRAME_NC_CAPTION) s_startPos = FrameRectGetTopLeft(frame);
    if (IsSizing(element)) {
        s_startPos = FrameRectGetTopLeft(frame);
        const MathRect& rect = frame->rect.m_windowRect;
        if (!MathRectIsValid(rect)) ASSERT_TEXT("MathRectIsValid(rect)");
        s_startSize = {rect.x1 - rect.x0, rect.y1 - rect.y0};
        const FramePosition& pos = frame->rect.m_position;
        if ((element == FRAME_NC_TOP || element == FRAME_NC_BOTTOM) && pos.left == pos.right)
            s_startSize.x = 0;
        if ((element == FRAME_NC_RIGHT || element == FRAME_NC_LEFT) && pos.bottom == pos.top)
            s_startSize.y = 0;
    }
    if (element == FRAME_NC_CLOSE || (element >= FRAME_NC_TOP_LEFT && element <= FRAME_NC_TOGGLE)) {
        SetCursor(element);
        SetElements(element, element);
    }
}

// Starts the drag or resize once the pointer went past the threshold; false while it has not.
bool Started(CFrame* frame, float dx, float dy, unsigned beginMsg, uint32_t stateBit, uint32_t element) {
    if (s_dragStarted) return true;
    if (dx * dx + dy * dy <= DRAG_THRESHOLD_SQ) {
        SetElements(s_click, element);
        return false;
    }
    s_dragStarted = true;
    const uint32_t frameId = frame->msg.m_frameId;
    FrameStateChange(frame, stateBit, 0, 0);
    FrameMsgSend(frame, beginMsg, 0, nullptr);
    return FrameValidate(frameId) && s_ncFocus == frame;
}

void Resize(CFrame* frame, float dx, float dy) {
    const uint32_t e = s_click;
    float w = s_startSize.x, h = s_startSize.y;
    if (LeftSide(e)) w = s_startSize.x - dx;
    if (RightSide(e)) w = s_startSize.x + dx;
    if (TopSide(e)) h = s_startSize.y + dy;
    if (BottomSide(e)) h = s_startSize.y - dy;
    w = std::max(w, MIN_TRACK_SIZE);
    h = std::max(h, MIN_TRACK_SIZE);
    FrameIntSize minSize;
    FrameGetMinSize(&minSize, frame->msg.m_frameId);
    const int16_t* maxSize = frame->rect.m_maxSize;
    w = std::max(w, (float)minSize.x);
    h = std::max(h, (float)minSize.y);
    if (maxSize[0] > 0) w = std::min(w, (float)maxSize[0]);
    if (maxSize[1] > 0) h = std::min(h, (float)maxSize[1]);
    float x = s_startPos.x, y = s_startPos.y;
    if (LeftSide(e)) x = s_startPos.x - (w - s_startSize.x);
    if (TopSide(e)) y = s_startPos.y + s_startSize.y - h;
    FrameRectSetTopLeft(frame, {x, y});
    FrameRectSetSize(frame, {w, h});
}

// The client area belongs to the mouse layer: over it no element is tracked here.
uint32_t Tracked(uint32_t element) {
    return element == FRAME_NC_CLIENT ? FRAME_NC_NONE : element;
}

void MoveOverElement(CFrame* frame, float x, float y, uint32_t element) {
    element = Tracked(element);
    x = std::clamp(x, 0.0f, 1.0f);
    y = std::clamp(y, 0.0f, 1.0f);
    const MathVec2 root = FrameRootSize();
    const float dx = (x - s_pressPoint.x) * root.x, dy = (y - s_pressPoint.y) * root.y;
    if (s_click == FRAME_NC_CLOSE) {
        SetElements(s_click, element);
    } else if (s_click == FRAME_NC_CAPTION) {
        if (!Started(frame, dx, dy, FRAME_MSG_NC_MOVE_BEGIN, FRAME_STATE_MOVING, element)) return;
        FrameRectSetTopLeft(frame, {s_startPos.x + dx, s_startPos.y - dy});
        SetElements(s_click, s_click);
    } else if (IsSizing(s_click)) {
        if (!Started(frame, dx, dy, FRAME_MSG_NC_SIZE_BEGIN, FRAME_STATE_SIZING, element)) return;
        Resize(frame, dx, dy);
        SetElements(s_click, s_click);
    } else if (!s_click) {
        SetElements(0, element);
        SetCursor(element);
    }
}

// Ends a drag or resize in progress: the state bit goes and the frame hears of it. False when the frame went.
bool EndTracking(CFrame* frame) {
    if (!s_dragStarted) return true;
    s_dragStarted = false;
    const uint32_t frameId = frame->msg.m_frameId;
    if (s_click == FRAME_NC_CAPTION) {
        FrameStateChange(frame, 0, FRAME_STATE_MOVING, 0);
        FrameMsgSend(frame, FRAME_MSG_NC_MOVE_END, 0, nullptr);
    } else if (IsSizing(s_click)) {
        FrameStateChange(frame, 0, FRAME_STATE_SIZING, 0);
        FrameMsgSend(frame, FRAME_MSG_NC_SIZE_END, 0, nullptr);
    }
    return FrameValidate(frameId);
}

void ReleaseElement(CFrame* frame, uint32_t element) {
    const uint32_t frameId = frame->msg.m_frameId;
    if (!EndTracking(frame) || s_ncFocus != frame) return;
    if (s_click == FRAME_NC_TOGGLE) {
        frame->rect.m_position.pinFlags ^= FRAME_PIN_MARK;
        FrameRectQueue(frame);
        FrameMsgNcToggle record = {frameId, (frame->rect.m_position.pinFlags & FRAME_PIN_MARK) ? 1u : 0u};
        FrameMsgSend(frame, FRAME_MSG_NC_TOGGLE, (uintptr_t)&record, nullptr);
        if (!FrameValidate(frameId) || s_ncFocus != frame) return;
    } else if (s_click == FRAME_NC_CLOSE && element == FRAME_NC_CLOSE) {
        FrameCloseFrame(frame);
        if (!FrameValidate(frameId) || s_ncFocus != frame) return;
    }
    SetCursor(element);
    SetElements(0, Tracked(element));
}

// Input for the frame the pointer is over; its state messages carry the device the input came from.
bool TakeInput(CFrame* frame) {
    if (frame != s_ncFocus) return false;
    const unsigned mode = FrameMouseGetInputMode();
    s_inputFlags = 0;
    if (mode == FRAME_INPUT_GAMEPAD_CURSOR) s_inputFlags = FRAME_MOUSE_FROM_GAMEPAD;
    if (mode == FRAME_INPUT_TOUCH) s_inputFlags = FRAME_MOUSE_FROM_TOUCH;
    return true;
}

} // namespace

// ---- What the mouse layer and the frame system call ----

void FrNonclientSetFocus(CFrame* frame) {
    s_ncFocus = frame;
}

void FrNonclientEnd(CFrame* frame) {
    if (frame != s_ncFocus) return;
    // Why: a frame released in the middle of a drag (disabled, or going) would keep its moving or sizing
    // state with nobody left to end it.
    if (s_dragStarted && !EndTracking(frame)) {
        s_click = s_track = 0;
        s_ncFocus = nullptr;
        return;
    }
    SetElements(0, 0);
    s_ncFocus = nullptr;
}

void FrNonclientPress(CFrame* frame, float x, float y, uint32_t buttons, uint32_t element) {
    if (TakeInput(frame)) PressElement(frame, x, y, buttons, element);
}

void FrNonclientMove(CFrame* frame, float x, float y, uint32_t element) {
    if (TakeInput(frame)) MoveOverElement(frame, x, y, element);
}

void FrNonclientRelease(CFrame* frame, uint32_t element) {
    if (TakeInput(frame)) ReleaseElement(frame, element);
}

void FrNonclientGetElements(CFrame* frame, uint32_t* clickElement, uint32_t* trackElement) {
    if (!clickElement) ASSERT_TEXT("clickElement");
    if (!trackElement) ASSERT_TEXT("trackElement");
    const bool tracked = frame == s_ncFocus;
    *clickElement = tracked ? s_click : 0;
    *trackElement = tracked ? s_track : 0;
}

void FrameNcRemove(CFrame* frame) {
    if (frame == s_ncFocus) ASSERT_TEXT("this != s_focus");
    const unsigned index = LowerBound(frame);
    if (index >= s_texts.Count() || s_texts[index]->frame != frame) return;
    TextEntry* entry = s_texts[index];
    TextDecodeCancel(OnTitleDecoded, frame);
    TextDecodeCancel(OnHotkeyDecoded, frame);
    for (unsigned i = index + 1; i < s_texts.Count(); ++i) s_texts[i - 1] = s_texts[i];
    s_texts.Trim(s_texts.Count() - 1);
    delete entry;
    if (!s_texts.Count()) s_texts.Clear();
}

void FrameNcRedecodeTitles() {
    for (unsigned i = 0; i < s_texts.Count(); ++i) {
        TextEntry* entry = s_texts[i];
        if (!entry->title.Count()) continue;
        entry->title.Trim(CodedLength(entry->title));
        Request(entry->frame, &entry->title, OnTitleDecoded);
    }
}

// ---- Entry points ----

void FrameSetTitle(uint32_t frameId, const wchar* encodedTitle) {
    SetText(frameId, encodedTitle, "encodedTitle", &TextEntry::title, OnTitleDecoded);
}

void FrameSetHotkeyText(uint32_t frameId, const wchar* encodedHotkey) {
    SetText(frameId, encodedHotkey, "encodedHotkey", &TextEntry::hotkey, OnHotkeyDecoded);
}

const wchar* FrameGetTitle(uint32_t frameId) {
    const TextEntry* entry = FindEntry(FrameArg(frameId));
    // Why: a frame with only a hotkey text has an entry but no title; it answers the empty text like one
    // without an entry, as the call promises, rather than failing.
    return entry && entry->title.Count() ? Decoded(entry->title) : u"";
}

const wchar* FrameGetHotkeyText(uint32_t frameId) {
    const TextEntry* entry = FindEntry(FrameArg(frameId));
    return entry && entry->hotkey.Count() ? Decoded(entry->hotkey) : u"";
}
