// MsgCodec.cpp: the two encoders (a packed record, an array of words) and the resumable decoder.
#include "Net/Msg/MsgLocal.h"

#include "Base/Os/Win32/Exe/Exe.h"
#include "Base/Rtl/Log.h"

#include <cstring>
#include <type_traits>

namespace {

// ---- Encoding ----

// The record form: the decoded layout, read in place.
struct CStructSource {
    const uint8_t* p;
    uint32_t Word() {
        uint32_t value;
        // The record may be unaligned, so the word is copied out rather than read through a cast
        // pointer.
        memcpy(&value, p, 4);
        p += 4;
        return value;
    }
    // Advances by the room a field reserves, not by the bytes in use, because the record has a
    // fixed layout. The result points into the caller's record.
    const uint8_t* Bytes(unsigned room) {
        const uint8_t* data = p;
        p += room;
        return data;
    }
    const uint8_t* String(unsigned chars) { return Bytes(2 * chars); }
};

// The array form: one pointer-sized slot per value, count or pointer.
struct CArraySource {
    const unsigned_ptr* p;
    uint32_t Word() { return (uint32_t)*p++; }
    // The slot holds a pointer to the data, so the size plays no part and the source moves on by
    // one slot.
    const uint8_t* Bytes(unsigned) { return (const uint8_t*)*p++; }
    const uint8_t* String(unsigned) { return (const uint8_t*)*p++; }
};

void WriteU16(MsgConn* conn, unsigned value) {
    const uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
    MsgConnWrite(conn, 2, bytes);
}

// Sends the low bytes of value, lowest first: 0x0102 with bytes 3 goes out as 02 01 00. bytes must
// be 1 to 4, which MsgChannelCalcMaxBytes checks for INT fields at registration.
void WriteU32(MsgConn* conn, uint32_t value, unsigned bytes) {
    uint8_t le[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
    MsgConnWrite(conn, bytes, le);
}

// Characters before the terminator of a string that may be unaligned, looking at most limit characters.
unsigned StringChars(const uint8_t* text, unsigned limit) {
    // Testing both bytes of a character avoids an aligned 16-bit read. Without a terminator the
    // result is limit, which the caller's assertion on strLen rejects.
    unsigned chars = 0;
    while (chars < limit && (text[2 * chars] | text[2 * chars + 1])) ++chars;
    return chars;
}

// Carries the sizes from a VAR_COUNT to the VAR_BLOB that follows it. A count of 3 where 10 are
// allowed, with shift 2, gives 12 bytes on the wire and 40 bytes of room.
struct CVarField {
    unsigned bytes; // of the following variable blob on the wire
    unsigned room;  // of it in the record form
};

// One field, not a struct; returns with the source advanced.
template <class Source> void EncodeField(MsgConn* conn, uint32_t cmd, Source* source, CVarField* var) {
    const unsigned n = MSG_FIELD_COUNT_GET(cmd);
    switch (MsgField(cmd)) {
    case MSG_FIELD_TYPE_DWORD:
    case MSG_FIELD_TYPE_DWORD1:
        WriteU32(conn, source->Word(), 4);
        break;
    case MSG_FIELD_TYPE_DWORD2:
        for (unsigned i = 0; i < 2; ++i) WriteU32(conn, source->Word(), 4);
        break;
    case MSG_FIELD_TYPE_DWORD3:
        for (unsigned i = 0; i < 3; ++i) WriteU32(conn, source->Word(), 4);
        break;
    case MSG_FIELD_TYPE_INT:
    case MSG_FIELD_TYPE_INT_B:
        WriteU32(conn, source->Word(), n);
        break;
    case MSG_FIELD_TYPE_BLOB:
    case MSG_FIELD_TYPE_BLOB_B:
        MsgConnWrite(conn, n, source->Bytes(n));
        break;
    case MSG_FIELD_TYPE_VAR_COUNT: {
        const uint32_t count = source->Word();
        const unsigned shift = MSG_FIELD_INDEX_GET(cmd);
        ASSERT(count <= n);
        WriteU16(conn, count);
        var->bytes = count << shift;
        var->room = n << shift;
        break;
    }
    case MSG_FIELD_TYPE_VAR_BLOB:
    case MSG_FIELD_TYPE_VAR_BLOB_B:
        // The wire gets only the bytes in use, while a record source skips the whole reserved
        // room.
        MsgConnWrite(conn, var->bytes, source->Bytes(var->room));
        break;
    case MSG_FIELD_TYPE_WSTRING: {
        const uint8_t* text = source->String(n);
        const unsigned strLen = StringChars(text, n);
        // Strictly less than N, so that the decoder has a character left for the terminator, which
        // is not sent.
        ASSERT(strLen < MSG_FIELD_COUNT_GET(cmd));
        WriteU16(conn, strLen);
        MsgConnWrite(conn, 2 * strLen, text);
        break;
    }
    default:
        ASSERT_NO_CASE(cmd);
    }
}

// Walks the description and the source together; returns the source's end.
template <class Source>
Source EncodeWalk(MsgConn* conn, const MsgSendDesc* desc, Source source, const void* recordEnd) {
    // Lives outside the loop because a count and its blob are two separate commands.
    CVarField var = {};
    for (unsigned i = 1; i < desc->count; ++i) {
        const uint32_t cmd = desc->cmds[i];
        if (MsgField(cmd) != MSG_FIELD_TYPE_STRUCT) {
            EncodeField(conn, cmd, &source, &var);
            continue;
        }
        const uint32_t structCount = source.Word();
        ASSERT(structCount <= MSG_FIELD_COUNT_GET(cmd));
        // Fits a byte, since registration limits a struct to MSG_FIELD_MAX_STRUCT_COUNT items.
        const uint8_t one = (uint8_t)structCount;
        MsgConnWrite(conn, 1, &one);
        if (!structCount) {
            // The message ends at the count: the record's items are skipped whole.
            if constexpr (std::is_same_v<Source, CStructSource>) source.p = (const uint8_t*)recordEnd;
            return source;
        }
        const Source itemStart = source;
        for (uint32_t item = 0; item < structCount; ++item)
            for (unsigned j = i + 1; j < desc->count; ++j) EncodeField(conn, desc->cmds[j], &source, &var);
        if constexpr (std::is_same_v<Source, CStructSource>) {
            // Fields take their full room in a record, so all items have the same size and the
            // division is exact. The record reserves the maximum number of items: with 2 of 5
            // items of 8 bytes the walk covers 16 bytes and the end is set to 40.
            const unsigned itemBytes = (unsigned)(source.p - itemStart.p) / structCount;
            source.p = itemStart.p + itemBytes * MSG_FIELD_COUNT_GET(cmd);
        }
        // The inner loop has already used every later command as part of the item, so nothing is
        // left for the outer loop.
        return source;
    }
    return source;
}

// Looks the id up and writes it; null when the message must be dropped (handshake not finished).
const MsgSendDesc* EncodeStart(MsgConn* conn, uint32_t messageId) {
    // Tested before the lookup, so a message sent during the handshake is dropped even when its id
    // is not registered.
    if (conn->mode != MSGCONN_MODE_ENCRYPTED) return nullptr;
    const MsgSendDesc* desc = MsgChannelGetSendMsg(conn->channel, messageId);
    WriteU16(conn, messageId);
    return desc;
}

void EncodeEnd(MsgConn* conn, bool matched, uint32_t messageId) {
    // The mismatch shows only after the walk, when the bytes have already gone to MsgConnWrite;
    // stopping here is the only way out.
    if (!matched) AssertFailFormat("MsgDefErr: %u", messageId);
    // Listing the connection lets the next MsgQueueFlush send what the writes left in its buffer.
    if (conn->queue) MsgQueueLinkConn(conn->queue, conn);
}

// ---- Decoding ----

// Takes input bytes into the reader until it holds bits bits; false when the input ends first (what was
// taken stays). bits is 8, 16 or 32, and the reader is empty between values.
bool ReadBits(MsgConn* conn, unsigned bits, uint32_t* value) {
    // The partial value lives in the connection, so it survives the end of a block. If 0x0102
    // arrives as 02 in one block and 01 in the next, the first call leaves bits 0x02 with bitCount
    // 8 and returns false, and the next call adds 01 shifted by 8.
    MsgBitReader* reader = &conn->reader;
    while (reader->bitCount < bits) {
        if (reader->input == reader->inputEnd) return false;
        reader->bits |= (uint32_t)*reader->input++ << reader->bitCount;
        reader->bitCount += 8;
    }
    *value = bits == 32 ? reader->bits : reader->bits & ((1u << bits) - 1);
    reader->bits = 0;
    reader->bitCount = 0;
    return true;
}

// Copies field bytes until recvFieldOffset reaches bytes; false when the input ends first.
bool ReadBytes(MsgConn* conn, unsigned bytes) {
    MsgBitReader* reader = &conn->reader;
    // recvFieldOffset is the progress from earlier blocks, so only the rest is wanted. An empty
    // field wants 0 bytes and succeeds even when no input is left. recvCursor stays at the field's
    // start; the caller moves it on.
    const unsigned want = bytes - conn->recvFieldOffset;
    const unsigned have = (unsigned)(reader->inputEnd - reader->input);
    const unsigned take = want < have ? want : have;
    memcpy(conn->recvCursor + conn->recvFieldOffset, reader->input, take);
    reader->input += take;
    conn->recvFieldOffset += take;
    return take == want;
}

void PutWord(MsgConn* conn, uint32_t value) {
    memcpy(conn->recvCursor, &value, 4);
    conn->recvCursor += 4;
}

// STEP_INPUT_END is no error: the state is kept and decoding goes on with the next block.
// STEP_MESSAGE_END comes from a struct count of 0, which ends the message although item commands
// remain.
enum EStep { STEP_NEXT, STEP_INPUT_END, STEP_ERROR, STEP_MESSAGE_END };

EStep Fail(MsgConn* conn, uint32_t error, unsigned value, unsigned maximum) {
    LogMsg(LOG_ERROR,
           "DispatchStream: message %u has a count of %u where at most %u is allowed; connection "
           "dropped",
           conn->recvMsgId, value, maximum);
    conn->error = error;
    return STEP_ERROR;
}

// Decodes the field of recvCmd, resuming where the last read ended.
EStep DecodeField(MsgConn* conn) {
    const uint32_t cmd = *conn->recvCmd;
    const unsigned n = MSG_FIELD_COUNT_GET(cmd);
    uint32_t value;
    switch (MsgField(cmd)) {
    case MSG_FIELD_TYPE_DWORD:
    case MSG_FIELD_TYPE_DWORD1:
    case MSG_FIELD_TYPE_DWORD2:
    case MSG_FIELD_TYPE_DWORD3: {
        // For these types the type number is also the number of words, except that type 0 stands
        // for one word.
        const unsigned words = MsgField(cmd) ? MsgField(cmd) : 1;
        while (conn->recvFieldOffset < words) {
            if (!ReadBits(conn, 32, &value)) return STEP_INPUT_END;
            PutWord(conn, value);
            // Here recvFieldOffset counts finished words, whereas ReadBytes counts bytes in it. It
            // must be back at 0 before the next field starts.
            ++conn->recvFieldOffset;
        }
        conn->recvFieldOffset = 0;
        return STEP_NEXT;
    }
    case MSG_FIELD_TYPE_INT:
    case MSG_FIELD_TYPE_INT_B:
        if (!ReadBits(conn, 8 * n, &value)) return STEP_INPUT_END;
        PutWord(conn, value);
        return STEP_NEXT;
    case MSG_FIELD_TYPE_BLOB:
    case MSG_FIELD_TYPE_BLOB_B:
        if (!ReadBytes(conn, n)) return STEP_INPUT_END;
        conn->recvCursor += n;
        conn->recvFieldOffset = 0;
        return STEP_NEXT;
    case MSG_FIELD_TYPE_VAR_COUNT:
        if (!ReadBits(conn, 16, &value)) return STEP_INPUT_END;
        // Must come before the sizes are stored: it keeps recvFieldBytes within the room that the
        // worst-case size allowed for this blob.
        if (value > n) return Fail(conn, MSGCONN_ERROR_COUNT, value, n);
        PutWord(conn, value);
        conn->recvFieldBytes = value << MSG_FIELD_INDEX_GET(cmd);
        conn->recvFieldMaxBytes = n << MSG_FIELD_INDEX_GET(cmd);
        return STEP_NEXT;
    case MSG_FIELD_TYPE_VAR_BLOB:
    case MSG_FIELD_TYPE_VAR_BLOB_B:
        if (!ReadBytes(conn, conn->recvFieldBytes)) return STEP_INPUT_END;
        // Moves on by the maximum, so later fields have fixed offsets whatever the count. The
        // bytes between the received data and the maximum are not written, so a handler must go by
        // the count.
        conn->recvCursor += conn->recvFieldMaxBytes;
        conn->recvFieldOffset = conn->recvFieldBytes = conn->recvFieldMaxBytes = 0;
        return STEP_NEXT;
    case MSG_FIELD_TYPE_WSTRING:
        // A zero maximum means the length has not been read yet. When the characters are split
        // over blocks, the stored value keeps the resumed call from taking text as a second
        // length.
        if (!conn->recvFieldMaxBytes) {
            if (!ReadBits(conn, 16, &value)) return STEP_INPUT_END;
            // A length equal to N is refused too, because the terminator needs the last character.
            if (value >= n) return Fail(conn, MSGCONN_ERROR_COUNT, value, n - 1);
            conn->recvFieldBytes = 2 * value;
            conn->recvFieldMaxBytes = 2 * n;
        }
        if (!ReadBytes(conn, conn->recvFieldBytes)) return STEP_INPUT_END;
        ASSERT(conn->recvFieldOffset + sizeof(wchar) <= conn->recvFieldMaxBytes);
        // recvFieldOffset now equals the received byte count, so the terminator lands right behind
        // the last character.
        conn->recvCursor[conn->recvFieldOffset] = conn->recvCursor[conn->recvFieldOffset + 1] = 0;
        conn->recvCursor += conn->recvFieldMaxBytes;
        conn->recvFieldOffset = conn->recvFieldBytes = conn->recvFieldMaxBytes = 0;
        return STEP_NEXT;
    case MSG_FIELD_TYPE_STRUCT:
        if (!ReadBits(conn, 8, &value)) return STEP_INPUT_END;
        if (value > n) return Fail(conn, MSGCONN_ERROR_COUNT, value, n);
        PutWord(conn, value);
        // Remembers the first command of the item, to which DispatchStream returns for each
        // further item.
        conn->recvStructCmd = conn->recvCmd + 1;
        conn->recvStructCount = value;
        if (!value) return STEP_MESSAGE_END;
        // The item that starts now is taken off at once, so the field holds the items still to
        // come: a count of 3 is stored as 2.
        --conn->recvStructCount;
        return STEP_NEXT;
    default:
        ASSERT_NO_CASE(MsgField);
    }
}

// Starts the next message: false at the end of input (1) or on an unknown id (error 3).
EStep DecodeStart(MsgConn* conn) {
    uint32_t messageId;
    if (!ReadBits(conn, 16, &messageId)) return STEP_INPUT_END;
    // Kept apart from recvMsg because the error lines still need the id after recvMsg is cleared,
    // or when no entry was found.
    conn->recvMsgId = messageId;
    conn->recvMsg = MsgChannelGetRecvMsg(conn->channel, messageId);
    if (!conn->recvMsg) {
        LogMsg(LOG_ERROR, "DispatchStream: unknown message id %u; connection dropped", messageId);
        conn->error = MSGCONN_ERROR_UNKNOWN_ID;
        return STEP_ERROR;
    }
    // Each field must leave its progress at zero; a leftover here would make the first field of
    // this message resume in the middle.
    ASSERT(!conn->recvFieldOffset);
    ASSERT(!conn->recvFieldBytes);
    ASSERT(!conn->recvFieldMaxBytes);
    ASSERT(!conn->recvStructCount);
    conn->recvCursor = conn->decoded;
    PutWord(conn, messageId);
    conn->recvCmd = conn->recvMsg->cmds + 1;
    return STEP_NEXT;
}

} // namespace

void MsgConnSendStruct(MsgConn* conn, unsigned bytes, const void* record) {
    ASSERT(conn);
    ASSERT(record);
    ASSERT(bytes >= sizeof(uint32_t));
    uint32_t messageId;
    memcpy(&messageId, record, 4);
    const MsgSendDesc* desc = EncodeStart(conn, messageId);
    if (!desc) return;
    const uint8_t* end = (const uint8_t*)record + bytes;
    const CStructSource walked = EncodeWalk(conn, desc, CStructSource{(const uint8_t*)record + 4}, end);
    // The walk must end exactly at the record's end, so a size that differs from the description's
    // fixed layout is caught here.
    EncodeEnd(conn, walked.p == end, messageId);
}

void MsgConnSendArray(MsgConn* conn, const unsigned_ptr* words, unsigned count) {
    ASSERT(conn);
    ASSERT(words);
    ASSERT(count);
    const uint32_t messageId = (uint32_t)words[0];
    const MsgSendDesc* desc = EncodeStart(conn, messageId);
    if (!desc) return;
    // The array form lists only the items present, so no record end is needed to skip unused ones,
    // and count must match the slots consumed.
    const CArraySource walked = EncodeWalk(conn, desc, CArraySource{words + 1}, nullptr);
    EncodeEnd(conn, walked.p == words + count, messageId);
}

int DispatchStream(MsgConn* conn, void* param) {
    for (;;) {
        // A non-null recvMsg means the previous block ended inside a message; decoding then
        // resumes at the saved recvCmd.
        if (!conn->recvMsg) {
            const EStep step = DecodeStart(conn);
            if (step == STEP_INPUT_END) return 1;
            if (step == STEP_ERROR) return 0;
        }
        const uint32_t* end = conn->recvMsg->cmds + conn->recvMsg->count;
        bool complete = false;
        while (!complete) {
            if (conn->recvCmd == end) {
                // At the end of the commands the message is complete unless items remain. With 3
                // items the stored 2 sends recvCmd back to the item's start twice.
                if (!conn->recvStructCount) break;
                --conn->recvStructCount;
                conn->recvCmd = conn->recvStructCmd;
                continue;
            }
            const EStep step = DecodeField(conn);
            // Returns before recvCmd advances, so the next call enters the same field again with
            // its saved progress.
            if (step == STEP_INPUT_END) return 1;
            if (step == STEP_ERROR) return 0;
            if (step == STEP_MESSAGE_END)
                complete = true;
            else
                ++conn->recvCmd;
        }
        const MsgRecvDesc* msg = conn->recvMsg;
        // Cleared before the handler runs, so the next pass starts a new message; the local msg
        // still gives access to the entry.
        conn->recvMsg = nullptr;
        conn->recvStructCount = 0;
        // The next message is decoded into the same buffer, so a handler must copy whatever it
        // wants to keep.
        if (!msg->dispatch(conn->decoded, param)) {
            LogMsg(LOG_ERROR, u"%S - msgId = {%u}", "DispatchStream", conn->recvMsgId);
            conn->error = MSGCONN_ERROR_HANDLER;
            return 0;
        }
    }
}
