// PeerScore.h: what the game peer plays of a scored match: score boxes (422 set, 423 removed, 424 resumed,
// 425 stopped), the score history (the values in 191 pieces, then 193 replacing the history or 194 adding one
// time slice) and the score summary (192). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

// A score box as the mission module keeps it: the label in its colour, the value text in its colour, the icon
// kind (18 none) and the colour id that tints it.
struct PeerScoreBox {
    uint32_t box;
    uint32_t flags; // 0x1 value style, 0x2 countdown (a timed entry), 0x4 backdrop
    uint32_t limit; // the countdown's milliseconds (0 counts up)
    std::u16string label;
    uint32_t labelColour;
    std::u16string value;
    uint32_t valueColour;
    uint32_t iconKind;
    uint32_t iconColour;
};
// 422 {box, flags, limit, label, label colour, value, value colour, icon kind, icon colour}; the byte fields
// (box, flags, icon kind and colour) and the texts (121 characters at most) as the message carries them.
PeerGameStep PeerScoreBoxSet(const PeerScoreBox& box, uint32_t timeMs = 0);
PeerGameStep PeerScoreBoxRemove(uint32_t box, uint32_t timeMs = 0);                   // 423 {box}
PeerGameStep PeerScoreBoxResume(uint32_t box, uint32_t timeMs = 0);                   // 424 {box, 0}
PeerGameStep PeerScoreBoxStop(uint32_t box, uint32_t elapsedMs, uint32_t timeMs = 0); // 425 {box, elapsed}

// The history replaced: values (three per slice of every series of mask, series by series, lowest bit first)
// in 191 pieces of at most 64, then 193 {slice count, mask}.
std::vector<PeerGameStep> PeerScoreHistory(uint32_t sliceCount, uint32_t mask,
                                           const std::vector<uint32_t>& values, uint32_t timeMs = 0);
// One slice added: its values (three per series of mask) in 191, then 194 {slice, mask}.
std::vector<PeerGameStep> PeerScoreSlice(uint32_t slice, uint32_t mask, const std::vector<uint32_t>& values,
                                         uint32_t timeMs = 0);
// 192 {colour 1, colour 2, value, text 1, text 2}: the banner's two sides (colours 0 for its single line).
PeerGameStep PeerScoreSummary(uint32_t colour1, const std::u16string& text1, uint32_t colour2,
                              const std::u16string& text2, uint32_t value = 0, uint32_t timeMs = 0);
