// CtlEditImeFuzz.cpp: random input-method records (status, selection, compositions with their cursors,
// anchors, clauses and texts, candidate records with any page sizes, reading records) sent to a focused edit,
// with clicks and scroll-bar requests in the candidate window, typing, keys and content rebuilds between
// them, in a single-line or a multi-line edit. Nothing may assert, every index the edit keeps stays inside
// its text, and the candidate window keeps its slots with at most one highlighted.
#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlImeCand.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Platform/Clock/PlatClockFake.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

[[noreturn]] void Fail(const char* what, int line) {
    fprintf(stderr, "CtlEditImeFuzz: check failed at line %d: %s\ninput:", line, what);
    for (size_t i = 0; i < s_inputSize; ++i) fprintf(stderr, " %02x", s_input[i]);
    fprintf(stderr, "\n");
    abort();
}
#define Check(ok) ((ok) ? (void)0 : Fail(#ok, __LINE__))

EventContext* s_context = nullptr;
uint32_t s_edit = 0;
uint32_t s_style = 0; // the edit's styles: the input's first byte picks one line or several

void NoCommand(unsigned, uint32_t, uint32_t) {}
void NoText(const wchar*, unsigned) {}
void NoSelection(unsigned, unsigned, unsigned) {}
void NoRect(int, int, int, int) {}
const CtlEditImeOps SILENT = {NoCommand, NoText, NoSelection, NoRect};

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_edit = FrameCreate(0, s_style, 0, CtlEditProc, 0, nullptr);
    FrameSetRect(s_edit, {100, 100}, {200, s_style & CTL_EDIT_STYLE_MULTILINE ? 40.0f : 24.0f});
}

void Pass(uint32_t ms) {
    PlatClockFakeAdvance(ms);
    EventScheduler(ExeGetMs(), 1);
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Mostly small values, sometimes ones far out of range.
    uint32_t Index() {
        const uint8_t b = Byte();
        return (b & 0x80) ? 0xFFFFFF00u | b : b & 0x3F;
    }
};

const CCtlEdit* Object() {
    const TArray<FrameClassEntry>& classes = FrameFromId(s_edit)->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i)
        if (classes[i].proc == CtlEditProc) return (const CCtlEdit*)classes[i].param;
    return nullptr;
}

void CheckInside() {
    const CCtlEdit* edit = Object();
    Check(edit);
    const unsigned length = edit->text.Count() - 1;
    Check(edit->text[length] == 0);
    Check(edit->cursorIndex <= length && edit->selectionTermIndex <= length);
    for (unsigned i = 0; i < edit->imeAttrs.Count(); ++i)
        Check(edit->imeAttrs[i].start <= edit->imeAttrs[i].end && edit->imeAttrs[i].end <= length);
}

// The candidate window, when one is open: its slots and their highlight stay its own children.
void CheckCandidates() {
    const uint32_t window = FrameGetChild(s_edit, CTL_EDIT_CHILD_CANDIDATES);
    if (!window) return;
    unsigned highlighted = 0;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
        const uint32_t slot = FrameGetChild(window, code);
        Check(slot);
        highlighted += CtlTextSelectableIsSelected(slot);
    }
    Check(highlighted <= 1);
}

void Send(unsigned msgId, const void* record) {
    FrameMsgSend(FrameFromId(s_edit), msgId, (uintptr_t)record, nullptr);
}

void Composition(Reader* in) {
    std::vector<wchar> text(in->Byte() % 40);
    for (wchar& ch : text) ch = (wchar)(in->Byte() % 8 ? 'a' + in->Byte() % 26 : in->Byte());
    std::vector<CtlEditImeAttr> clauses(in->Byte() % 6);
    for (CtlEditImeAttr& clause : clauses) clause = {in->Index(), in->Index(), in->Byte() % 9u};
    const uint8_t flags = in->Byte();
    // The count may claim more than the text holds when a terminator ends it first.
    text.push_back(0);
    const uint32_t chars = (flags & 4) ? (uint32_t)text.size() : (uint32_t)text.size() - (flags & 8 ? 1 : 0);
    const FrameMsgImeComposition record = {{in->Index(), in->Index(), 0, flags & 1u, (flags >> 1) & 1u},
                                           (flags & 16) ? nullptr : text.data(),
                                           chars,
                                           clauses.empty() ? nullptr : clauses.data(),
                                           (uint32_t)clauses.size()};
    Send(FRAME_MSG_IME_COMPOSITION, &record);
}

