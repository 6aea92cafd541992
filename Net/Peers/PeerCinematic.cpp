// PeerCinematic.cpp: the game peer's fixture cut-scene script, the chunks of message 260 that carry a
// script, and the lever's cut-scene with its answer to the lever's use.
#include "Net/Peers/PeerCinematic.h"

#include "Net/Peers/PeerCompanyScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

// Builds one statement list by chained calls. Common opens statement 40 with its scene and time,
// and the U32 and Text after it supply that statement's operands, so these three calls must stay
// together and in this order.
std::string PeerCinematicFixture(uint32_t toneFileId, uint32_t characterToken) {
    CCiScriptWriter writer(false);
    writer.Position(PEER_CINEMATIC_POSITION, 100, 200, 0)
        .Angle(1, 0, 500, 30, -20, 0)
        .Angle(1, 1000, 300, 90, -10, 0x01)
        .Fov(1, 0, 60, 0)
        .LookAtPosition(1, 0, PEER_CINEMATIC_POSITION, 0)
        .Fade(1, 0, 500)
        .Sound(1, PEER_CINEMATIC_TONE_MS, toneFileId, 80)
        .Common(40, 1, PEER_CINEMATIC_LINE_MS)
        .U32(characterToken)
        .Text(u"Welcome")
        .Marker(1, PEER_CINEMATIC_END_MS);
    return writer.Bytes();
}

// Cuts script front to back, so joining the chunks in step order gives it back. With 150 bytes and
// chunkBytes 64 the steps carry 64, 64, 22 and 0 bytes.
std::vector<PeerGameStep> PeerCinematicScriptSteps(const std::string& script, unsigned chunkBytes,
                                                   uint32_t timeMs) {
    // A chunkBytes of 0 becomes 1; otherwise the loop below would never advance.
    chunkBytes = std::clamp(chunkBytes, 1u, CINEMATIC_CHUNK_BYTES);
    std::vector<PeerGameStep> steps;
    for (size_t at = 0; at < script.size(); at += chunkBytes) {
        const size_t bytes = std::min<size_t>(chunkBytes, script.size() - at);
        const std::vector<uint8_t> chunk(script.begin() + at, script.begin() + at + bytes);
        steps.push_back(PeerCharRecord(CINEMATIC_SRV_DATA).Bytes(chunk).Step(timeMs));
    }
    // The empty chunk closes the stream; an empty script yields this step alone.
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_DATA).Bytes({}).Step(timeMs));
    return steps;
}

namespace {

constexpr unsigned LEVER_CHUNK_BYTES = 64;
// Why atomic: the peer's answer runs on an I/O worker while the caller installs.
std::atomic<uint32_t> s_leverAgent{0}, s_leverAnimation{0};

// Returns no steps for a record shorter than two words or one whose second word is another target.
// The statics are read at each use, so a later install changes the next answer.
std::vector<PeerGameStep> PeerCinematicLeverAnswer(const std::string& record) {
    uint32_t words[2] = {};
    if (record.size() < sizeof words) return {};
    memcpy(words, record.data(), sizeof words);
    if (words[1] != PEER_COMPANY_GADGET) return {};
    std::vector<PeerGameStep> steps =
        PeerCinematicScriptSteps(PeerCinematicLeverFixture(s_leverAnimation), LEVER_CHUNK_BYTES, 0);
    // Ties the token that the script's LookAtCharacter and Animate statements name to a real
    // agent, before the scene starts. All steps have time 0, so their order in the vector is what
    // sequences them.
    steps.push_back(
        PeerCharRecord(CINEMATIC_SRV_TOKEN).Word(PEER_CINEMATIC_LEVER_TOKEN).Word(s_leverAgent).Text(u"").Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_START).Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_SCENE).Word(1).Step(0));
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_FINISH).Step(0));
    return steps;
}

} // namespace

// The first animation has 1700 ms before the repeat (300 to 2000), and the repeat 1600 ms before
// the end marker at 3600.
std::string PeerCinematicLeverFixture(uint32_t animation) {
    CCiScriptWriter writer(false);
    // Why a positive pitch: the camera's height grows upward with it, and below 0 it looks up from under the
    // ground.
    writer.Angle(1, 0, 240, -60, 15, 0)
        .Angle(1, PEER_CINEMATIC_LEVER_END_MS, 240, 60, 15, 0x01)
        .Fov(1, 0, 60, 0)
        .LookAtCharacter(1, 0, PEER_CINEMATIC_LEVER_TOKEN, 0)
        .Fade(1, 0, 500)
        .Animate(1, PEER_CINEMATIC_LEVER_ANIMATION_MS, PEER_CINEMATIC_LEVER_TOKEN, animation, false)
        .Animate(1, PEER_CINEMATIC_LEVER_AGAIN_MS, PEER_CINEMATIC_LEVER_TOKEN, animation, false)
        .Marker(1, PEER_CINEMATIC_LEVER_END_MS);
    return writer.Bytes();
}

void PeerCinematicLeverInstall(PeerGame* peer, uint32_t agent, uint32_t animation) {
    // Both values are stored before the responder is set, so its first answer cannot see the
    // initial zeros. They are shared by the whole process: the last install decides for every
    // peer.
    s_leverAgent = agent;
    s_leverAnimation = animation;
    PeerGameSetResponder(peer, CHAR_CLI_TARGET_ACTION_5, PeerCinematicLeverAnswer);
}
