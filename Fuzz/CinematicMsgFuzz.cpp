// CinematicMsgFuzz.cpp: any bytes as the game server's cut-scene messages (254 to 261) through the decoder
// and the real handlers, in the reads the fuzzer chooses, with camera frames and the player's skip request
// between the reads as the input picks them, on a fresh property context holding the cut-scene state (slot
// 12), over a game connection whose cipher is running. The neighbours are inert stand-ins that count the
// cut-scene modes (Fuzz/FuzzCinematic.h). After every read and frame: a mode is on only while a started
// script exists, the script data being received stays within its bound, a camera handed out is finite, and a
// skip request went out exactly when a script existed. Afterwards CinematicCliReset leaves every mode off and
// nothing kept, and the slot's destroyer frees the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads. Each read byte is its read's length and, after
// the read, bits 0-2 the camera frames to run (each of 0.125 s times bits 3-5, plus 1 ms), bit 6 a skip
// request, bit 7 the module's reset. Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzCinematic.h"
#include "Fuzz/FuzzDispatch.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Any words will do: the connection's cipher only has to run; nothing leaves the process.
constexpr uint32_t CINEMATIC_MSG_FUZZ_MIX[MSG_RC4_MIX_WORDS] = {0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF,
                                                                0x0F1E2D3C, 0x4B5A6978, 0x11223344, 0x55667788,
                                                                0x99AABBCC, 0xDDEEFF00};

void CinematicMsgFuzzCheck() {
    const CinematicCliContext* c = CinematicCliGetContext();
    FUZZ_CINEMATIC_CHECK(c);
    const bool started = c->script && (c->script->Flags() & CINE_SCRIPT_STARTED);
    FUZZ_CINEMATIC_CHECK(started || (!c->mapBegun && !c->viewsBegun && !c->downloadPaused));
    FUZZ_CINEMATIC_CHECK(CinematicCliIsPlaying() == (started ? 1u : 0u));
    FUZZ_CINEMATIC_CHECK(c->data.Count() <= CINE_SCRIPT_DATA_LIMIT);
    FUZZ_CINEMATIC_CHECK(!c->dataDropped || !c->data.Count());
}

void CinematicMsgFuzzAfterRead(MsgConn* conn, uint8_t byte) {
    const unsigned frames = byte & 7;
    const float seconds = 0.125f * (float)((byte >> 3) & 7) + 0.001f;
    for (unsigned i = 0; i < frames && CinematicCliIsPlaying(); ++i) {
        float position[3], lookAt[3], fov;
        uint32_t flags = 0;
        CinematicCliUpdateCamera(seconds, position, lookAt, &fov, &flags);
        FuzzCinematicCheckCamera(position, lookAt, fov);
        FUZZ_CINEMATIC_CHECK((flags & CINEMATIC_CAMERA_FINISHED) == (CinematicCliIsPlaying() ? 0u : 1u));
        CinematicMsgFuzzCheck();
    }
    if (byte & 0x40) {
        const bool script = CinematicCliGetContext()->script != nullptr;
        conn->sendBytes = 0;
        CinematicCliRequestSkip();
        // The skip request is its id alone.
        FUZZ_CINEMATIC_CHECK(conn->sendBytes == (script ? 2u : 0u));
        conn->sendBytes = 0;
    }
    if (byte & 0x80) {
        CinematicCliReset();
        FuzzCinematicCheckModesOff();
    }
    CinematicMsgFuzzCheck();
}

} // namespace

int CinematicMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzArchiveOpen("CinematicMsgFuzz"), MsgSetRc4Mix(CINEMATIC_MSG_FUZZ_MIX),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, CINEMATIC_CLI_MSGS, CINEMATIC_CLI_MSG_COUNT,
                            CINEMATIC_SRV_RECV, CINEMATIC_SRV_RECV_COUNT),
         true);
    (void)s_ready;
    if (size < 2 || size > 65536) return 0;
    const unsigned readCount = data[0] & 0xF;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    g_cinematicCliCalls = FUZZ_CINEMATIC_CALLS;
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    const uint8_t key[MSG_SEED_BYTES] = {};
    if (!conn || !MsgConnStartCipher(conn, key)) abort();
    CinematicCliSetTestConn(conn);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        CinematicMsgFuzzCheck();
        if (!ok) return false;
        if (i < readCount) CinematicMsgFuzzAfterRead(conn, steps[i]);
        return true;
    });
    CinematicCliSetTestConn(nullptr);
    MsgConnDestroy(conn, false, 0);
    CinematicCliReset();
    FuzzCinematicCheckModesOff();
    const CinematicCliContext* context = CinematicCliGetContext();
    FUZZ_CINEMATIC_CHECK(!context->script && !context->data.Count() && !context->agent);
    g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;
    PropContextSet(process);
    PropContextDestroy(prop);
    return 0;
}
