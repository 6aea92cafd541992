// PeerScore.cpp: the game peer's score boxes, score history and score summary as mission and character
// records along the client's own descriptions.
#include "Net/Peers/PeerScore.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

#include <algorithm>

namespace {

constexpr size_t PEER_SCORE_PIECE = 64; // values one 191 carries

// Appends values to steps in their order, cut into records of at most 64. 150 values give pieces
// of 64, 64 and 22; an empty list adds no step.
void PeerScorePieces(const std::vector<uint32_t>& values, uint32_t timeMs, std::vector<PeerGameStep>* steps) {
    for (size_t at = 0; at < values.size(); at += PEER_SCORE_PIECE) {
        const size_t end = std::min(values.size(), at + PEER_SCORE_PIECE);
        steps->push_back(
            PeerCharRecord(CHAR_SRV_LIST2_APPEND)
                .Words(std::vector<uint32_t>(values.begin() + (ptrdiff_t)at, values.begin() + (ptrdiff_t)end))
                .Step(timeMs));
    }
}

} // namespace

// The fields go out in the order in which PeerScoreBox declares them. Nothing is cut or checked
// here, so the limits on texts and byte fields are the caller's to keep.
PeerGameStep PeerScoreBoxSet(const PeerScoreBox& box, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_SCORE_SET)
        .Word(box.box)
        .Word(box.flags)
        .Word(box.limit)
        .Text(box.label)
        .Word(box.labelColour)
        .Text(box.value)
        .Word(box.valueColour)
        .Word(box.iconKind)
        .Word(box.iconColour)
        .Step(timeMs);
}

PeerGameStep PeerScoreBoxRemove(uint32_t box, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_SCORE_REMOVE).Word(box).Step(timeMs);
}

PeerGameStep PeerScoreBoxResume(uint32_t box, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_SCORE_RESUME).Word(box).Word(0).Step(timeMs);
}

// elapsedMs is a field of the record, while timeMs is handed only to Step.
PeerGameStep PeerScoreBoxStop(uint32_t box, uint32_t elapsedMs, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_SCORE_STOP).Word(box).Word(elapsedMs).Step(timeMs);
}

// The caller must size values to match sliceCount and mask, as nothing compares them: 30 slices
// with mask 0x5 (two series) take 3 * 30 * 2 = 180 values, sent as 64, 64 and 52.
std::vector<PeerGameStep> PeerScoreHistory(uint32_t sliceCount, uint32_t mask,
                                           const std::vector<uint32_t>& values, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    PeerScorePieces(values, timeMs, &steps);
    // This record comes last because it puts to use the values that the pieces before it have
    // delivered.
    steps.push_back(PeerCharRecord(CHAR_SRV_SCORE_SET).Word(sliceCount).Word(mask).Step(timeMs));
    return steps;
}

// Works as PeerScoreHistory does, but for a single slice: mask 0x5 calls for six values, which fit
// in one piece.
std::vector<PeerGameStep> PeerScoreSlice(uint32_t slice, uint32_t mask, const std::vector<uint32_t>& values,
                                         uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    PeerScorePieces(values, timeMs, &steps);
    steps.push_back(PeerCharRecord(CHAR_SRV_SCORE_UPDATE).Word(slice).Word(mask).Step(timeMs));
    return steps;
}

PeerGameStep PeerScoreSummary(uint32_t colour1, const std::u16string& text1, uint32_t colour2,
                              const std::u16string& text2, uint32_t value, uint32_t timeMs) {
    // The record's order differs from the parameters': both colours and the value come before the
    // two texts.
    return PeerCharRecord(CHAR_SRV_SCORE_TEXT)
        .Word(colour1)
        .Word(colour2)
        .Word(value)
        .Text(text1)
        .Text(text2)
        .Step(timeMs);
}
