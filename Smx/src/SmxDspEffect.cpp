// SmxDspEffect.cpp: helpers the built-in effect units share.
#include "Smx/src/SmxDspEffect.h"

#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Smx {

// Gives effect units their common services: the output format and DSP lock reached through the
// owning system, mask tests, block copies, value printing and the building of descriptors. A unit
// without a system gets an error for the format, while locking quietly succeeds. A descriptor
// built here carries the callbacks and parameter table that the defaults helper later runs
// through.
Result effectOutputFormat(DSPState* state, int* rate, int* channels, int* maxInputChannels) {
    SystemI* system = state->instance->system;
    if (!system) return RESULT_NOT_STARTED;
    return system->getSoftwareFormat(rate, nullptr, channels, maxInputChannels);
}

Result effectLock(DSPState* state) {
    SystemI* system = state->instance->system;
    return system ? system->lockDSP() : RESULT_OK;
}

Result effectUnlock(DSPState* state) {
    SystemI* system = state->instance->system;
    return system ? system->unlockDSP() : RESULT_OK;
}

bool effectAnyChannelOn(uint16_t mask, int channels) {
    // The cap keeps the shift in range. Mask 4 with 2 channels tests 4 & 3, which is 0, so the
    // third channel's bit does not count.
    const int n = channels < EFFECT_MASK_CHANNELS ? channels : EFFECT_MASK_CHANNELS;
    return n > 0 && (mask & ((1u << n) - 1)) != 0;
}

void effectCopy(const float* in, float* out, unsigned length, int channels) {
    // Uses memmove because the buffers may partly overlap.
    if (in != out && channels > 0) memmove(out, in, sizeof(float) * length * unsigned(channels));
}

void effectCopyChannel(const float* in, float* out, unsigned length, int channels, int c) {
    if (in == out) return;
    for (unsigned i = 0; i < length; ++i) out[size_t(i) * channels + c] = in[size_t(i) * channels + c];
}

Result effectPrint(float value, const char* format, float* out, char* text) {
    if (out) *out = value;
    if (text) snprintf(text, 16, format, value);
    return RESULT_OK;
}

Result dspNoOp(DSPState*) {
    return RESULT_OK;
}

Result effectSetDefaults(DSPState* state) {
    const DSPDescriptor& d = state->instance->description;
    for (int i = 0; i < d.parameterCount; ++i) {
        // Goes through the unit's own setter, so memory and derived values are made as they would
        // be for a later change.
        const Result result = d.setParameter(state, i, d.parameters[i].defaultValue);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

DSPDescriptor effectDescriptor(const char* name, int type, const DSPParameterDesc* parameters, int count,
                               size_t fields, FDspCreate create, FDspRelease release, FDspReset reset,
                               FDspRead read, FDspSetParameter set, FDspGetParameter get) {
    DSPDescriptor d = {};
    snprintf(d.name, sizeof(d.name), "%s", name);
    d.version = 0x00010100;
    d.create = create;
    d.release = release;
    d.reset = reset;
    d.read = read;
    d.parameterCount = count;
    d.parameters = parameters;
    d.setParameter = set;
    d.getParameter = get;
    d.dspType = type;
    // The base comes first, then the effect's fields, the layout effectFields relies on.
    d.objectSize = int(sizeof(DSPFilter) + fields);
    d.unitKind = DSP_UNIT_FILTER;
    return d;
}

void CosineTable::fill() {
    // A full circle is 32768 steps; cosineOf folds the other three quarters onto this one.
    for (int i = 0; i < SIZE; ++i) t[i] = float(cos(double(i) * M_PI / 16384.0));
}

const CosineTable& sharedCosineTable() {
    // The language runs this initialiser once, even when threads arrive together.
    static const CosineTable* table = [] {
        static CosineTable t;
        t.fill();
        return &t;
    }();
    return *table;
}

} // namespace Smx
