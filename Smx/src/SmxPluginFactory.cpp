// SmxPluginFactory.cpp: the registry's lists of description copies and the objects built from them.
#include "Smx/src/SmxPluginFactory.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <cstring>

namespace Smx {

// Keeps three ordered lists of plug-in descriptions, for codecs, DSP units and outputs, and builds
// objects from such descriptions. Registering copies the caller's description into a list entry;
// the getters walk a list by position and hand out pointers into that entry; the create methods
// pass a description on to a new object. Positions are not stored, so they shift when an earlier
// entry is unloaded. The system pointer is handed to DSP units and outputs as they are built, so
// it has to be set before them. The code takes no lock of its own.
struct PluginFactory::Entry {
    ListNode node;
    // The members share one address, so append can copy any of the three kinds through codec;
    // which member is valid follows from the list the entry is in.
    union {
        CodecDescription codec;
        DSPDescriptor dsp;
        OutputDescriptor output;
    };
};

// Objects built earlier keep the pointer they were given; only later ones get the new system.
Result PluginFactory::setSystem(SystemI* system) {
    m_system = system;
    return RESULT_OK;
}

Result PluginFactory::setPluginPath(const char* path) {
    // The terminator needs a place too, so 255 characters is the longest path taken; a refused
    // path leaves the old one in place.
    if (!path || strLength(path) >= sizeof(m_pluginPath)) return RESULT_BAD_ARGUMENT;
    strCopy(m_pluginPath, path);
    return RESULT_OK;
}

// Copies bytes raw into a new entry, so bytes must be the size of the description type that
// belongs to the list.
Result PluginFactory::append(ListNode& list, const void* description, size_t bytes, int* index) {
    if (!description) return RESULT_BAD_ARGUMENT;
    Entry* entry = memNew<Entry>(__FILE__, __LINE__, 0);
    if (!entry) return RESULT_OUT_OF_MEMORY;
    memcpy((void*)&entry->codec, description, bytes);
    // List walks get back to the entry through node.data, so it is set before the node is linked.
    entry->node.data = entry;
    // Counting before the push gives the zero-based position: with two entries present the new one
    // gets 2.
    int position = 0;
    for (ListNode* node = list.next; node != &list; node = node->next) ++position;
    list.pushBack(&entry->node);
    if (index) *index = position;
    return RESULT_OK;
}

Result PluginFactory::registerCodec(const CodecDescription* description, int* index) {
    Result result = append(m_codecs, description, sizeof(*description), index);
    // The new entry is the last one, hence m_codecs.prev. The link pointers copied from the caller
    // are cleared in the registry's copy only.
    if (result == RESULT_OK) memset(((Entry*)m_codecs.prev->data)->codec.registryLink, 0, sizeof(void*) * 3);
    return result;
}

Result PluginFactory::registerDSP(const DSPDescriptor* description, int* index) {
    Result result = append(m_dsps, description, sizeof(*description), index);
    if (result == RESULT_OK) memset(((Entry*)m_dsps.prev->data)->dsp.registryLink, 0, sizeof(void*) * 3);
    return result;
}

Result PluginFactory::registerOutput(const OutputDescriptor* description, int* index) {
    Result result = append(m_outputs, description, sizeof(*description), index);
    if (result == RESULT_OK)
        memset(((Entry*)m_outputs.prev->data)->output.registryLink, 0, sizeof(void*) * 3);
    return result;
}

// The list is a ring that ends at its own head, so an empty list counts 0 without a step.
static int CountOf(const ListNode& list) {
    int n = 0;
    for (const ListNode* node = list.next; node != &list; node = node->next) ++n;
    return n;
}

Result PluginFactory::getNumCodecs(int* count) const {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = CountOf(m_codecs);
    return RESULT_OK;
}

Result PluginFactory::getNumDSPs(int* count) const {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = CountOf(m_dsps);
    return RESULT_OK;
}

Result PluginFactory::getNumOutputs(int* count) const {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = CountOf(m_outputs);
    return RESULT_OK;
}

// Steps along the ring until index is used up or the head is reached. With two entries, index 2
// takes two steps, lands on the head and is reported as missing.
Result PluginFactory::find(const ListNode& list, int index, Entry** entry) const {
    if (index < 0) return RESULT_NO_SUCH_PLUGIN;
    const ListNode* node = list.next;
    for (int i = 0; i < index && node != &list; ++i) node = node->next;
    if (node == &list) return RESULT_NO_SUCH_PLUGIN;
    *entry = (Entry*)node->data;
    return RESULT_OK;
}

// The pointer leads into the list entry and is valid only until that entry is unloaded. On failure
// *description is not written.
Result PluginFactory::getCodec(int index, CodecDescription** description) const {
    if (!description) return RESULT_BAD_ARGUMENT;
    Entry* entry = nullptr;
    Result result = find(m_codecs, index, &entry);
    if (result == RESULT_OK) *description = &entry->codec;
    return result;
}

Result PluginFactory::getDSP(int index, DSPDescriptor** description) const {
    if (!description) return RESULT_BAD_ARGUMENT;
    Entry* entry = nullptr;
    Result result = find(m_dsps, index, &entry);
    if (result == RESULT_OK) *description = &entry->dsp;
    return result;
}

Result PluginFactory::getOutput(int index, OutputDescriptor** description) const {
    if (!description) return RESULT_BAD_ARGUMENT;
    Entry* entry = nullptr;
    Result result = find(m_outputs, index, &entry);
    if (result == RESULT_OK) *description = &entry->output;
    return result;
}

Result PluginFactory::createCodec(const CodecDescription* description, Codec** out) {
    if (!description || !out) return RESULT_BAD_ARGUMENT;
    // A negative size becomes 0, since the cast to size_t would turn it into a huge request.
    const size_t bytes = description->size > 0 ? size_t(description->size) : 0;
    Codec* codec = memNew<Codec>(__FILE__, __LINE__, bytes);
    if (!codec) return RESULT_OUT_OF_MEMORY;
    codec->description = *description;
    // The fallback goes into the codec's own copy, so the description passed in keeps its null.
    if (!codec->description.getWaveFormat) codec->description.getWaveFormat = Codec::defaultGetWaveFormat;
    *out = codec;
    return RESULT_OK;
}

Result PluginFactory::createDSP(const DSPDescriptor* description, DSPI** unit) {
    if (!description || !unit) return RESULT_BAD_ARGUMENT;
    // A unit supplied through *unit is used as it is: unitKind and objectSize are not looked at,
    // and nothing is allocated.
    DSPI* made = *unit;
    if (!made) {
        const size_t bytes = description->objectSize > 0 ? size_t(description->objectSize) : 0;
        switch (description->unitKind) {
        case DSP_UNIT_FILTER:
            made = memNew<DSPFilter>(__FILE__, __LINE__, bytes);
            break;
        case 1:
        case 2:
        case 3:
            return RESULT_BAD_FORMAT;
        case DSP_UNIT_SOUNDCARD:
            made = memNew<DSPSoundCard>(__FILE__, __LINE__, bytes);
            break;
        // Why: the codec-reading unit is not part of the library yet, and the wave-table and resampler
        // units are built only by the voices that own them; nothing is built in their place.
        case DSP_UNIT_CODEC:
        case DSP_UNIT_WAVETABLE:
        case DSP_UNIT_RESAMPLER:
            return RESULT_NOT_CREATED;
        default:
            return RESULT_BAD_ARGUMENT;
        }
        if (!made) return RESULT_OUT_OF_MEMORY;
    }
    // Set first, so that setDescription and the create callback already find the system in place.
    made->system = m_system;
    Result result = made->setDescription(description);
    if (result == RESULT_OK && made->description.create) {
        // The callback receives only the state, so instance must lead back to the unit before the
        // call.
        made->state.instance = made;
        result = made->description.create(&made->state);
    }
    if (result != RESULT_OK) {
        // A unit the caller supplied is freed here as well, so its pointer is cleared; for a unit
        // made here *unit was null all along.
        memDelete(made, __FILE__, __LINE__);
        if (*unit == made) *unit = nullptr;
        return result;
    }
    *unit = made;
    return RESULT_OK;
}

// Only allocates and wires up the object; unlike createDSP it calls nothing from the description.
Result PluginFactory::createOutput(const OutputDescriptor* description, Output** out) {
    if (!description || !out) return RESULT_BAD_ARGUMENT;
    const size_t bytes = description->objectSize > 0 ? size_t(description->objectSize) : 0;
    Output* output = description->polled ? memNew<OutputPolled>(__FILE__, __LINE__, bytes)
                                         : memNew<Output>(__FILE__, __LINE__, bytes);
    if (!output) {
        *out = nullptr;
        return RESULT_OUT_OF_MEMORY;
    }
    output->descriptor = *description;
    output->state.readFromMixer = Output::readFromMixer;
    output->system = m_system;
    *out = output;
    return RESULT_OK;
}

Result PluginFactory::unload(int kind, int index) {
    ListNode* list = kind == PLUGIN_OUTPUT  ? &m_outputs
                     : kind == PLUGIN_CODEC ? &m_codecs
                     : kind == PLUGIN_DSP   ? &m_dsps
                                            : nullptr;
    if (!list) return RESULT_BAD_ARGUMENT;
    Entry* entry = nullptr;
    Result result = find(*list, index, &entry);
    if (result != RESULT_OK) return result;
    // Taken out of the ring before it is freed, so the neighbours never point at freed memory.
    // Later entries move down by one: after unloading 0 of three, 1 and 2 become 0 and 1.
    entry->node.detach();
    memDelete(entry, __FILE__, __LINE__);
    return RESULT_OK;
}

// Removing position 0 works as long as a list is not empty, so each loop ends with its list
// drained.
void PluginFactory::unloadAll() {
    while (!m_codecs.empty()) unload(PLUGIN_CODEC, 0);
    while (!m_dsps.empty()) unload(PLUGIN_DSP, 0);
    while (!m_outputs.empty()) unload(PLUGIN_OUTPUT, 0);
}

// The object frees itself, so the caller's pointer is dead after this returns.
Result PluginFactory::release() {
    unloadAll();
    memDelete(this, __FILE__, __LINE__);
    return RESULT_OK;
}

} // namespace Smx
