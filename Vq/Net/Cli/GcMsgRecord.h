// GcMsgRecord.h: the game modules' records of channel-0 messages, filled or read along the message's
// description one field at a time: the send record a sender fills and hands to the game connection, and the
// reader of the decoded record a handler receives. Header only; the game thread.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstddef>
#include <cstring>

// Where one module's senders send: the game connection, or testConn when a test set one; noConnLogged keeps
// the "no game connection" line to one until a connection is there again. One per module, static storage.
struct GcMsgSink {
    MsgConn* testConn;
    bool noConnLogged;
};

constexpr unsigned GC_MSG_RECORD_BYTES = 512; // the largest send record a module may describe

// A send record filled along its description: every call takes the next field command, so a sender whose
// arguments do not follow its message's fields asserts. A text or list too long for its field marks the
// record refused; its room is still taken, so the walk goes on to the end. SINK says where Send sends.
template <GcMsgSink& SINK> class TGcMsgRecord {
public:
    template <size_t N> explicit TGcMsgRecord(const uint32_t (&cmds)[N]) : m_cmd(cmds + 1), m_end(cmds + N) {
        Put(&cmds[0], 4);
    }

    // An agent, uint8, uint16 or uint32 field.
    TGcMsgRecord& Word(uint32_t value) {
        const uint32_t cmd = Next();
        const uint32_t type = MsgField(cmd);
        ASSERT(type == MSG_FIELD_TYPE_DWORD || type == MSG_FIELD_TYPE_INT);
        ASSERT(type == MSG_FIELD_TYPE_DWORD || MSG_FIELD_COUNT_GET(cmd) == 4 ||
               value >> (8 * MSG_FIELD_COUNT_GET(cmd)) == 0);
        Put(&value, 4);
        return *this;
    }
    TGcMsgRecord& Float(float value) {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return Word(bits);
    }
    TGcMsgRecord& Pair(MathVec2 pair) {
        ASSERT(MsgField(Next()) == MSG_FIELD_TYPE_DWORD2);
        Put(&pair.x, 4);
        Put(&pair.y, 4);
        return *this;
    }
    // A list field: its count, then its values (4, 2 or 1 bytes each, as the field says) and the unused
    // room.
    TGcMsgRecord& List(unsigned count, const void* values) {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_VAR_COUNT);
        ASSERT(MsgField(Next()) == MSG_FIELD_TYPE_VAR_BLOB);
        ASSERT(values || !count);
        const unsigned limit = MSG_FIELD_COUNT_GET(cmd);
        const unsigned shift = MSG_FIELD_INDEX_GET(cmd);
        const uint32_t kept = count <= limit ? count : 0;
        if (count > limit) Refuse("list", count, "values", limit);
        Put(&kept, 4);
        Room(limit << shift, values, kept << shift);
        return *this;
    }
    // A repeat of scalar fields, the description's last: its count, then count repetitions of the fields
    // after it from values (one word per field, repetition after repetition), zeros to the room of all.
    TGcMsgRecord& Repeat(unsigned count, const uint32_t* values) {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_STRUCT);
        ASSERT(values || !count);
        const unsigned limit = MSG_FIELD_COUNT_GET(cmd);
        const unsigned fields = (unsigned)(m_end - m_cmd);
        const uint32_t kept = count <= limit ? count : 0;
        if (count > limit) Refuse("repeat", count, "repetitions", limit);
        Put(&kept, 4);
        const uint32_t* repetition = m_cmd;
        for (unsigned r = 0; r < kept; ++r) {
            m_cmd = repetition;
            for (unsigned i = 0; i < fields; ++i) Word(values[r * fields + i]);
        }
        m_cmd = m_end;
        Room(4 * fields * (limit - kept), nullptr, 0);
        return *this;
    }
    // A text field: the characters and the terminator, zeros to the field's end.
    TGcMsgRecord& Text(const wchar* text) {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_WSTRING);
        ASSERT(text);
        const unsigned room = MSG_FIELD_COUNT_GET(cmd);
        const unsigned chars = StrLen(text);
        // Why: the wire carries fewer characters than the field holds; a longer text is refused whole rather
        // than cut, so no name the player typed goes out changed.
        if (chars >= room) Refuse("text", chars, "characters", room - 1);
        Room(2 * room, text, chars < room ? 2 * chars : 0);
        return *this;
    }

    // Sends the record on SINK's connection. True when it went to the connection (which drops it, as every
    // message, before its handshake ended); false, nothing sent, with an Error line naming sender, when the
    // record was refused, or when there is no game connection (logged once until one is there).
    bool Send(const char* sender) {
        ASSERT(m_cmd == m_end);
        if (m_refused) {
            LogMsg(LOG_ERROR, "%s: a %s of %u %s where at most %u fit; nothing sent", sender, m_refused,
                   m_refusedValue, m_refusedUnit, m_refusedLimit);
            return false;
        }
        MsgConn* conn = SINK.testConn ? SINK.testConn : GcGetGameConn();
        if (!conn) {
            if (!SINK.noConnLogged)
                LogMsg(LOG_ERROR, "%s: no game connection; nothing sent (logged once until one is there)",
                       sender);
            SINK.noConnLogged = true;
            return false;
        }
        SINK.noConnLogged = false;
        MsgConnSendStruct(conn, m_size, m_record);
        return true;
    }

