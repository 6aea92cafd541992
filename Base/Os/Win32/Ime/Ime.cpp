// Ime.cpp: the input method's plain mode: a copy of the focused edit control's text kept up to date from
// composition messages, and the composition, candidate, reading and status records made from it.
#include "Base/Os/Win32/Ime/Ime.h"

#include "Base/Os/Win32/Ime/Ctf.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Platform/Ime/PlatIme.h"
#include "Platform/Input/PlatKeyMap.h"
#include "Platform/Input/PlatKeyState.h"

namespace {

// Longest composition or result string read from the input method, in characters.
constexpr unsigned MAX_COMP_CHARS = 255;
// Most candidates looked at when pages are built from the candidates' lengths.
constexpr unsigned MAX_SCANNED_CANDIDATES = 4096;
// Characters that one page holds when pages are built from the candidates' lengths.
constexpr unsigned PAGE_CHARS = 9;

struct Composition {
    TArray<wchar> text; // the edit control's text with its terminator
    unsigned start, end, caret;
    bool composing;
    bool korean;
    unsigned clauseCount;
    ImeClause clauses[IME_MAX_CLAUSES];
};

struct ImeState {
    HPlatWindow window;
    bool enabled;
    bool displayMode;
    uint32_t layout;
    unsigned lang;
    bool vertical;
    bool listFlag;
    bool candidatesOpen;
    Composition* comp;
};

ImeState s_ime{};

unsigned DeviceNumber(uint32_t layout) {
    return (layout >> 16) & 0x1FFF;
}

// The input method's identity (file, version) cannot be known on this system: every identity-specific
// rule takes its "unknown" branch.
constexpr bool IDENTITY_KNOWN = false;

unsigned TextLength() {
    return s_ime.comp->text.Count() - 1;
}

// Replaces text[start, end) of the copy with chars characters; returns the new end of the inserted run.
unsigned Replace(unsigned start, unsigned end, const wchar* chars, unsigned count) {
    TArray<wchar>& text = s_ime.comp->text;
    const unsigned length = TextLength();
    // Why: the edit control sends its text and its selection separately, so a stale range is bounded.
    if (end > length) end = length;
    if (start > end) start = end;
    const unsigned tail = length - end;
    const unsigned newLength = start + count + tail;
    if (newLength + 1 > text.Count()) text.SetCount(newLength + 1);
    memmove(text.Ptr() + start + count, text.Ptr() + end, (tail + 1) * sizeof(wchar));
    if (count) memcpy(text.Ptr() + start, chars, count * sizeof(wchar));
    text.Trim(newLength + 1);
    return start + count;
}

// A composition string of the back end: characters read (at most MAX_COMP_CHARS), 0 when none.
unsigned ReadComposition(uint32_t index, wchar* dest) {
    int bytes = PlatImeGet()->GetCompositionString(index, dest, MAX_COMP_CHARS * sizeof(wchar));
    if (bytes <= 0) return 0;
    return (unsigned)bytes / sizeof(wchar) > MAX_COMP_CHARS ? MAX_COMP_CHARS
                                                            : (unsigned)bytes / sizeof(wchar);
}

void ReadClauses(unsigned compStart, unsigned compChars) {
    Composition& c = *s_ime.comp;
    uint8_t attrs[MAX_COMP_CHARS];
    uint32_t offsets[IME_MAX_CLAUSES + 1];
    int attrBytes = PlatImeGet()->GetCompositionString(GCS_COMPATTR, attrs, sizeof(attrs));
    int offsetBytes = PlatImeGet()->GetCompositionString(GCS_COMPCLAUSE, offsets, sizeof(offsets));
    const unsigned attrCount = attrBytes > 0 ? (unsigned)attrBytes : 0;
    const unsigned offsetCount = offsetBytes > 0 ? (unsigned)offsetBytes / 4 : 0;
    for (unsigned i = 0; i + 1 < offsetCount; ++i) {
        // Why: the offsets come from the input method; a clause outside the composition is not kept.
        if (offsets[i] > offsets[i + 1] || offsets[i + 1] > compChars) {
            LOG_ONCE(LOG_ERROR,
                     "ImeWindowFilter: the input method's clause %u lies outside the composition; "
                     "the clauses after it are left out",
                     i);
            break;
        }
        const unsigned attr = offsets[i] < attrCount ? attrs[offsets[i]] : 6;
        c.clauses[c.clauseCount++] =
            ImeClause{compStart + offsets[i], compStart + offsets[i + 1], attr <= 5 ? attr : 6};
    }
}

// Posts the composition as a reading record (traditional Chinese with an unknown input method).
void PostReading(const wchar* chars, unsigned count) {
    const unsigned bytes = sizeof(ImeReadingHdr) + count * 4;
    uint8_t* block = (uint8_t*)MemAlloc(bytes, 2, __FILE__, __LINE__);
    *(ImeReadingHdr*)block = ImeReadingHdr{1, count, -1, count * 4};
    uint16_t* units = (uint16_t*)(block + sizeof(ImeReadingHdr));
    for (unsigned i = 0; i < count; ++i) units[i * 2] = chars[i];
    OsInputPostMsg(OsWinMsg{s_ime.window, WM_OS_IME_READING, 0, 0, block});
}

void UpdateComposition(uint32_t flags) {
    Composition& c = *s_ime.comp;
    wchar chars[MAX_COMP_CHARS];
    if (flags & GCS_RESULTSTR) {
        const unsigned count = ReadComposition(GCS_RESULTSTR, chars);
        c.start = c.end = Replace(c.start, c.end, chars, count);
        c.composing = false;
    }
    if (!(flags & GCS_COMPSTR)) return;
    const unsigned count = ReadComposition(GCS_COMPSTR, chars);
    if (s_ime.lang == IME_LANG_CHT && !IDENTITY_KNOWN) {
        PostReading(chars, count);
        return;
    }
    if (c.start > TextLength()) c.start = TextLength();
    c.end = Replace(c.start, c.end, chars, count);
    int cursor = PlatImeGet()->GetCompositionString(GCS_CURSORPOS, nullptr, 0);
    // Why: the caret position comes from the input method and is bounded to the composition.
    if (cursor < 0) cursor = 0;
    if ((unsigned)cursor > count) cursor = (int)count;
    c.caret = c.start + (unsigned)cursor;
    c.korean = s_ime.lang == IME_LANG_KOR;
    c.composing = true;
    c.clauseCount = 0;
    if (s_ime.lang == IME_LANG_JPN) ReadClauses(c.start, count);
}

void* BuildComposition() {
    const Composition& c = *s_ime.comp;
    const unsigned textBytes = c.text.Count() * sizeof(wchar);
    const unsigned clauseBytes = c.clauseCount * sizeof(ImeClause);
    uint8_t* block =
        (uint8_t*)MemAlloc(sizeof(ImeCompositionHdr) + textBytes + clauseBytes, 0, __FILE__, __LINE__);
    *(ImeCompositionHdr*)block = ImeCompositionHdr{c.start,  c.end,         c.caret,   c.composing,
                                                   c.korean, c.clauseCount, textBytes, clauseBytes};
    MemCopy(block + sizeof(ImeCompositionHdr), c.text.Ptr(), textBytes);
    if (clauseBytes) MemCopy(block + sizeof(ImeCompositionHdr) + textBytes, c.clauses, clauseBytes);
    return block;
}

// Candidate index as shown: cut before its first character of code 32 or below, at most 255 characters.
unsigned ReadCandidate(unsigned index, wchar* dest) {
    wchar buffer[IME_CANDIDATE_CHARS + 1];
    PlatImeGet()->GetCandidate(index, buffer, arrsize(buffer));
    unsigned count = 0;
    while (count < IME_CANDIDATE_CHARS && buffer[count] > 32) ++count;
    if (dest) {
        MemCopy(dest, buffer, count * sizeof(wchar));
        dest[count] = 0;
    }
    return count;
}

void* BuildCandidates() {
    PlatImeCandInfo info;
    if (!PlatImeGet()->GetCandidateInfo(&info)) return nullptr;
    const unsigned total = info.count;
    unsigned first, count;
    if (s_ime.lang == IME_LANG_CHS && (IDENTITY_KNOWN || DeviceNumber(s_ime.layout) == 4)) {
        // Pages hold as many candidates as fit in nine characters (at least one each).
        first = count = 0;
        unsigned pageStart = 0, chars = 0;
        const unsigned scanned = total < MAX_SCANNED_CANDIDATES ? total : MAX_SCANNED_CANDIDATES;
        for (unsigned i = 0; i < scanned; ++i) {
            const unsigned length = ReadCandidate(i, nullptr);
            if (i > pageStart && chars + length > PAGE_CHARS) {
                if (info.selection >= pageStart && info.selection < i) break;
                pageStart = i;
                chars = 0;
            }
            chars += length;
            first = pageStart;
            count = i + 1 - pageStart;
        }
    } else {
        count = info.pageSize < IME_MAX_CANDIDATES ? info.pageSize : IME_MAX_CANDIDATES;
        first = info.pageStart;
        // Why: an input method may report a page size of 0, which must not divide.
        if (s_ime.lang == IME_LANG_JPN && info.selection != info.pageStart && count)
            first = info.selection - info.selection % count;
    }
    if (count > IME_MAX_CANDIDATES) count = IME_MAX_CANDIDATES;

    ImeCandidateRecord* record =
        (ImeCandidateRecord*)MemAlloc(sizeof(ImeCandidateRecord), 2, __FILE__, __LINE__);
    const bool noSelection = s_ime.lang == IME_LANG_KOR ||
                             ((s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS) && !IDENTITY_KNOWN);
    record->vertical = s_ime.vertical;
    record->total = total;
    record->listFlag = s_ime.listFlag;
    record->selected = noSelection ? -1 : (int32_t)info.selection;
    record->first = first;
    record->countShown = count;
    wchar* out = record->strings;
    for (unsigned i = 0; i < count && first + i < total; ++i) {
        const unsigned length = ReadCandidate(first + i, out);
        out += length + 1;
        ++record->stringCount;
    }
    record->stringBytes = (unsigned)(out - record->strings) * sizeof(wchar);
    return record;
}

unsigned Indicator() {
    const unsigned device = DeviceNumber(s_ime.layout);
    if (s_ime.lang == IME_LANG_CHT) {
        if (device >= 1 && device <= 9) return device;
        return device == 31 ? 10 : device == 32 ? 11 : 0;
    }
    if (s_ime.lang == IME_LANG_CHS) {
        if (device >= 1 && device <= 5) return device;
        switch (device) {
        case 14:
            return 6;
        case 16:
            return 4;
        case 33:
            return 7;
        case 34:
            return 8;
        default:
            return 0;
        }
    }
    return 1;
}

void LayoutStep() {
    const uint32_t layout = PlatImeGet()->GetKeyboardLayout();
    if (layout == s_ime.layout) return;
    s_ime.layout = layout;
    s_ime.listFlag = true;
    s_ime.lang = ImeGetLanguage(layout & 0xFFFF);
    s_ime.vertical = s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS || s_ime.lang == IME_LANG_JPN;
    if (s_ime.lang == IME_LANG_CHT && DeviceNumber(layout) == 6) s_ime.listFlag = false;
}

void Status(bool layoutStep, OsMsg* msg) {
    if (layoutStep) LayoutStep();
    bool open = PlatImeGet()->GetOpenStatus();
    const bool native = (PlatImeGet()->GetConversionMode() & IME_CMODE_NATIVE) != 0;
    if (open && !native &&
        (s_ime.lang == IME_LANG_KOR || s_ime.lang == IME_LANG_CHT || s_ime.lang == IME_LANG_CHS))
        open = false;
    *msg = OsMsg{OS_MSG_IME_STATUS, 0, 0, open ? Indicator() << 16 | 1 : 0, s_ime.lang, nullptr};
}

bool WithData(const OsWinMsg& record, OsMsg* msg, uint32_t type) {
    if (!record.data) return false;
    msg->type = type;
    msg->data = record.data;
    return true;
}

bool FilterNotify(OsWinMsg* record) {
    switch (record->wParam) {
    case IMN_OPENCANDIDATE:
    case IMN_CHANGECANDIDATE:
        if (record->lParam != 1) return true;
        s_ime.candidatesOpen = true;
        record->data = BuildCandidates();
        return record->data != nullptr;
    case IMN_CLOSECANDIDATE:
        if (record->lParam == 1) s_ime.candidatesOpen = false;
        return s_ime.lang != IME_LANG_CHS || DeviceNumber(s_ime.layout) != 16;
    case IMN_PRIVATE:
        // Reading strings come from the private data of known input methods only.
        return false;
    case IMN_CLOSESTATUSWINDOW:
    case IMN_OPENSTATUSWINDOW:
    case IMN_SETCONVERSIONMODE:
    case IMN_SETOPENSTATUS:
        return false;
    default:
        return true;
    }
}

struct EatRow {
    bool ctrl, shift;
    unsigned vk;
};
constexpr EatRow s_eat[] = {
    {1, 0, VK_BACK},   {1, 0, '8'},       {1, 0, 'Y'},       {1, 0, VK_SPACE},  {1, 0, VK_DELETE},
    {0, 0, VK_APPS},   {0, 0, VK_F1 + 1}, {0, 0, VK_F1 + 2}, {0, 0, VK_F1 + 3}, {0, 0, VK_F1 + 4},
    {0, 1, VK_F1 + 5}, {1, 0, VK_F1 + 6}, {0, 1, VK_F1 + 6}, {0, 1, VK_F1 + 7}, {1, 0, VK_F1 + 8},
    {1, 0, VK_F10},    {1, 1, VK_F10},    {1, 0, VK_F11},    {1, 0, VK_F12},
};

} // namespace

