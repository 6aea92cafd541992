// SndEnvelope.cpp: key-framed envelopes.
#include "Engine/Sound/SndEnvelope.h"

#include "Base/Rtl/Assert.h"

// Builds envelopes from keys in time order and plays them back by moving a cursor forward, with a
// straight line between neighbouring keys. A key may share the last one's time, which makes the
// value jump there.
bool SndEnvelopeAddKey(SndEnvelope* envelope, float value, uint32_t timeMs) {
    std::vector<SndEnvelopeKey>& keys = envelope->keys;
    if (!keys.empty() && timeMs < keys.back().timeMs) return false;
    if (keys.empty() && timeMs > 0) keys.push_back({value, 0});
    keys.push_back({value, timeMs});
    return true;
}

float SndEnvelopeAdvance(SndEnvelope* envelope, uint32_t ms) {
    const std::vector<SndEnvelopeKey>& keys = envelope->keys;
    ASSERT(!keys.empty());
    envelope->elapsedMs += ms;
    while (envelope->index + 1 < keys.size()) {
        const SndEnvelopeKey& current = keys[envelope->index];
        const SndEnvelopeKey& next = keys[envelope->index + 1];
        if (envelope->elapsedMs < next.timeMs) {
            // The loop has passed each key already reached, so the divisor is above zero even with
            // keys at equal times. With 0 at 0 ms and -1000 at 200 ms, 50 ms gives -250.
            const float t = float(envelope->elapsedMs - current.timeMs) / float(next.timeMs - current.timeMs);
            return current.value + (next.value - current.value) * t;
        }
        ++envelope->index;
    }
    return keys.back().value;
}

bool SndEnvelopeAtEnd(const SndEnvelope& envelope) {
    return envelope.index + 1 >= envelope.keys.size();
}

void SndEnvelopeClear(SndEnvelope* envelope) {
    *envelope = SndEnvelope{};
}
