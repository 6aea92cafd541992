// MissionCliTables.cpp: the descriptions of the game messages the game modules own on channel 0: the client's
// system report, the mission messages' receive table assembled from the handlers' groups, and the tables of
// the account, communication, trade, party, guild, gadget and cut-scene modules.
#include "Vq/Mission/MissionCli.h"

#include "Base/Rtl/Assert.h"
#include "Net/Msg/Msg.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Chat/ChatLog.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Gadget/Cli/GadgetCli.h"
#include "Vq/Gadget/Cli/GadgetCliMsg.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"

#include <cstring>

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

MsgRecvDesc s_missionMsgRecv[MISSION_SRV_MSG_COUNT];

// The row of each server message: its description's place in MISSION_SRV_MSGS, with the handler of its id.
void MissionMsgRecvAdd(const MissionRecvRow* rows, unsigned count) {
    for (unsigned r = 0; r < count; ++r) {
        unsigned i = 0;
        while (i < MISSION_SRV_MSG_COUNT && MISSION_SRV_MSGS[i].cmds[0] != rows[r].id) ++i;
        ASSERT(i < MISSION_SRV_MSG_COUNT && !s_missionMsgRecv[i].dispatch);
        s_missionMsgRecv[i] = {MISSION_SRV_MSGS[i].cmds, MISSION_SRV_MSGS[i].count, rows[r].handler};
    }
}

} // namespace

void GcRegisterSystemReport() {
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, s_sendMsgs, sizeof(s_sendMsgs) / sizeof(*s_sendMsgs),
                       nullptr, 0);
}

void MissionCliRegisterMessages() {
    // The game modules above the mission client, reached on leaving a game server and when connecting.
    MissionCliTravelLinks& links = g_missionCliTravelLinks;
    links.accountReset = AccountCliReset;
    links.cinematicReset = CinematicCliReset;
    links.commReset = CommCliReset;
    links.partyReset = PartyCliReset;
    links.guildResetForMap = GuildCliResetForMap;
    links.tradeReset = TradeCliReset;
    links.guildGetConnectValue = GuildCliGetConnectValue;
    links.guildClearOwnGuild = GuildCliClearOwnGuild;
    links.guildReset = GuildCliReset;
    links.chatLanguageIsAvailable = ChatLanguageIsAvailable;
    memset(s_missionMsgRecv, 0, sizeof(s_missionMsgRecv));
    MissionMsgRecvAdd(MISSION_RECV_MAP, MISSION_RECV_MAP_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_MATCH, MISSION_RECV_MATCH_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_TOURN, MISSION_RECV_TOURN_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_CLOCK, MISSION_RECV_CLOCK_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_NOTICE, MISSION_RECV_NOTICE_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_TRAVEL, MISSION_RECV_TRAVEL_COUNT);
    MissionMsgRecvAdd(MISSION_RECV_MANIFEST, MISSION_RECV_MANIFEST_COUNT);
    for (const MsgRecvDesc& row : s_missionMsgRecv) ASSERT(row.dispatch);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, MISSION_CLI_MSGS, MISSION_CLI_MSG_COUNT, s_missionMsgRecv,
                       MISSION_SRV_MSG_COUNT);
    ASSERT(COMM_SRV_RECV_COUNT == COMM_SRV_MSG_COUNT && TRADE_SRV_RECV_COUNT == TRADE_SRV_MSG_COUNT &&
           PARTY_SRV_RECV_COUNT == PARTY_SRV_MSG_COUNT && GADGET_SRV_RECV_COUNT == GADGET_SRV_MSG_COUNT &&
           ACCOUNT_SRV_RECV_COUNT == ACCOUNT_SRV_MSG_COUNT && GUILD_SRV_RECV_COUNT == GUILD_SRV_MSG_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, COMM_CLI_MSGS, COMM_CLI_MSG_COUNT, COMM_SRV_RECV,
                       COMM_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, TRADE_CLI_MSGS, TRADE_CLI_MSG_COUNT, TRADE_SRV_RECV,
                       TRADE_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, PARTY_CLI_MSGS, PARTY_CLI_MSG_COUNT, PARTY_SRV_RECV,
                       PARTY_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, GADGET_SRV_RECV, GADGET_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, ACCOUNT_SRV_RECV, ACCOUNT_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, GUILD_CLI_MSGS, GUILD_CLI_MSG_COUNT, GUILD_SRV_RECV,
                       GUILD_SRV_RECV_COUNT);
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, CINEMATIC_CLI_MSGS, CINEMATIC_CLI_MSG_COUNT,
                       CINEMATIC_SRV_RECV, CINEMATIC_SRV_RECV_COUNT);
}
