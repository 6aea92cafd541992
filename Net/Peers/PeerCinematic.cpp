// PeerCinematic.cpp: the game peer's fixture cut-scene script and the chunks of message 260 that carry a
// script.
#include "Net/Peers/PeerCinematic.h"

#include "Vq/Cinematic/Cli/CinematicCliMsg.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"

#include <algorithm>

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

std::vector<PeerGameStep> PeerCinematicScriptSteps(const std::string& script, unsigned chunkBytes,
                                                   uint32_t timeMs) {
    chunkBytes = std::clamp(chunkBytes, 1u, CINEMATIC_CHUNK_BYTES);
    std::vector<PeerGameStep> steps;
    for (size_t at = 0; at < script.size(); at += chunkBytes) {
        const size_t bytes = std::min<size_t>(chunkBytes, script.size() - at);
        const std::vector<uint8_t> chunk(script.begin() + at, script.begin() + at + bytes);
        steps.push_back(PeerCharRecord(CINEMATIC_SRV_DATA).Bytes(chunk).Step(timeMs));
    }
    steps.push_back(PeerCharRecord(CINEMATIC_SRV_DATA).Bytes({}).Step(timeMs));
    return steps;
}