private:
    uint32_t Next() {
        ASSERT(m_cmd < m_end);
        return *m_cmd++;
    }
    void Put(const void* data, unsigned bytes) {
        ASSERT(m_size + bytes <= GC_MSG_RECORD_BYTES);
        memcpy(m_record + m_size, data, bytes);
        m_size += bytes;
    }
    // room bytes of the record: used bytes of data, then zeros.
    void Room(unsigned room, const void* data, unsigned used) {
        ASSERT(m_size + room <= GC_MSG_RECORD_BYTES);
        if (used) memcpy(m_record + m_size, data, used);
        memset(m_record + m_size + used, 0, room - used);
        m_size += room;
    }
    void Refuse(const char* what, unsigned value, const char* unit, unsigned limit) {
        m_refused = what;
        m_refusedUnit = unit;
        m_refusedValue = value;
        m_refusedLimit = limit;
    }

    const uint32_t* m_cmd;
    const uint32_t* m_end;
    unsigned m_size = 0;
    const char* m_refused = nullptr; // "text" or "list" when refused
    const char* m_refusedUnit = nullptr;
    unsigned m_refusedValue = 0;
    unsigned m_refusedLimit = 0;
    alignas(4) uint8_t m_record[GC_MSG_RECORD_BYTES];
};

// A decoded record read along its message's description: every call takes the next field command, so a
// handler that does not read its fields in order asserts. The message layer has checked counts and lengths
// and terminated every text.
class CGcMsgFields {
public:
    template <size_t N>
    CGcMsgFields(const void* msg, const uint32_t (&cmds)[N]) : CGcMsgFields(msg, cmds, N) {}
    CGcMsgFields(const void* msg, const uint32_t* cmds, unsigned count)
        : m_at((const uint8_t*)msg + 4), m_cmd(cmds + 1), m_end(cmds + count) {
        ASSERT(!memcmp(msg, cmds, 4));
    }

    // An agent, uint8, uint16 or uint32 field.
    uint32_t Word() {
        const uint32_t type = MsgField(Next());
        ASSERT(type == MSG_FIELD_TYPE_DWORD || type == MSG_FIELD_TYPE_INT);
        return Take32();
    }
    // A uint32 field that carries a float's bits.
    float Float() {
        const uint32_t bits = Word();
        float value;
        memcpy(&value, &bits, 4);
        return value;
    }
    MathVec2 Pair() {
        ASSERT(MsgField(Next()) == MSG_FIELD_TYPE_DWORD2);
        MathVec2 pair;
        memcpy(&pair, m_at, 8);
        m_at += 8;
        return pair;
    }
    MathVec3 Triple() {
        ASSERT(MsgField(Next()) == MSG_FIELD_TYPE_DWORD3);
        MathVec3 triple;
        memcpy(&triple, m_at, 12);
        m_at += 12;
        return triple;
    }
    // A text field: terminated, in the record (valid while the handler runs).
    const wchar* Text() {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_WSTRING);
        const wchar* text = (const wchar*)m_at;
        m_at += 2 * MSG_FIELD_COUNT_GET(cmd);
        return text;
    }
    // A uint32 list: its count, and its values in *values.
    unsigned Words(const uint32_t** values) { return List(2, (const void**)values); }
    // A uint8 list.
    unsigned Bytes(const uint8_t** values) { return List(0, (const void**)values); }
    // A repeat: its count; the repetitions follow, each read with the commands after this one, every
    // repetition starting over with Repetition(i).
    unsigned Repeat() {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_STRUCT);
        m_repeatCmd = m_cmd;
        m_repeatAt = m_at + 4;
        return Take32();
    }
    void Repetition(unsigned index) {
        ASSERT(m_repeatCmd);
        m_cmd = m_repeatCmd;
        m_at = m_repeatAt + index * RepetitionBytes();
    }

private:
    uint32_t Next() {
        ASSERT(m_cmd < m_end);
        return *m_cmd++;
    }
    uint32_t Take32() {
        uint32_t value;
        memcpy(&value, m_at, 4);
        m_at += 4;
        return value;
    }
    unsigned List(uint32_t shift, const void** values) {
        const uint32_t cmd = Next();
        ASSERT(MsgField(cmd) == MSG_FIELD_TYPE_VAR_COUNT && MSG_FIELD_INDEX_GET(cmd) == shift);
        ASSERT(MsgField(Next()) == MSG_FIELD_TYPE_VAR_BLOB);
        const unsigned count = Take32();
        *values = m_at;
        m_at += MSG_FIELD_COUNT_GET(cmd) << shift;
        return count;
    }
    // The record bytes of one repetition: the scalar fields after the repeat command (repeats of scalars only
    // are read this way; any other repeat asserts).
    unsigned RepetitionBytes() const {
        unsigned bytes = 0;
        for (const uint32_t* cmd = m_repeatCmd; cmd < m_end; ++cmd) {
            ASSERT(MsgField(*cmd) == MSG_FIELD_TYPE_DWORD || MsgField(*cmd) == MSG_FIELD_TYPE_INT);
            bytes += 4;
        }
        return bytes;
    }

    const uint8_t* m_at;
    const uint32_t* m_cmd;
    const uint32_t* m_end;
    const uint32_t* m_repeatCmd = nullptr;
    const uint8_t* m_repeatAt = nullptr;
};
