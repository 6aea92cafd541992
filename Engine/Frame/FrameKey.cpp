// FrameKey.cpp: the key focus, the frames' key and character registrations with the rule that chooses the
// frame a key goes to, the modal frames, and the delivery of key presses, releases, characters and the
// input method's events, each delivered press remembered until its frame has had the release.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Os/Win32/Input/OsInput.h"

#include <cstring>

// One registration of a frame for a key (or, with FRAME_KEY_CHARS, for every character).
struct FrameKeyRegistration {
    uint32_t key;
    uint32_t flags;
    CFrame* frame;
    struct FrameKeyEntry* entry; // null for a character registration
    TLink<FrameKeyRegistration> frameLink;
    TLink<FrameKeyRegistration> keyLink; // in the key entry's list or the character list
};

// One press delivered to a frame and not yet released.
struct FrameKeyDelivery {
    uint32_t key; // as delivered (the remapped key, when the remapping won)
    uint32_t flags;
    CFrame* frame;
    struct FramePressEntry* entry;
    TLink<FrameKeyDelivery> frameLink;
    TLink<FrameKeyDelivery> entryLink;
};

// The registrations for one key.
struct FrameKeyEntry {
    uint32_t key; // first: the table's lookups read it
    LIST_DECLARE(FrameKeyRegistration, keyLink) list;
    CHashLink hashLink;
};

// One OS key that is down, with the frames its press went to.
struct FramePressEntry {
    uint32_t key; // first: the table's lookups read it
    LIST_DECLARE(FrameKeyDelivery, entryLink) list;
    CHashLink hashLink;
};