unsigned ImeGetLanguage(unsigned languageId) {
    const unsigned primary = languageId & 0x3FF, sub = languageId >> 10;
    switch (primary) {
    case 4:
        return sub == 1 ? IME_LANG_CHT : sub == 2 ? IME_LANG_CHS : IME_LANG_NONE;
    case 17:
        return IME_LANG_JPN;
    case 18:
        return IME_LANG_KOR;
    default:
        return IME_LANG_NONE;
    }
}

bool ImeIsKeyEaten(unsigned vk, bool ctrl, bool shift) {
    // Why: every row of the table is meant to match; a search that assumed the rows sorted by key could
    // reach only some of them.
    for (const EatRow& row : s_eat)
        if (row.vk == vk && row.ctrl == ctrl && row.shift == shift) return true;
    return false;
}

void ImeInit() {
    if (s_ime.comp) return;
    // The text-services framework goes first where there is one; this system has none.
    CtfInit();
    s_ime.comp = new Composition{};
    s_ime.comp->text.Add(0);
    s_ime.layout = 0;
    LayoutStep();
}

void ImeAttach(HPlatWindow window) {
    s_ime.window = window;
    s_ime.enabled = false;
    PlatImeGet()->SetEnabled(window, false);
}

void ImeShutdown(HPlatWindow) {
    delete s_ime.comp;
    s_ime = ImeState{};
}

