// EvtProducer.cpp: the registry that gives every object posting records a 32-bit id.
#include "Engine/Event/Event.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

// An id is (generation << 8) | slot; a slot's generation moves on when its id is retired, so a retired id
// (kept by a recording or a record still queued) never finds the slot's next producer.
constexpr unsigned SLOT_BITS = 8;
static_assert(EVENT_PRODUCERS == 1u << SLOT_BITS, "one slot per id of the low bits");
constexpr uint32_t GENERATION_MASK = 0xFFFFFFFFu >> SLOT_BITS;

struct ProducerSlot {
    void* producer;
    uint32_t generation; // never 0, so that no id is 0
};

constinit CPlatCritSect s_producerLock;
constinit ProducerSlot s_producers[EVENT_PRODUCERS] = {};

ProducerSlot* SlotOf(uint32_t id) {
    ProducerSlot* slot = &s_producers[id & (EVENT_PRODUCERS - 1)];
    return id && slot->producer && slot->generation == id >> SLOT_BITS ? slot : nullptr;
}

} // namespace

uint32_t EventProducerRegister(void* producer) {
    ASSERT(producer);
    CPlatCritSectScope scope(s_producerLock);
    for (unsigned index = 0; index < EVENT_PRODUCERS; ++index) {
        ProducerSlot& slot = s_producers[index];
        if (slot.producer) continue;
        if (!slot.generation) slot.generation = 1;
        slot.producer = producer;
        return slot.generation << SLOT_BITS | index;
    }
    LogMsg(LOG_ERROR, "EventProducerRegister: all %u producer ids are taken; the producer gets none",
           EVENT_PRODUCERS);
    return 0;
}

void EventProducerUnregister(uint32_t id) {
    CPlatCritSectScope scope(s_producerLock);
    ProducerSlot* slot = SlotOf(id);
    if (!slot) return;
    slot->producer = nullptr;
    slot->generation = (slot->generation + 1) & GENERATION_MASK;
}

void* EventProducerFind(uint32_t id) {
    CPlatCritSectScope scope(s_producerLock);
    ProducerSlot* slot = SlotOf(id);
    return slot ? slot->producer : nullptr;
}