namespace {

constexpr uint32_t KEY_ESCAPE = 9;
constexpr uint32_t KEY_F1 = 32, KEY_F12 = 43;

// The frame a key goes to, with the flags that won it and the key it is delivered as.
struct Candidate {
    CFrame* frame;
    uint32_t flags;
    uint32_t key;
};

struct RemapTable {
    uint32_t keys[KEYS];
};
constexpr RemapTable IdentityRemap() {
    RemapTable table = {};
    for (unsigned i = 0; i < KEYS; ++i) table.keys[i] = i;
    return table;
}

CFrame* s_focus = nullptr;
uint32_t s_modifiers = 0;
uint32_t s_imeLanguage = 0;
RemapTable s_remap = IdentityRemap();
THashTable<FrameKeyEntry> s_keyTable;
THashTable<FramePressEntry> s_pressed;
LIST_DECLARE(FrameKeyRegistration, keyLink) s_charList;
// The key grabs, the front (most recent) first.
struct KeyGrab {
    CFrame* frame;
    uint32_t flags;
};
TArray<KeyGrab> s_grabs;
TArray<CFrame*> s_modalStack;
TArray<CFrame*> s_savedFocus; // the holder when each modal frame came, or null

void InitTables() {
    if (s_keyTable.SlotCount()) return;
    s_keyTable.Initialize(offsetof(FrameKeyEntry, hashLink), 8);
    s_pressed.Initialize(offsetof(FramePressEntry, hashLink), 8);
}

bool Drawn(CFrame* frame) {
    for (; frame; frame = FrameParent(frame))
        if (frame->state & FRAME_STATE_INVISIBLE) return false;
    return true;
}

bool EnabledInTree(CFrame* frame) {
    return FrameIsEnabledInTree(frame->msg.m_frameId) != 0;
}

bool InsideTopModal(CFrame* frame) {
    CFrame* top = *s_modalStack.Top();
    for (; frame; frame = FrameParent(frame))
        if (frame == top) return true;
    return false;
}

bool Eligible(CFrame* frame) {
    if (!Drawn(frame) || !EnabledInTree(frame)) return false;
    return frame == s_focus || !s_modalStack.Count() || InsideTopModal(frame);
}

// Whether candidate c beats the best so far (none: null) for OS key k.
bool Beats(const Candidate& c, const Candidate* best, uint32_t k) {
    if (!Eligible(c.frame)) return false;
    if (!best || !Eligible(best->frame)) return true;
    const uint32_t differ = c.flags ^ best->flags;
    if (k >= KEY_F1 && k <= KEY_F12 && (differ & FRAME_KEY_REGISTERED)) return c.flags & FRAME_KEY_REGISTERED;
    if (differ & FRAME_KEY_PREFERRED) return c.flags & FRAME_KEY_PREFERRED;
    if (best->frame == s_focus) return false;
    if (c.frame == s_focus) return true;
    if (differ & FRAME_KEY_ANY_MODIFIERS) return best->flags & FRAME_KEY_ANY_MODIFIERS;
    return FrameDrawOrderKey(best->frame) < FrameDrawOrderKey(c.frame);
}

// The registrations of key that match the modifiers, against the best so far, for OS key k.
void Lookup(uint32_t key, uint32_t k, Candidate* best, bool* found) {
    const FrameKeyEntry* entry = s_keyTable.SlotCount() ? s_keyTable.FindKey32(key) : nullptr;
    if (!entry) return;
    for (FrameKeyRegistration* reg = entry->list.Head(); reg; reg = entry->list.Next(reg)) {
        if (!(reg->flags & FRAME_KEY_ANY_MODIFIERS)) {
            // A modifier key counts as held by its own press.
            const uint32_t wanted =
                ((reg->flags & FRAME_KEY_ALT) || key == OS_KEY_ALT ? EVENT_MOD_ALT : 0) |
                ((reg->flags & FRAME_KEY_CTRL) || key == OS_KEY_CTRL ? EVENT_MOD_CTRL : 0) |
                ((reg->flags & FRAME_KEY_SHIFT) || key == OS_KEY_SHIFT ? EVENT_MOD_SHIFT : 0);
            if (wanted != s_modifiers) continue;
        }
        const Candidate c = {reg->frame, reg->flags, key};
        if (Beats(c, *found ? best : nullptr, k)) {
            *best = c;
            *found = true;
        }
    }
}

// The first grab that could take a key now.
bool GrabWinner(uint32_t key, Candidate* best) {
    for (unsigned i = 0; i < s_grabs.Count(); ++i) {
        if (!Eligible(s_grabs[i].frame)) continue;
        *best = {s_grabs[i].frame, s_grabs[i].flags | FRAME_KEY_REGISTERED, key};
        return true;
    }
    return false;
}

void RemoveGrab(CFrame* frame) {
    unsigned kept = 0;
    for (unsigned i = 0; i < s_grabs.Count(); ++i)
        if (s_grabs[i].frame != frame) s_grabs[kept++] = s_grabs[i];
    s_grabs.Trim(kept);
}

void DeleteRegistration(FrameKeyRegistration* reg) {
    FrameKeyEntry* entry = reg->entry;
    delete reg; // its links leave both lists
    if (entry && entry->list.Empty()) {
        s_keyTable.Unlink(entry);
        delete entry;
    }
}

void SendKey(CFrame* frame, unsigned msgId, uint32_t key, uint32_t repeat, uint32_t modifiers) {
    FrameMsgKey record = {key, repeat, modifiers};
    FrameMsgSend(frame, msgId, (uintptr_t)&record, nullptr);
}

// The holder loses the focus without a new one.
void LoseFocus(CFrame* frame) {
    s_focus = nullptr;
    FrameStateChange(frame, 0, FRAME_STATE_KEY_FOCUS, 0);
    FrameMsgSend(frame, FRAME_MSG_KEY_FOCUS, 0, nullptr);
}

void FocusChange(CFrame* next) {
    if (next == s_focus) return;
    if (next && !Drawn(next)) return;
    const uint32_t nextId = next ? next->msg.m_frameId : 0;
    if (CFrame* old = s_focus) {
        LoseFocus(old);
        // Why: the old holder's handler may have given the focus away itself or destroyed the new holder.
        if (next && (s_focus || !FrameValidate(nextId))) return;
    }
    if (!next) return;
    s_focus = next;
    FrameStateChange(next, FRAME_STATE_KEY_FOCUS, 0, 0);
    FrameMsgSend(next, FRAME_MSG_KEY_FOCUS, 1, nullptr);
}

// Every press delivered to the frame is released to it now, as forced releases.
void ReleaseDelivered(CFrame* frame) {
    const uint32_t frameId = frame->msg.m_frameId;
    while (FrameKeyDelivery* delivery = frame->keys.m_dispatchList.Head()) {
        const uint32_t key = delivery->key;
        delete delivery;
        SendKey(frame, FRAME_MSG_KEY_UP, key, 0, 0);
        if (!FrameValidate(frameId)) return;
    }
}

// The focus holder when it is drawn and enabled, for the input method's events; else null.
CFrame* ImeTarget() {
    return s_focus && Drawn(s_focus) && EnabledInTree(s_focus) ? s_focus : nullptr;
}

template <class T> bool ReadKeyEvent(const EventHdr* hdr, const void* data, T* out) {
    // Why: replayed events come from a file; one too short for its id reaches nobody.
    if (hdr->bytes < sizeof(T)) return false;
    memcpy(out, data, sizeof(T));
    return true;
}

void OnChar(const EventHdr* hdr, const void* data) {
    EventCharData event;
    if (!ReadKeyEvent(hdr, data, &event)) return;
    FrameMsgChar record = {event.character, event.repeat, event.modifiers};
    if (hdr->id == EVENT_IME_CHAR) {
        if (CFrame* target = ImeTarget()) FrameMsgSend(target, FRAME_MSG_CHAR, (uintptr_t)&record, nullptr);
        return;
    }
    s_modifiers = event.modifiers;
    Candidate best = {};
    bool found = false;
    for (FrameKeyRegistration* reg = s_charList.Head(); reg; reg = s_charList.Next(reg)) {
        const Candidate c = {reg->frame, reg->flags, FRAME_KEY_CHARS};
        if (Beats(c, found ? &best : nullptr, FRAME_KEY_CHARS)) {
            best = c;
            found = true;
        }
    }
    if (found) {
        // A winning registration consumes the character, also a repeat it does not take.
        if (!event.repeat || (best.flags & FRAME_KEY_REPEAT))
            FrameMsgSend(best.frame, FRAME_MSG_CHAR, (uintptr_t)&record, nullptr);
        return;
    }
    if (s_focus && Drawn(s_focus) && EnabledInTree(s_focus) && !s_focus->keys.m_dispatchList.Empty())
        FrameMsgSend(s_focus, FRAME_MSG_CHAR, (uintptr_t)&record, nullptr);
}

void OnImeEvent(const EventHdr* hdr, const void* data) {
    CFrame* target = ImeTarget();
    if (!target) return;
    const uint8_t* bytes = (const uint8_t*)data;
    switch (hdr->id) {
    case EVENT_IME_CAND_CHANGE:
    case EVENT_IME_CAND_OPEN: {
        FrameMsgImeCandidates record;
        if (!ReadKeyEvent(hdr, data, &record.head)) return;
        // Why: the strings' size comes with the event; they must lie inside it.
        if (record.head[7] > hdr->bytes - sizeof(record.head)) return;
        record.strings = (const wchar*)(bytes + sizeof(record.head));
        FrameMsgSend(target,
                     hdr->id == EVENT_IME_CAND_OPEN ? FRAME_MSG_IME_CAND_OPEN : FRAME_MSG_IME_CAND_CHANGE,
                     (uintptr_t)&record, nullptr);
        return;
    }
    case EVENT_IME_CAND_CLOSE:
        FrameMsgSend(target, FRAME_MSG_IME_CAND_CLOSE, 0, nullptr);
        return;
    case EVENT_IME_READING: {
        FrameMsgImeReading record;
        if (!ReadKeyEvent(hdr, data, &record.head)) return;
        // Why: the characters (4 bytes each) and their size come with the event; they must lie inside it.
        if (record.head[3] > hdr->bytes - sizeof(record.head) ||
            (uint64_t)record.head[1] * 4 > record.head[3])
            return;
        if (!record.head[1]) {
            FrameMsgSend(target, FRAME_MSG_IME_READING_CLOSE, 0, nullptr);
            return;
        }
        record.text = bytes + sizeof(record.head);
        FrameMsgSend(target, FRAME_MSG_IME_READING, (uintptr_t)&record, nullptr);
        return;
    }
    case EVENT_IME_READING_CLOSE:
        FrameMsgSend(target, FRAME_MSG_IME_READING_CLOSE, 0, nullptr);
        return;
    case EVENT_IME_SELECTION: {
        FrameMsgImeSelection record;
        if (!ReadKeyEvent(hdr, data, &record)) return;
        FrameMsgSend(target, FRAME_MSG_IME_SELECTION, (uintptr_t)&record, nullptr);
        return;
    }
    case EVENT_IME_COMPOSITION: {
        uint32_t head[9];
        if (!ReadKeyEvent(hdr, data, &head)) return;
        // Why: the text and clause sizes come with the event; they must lie inside it.
        const uint64_t textBytes = head[6];
        if ((uint64_t)head[6] + head[7] > hdr->bytes - sizeof(head)) return;
        FrameMsgImeComposition record;
        memcpy(record.head, head, sizeof(record.head));
        record.text = (const wchar*)(bytes + sizeof(head));
        record.chars = head[6] / 2;
        record.clauses = head[5] ? bytes + sizeof(head) + textBytes : nullptr;
        record.clauseCount = head[5];
        FrameMsgSend(target, FRAME_MSG_IME_COMPOSITION, (uintptr_t)&record, nullptr);
        return;
    }
    default:
        return;
    }
}

} // namespace