bool ImeWindowFilter(OsWinMsg* record) {
    if (!s_ime.comp) return false;
    switch (record->message) {
    case WM_IME_COMPOSITION:
        UpdateComposition(record->lParam);
        return true;
    case WM_INPUTLANGCHANGE:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_ENDCOMPOSITION:
        return true;
    case WM_IME_SETCONTEXT:
        return (PlatWindowGetFlags(record->window) & PLAT_WINDOW_FULLSCREEN) != 0;
    case WM_IME_NOTIFY:
        return FilterNotify(record);
    default:
        return false;
    }
}

bool ImeTranslate(const OsWinMsg& record, OsMsg* msg) {
    if (!s_ime.comp) {
        MemFree(record.data);
        return false;
    }
    Composition& c = *s_ime.comp;
    switch (record.message) {
    case WM_INPUTLANGCHANGE:
    case WM_IME_SETCONTEXT:
        if (record.message == WM_IME_SETCONTEXT && !record.wParam) return false;
        Status(true, msg);
        return true;
    case WM_IME_ENDCOMPOSITION:
        c.start = c.end;
        c.composing = c.korean = false;
        c.clauseCount = c.caret = 0;
        [[fallthrough]];
    case WM_IME_COMPOSITION:
        msg->type = OS_MSG_IME_COMPOSITION;
        msg->data = BuildComposition();
        return true;
    case WM_IME_NOTIFY:
        switch (record.wParam) {
        case IMN_CHANGECANDIDATE:
            return WithData(record, msg, OS_MSG_IME_CAND_CHANGE);
        case IMN_OPENCANDIDATE:
            return WithData(record, msg, OS_MSG_IME_CAND_OPEN);
        case IMN_CLOSECANDIDATE:
            msg->type = OS_MSG_IME_CAND_CLOSE;
            return true;
        case IMN_SETCONVERSIONMODE:
        case IMN_SETOPENSTATUS:
            Status(false, msg);
            return true;
        case IMN_PRIVATE:
            return WithData(record, msg, OS_MSG_IME_READING);
        default:
            MemFree(record.data);
            return false;
        }
    case WM_OS_IME_READING:
        return WithData(record, msg, OS_MSG_IME_READING);
    default:
        MemFree(record.data);
        return false;
    }
}

