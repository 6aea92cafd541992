// CharMsgRecv.h: how the handlers of the server's character messages read their decoded records, and the
// rows each group of handlers adds to the receive table. Inside the character library and its tests.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Vq/Char/CharMsg.h"

#include <cstddef>
#include <cstring>

// A decoded record read along its message's description: every call takes the next field command, so a
// handler that does not read its fields in order asserts. The message layer has checked counts and lengths
// and terminated every text.
class CCharMsgFields {
public:
    template <size_t N>
    CCharMsgFields(const void* msg, const uint32_t (&cmds)[N]) : CCharMsgFields(msg, cmds, N) {}
    CCharMsgFields(const void* msg, const uint32_t* cmds, unsigned count)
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
    // The record bytes of one repetition: the scalar fields after the repeat command (all the repeats of
    // the character messages hold).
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

// A handler of the receive table and the server message it serves.
struct CharMsgRecvRow {
    uint32_t id;
    FMsgHandler handler;
};
// Each group's rows, in CharMsgRecv48.cpp (48 to 111), CharMsgRecv112.cpp (112 to 199 but 159 to 163) and
// CharMsgRecv200.cpp (the value codes 159 to 163, and 200 to 253); every server id has exactly one row.
extern const CharMsgRecvRow CHAR_MSG_RECV_48[];
extern const unsigned CHAR_MSG_RECV_48_COUNT;
extern const CharMsgRecvRow CHAR_MSG_RECV_112[];
extern const unsigned CHAR_MSG_RECV_112_COUNT;
extern const CharMsgRecvRow CHAR_MSG_RECV_200[];
extern const unsigned CHAR_MSG_RECV_200_COUNT;

// The one handler of 132 and 215 (values appended to the first accumulated list), in CharMsgRecv200.cpp; the
// row of 132 in CharMsgRecv112.cpp names it too.
int CharMsgRecvList0Append(const void* msg, void* param);