// ---- The part ----

CFrameKeys::CFrameKeys() {
    m_dispatchList.SetLinkOffset(offsetof(FrameKeyDelivery, frameLink));
    m_registerList.SetLinkOffset(offsetof(FrameKeyRegistration, frameLink));
}

void FrameKeyAttach(CFrame* frame) {
    if (!(frame->style & FRAME_STYLE_MODAL)) return;
    s_modalStack.Add(frame);
    s_savedFocus.Add(s_focus);
    if (s_focus) LoseFocus(s_focus);
}

void FrameKeyOnState(CFrame* frame, uint32_t state, uint32_t changed) {
    const uint32_t before = state ^ changed;
    if (!(before & FRAME_STATE_INVISIBLE) != !(state & FRAME_STATE_INVISIBLE)) {
        if (s_focus && !Drawn(s_focus)) LoseFocus(s_focus);
    }
    if ((changed & FRAME_STATE_DISABLED) && (state & FRAME_STATE_DISABLED) &&
        FrameValidate(frame->msg.m_frameId))
        ReleaseDelivered(frame);
}

void FrameKeyRelease(CFrame* frame) {
    if (frame->style & FRAME_STYLE_MODAL) {
        if (!s_modalStack.Count()) ASSERT_TEXT("s_modalStack.Count()");
        unsigned index = s_modalStack.Count();
        while (index && s_modalStack[index - 1] != frame) --index;
        if (!index) ASSERT_TEXT("index != (unsigned)-1");
        CFrame* saved = s_savedFocus[index - 1];
        for (unsigned i = index; i < s_modalStack.Count(); ++i) {
            s_modalStack[i - 1] = s_modalStack[i];
            s_savedFocus[i - 1] = s_savedFocus[i];
        }
        s_modalStack.Trim(s_modalStack.Count() - 1);
        s_savedFocus.Trim(s_savedFocus.Count() - 1);
        FocusChange(saved);
    }
    // Why: a modal frame whose saved holder is no longer drawn keeps the focus through the change above; it
    // must not keep it past its end.
    if (s_focus == frame) LoseFocus(frame);
    for (unsigned i = 0; i < s_savedFocus.Count(); ++i)
        if (s_savedFocus[i] == frame) s_savedFocus[i] = nullptr;
    while (FrameKeyRegistration* reg = frame->keys.m_registerList.Head()) DeleteRegistration(reg);
    RemoveGrab(frame);
    ReleaseDelivered(frame);
    if (FrameParent(frame)) return;
    // The root goes last: the layer forgets the presses still down and the last event's modifiers.
    while (FramePressEntry* entry = s_pressed.Head()) {
        s_pressed.Unlink(entry);
        delete entry;
    }
    s_modifiers = 0;
    s_imeLanguage = 0;
}