bool ImeTranslateApp(const OsWinMsg& record, OsMsg* msg) {
    switch (record.message) {
    case WM_OS_MSG: {
        if (!record.data) return false;
        *msg = *(const OsMsg*)record.data;
        MemFree(record.data);
        return true;
    }
    case WM_OS_IME_COMPOSITION:
        return WithData(record, msg, OS_MSG_IME_COMPOSITION);
    case WM_OS_IME_CAND_OPEN:
        return WithData(record, msg, OS_MSG_IME_CAND_OPEN);
    case WM_OS_IME_CAND_CHANGE:
        return WithData(record, msg, OS_MSG_IME_CAND_CHANGE);
    case WM_OS_IME_READING_POST:
        return WithData(record, msg, OS_MSG_IME_READING);
    case WM_OS_IME_CAND_CLOSE:
        msg->type = OS_MSG_IME_CAND_CLOSE;
        break;
    case WM_OS_IME_READING_CLOSE:
        msg->type = OS_MSG_IME_READING_CLOSE;
        break;
    default:
        MemFree(record.data);
        return false;
    }
    MemFree(record.data);
    return true;
}

bool ImeGetMessage(PlatMsg* msg, bool* eaten) {
    const bool got = PlatWindowGet(msg);
    *eaten = false;
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && msg->wParam == VK_PROCESSKEY) {
        const unsigned vk = PlatImeGet()->GetVirtualKey(msg->window);
        *eaten = ImeIsKeyEaten(vk, PlatKeyIsDown(VK_CONTROL), PlatKeyIsDown(VK_SHIFT));
    }
    return got;
}

