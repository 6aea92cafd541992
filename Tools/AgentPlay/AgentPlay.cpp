// AgentPlay.cpp: plays the game-server peer's three-agent walk into the agent engine in-process (the map
// fake loaded, the world rectangle set from it), the steps encoded with the client's own descriptions and
// decoded by the message layer into the real handlers, one 16-ms client time step per frame; after every
// frame that delivered steps it prints both worlds: script time, world, its clock, agent id, x and y.
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"
#include "Engine/Agent/Tests/AgTestLoad.h"

#include "Base/Rtl/Prop.h"
#include "Net/Msg/MsgLocal.h"
#include "Net/Peers/PeerAgentScript.h"

#include <cstdio>

namespace {

constexpr uint32_t AGENT_PLAY_FRAME_MS = 16;
constexpr uint32_t AGENT_PLAY_AFTER_MS = 500; // frames played on after the script's last step

// The owner of the server's send descriptions on the game channel (the client's rows have none).
const int s_agentPlayServer = 0;

void AgentPlayListener(const AgentNotification*) {}

void AgentPlayFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    *func = AgentPlayListener;
}

void AgentPlayLoad() {
    AgTestLoadWorld(AgentPlayFactory);
    AgMsgRegister();
    MsgChannelRegister(MSG_CHANNEL_GAME, &s_agentPlayServer, AG_SRV_MSGS, AG_SRV_MSG_COUNT, nullptr, 0);
}

// Encodes the steps due by frameMs on encoder and hands the bytes to decoder's dispatch. false when the
// dispatch ends the connection.
bool AgentPlayDeliver(MsgConn* encoder, MsgConn* decoder, const std::vector<PeerGameStep>& script,
                      size_t* next, uint32_t frameMs) {
    for (; *next < script.size() && script[*next].timeMs <= frameMs; ++*next) {
        const std::vector<unsigned_ptr> words(script[*next].words.begin(), script[*next].words.end());
        MsgConnSendArray(encoder, words.data(), (unsigned)words.size());
    }
    decoder->reader.input = encoder->sendBuffer;
    decoder->reader.inputEnd = encoder->sendBuffer + encoder->sendBytes;
    const int ok = DispatchStream(decoder, nullptr);
    encoder->sendBytes = 0;
    return ok != 0;
}

void AgentPlayPrint(uint32_t frameMs) {
    AgContext* context = AgContextGet();
    const uint32_t clocks[AG_WORLD_COUNT] = {AgentTimerGetTime(), AgentTimerGetAsyncTime()};
    for (uint32_t world = 0; world < AG_WORLD_COUNT; ++world) {
        for (uint32_t id : PEER_AGENT_SCRIPT_IDS) {
            if (!AgentExists(id)) continue; // both worlds hold an agent from the same message
            const MapPoint at = AgWorldAgent(context, world, id)->PositionAt(clocks[world]);
            printf("t=%u world=%u clock=%u agent=%u x=%.2f y=%.2f\n", frameMs, world, clocks[world], id, at.x,
                   at.y);
        }
    }
}

} // namespace

int main(int argc, char**) {
    if (argc != 1) {
        fprintf(stderr, "usage: AgentPlay (plays the built-in three-agent walk)\n");
        return 2;
    }
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    AgentPlayLoad();
    MsgConn* encoder = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, &s_agentPlayServer);
    // Why: the encoder only fills its send buffer, which is handed over unflushed, so no cipher is keyed;
    // the encoding itself runs only on an encrypted connection.
    encoder->mode = MSGCONN_MODE_ENCRYPTED;
    MsgConn* decoder = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    const std::vector<PeerGameStep> script = PeerAgentScript();
    size_t next = 0;
    bool ok = true;
    for (uint32_t frame = 0; ok && frame <= PEER_AGENT_SCRIPT_END + AGENT_PLAY_AFTER_MS;
         frame += AGENT_PLAY_FRAME_MS) {
        const size_t before = next;
        ok = AgentPlayDeliver(encoder, decoder, script, &next, frame);
        AgentUpdate(AGENT_PLAY_FRAME_MS);
        if (next != before) AgentPlayPrint(frame);
    }
    if (!ok) fprintf(stderr, "AgentPlay: the message layer refused the script's messages\n");
    MsgConnDestroy(decoder, false, 0);
    MsgConnDestroy(encoder, false, 0);
    AgentClearAll(1);
    MapUnload();
    MsgChannelUnregister(MSG_CHANNEL_GAME, &s_agentPlayServer);
    MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
    PropContextSet(nullptr);
    PropContextDestroy(prop);
    return ok ? 0 : 1;
}