void Candidates(Reader* in, unsigned msgId) {
    std::vector<wchar> strings;
    // A page holds at most ten strings; the window reads no more than that, however large the sizes.
    for (unsigned i = 0; i < 10; ++i) {
        for (unsigned n = in->Byte() % 5; n; --n) strings.push_back((wchar)('a' + in->Byte() % 26));
        strings.push_back(0);
    }
    FrameMsgImeCandidates record = {};
    for (uint32_t& word : record.head) word = in->Index();
    record.head[0] &= 1;                      // orientation
    if (in->Byte() & 1) record.head[3] = ~0u; // no selection
    record.strings = (in->Byte() % 16) ? strings.data() : nullptr;
    Send(msgId, &record);
    CheckCandidates();
    // A child of the window reports something: a chosen slot, a page button, the scroll bar.
    if (const uint32_t window = FrameGetChild(s_edit, CTL_EDIT_CHILD_CANDIDATES)) {
        const uint32_t child = FrameGetChild(window, in->Byte() % 15);
        if (child) FrameNotify(child, 7 + in->Byte() % 5, in->Index(), 0);
        CheckCandidates();
    }
}

} // namespace

int CtlEditImeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    CtlEditSetImeOps(&SILENT);
    s_style = CTL_EDIT_STYLE_ENABLE_IME | (size && (data[0] & 1) ? CTL_EDIT_STYLE_MULTILINE : 0);
    s_context = nullptr;
    FuzzFrameStart(StartHandler);
    Check(s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_SIZE, 1024, 768, 0, 0, nullptr}, s_context);
    EvtOsDispatchMsg(OsMsg{OS_MSG_DPI, 96, 96, 0, 0, nullptr}, s_context);
    Pass(16);
    FrameSetKeyFocus(s_edit);

    Reader in = {data, size, 0};
    while (in.More()) {
        switch (in.Byte() % 10) {
        case 0: {
            const FrameMsgImeStatus status = {in.Byte(), in.Byte() % 4u};
            Send(FRAME_MSG_IME_STATUS, &status);
            break;
        }
        case 1: {
            const FrameMsgImeSelection selection = {in.Index(), in.Index(), in.Index()};
            Send(FRAME_MSG_IME_SELECTION, &selection);
            break;
        }
        case 2:
        case 3:
            Composition(&in);
            break;
        case 4:
            Candidates(&in, in.Byte() & 1 ? FRAME_MSG_IME_CAND_OPEN : FRAME_MSG_IME_CAND_CHANGE);
            break;
        case 5:
            Send(in.Byte() & 1 ? FRAME_MSG_IME_CAND_CLOSE : FRAME_MSG_IME_READING_CLOSE, nullptr);
            break;
        case 6: {
            const FrameMsgChar ch = {(uint32_t)('a' + in.Byte() % 26), 0, 0};
            Send(FRAME_MSG_CHAR, &ch);
            break;
        }
        case 7: {
            static const uint32_t KEYS[] = {18, 19, 20, 23, 24, 26, 27, 28, 29, 30, 31, 65};
            const FrameMsgKey key = {KEYS[in.Byte() % 12], 0, in.Byte() % 8u};
            Send(FRAME_MSG_KEY_DOWN, &key);
            break;
        }
        case 8:
            FrameSetKeyFocus(in.Byte() & 1 ? s_edit : 0);
            break;
        default:
            Pass(16); // a content rebuild draws the caret, the selection and the clauses
            break;
        }
        CheckInside();
    }
    Pass(16);
    CheckInside();

    FuzzFrameQuit();
    FuzzFrameClose();
    CtlEditSetImeOps(nullptr);
    return 0;
}
