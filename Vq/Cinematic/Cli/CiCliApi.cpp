// CiCliApi.cpp: the cut-scene client's state in property-context slot 12 (registered at start-up), its
// client-only agent kind, the messages' handlers (254 to 261) and their receive rows, the skip request (99),
// beginning and ending a cut-scene with the cut-scene modes of the map, the agent views and the downloader,
// the camera the game camera asks for every frame, and the real entries of the module's calls.
#include "Vq/Cinematic/Cli/CiCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Download/Download.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Net/Cli/GcMsgRecord.h"
#include "Vq/UiMsg/UiMsg.h"

#include <new>

namespace {

GcMsgSink s_cinematicSink;

void* CiCliApiCreateSlot() {
    return CinematicCliContextCreate();
}
void CiCliApiDestroySlot(void* object) {
    CinematicCliContextDestroy(static_cast<CinematicCliContext*>(object));
}

// The listener of the cut-scene agent: it keeps the agent's id in the state while the agent lives.
void CiCliApiAgentEvent(const AgentNotification* notification) {
    CinematicCliContext* context = CinematicCliGetContext();
    if (!context) return;
    if (notification->code == NOTIFY_CREATE)
        context->agent = notification->agent;
    else if (notification->code == NOTIFY_DESTROY && context->agent == notification->agent)
        context->agent = 0;
}

// Every handler runs with the module's state; a context without one drops the message.
CinematicCliContext* CiCliApiContext(const char* handler) {
    CinematicCliContext* context = CinematicCliGetContext();
    if (!context) LogMsg(LOG_ERROR, "%s: no cut-scene state; message dropped", handler);
    return context;
}

// The script a message needs; without one (a server fault) the message is dropped.
CiCliScript* CiCliApiScript(CinematicCliContext* context, const char* handler) {
    if (!context) return nullptr;
    if (!context->script) LogMsg(LOG_ERROR, "%s: no cut-scene script; message dropped", handler);
    return context->script;
}

// Beginning a cut-scene with the built script: started, the map and the agent views in cut-scene mode, the
// interface told (parameter), the downloader paused.
void CiCliApiBegin(CinematicCliContext* context, uint32_t parameter) {
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    context->script->Start();
    // Why: the map's cut-scene mode needs a map; between maps there is none to switch.
    if (calls.mapIsCreated()) {
        calls.mapCinematicBegin();
        context->mapBegun = true;
    }
    if (!context->viewsBegun) {
        calls.avCinematicBegin();
        context->viewsBegun = true;
    }
    calls.broadcast(UI_MSG_CINEMATIC_BEGIN, parameter);
    if (!context->downloadPaused) {
        calls.downloadSetPaused(1);
        context->downloadPaused = true;
    }
}

// Ending a cut-scene: stopped first when a message replaces it (stopping), the sound restored, the modes
// undone, the script deleted; broadcast: the interface told.
void CiCliApiEnd(CinematicCliContext* context, bool stopping, bool broadcast) {
    const CinematicCliCalls& calls = g_cinematicCliCalls;
    CiCliScript* script = context->script;
    if (stopping) {
        LogMsg(LOG_DEBUG, "Cinematic already running (map #%d)",
               calls.mapIsCreated() ? (int)calls.mapGetMissionId() : 0);
        script->Stop();
    }
    script->RestoreSound();
    if (context->mapBegun) {
        calls.mapCinematicEnd();
        context->mapBegun = false;
    }
    if (context->viewsBegun) {
        calls.avCinematicEnd();
        context->viewsBegun = false;
    }
    context->script = nullptr;
    script->~CiCliScript();
    MemFree(script);
    if (broadcast) calls.broadcast(UI_MSG_CINEMATIC_END, 0);
    if (context->downloadPaused) {
        calls.downloadSetPaused(0);
        context->downloadPaused = false;
    }
}

CiCliScript* CiCliApiNewScript(const uint8_t* data, unsigned bytes) {
    return new (MEM_ALLOC(sizeof(CiCliScript))) CiCliScript(data, bytes);
}

// ---- Handlers

int CinematicCliRecvStop(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_STOP_CMDS);
    CinematicCliContext* context = CiCliApiContext(__func__);
    if (context && context->script) context->script->Stop();
    return 1;
}