void FrameKeyRemove(CFrame* frame) {
    if (frame == s_focus) ASSERT_TEXT("Frame::FromKey(this)!= s_focus");
    if (frame->keys.m_dispatchList.Head()) ASSERT_TEXT("!m_dispatchList.Head()");
    if (frame->keys.m_registerList.Head()) ASSERT_TEXT("!m_registerList.Head()");
}

// ---- Dispatch ----

void FrameKeyOnEvent(const EventHdr* hdr, const void* data) {
    switch (hdr->id) {
    case EVENT_KEY_DOWN:
    case EVENT_KEY_UP: {
        EventKeyData event;
        if (!ReadKeyEvent(hdr, data, &event)) return;
        s_modifiers = event.modifiers;
        if (hdr->id == EVENT_KEY_DOWN)
            FrameKeyPress(event.key, event.repeat);
        else
            FrameKeyReleaseKey(event.key);
        return;
    }
    case EVENT_CHAR:
    case EVENT_IME_CHAR:
        OnChar(hdr, data);
        return;
    default:
        OnImeEvent(hdr, data);
        return;
    }
}

void FrameKeyPress(uint32_t key, uint32_t repeat) {
    if (key == KEY_ESCAPE && FrameMouseEscape(key)) return;
    if (FrameGamepadKeyHook(key, true)) return;
    InitTables();
    FramePressEntry* entry = nullptr;
    if (!repeat) {
        if (s_pressed.FindKey32(key)) return; // already down
        entry = new FramePressEntry;
        entry->key = key;
        s_pressed.Add(entry, HashData(key));
    }
    Candidate best = {};
    bool found = GrabWinner(key, &best);
    if (!found) {
        if (s_focus) {
            best = {s_focus, 0, key};
            found = true;
        }
        Lookup(key, key, &best, &found);
        if (key < KEYS && s_remap.keys[key] != key) Lookup(s_remap.keys[key], key, &best, &found);
    }
    if (!found) return;
    if (repeat && !(best.flags & FRAME_KEY_REPEAT) && best.frame != s_focus) return;
    if (!repeat) {
        FrameKeyDelivery* delivery = new FrameKeyDelivery;
        delivery->key = best.key;
        delivery->flags = best.flags;
        delivery->frame = best.frame;
        delivery->entry = entry;
        entry->list.LinkTail(delivery);
        best.frame->keys.m_dispatchList.LinkTail(delivery);
    }
    SendKey(best.frame, FRAME_MSG_KEY_DOWN, best.key, repeat, s_modifiers);
}

