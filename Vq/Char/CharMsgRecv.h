// CharMsgRecv.h: how the handlers of the server's character messages read their decoded records, and the
// rows each group of handlers adds to the receive table. Inside the character library and its tests.
#pragma once

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Net/Cli/GcMsgRecord.h"

#include <cstddef>
#include <cstring>

// The character handlers' reader of decoded records (shared with the other game modules' handlers).
using CCharMsgFields = CGcMsgFields;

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
