// MissionCliTables.cpp: the descriptions of the game messages the game modules own on channel 0.
#include "Vq/Mission/MissionCli.h"

#include "Net/Msg/Msg.h"

namespace {

constexpr uint32_t U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t Blk(uint32_t bytes) {
    return MsgFieldMake(MSG_FIELD_TYPE_BLOB, 0, bytes);
}
constexpr uint32_t Str(uint32_t chars) {
    return MsgFieldMake(MSG_FIELD_TYPE_WSTRING, 1, chars);
}

// The system report: the run's machine id, the system's and processor's values, the processor vendor, the
// video adapter's values and texts.
const uint32_t s_send10[] = {10,  Blk(16), U32, U32, U32, Blk(12), U32,    U32,
                             U32, U32,     U32, U32, U32, Str(64), Str(20)};
// The run's machine id, the platform values, the platform name and the user agent.
const uint32_t s_send11[] = {11, Blk(16), U32, U32, U32, U32, Str(16), Str(128)};

const MsgSendDesc s_sendMsgs[] = {
    {s_send10, sizeof(s_send10) / sizeof(*s_send10)},
    {s_send11, sizeof(s_send11) / sizeof(*s_send11)},
};

} // namespace

void GcRegisterSystemReport() {
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_sendMsgs, sizeof(s_sendMsgs) / sizeof(*s_sendMsgs),
                       nullptr, 0);
}