void ImeSetText(const wchar* text, unsigned chars) {
    if (!s_ime.comp) return;
    TArray<wchar>& copy = s_ime.comp->text;
    // The count may include a terminator; the copy keeps exactly one.
    while (chars && !text[chars - 1]) --chars;
    copy.Assign(text, chars);
    copy.Add(0);
}

void ImeSetSelection(unsigned caret, unsigned start, unsigned end) {
    if (!s_ime.comp) return;
    s_ime.comp->caret = caret;
    s_ime.comp->start = start;
    s_ime.comp->end = end;
}

void ImeSetTextRect(int left, int top, int right, int bottom) {
    // Why: the system's candidate and composition windows are placed beside the focused text; without the
    // rectangle they would appear wherever the system puts them.
    PlatImeGet()->SetTextRect(s_ime.window, PlatImeRect{left, top, right, bottom});
}

void ImeCommand(unsigned command, uint32_t a, uint32_t b) {
    CPlatImeBackEnd* ime = PlatImeGet();
    switch (command) {
    case IME_CMD_DISABLE:
        ime->SetEnabled(s_ime.window, false);
        s_ime.enabled = false;
        break;
    case IME_CMD_ENABLE:
        ime->SetEnabled(s_ime.window, true);
        s_ime.enabled = true;
        break;
    case IME_CMD_CLOSE_CANDIDATES:
        ime->Notify(NI_CLOSECANDIDATE, b, 0);
        break;
    case IME_CMD_SELECT_CANDIDATE:
        ime->Notify(NI_SELECTCANDIDATESTR, b, a);
        break;
    case IME_CMD_SELECT_AND_PAGE:
        ime->Notify(NI_SELECTCANDIDATESTR, b, a);
        ime->Notify(NI_SETCANDIDATE_PAGESTART, b, a);
        break;
    case IME_CMD_CANCEL_COMPOSITION:
        ime->Notify(NI_COMPOSITIONSTR, CPS_CANCEL, 0);
        break;
    case IME_CMD_COMPLETE_COMPOSITION:
        ime->Notify(NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
        break;
    default:
        ASSERT_NO_CASE(command);
    }
}

void ImeSetDisplayMode(bool flag) {
    // Only the text-services framework acts on a change; the plain mode just remembers it.
    s_ime.displayMode = flag;
}
