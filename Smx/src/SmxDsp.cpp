// SmxDsp.cpp: the DSP unit's settings and parameters, reading one block through the graph, and the
// graph's edits, immediate and queued.
#include "Smx/src/SmxDsp.h"

#include "Smx/src/SmxMemory.h"
#include "Smx/src/SmxString.h"
#include "Smx/src/SmxSystem.h"

#include <cmath>
#include <cstring>

namespace Smx {

namespace {

DSPConnection* ConnectionOf(ListNode* node) {
    return (DSPConnection*)node->data;
}

float* AlignOwnBuffer(void* memory) {
    return (float*)(((uintptr_t)memory + 15) & ~uintptr_t(15));
}

void ClearBuffer(float* data, unsigned floats) {
    if (data) memset(data, 0, floats * sizeof(float));
}

// A ramp still running when the input passes through untouched is finished at once.
void FinishRamp(DSPConnection* c) {
    if (c->rampRemaining.load(std::memory_order_relaxed) == 0) return;
    for (int r = 0; r < c->rows; ++r)
        for (int k = 0; k < c->columns; ++k) {
            c->currentLevels[r][k].store(c->targetLevels[r][k].load(std::memory_order_relaxed),
                                         std::memory_order_relaxed);
            c->rampIncrements[r][k].store(0, std::memory_order_relaxed);
        }
    c->rampRemaining.store(0, std::memory_order_relaxed);
}

} // namespace

// ---- Settings and parameters -----------------------------------------------------------------------

DSPI::~DSPI() {
    SMX_FREE(ownBufferMemory);
}

DSPFilter::~DSPFilter() {
    SMX_FREE(history);
}

Result DSPI::readBlock(float*, float**, unsigned*, int, int*, int) {
    return RESULT_NOT_CREATED;
}

Result DSPI::execute(float* in, float** out, unsigned* length, int wantedChannels, int* outChannels,
                     int speakerMode) {
    return readBlock(in, out, length, wantedChannels, outChannels, speakerMode);
}

Result DSPI::setDescription(const DSPDescriptor* d) {
    if (!d || d->channels < 0) return RESULT_BAD_ARGUMENT;
    switch (d->unitKind) {
    case DSP_UNIT_FILTER:
        if (system && d->channels > system->outputChannels) return RESULT_CHANNELS_OVER_LIMIT;
        break;
    case DSP_UNIT_SOUNDCARD:
    case DSP_UNIT_WAVETABLE:
        break;
    case 1:
    case 2:
    case 3:
    case DSP_UNIT_CODEC:
        if (d->channels == 0) return RESULT_BAD_ARGUMENT;
        break;
    case DSP_UNIT_RESAMPLER:
        if (d->channels != 0) return RESULT_BAD_ARGUMENT;
        break;
    default:
        return RESULT_BAD_ARGUMENT;
    }
    description = *d;
    clearFlag(DSP_FLAG_ACTIVE | DSP_FLAG_INSERTED);
    state.channelMask = 0xFFFF;
    state.pluginData = d->pluginData;
    return RESULT_OK;
}

Result DSPI::setPosition(unsigned position, bool recurse) {
    if (recurse)
        for (ListNode* node = inputs.next; node != &inputs; node = node->next)
            ConnectionOf(node)->input->setPosition(position, true);
    if (!description.setPosition) return RESULT_OK;
    callbackPrepared();
    return description.setPosition(&state, position);
}

Result DSPI::getSystem(SystemI** out) const {
    if (!out) return RESULT_BAD_ARGUMENT;
    *out = system;
    return RESULT_OK;
}

Result DSPI::reset() {
    if (!description.reset) return RESULT_NO_PLUGIN_CALLBACK;
    callbackPrepared();
    return description.reset(&state);
}

Result DSPI::setParameter(int index, float value) {
    if (!description.setParameter) return RESULT_NO_PLUGIN_CALLBACK;
    if (index < 0 || index >= description.parameterCount) return RESULT_BAD_ARGUMENT;
    // Why: NaN passes every clamp and would reach the effects' integer conversions.
    if (std::isnan(value)) return RESULT_BAD_ARGUMENT;
    const DSPParameterDesc& p = description.parameters[index];
    if (value < p.min) value = p.min;
    if (value > p.max) value = p.max;
    callbackPrepared();
    return description.setParameter(&state, index, value);
}

Result DSPI::getParameter(int index, float* value, char* valueText, int valueTextLength) {
    if (!description.getParameter) return RESULT_NO_PLUGIN_CALLBACK;
    if (index < 0 || index >= description.parameterCount) return RESULT_BAD_ARGUMENT;
    char text[32] = {};
    float v = 0;
    callbackPrepared();
    Result result = description.getParameter(&state, index, &v, text);
    text[31] = 0;
    if (value) *value = v;
    if (valueText && valueTextLength > 0) {
        const int n = valueTextLength < 16 ? valueTextLength : 16;
        valueText[0] = 0;
        strAppendN(valueText, text, size_t(n - 1));
    }
    return result;
}

Result DSPI::getParameterCount(int* count) const {
    if (!count) return RESULT_BAD_ARGUMENT;
    *count = description.parameterCount;
    return RESULT_OK;
}

Result DSPI::getParameterInfo(int index, char* name, char* label, char* descriptionText,
                              int descriptionLength, float* min, float* max) const {
    if (index < 0 || index >= description.parameterCount) return RESULT_BAD_ARGUMENT;
    const DSPParameterDesc& p = description.parameters[index];
    if (name) strCopyN(name, p.name, sizeof(p.name));
    if (label) strCopyN(label, p.label, sizeof(p.label));
    if (descriptionText && descriptionLength > 0) {
        descriptionText[0] = 0;
        if (p.description) strAppendN(descriptionText, p.description, size_t(descriptionLength - 1));
    }
    if (min) *min = p.min;
    if (max) *max = p.max;
    return RESULT_OK;
}

Result DSPI::showConfigDialog(void* window, bool show) {
    if (!description.configDialog) return RESULT_NO_PLUGIN_CALLBACK;
    callbackPrepared();
    return description.configDialog(&state, window, show);
}

Result DSPI::getInfo(char* name, unsigned* version, int* channels, int* configWidth,
                     int* configHeight) const {
    if (name) strCopyN(name, description.name, sizeof(description.name));
    if (version) *version = description.version;
    if (channels) *channels = description.channels;
    if (configWidth) *configWidth = description.configWidth;
    if (configHeight) *configHeight = description.configHeight;
    return RESULT_OK;
}

Result DSPI::getType(int* type) const {
    if (!type) return RESULT_BAD_ARGUMENT;
    *type = description.dspType;
    return RESULT_OK;
}

Result DSPI::setDefaults(float frequency, float newVolume, float newPan, int newPriority) {
    defaultFrequency = frequency;
    volume = newVolume < 0 ? 0 : newVolume > 1 ? 1 : newVolume;
    pan = newPan < -1 ? -1 : newPan > 1 ? 1 : newPan;
    priority = newPriority < 0 ? 0 : newPriority > 256 ? 256 : newPriority;
    return RESULT_OK;
}

Result DSPI::getDefaults(float* frequency, float* outVolume, float* outPan, int* outPriority) const {
    if (frequency) *frequency = defaultFrequency;
    if (outVolume) *outVolume = volume;
    if (outPan) *outPan = pan;
    if (outPriority) *outPriority = priority;
    return RESULT_OK;
}

Result DSPI::setUserData(int value) {
    userData = value;
    return RESULT_OK;
}

Result DSPI::getUserData(int* value) const {
    if (!value) return RESULT_BAD_ARGUMENT;
    *value = userData;
    return RESULT_OK;
}

// ---- Reading one block -----------------------------------------------------------------------------

Result DSPFilter::readBlock(float* in, float** out, unsigned* length, int wanted, int* outChannels,
                            int mode) {
    const unsigned len = *length < unsigned(system->dspBufferLength) ? *length : system->dspBufferLength;
    *length = len;
    float* data = in;
    int channels = wanted;
    Result result = RESULT_OK;
    setFlag(DSP_FLAG_PRODUCED_NOTHING);
    if (hasFlag(DSP_FLAG_EXECUTED)) {
        clearFlag(DSP_FLAG_PRODUCED_NOTHING);
        *out = buffer;
        *outChannels = lastOutChannels = cachedChannels;
        return RESULT_OK;
    }
    float* work = buffer ? buffer : in;
    if (buffer) cachedChannels = wanted;
    int select = system->mixSelect;
    float* scratch = system->mixBuffer[select];
    unsigned workCleared = 0; // floats of work known to be zero or mixed into
    if (inputs.empty()) ClearBuffer(work, len * wanted);

    int i = 0;
    for (ListNode* node = inputs.next; node != &inputs; node = node->next, ++i) {
        DSPConnection* c = ConnectionOf(node);
        DSPI* input = c->input;
        bool silent =
            !input->hasFlag(DSP_FLAG_ACTIVE) || input->hasFlag(DSP_FLAG_IDLE | DSP_FLAG_REQUEST_WAITING);
        float* inData = nullptr;
        int inChannels = wanted;
        if (!silent) {
            system->mixSelect = 1 - select;
            unsigned n = len;
            result = input->readBlock(scratch, &inData, &n, wanted, &inChannels, mode);
            if (result != RESULT_OK) break;
            silent = input->hasFlag(DSP_FLAG_PRODUCED_NOTHING);
        }
        if (silent) {
            channels = lastOutChannels > 0 ? lastOutChannels : wanted;
            if (i == 0) ClearBuffer(work, workCleared = len * channels);
            data = work;
            input->setFlag(DSP_FLAG_EXECUTED);
            continue;
        }
        clearFlag(DSP_FLAG_PRODUCED_NOTHING);
        const bool levelsSet = c->levelsSet.load(std::memory_order_relaxed);
        const bool fixedMismatch =
            description.read && description.channels && description.channels != inChannels;
        const bool passThrough = inputCount <= 1 && c->volume.load(std::memory_order_relaxed) == 1.0f &&
                                 !fixedMismatch &&
                                 ((!levelsSet && description.unitKind != DSP_UNIT_SOUNDCARD) ||
                                  (levelsSet && c->isIdentity(inChannels, wanted) == RESULT_OK));
        if (passThrough) {
            if (outputCount > 1 && description.unitKind != DSP_UNIT_RESAMPLER && buffer) {
                if (inData)
                    memcpy(buffer, inData, len * inChannels * sizeof(float));
                else
                    ClearBuffer(buffer, len * inChannels);
                data = buffer;
                cachedChannels = inChannels;
            } else if (inData) {
                data = inData;
            } else {
                ClearBuffer(work, len * inChannels);
                data = work;
            }
            channels = inChannels;
            FinishRamp(c);
            input->setFlag(DSP_FLAG_EXECUTED);
            break;
        }
        if (!levelsSet) {
            if (inChannels == wanted && c->volume.load(std::memory_order_relaxed) == 1.0f) {
                c->setIdentity();
                c->levelsSet.store(1, std::memory_order_relaxed);
            } else {
                c->setDefaultLevels(0.0f, wanted, inChannels, mode);
            }
        }
        if (inData == work) {
            const int k = work == system->mixBuffer[0] ? 1 : 0;
            work = system->mixBuffer[k];
            select = 1 - k;
            scratch = system->mixBuffer[select];
            workCleared = 0;
        }
        // Why: a silent first input may have cleared fewer channels than are mixed now.
        if (workCleared < len * wanted) ClearBuffer(work, workCleared = len * wanted);
        c->mix(work, inData, wanted, inChannels, len);
        data = work;
        channels = wanted;
        input->setFlag(DSP_FLAG_EXECUTED);
    }
    system->mixSelect = select;

    if (description.read && !hasFlag(DSP_FLAG_BYPASS)) {
        const int inChannels = channels;
        if (description.channels != 0) {
            channels = description.channels;
            ClearBuffer(in, len * channels);
        } else if (inputs.empty()) {
            ClearBuffer(data, len * channels);
        }
        callbackPrepared();
        description.read(&state, data, in, len, inChannels, channels);
        data = in;
        clearFlag(DSP_FLAG_PRODUCED_NOTHING);
        // Why: further outputs of this block get the cached buffer, so it must hold the processed block.
        if (outputCount > 1 && ownBufferMemory && buffer) {
            memcpy(buffer, data, len * channels * sizeof(float));
            data = buffer;
            cachedChannels = channels;
        }
    }

    if (history && historyLength) {
        for (unsigned f = 0; f < len; ++f) {
            memcpy(history + size_t(historyPosition) * channels, data + size_t(f) * channels,
                   channels * sizeof(float));
            if (++historyPosition >= historyLength) historyPosition = 0;
        }
    }
    lastOutChannels = channels;
    *out = data;
    *outChannels = channels;
    return result;
}

void DSPI::resetExecuted() {
    clearFlag(DSP_FLAG_EXECUTED);
    if (pendingIdle.exchange(false, std::memory_order_relaxed)) setFlag(DSP_FLAG_IDLE);
    for (ListNode* node = inputs.next; node != &inputs; node = node->next)
        ConnectionOf(node)->input->resetExecuted();
}

// ---- Levels and buffers ----------------------------------------------------------------------------

Result DSPI::takeOwnMemory() {
    if (ownBufferMemory) return RESULT_OK;
    ownBufferMemory = SMX_ALLOC(system->bufferFloats() * sizeof(float) + 16);
    if (!ownBufferMemory) return RESULT_OUT_OF_MEMORY;
    buffer = AlignOwnBuffer(ownBufferMemory);
    return RESULT_OK;
}

void DSPI::dropOwnMemory() {
    if (!ownBufferMemory) return;
    SMX_FREE(ownBufferMemory);
    ownBufferMemory = nullptr;
    buffer = level >= 0 ? system->levelBuffer(level) : nullptr;
}

Result DSPI::setLevel(int newLevel) {
    if (outputCount > 1 && newLevel < level) return RESULT_OK;
    level = newLevel;
    if (!ownBufferMemory && !system->levelBuffer(newLevel)) return RESULT_OUT_OF_MEMORY;
    for (ListNode* node = inputs.next; node != &inputs; node = node->next) {
        Result result = ConnectionOf(node)->input->setLevel(newLevel + 1);
        if (result != RESULT_OK) return result;
    }
    buffer = ownBufferMemory ? AlignOwnBuffer(ownBufferMemory) : system->levelBuffer(newLevel);
    return RESULT_OK;
}

// ---- Edits -----------------------------------------------------------------------------------------

bool DSPI::reachableFrom(const DSPI* from) const {
    if (from == this) return true;
    for (const ListNode* node = from->inputs.next; node != &from->inputs; node = node->next)
        if (reachableFrom(ConnectionOf(const_cast<ListNode*>(node))->input)) return true;
    return false;
}

Result DSPI::addInputNow(DSPI* input, bool checkLoop, DSPConnection* connection, DSPConnection** out,
                         bool lock) {
    if (!input) return RESULT_BAD_ARGUMENT;
    if (!system) return RESULT_NOT_STARTED;
    // Why this order: every locked edit and the queue's flush take the request lock first; the other order
    // here would let a flush on one thread and an add on another each wait for the lock the other holds.
    // The refusals read the graph, so they come under the locks too.
    if (lock) osCritEnter(system->dspRequestLock), osCritEnter(system->dspConnectionLock);
    Result result = RESULT_OK;
    if ((description.unitKind == DSP_UNIT_RESAMPLER && input->outputCount > 0) ||
        input->description.unitKind == DSP_UNIT_SOUNDCARD || (checkLoop && reachableFrom(input)))
        result = RESULT_CONNECTION_REFUSED;
    const bool prepared = connection != nullptr;
    if (result == RESULT_OK && !connection) {
        result = system->dspConnectionPool.alloc(&connection, false);
        if (result == RESULT_OK) connection->initialise();
    }
    if (result == RESULT_OK) {
        inputs.pushBack(&connection->inputNode);
        input->outputs.pushBack(&connection->outputNode);
        ++inputCount;
        ++input->outputCount;
        connection->input = input;
        connection->output = this;
        if (input->outputCount > 1) result = input->takeOwnMemory();
        if (result == RESULT_OK && level >= 0) {
            result = input->setLevel(level + 1);
            if (!ownBufferMemory) buffer = system->levelBuffer(level);
        }
        if (result != RESULT_OK) {
            // Why: a half-made connection would stay counted while its owner gives it back to the pool,
            // and a later remove would read the output of a connection that is no longer there.
            connection->inputNode.detach();
            connection->outputNode.detach();
            --inputCount;
            --input->outputCount;
            connection->input = connection->output = nullptr;
            if (!prepared) system->dspConnectionPool.free(connection, false);
            connection = nullptr;
        }
        if (out) *out = connection;
    }
    if (lock) osCritLeave(system->dspConnectionLock), osCritLeave(system->dspRequestLock);
    return result;
}

Result DSPI::addInput(DSPI* input, DSPConnection** connectionOut) {
    if (!system) return RESULT_NOT_STARTED;
    if (!input) return RESULT_BAD_ARGUMENT;
    // Under the request lock: the refusals read counts that the mixer's flush of earlier requests changes.
    osCritEnter(system->dspRequestLock);
    DSPConnection* connection = nullptr;
    Result result = RESULT_OK;
    if ((description.unitKind == DSP_UNIT_RESAMPLER && input->outputCount > 0) ||
        input->description.unitKind == DSP_UNIT_SOUNDCARD)
        result = RESULT_CONNECTION_REFUSED;
    if (result == RESULT_OK) result = system->dspConnectionPool.alloc(&connection, true);
    if (result == RESULT_OK) {
        connection->initialise();
        result = system->queueDSPRequest({DSP_REQUEST_ADD_CHECKED, this, input, connection, 0});
    }
    osCritLeave(system->dspRequestLock);
    if (result == RESULT_OK && connectionOut) *connectionOut = connection;
    return result;
}

Result DSPI::disconnectFrom(DSPI* input, DSPConnection* connection, bool lock) {
    if (lock) osCritEnter(system->dspRequestLock), osCritEnter(system->dspConnectionLock);
    Result result = RESULT_OK;
    auto cut = [this](DSPConnection* c) {
        DSPI* from = c->input;
        c->inputNode.detach();
        c->outputNode.detach();
        --inputCount;
        --from->outputCount;
        if (from->outputCount <= 1) from->dropOwnMemory();
        resetExecuted();
        from->resetExecuted();
        system->dspConnectionPool.free(c, false);
    };
    if (input) {
        DSPConnection* found = connection;
        for (ListNode* node = inputs.next; !found && node != &inputs; node = node->next)
            if (ConnectionOf(node)->input == input) found = ConnectionOf(node);
        if (found)
            cut(found);
        else
            result = RESULT_NOT_CONNECTED;
    } else {
        while (!inputs.empty()) cut(ConnectionOf(inputs.next));
        while (!outputs.empty()) {
            DSPConnection* c = ConnectionOf(outputs.next);
            c->output->disconnectFrom(this, c, false);
        }
    }
    if (lock) osCritLeave(system->dspConnectionLock), osCritLeave(system->dspRequestLock);
    return result;
}

Result DSPI::disconnectAll(bool disconnectInputs, bool disconnectOutputs, bool lock) {
    while (disconnectInputs && !inputs.empty()) {
        DSPConnection* c = ConnectionOf(inputs.next);
        Result result = disconnectFrom(c->input, c, lock);
        if (result != RESULT_OK) return result;
    }
    while (disconnectOutputs && !outputs.empty()) {
        DSPConnection* c = ConnectionOf(outputs.next);
        Result result = c->output->disconnectFrom(this, c, lock);
        if (result != RESULT_OK) return result;
    }
    return RESULT_OK;
}

Result DSPI::insertInput(DSPI* unit, int index, DSPConnection* connection, bool lock) {
    if (!unit) return RESULT_BAD_ARGUMENT;
    Result result =
        unit->hasFlag(DSP_FLAG_INSERTED) ? unit->remove(lock) : unit->disconnectFrom(nullptr, nullptr, lock);
    if (result != RESULT_OK) return result;
    DSPI* former = nullptr;
    if (getInput(index, &former, nullptr, false) == RESULT_OK) disconnectFrom(former, nullptr, lock);
    result = addInputNow(unit, false, connection, nullptr, lock);
    if (result == RESULT_OK && former) result = unit->addInputNow(former, false, nullptr, nullptr, lock);
    return result;
}

Result DSPI::remove(bool lock) {
    if (inputCount == 1 && outputCount == 1) {
        DSPI* from = ConnectionOf(inputs.next)->input;
        DSPI* to = ConnectionOf(outputs.next)->output;
        clearFlag(DSP_FLAG_ACTIVE);
        Result result = disconnectFrom(nullptr, nullptr, lock);
        if (result == RESULT_OK) result = to->addInputNow(from, false, nullptr, nullptr, lock);
        clearFlag(DSP_FLAG_INSERTED);
        return result;
    }
    if (inputCount == 0 && outputCount == 0) return RESULT_OK;
    clearFlag(DSP_FLAG_INSERTED);
    return disconnectFrom(nullptr, nullptr, lock);
}

Result DSPI::setIdle(bool idle, bool now) {
    if (!idle) {
        pendingIdle = false;
        clearFlag(DSP_FLAG_IDLE);
        return RESULT_OK;
    }
    if (!now) {
        pendingIdle = true;
        return RESULT_OK;
    }
    osCritEnter(system->dspConnectionLock);
    pendingIdle = false;
    setFlag(DSP_FLAG_IDLE);
    osCritLeave(system->dspConnectionLock);
    return RESULT_OK;
}

Result DSPI::queueDisconnectFrom(DSPI* other) {
    if (!system) return RESULT_NOT_STARTED;
    (other ? other : this)->setFlag(DSP_FLAG_REQUEST_WAITING);
    return system->queueDSPRequest({DSP_REQUEST_DISCONNECT_FROM, this, other, nullptr, 0});
}

Result DSPI::queueDisconnectAll(bool disconnectInputs, bool disconnectOutputs) {
    if (!system) return RESULT_NOT_STARTED;
    if (!disconnectInputs && !disconnectOutputs) return RESULT_OK;
    int kind = disconnectInputs && disconnectOutputs ? DSP_REQUEST_DISCONNECT_ALL
               : disconnectInputs                    ? DSP_REQUEST_DISCONNECT_INPUTS
                                                     : DSP_REQUEST_DISCONNECT_OUTPUTS;
    if (kind != DSP_REQUEST_DISCONNECT_INPUTS) setFlag(DSP_FLAG_REQUEST_WAITING);
    return system->queueDSPRequest({kind, this, nullptr, nullptr, 0});
}

// ---- Queries ---------------------------------------------------------------------------------------

Result DSPI::getInputCount(int* count, bool lock) {
    if (!count) return RESULT_BAD_ARGUMENT;
    if (lock) system->flushDSPRequests(true);
    *count = inputCount;
    return RESULT_OK;
}

Result DSPI::getOutputCount(int* count, bool lock) {
    if (!count) return RESULT_BAD_ARGUMENT;
    if (lock) system->flushDSPRequests(true);
    *count = outputCount;
    return RESULT_OK;
}

static Result WalkTo(ListNode& list, int count, int index, bool wantInput, DSPI** unit,
                     DSPConnection** connection) {
    if (index < 0 || index >= count) return RESULT_BAD_ARGUMENT;
    if (list.empty()) return RESULT_NOT_CREATED;
    ListNode* node = list.next;
    for (int i = 0; i < index; ++i) node = node->next;
    DSPConnection* c = ConnectionOf(node);
    if (unit) *unit = wantInput ? c->input : c->output;
    if (connection) *connection = c;
    return RESULT_OK;
}

Result DSPI::getInput(int index, DSPI** unit, DSPConnection** connection, bool lock) {
    if (!lock) return WalkTo(inputs, inputCount, index, true, unit, connection);
    system->flushDSPRequests(true);
    osCritEnter(system->dspRequestLock);
    Result result = WalkTo(inputs, inputCount, index, true, unit, connection);
    osCritLeave(system->dspRequestLock);
    return result;
}

Result DSPI::getOutput(int index, DSPI** unit, DSPConnection** connection, bool lock) {
    if (!lock) return WalkTo(outputs, outputCount, index, false, unit, connection);
    system->flushDSPRequests(true);
    osCritEnter(system->dspRequestLock);
    Result result = WalkTo(outputs, outputCount, index, false, unit, connection);
    osCritLeave(system->dspRequestLock);
    return result;
}

// ---- Release and history ---------------------------------------------------------------------------

Result DSPI::release(bool freeMemory) {
    if (system) {
        system->flushDSPRequests(true);
        if (remove(true) != RESULT_OK) queueDisconnectAll(true, true);
    }
    if (ownBufferMemory) SMX_FREE(ownBufferMemory), ownBufferMemory = nullptr;
    Result result = RESULT_OK;
    if (description.release) {
        callbackPrepared();
        result = description.release(&state);
    }
    if (freeMemory) memDelete(this, __FILE__, __LINE__);
    return result;
}

Result DSPFilter::release(bool freeMemory) {
    if (freeMemory && history) SMX_FREE(history), history = nullptr;
    return DSPI::release(freeMemory);
}

Result DSPFilter::ensureHistory(unsigned length) {
    if (history && historyLength == length) return RESULT_OK;
    osCritEnter(system->dspConnectionLock);
    SMX_FREE(history);
    const int channels =
        system->outputChannels > system->maxInputChannels ? system->outputChannels : system->maxInputChannels;
    history = (float*)SMX_CALLOC(size_t(length) * channels * sizeof(float));
    historyLength = history ? length : 0;
    historyPosition = 0;
    osCritLeave(system->dspConnectionLock);
    return history ? RESULT_OK : RESULT_OUT_OF_MEMORY;
}

Result DSPFilter::getHistory(float** ring, unsigned* position, unsigned* length) const {
    if (ring) *ring = history;
    if (position) *position = historyPosition;
    if (length) *length = historyLength;
    return RESULT_OK;
}

} // namespace Smx