int CinematicCliRecvSignal(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_SIGNAL_CMDS);
    CinematicUiSignal record;
    record.a = fields.Word();
    record.b = fields.Word();
    CinematicCliContext* context = CiCliApiContext(__func__);
    if (context && context->script && (context->script->Flags() & CINE_SCRIPT_STARTED))
        g_cinematicCliCalls.broadcast(UI_MSG_CINEMATIC_SIGNAL, (uintptr_t)&record);
    return 1;
}

int CinematicCliRecvScene(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_SCENE_CMDS);
    const uint32_t scene = fields.Word();
    if (CiCliScript* script = CiCliApiScript(CiCliApiContext(__func__), __func__)) script->PlayScene(scene);
    return 1;
}

int CinematicCliRecvBegin(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_BEGIN_CMDS);
    const uint32_t flag = fields.Word();
    CinematicCliContext* context = CiCliApiContext(__func__);
    if (!context) return 1;
    if (context->script) CiCliApiEnd(context, true, true);
    context->script = CiCliApiNewScript(nullptr, 0);
    context->data.Clear();
    context->dataDropped = false;
    CiCliApiBegin(context, 0);
    if (flag) g_cinematicCliCalls.broadcast(UI_MSG_CINEMATIC_07B, 0);
    return 1;
}

int CinematicCliRecvToken(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_TOKEN_CMDS);
    const uint32_t token = fields.Word();
    const uint32_t agent = fields.Word();
    const wchar* name = fields.Text();
    if (CiCliScript* script = CiCliApiScript(CiCliApiContext(__func__), __func__))
        script->SetCharacterToken(token, agent, name);
    return 1;
}

int CinematicCliRecvStart(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_START_CMDS);
    CinematicCliContext* context = CiCliApiContext(__func__);
    CiCliScript* script = CiCliApiScript(context, __func__);
    if (!script) return 1;
    // Why: starting again would capture the cut-scene's own camera as the player's, and the player's camera
    // would not come back at the end.
    if (script->Flags() & CINE_SCRIPT_STARTED) {
        LogMsg(LOG_ERROR, "%s: the cut-scene has started already; message dropped", __func__);
        return 1;
    }
    CiCliApiBegin(context, 1);
    return 1;
}

int CinematicCliRecvData(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_DATA_CMDS);
    const uint8_t* bytes = nullptr;
    const unsigned count = fields.Bytes(&bytes);
    CinematicCliContext* context = CiCliApiContext(__func__);
    if (!context) return 1;
    if (context->script) CiCliApiEnd(context, true, true);
    if (count) {
        if (context->dataDropped) return 1;
        // Why: the chunks are joined in memory; a script past the bound is no script the server sends, and
        // is dropped whole rather than played cut.
        if (context->data.Count() + count > CINE_SCRIPT_DATA_LIMIT) {
            LogMsg(LOG_ERROR, "%s: the script's data passes %u bytes; the script is dropped", __func__,
                   CINE_SCRIPT_DATA_LIMIT);
            context->data.Clear();
            context->dataDropped = true;
            return 1;
        }
        // Why: chunks of 1,024 bytes against a growth step of 256 would copy the whole script again at every
        // chunk; the room doubles instead.
        TArray<uint8_t>& data = context->data;
        if (data.Count() + count > data.Alloc()) {
            const unsigned doubled = 2 * data.Alloc();
            data.SetAlloc(doubled > data.Count() + count ? doubled : data.Count() + count);
        }
        data.Add(bytes, count);
        return 1;
    }
    if (context->dataDropped) {
        LogMsg(LOG_ERROR, "%s: the end of a dropped script; no script built", __func__);
        context->dataDropped = false;
        return 1;
    }
    context->script = CiCliApiNewScript(context->data.Ptr(), context->data.Count());
    context->data.Trim(0);
    return 1;
}

int CinematicCliRecvFinish(const void* msg, void*) {
    CGcMsgFields fields(msg, CINEMATIC_SRV_FINISH_CMDS);
    if (CiCliScript* script = CiCliApiScript(CiCliApiContext(__func__), __func__)) script->RequestEnd();
    return 1;
}

