// AvSeq.h: the model sequence for an animation id, and the fallback chain of sequence ids tried when a model
// lacks a sequence. The variant ids derived from the fallback rows are handed to the model engine once, when
// the program starts. The game thread.
#pragma once

#include "Engine/Model/ModelApi.h"

#include <cstdint>

constexpr unsigned SEQ_FALLBACKS = 2;
constexpr uint32_t AV_SEQ_NONE = 0xFFFFFFFF; // no sequence id
constexpr int SEQ_INDEX_UNDEFINED = -1;

// The id of sequence key m in the style of letter c ('a'..'z', or 0 for the plain variant): 0xE0000000 + 23 m
// + the letter's index (a 0, b 1, ..., j and k 9, ..., q and v 15, ..., x and z 21, y 22; 0 gives -97),
// modulo 2^32. The weapon kinds' animation ids and the sequence variants are both made this way.
constexpr uint32_t AvSeqLetterId(uint32_t m, int c) {
    const int index = (c - 97) - (c >= 107) - (c >= 118) - 4 * (c == 118) - (c >= 122) - (c == 122);
    return 0xE0000000u + 23u * m + (uint32_t)index;
}

// Attempt 0: the id itself; 1 or 2: that fallback of the id's row, AV_SEQ_NONE when the id has no row or the
// row no such fallback. An attempt above SEQ_FALLBACKS asserts.
uint32_t AvSeqFallback(uint32_t id, unsigned attempt);
// The sequence index of the animation on the model: the only one, the (variant - 1) modulo the count-th, or a
// random one for variant 0; SEQ_INDEX_UNDEFINED when the model has none.
int AvSeqChoose(HModel model, uint32_t animationId, unsigned variant);
// Seconds of the sequence; 1.0 for SEQ_INDEX_UNDEFINED.
float AvSeqGetDuration(HModel model, int sequenceIndex);
// The time of the sequence's event with key; +infinity for SEQ_INDEX_UNDEFINED or an absent event.
float AvSeqGetEventTime(HModel model, int sequenceIndex, uint32_t eventKey);