void FrameKeyReleaseKey(uint32_t key) {
    if (FrameGamepadKeyHook(key, false)) return;
    FramePressEntry* entry = s_pressed.SlotCount() ? s_pressed.FindKey32(key) : nullptr;
    if (!entry) return;
    // Taken out first: a handler may press the same key again.
    s_pressed.Unlink(entry);
    while (FrameKeyDelivery* delivery = entry->list.Head()) {
        CFrame* frame = delivery->frame;
        const uint32_t delivered = delivery->key;
        delete delivery;
        SendKey(frame, FRAME_MSG_KEY_UP, delivered, 1, s_modifiers);
    }
    delete entry;
}

CFrame* FrameKeyGetFocus() {
    return s_focus;
}

uint32_t FrameKeyGetModifiers() {
    return s_modifiers;
}

uint32_t FrameKeyGetImeLanguage() {
    return s_imeLanguage;
}

void FrameKeySetImeLanguage(uint32_t language) {
    s_imeLanguage = language;
}

// ---- Entry points ----

void FrameSetKeyFocus(uint32_t frameId) {
    FocusChange(frameId ? FrameArg(frameId) : nullptr);
}

uint32_t FrameGetKeyFocus() {
    return s_focus ? s_focus->msg.m_frameId : 0;
}

void FrameRegisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    CFrame* frame = FrameArg(frameId);
    flags |= FRAME_KEY_REGISTERED;
    InitTables();
    FrameKeyEntry* entry = s_keyTable.FindKey32(key);
    if (!entry) {
        entry = new FrameKeyEntry;
        entry->key = key;
        s_keyTable.Add(entry, HashData(key));
    }
    TList<FrameKeyRegistration>& own = frame->keys.m_registerList;
    for (FrameKeyRegistration* reg = own.Head(); reg; reg = own.Next(reg))
        if (reg->entry == entry && (reg->flags == flags || (reg->flags & FRAME_KEY_ANY_MODIFIERS))) return;
    if (flags & FRAME_KEY_ANY_MODIFIERS) {
        for (FrameKeyRegistration* reg = own.Head(); reg;) {
            FrameKeyRegistration* next = own.Next(reg);
            // The entry stays: the new registration joins it below.
            if (reg->entry == entry) delete reg;
            reg = next;
        }
    }
    FrameKeyRegistration* reg = new FrameKeyRegistration{key, flags, frame, entry, {}, {}};
    entry->list.LinkTail(reg);
    own.LinkTail(reg);
}

void FrameUnregisterKey(uint32_t frameId, uint32_t key, uint32_t flags) {
    CFrame* frame = FrameArg(frameId);
    TList<FrameKeyRegistration>& own = frame->keys.m_registerList;
    for (FrameKeyRegistration* reg = own.Head(); reg;) {
        FrameKeyRegistration* next = own.Next(reg);
        if (reg->entry && reg->key == key && (reg->flags & ~FRAME_KEY_REGISTERED) == flags)
            DeleteRegistration(reg);
        reg = next;
    }
}

void FrameUnregisterKeys(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    while (FrameKeyRegistration* reg = frame->keys.m_registerList.Head()) DeleteRegistration(reg);
}

void FrameGrabAllKeys(uint32_t frameId, uint32_t flags) {
    CFrame* frame = FrameArg(frameId);
    RemoveGrab(frame);
    s_grabs.Add({});
    for (unsigned i = s_grabs.Count() - 1; i; --i) s_grabs[i] = s_grabs[i - 1];
    s_grabs[0] = {frame, flags};
}

void FrameReleaseAllKeys(uint32_t frameId) {
    RemoveGrab(FrameArg(frameId));
}

void FrameRegisterChars(uint32_t frameId, uint32_t flags) {
    FrameUnregisterChars(frameId);
    CFrame* frame = FrameFromId(frameId);
    FrameKeyRegistration* reg = new FrameKeyRegistration{FRAME_KEY_CHARS, flags, frame, nullptr, {}, {}};
    s_charList.LinkTail(reg);
    frame->keys.m_registerList.LinkTail(reg);
}

void FrameUnregisterChars(uint32_t frameId) {
    CFrame* frame = FrameArg(frameId);
    TList<FrameKeyRegistration>& own = frame->keys.m_registerList;
    for (FrameKeyRegistration* reg = own.Head(); reg;) {
        FrameKeyRegistration* next = own.Next(reg);
        if (!reg->entry) DeleteRegistration(reg);
        reg = next;
    }
}

void FrameSetKeyRemapTable(unsigned count, const uint32_t* table) {
    if (count != KEYS) ASSERT_TEXT("count == arrsize(s_remapTable)");
    if (!table) ASSERT_TEXT("table");
    memcpy(s_remap.keys, table, sizeof(s_remap.keys));
    FrameMsgBroadcast(FRAME_MSG_KEY_REMAP, 0, nullptr);
}

void FrameGetKeyRemapTable(unsigned count, uint32_t* table) {
    if (count != KEYS) ASSERT_TEXT("count == arrsize(s_remapTable)");
    if (!table) ASSERT_TEXT("table");
    memcpy(table, s_remap.keys, sizeof(s_remap.keys));
}

unsigned FrameEnumOsKeys(uint32_t key, unsigned* enumIndex, uint32_t* osKey) {
    if (!enumIndex) ASSERT_TEXT("enumIndex");
    if (!osKey) ASSERT_TEXT("osKey");
    for (unsigned i = *enumIndex; i < KEYS; ++i) {
        if (s_remap.keys[i] != key) continue;
        *osKey = i;
        *enumIndex = i + 1;
        return 1;
    }
    *enumIndex = KEYS;
    return 0;
}

unsigned FrameIsOsKeyDown(unsigned key) {
    return EvtOsIsKeyDown(key);
}

unsigned FrameIsOsKeyToggled(unsigned key) {
    return EvtOsIsKeyToggled(key);
}