// ---- The real calls

void CiCliRealBroadcast(uint32_t msgId, uintptr_t param) {
    FrameBroadcastMsg(msgId, param, nullptr);
}
float CiCliRealGroundAltitude(float x, float y) {
    return MapGetAltitude({x, y, 0, 0}, 0);
}
void CiCliRealFadeOpacity(uint32_t agent, float opacity, uint32_t milliseconds) {
    AvCharSetFade(agent, opacity, milliseconds);
}
void CiCliRealPlayAnimation(uint32_t agent, uint32_t animation, uint32_t loop, uint32_t offset) {
    AvCharPlayAnimation(agent, animation, loop, offset);
}
void CiCliRealPlaySequence(uint32_t agent, uint32_t sequence, uint32_t mode) {
    AvCharPlaySequence(agent, sequence, mode == 4);
}
void CiCliRealEndSequence(uint32_t agent, uint32_t sequence) {
    AvCharStopSequence(agent, sequence);
}
void CiCliRealSetSequenceValue(uint32_t agent, uint32_t sequence, float value) {
    AvCharSetSequenceWeight(agent, sequence, value);
}
HSound CiCliRealPlay3d(const wchar* fileName, uint32_t flags, const float position[3]) {
    return SndPlay3d(fileName, flags, position, 0);
}
void CiCliRealSndClose(HSound sound) {
    HandleCloseIfValid(sound);
}
void CiCliRealSetValue(uint32_t key, int32_t value) {
    SndSetValue(key, value);
}
void CiCliRealFormatSpoken(const wchar* name, const wchar* line, TArray<wchar>* out) {
    TextFormatInto(out, CINE_TEXT_SPOKEN, TEXT_PARAM_STR1, name, TEXT_PARAM_STR1 + 1, line);
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool CinematicCliContextRegistered;
const bool CinematicCliContextRegistered = (PropRegisterCreate(PROP_SLOT_CINEMATIC, CiCliApiCreateSlot),
                                            PropRegisterDestroy(PROP_SLOT_CINEMATIC, CiCliApiDestroySlot), true);

const MsgRecvDesc CINEMATIC_SRV_RECV[] = {
    {CINEMATIC_SRV_STOP_CMDS, arrsize(CINEMATIC_SRV_STOP_CMDS), CinematicCliRecvStop},
    {CINEMATIC_SRV_SIGNAL_CMDS, arrsize(CINEMATIC_SRV_SIGNAL_CMDS), CinematicCliRecvSignal},
    {CINEMATIC_SRV_SCENE_CMDS, arrsize(CINEMATIC_SRV_SCENE_CMDS), CinematicCliRecvScene},
    {CINEMATIC_SRV_BEGIN_CMDS, arrsize(CINEMATIC_SRV_BEGIN_CMDS), CinematicCliRecvBegin},
    {CINEMATIC_SRV_TOKEN_CMDS, arrsize(CINEMATIC_SRV_TOKEN_CMDS), CinematicCliRecvToken},
    {CINEMATIC_SRV_START_CMDS, arrsize(CINEMATIC_SRV_START_CMDS), CinematicCliRecvStart},
    {CINEMATIC_SRV_DATA_CMDS, arrsize(CINEMATIC_SRV_DATA_CMDS), CinematicCliRecvData},
    {CINEMATIC_SRV_FINISH_CMDS, arrsize(CINEMATIC_SRV_FINISH_CMDS), CinematicCliRecvFinish},
};
const unsigned CINEMATIC_SRV_RECV_COUNT = arrsize(CINEMATIC_SRV_RECV);
static_assert(arrsize(CINEMATIC_SRV_RECV) == CINEMATIC_SRV_MSG_COUNT, "a row per server message");

const CinematicCliCalls CINEMATIC_CLI_CALLS_REAL = {
    CiCliRealBroadcast,
    MapIsCreated,
    MapCinematicBegin,
    MapCinematicEnd,
    MapGetMissionId,
    CiCliRealGroundAltitude,
    MapEnvFade,
    MapSetTerrainActive,
    MissionCliGetMission,
    AvCutsceneBegin,
    AvCutsceneEnd,
    AvValidate,
    AvGetPosition,
    AvGetHeight,
    CiCliRealFadeOpacity,
    CiCliRealPlayAnimation,
    AvCharEndAnimation,
    CiCliRealPlaySequence,
    CiCliRealEndSequence,
    CiCliRealSetSequenceValue,
    AvCharStowItems,
    AvCharSetLipSyncSound,
    AvCharReleaseLipSyncSound,
    SndGetTypeVolume,
    SndSetTypeVolume,
    SndFadeTypeVolume,
    SndPlay,
    CiCliRealPlay3d,
    SndSetVolume,
    SndStop,
    CiCliRealSndClose,
    CiCliRealSetValue,
    SndRegisterCallback,
    SndUnregisterCallback,
    PostProcFadeIn,
    PostProcFadeOut,
    PostProcSetBloomTarget,
    PostProcSetMotionBlur,
    PostProcSetTint,
    DownloadSetPaused,
    CiCliRealFormatSpoken,
};
CinematicCliCalls g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;

// ---- Life

CinematicCliContext* CinematicCliContextCreate() {
    CinematicCliContext* context = new (MEM_ALLOC_ZERO(sizeof(CinematicCliContext))) CinematicCliContext();
    context->data.SetChunk(256);
    AgentRegisterDef(VQ_AGENTDEF_CINEMATIC, CinematicCliAgentCreate);
    return context;
}

void CinematicCliContextDestroy(CinematicCliContext* context) {
    if (!context) return;
    if (context->script) {
        context->script->~CiCliScript();
        MemFree(context->script);
    }
    if (PropGetSlot(PROP_SLOT_CINEMATIC) == context) PropSetSlot(PROP_SLOT_CINEMATIC, nullptr);
    context->~CinematicCliContext();
    MemFree(context);
}

CinematicCliContext* CinematicCliGetContext() {
    return static_cast<CinematicCliContext*>(PropGetSlot(PROP_SLOT_CINEMATIC));
}

void CinematicCliAgentCreate(uint32_t agent, uint32_t, uint32_t param, FAgentNotify* func, void** object, float*,
                             uint32_t*) {
    *func = CiCliApiAgentEvent;
    *object = nullptr;
    // Why: the kind exists only on the client; server data for it is a server fault, not the client's.
    if (param) LogMsg(LOG_ERROR, "CinematicCliAgentCreate: agent %u came with server data; it is ignored", agent);
    if (CinematicCliContext* context = CinematicCliGetContext()) context->agent = agent;
}

// ---- Interfaces

uint32_t CinematicCliIsPlaying() {
    const CinematicCliContext* context = CinematicCliGetContext();
    return context && context->script && (context->script->Flags() & CINE_SCRIPT_STARTED) ? 1 : 0;
}

void CinematicCliUpdateCamera(float seconds, float position[3], float lookAt[3], float* fov, uint32_t* flags) {
    CinematicCliContext* context = CinematicCliGetContext();
    if (!(context && context->script)) ASSERT_TEXT("context->script");
    *flags = 0;
    CiCliScript* script = context->script;
    script->Advance(seconds);
    script->GetCamera(position, lookAt, fov, flags);
    if ((script->Flags() & CINE_SCRIPT_END_REQUESTED) && script->TimedEmpty()) {
        *flags |= CINEMATIC_CAMERA_FINISHED;
        CiCliApiEnd(context, false, true);
    }
}

void CinematicCliRequestSkip() {
    const CinematicCliContext* context = CinematicCliGetContext();
    if (!context || !context->script) return;
    TGcMsgRecord<s_cinematicSink> record(CINEMATIC_CLI_SKIP_CMDS);
    record.Send(__func__);
}

void CinematicCliReset() {
    CinematicCliContext* context = CinematicCliGetContext();
    if (!context) return;
    if (context->script) CiCliApiEnd(context, false, false);
    if (context->downloadPaused) {
        g_cinematicCliCalls.downloadSetPaused(0);
        context->downloadPaused = false;
    }
    context->data.Clear();
    context->dataDropped = false;
    context->agent = 0;
}

void CinematicCliSetTestConn(MsgConn* conn) {
    s_cinematicSink.testConn = conn;
}
