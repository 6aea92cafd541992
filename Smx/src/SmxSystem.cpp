// SmxSystem.cpp: the mixer's buffers, locks and connection pool, and the queue of graph edits.
#include "Smx/src/SmxSystem.h"

#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxLog.h"
#include "Smx/src/SmxMemory.h"

namespace Smx {

namespace {

float* Align16(void* memory) {
    return (float*)(((uintptr_t)memory + 15) & ~uintptr_t(15));
}

// Each buffer keeps its allocation's address just before the aligned floats.
float* AllocAligned(unsigned floats) {
    void* memory = SMX_CALLOC(floats * sizeof(float) + 32);
    if (!memory) return nullptr;
    float* aligned = Align16((char*)memory + 16);
    ((void**)aligned)[-1] = memory;
    return aligned;
}

void FreeAligned(float* aligned) {
    if (aligned) SMX_FREE(((void**)aligned)[-1]);
}

} // namespace

unsigned SystemI::bufferFloats() const {
    int channels = maxInputChannels > outputChannels ? maxInputChannels : outputChannels;
    return unsigned(channels) * unsigned(dspBufferLength);
}

Result SystemI::initDSP() {
    Result result = RESULT_OK;
    if (!dspLock) result = osCritCreate(&dspLock, false);
    if (result == RESULT_OK && !dspRequestLock) result = osCritCreate(&dspRequestLock, false);
    if (result == RESULT_OK && !dspConnectionLock) result = osCritCreate(&dspConnectionLock, false);
    if (result == RESULT_OK && !sampleSplitLock) {
        result = osSemaphoreCreate(&sampleSplitLock);
        if (result == RESULT_OK) result = osSemaphoreSignal(sampleSplitLock); // starts free
    }
    if (result != RESULT_OK) return result;
    for (float*& scratch : mixBuffer)
        if (!scratch && !(scratch = AllocAligned(bufferFloats()))) return RESULT_OUT_OF_MEMORY;
    const int maxRows = outputChannels > 2 ? outputChannels : 2;
    return dspConnectionPool.init(this, 2 * softwareChannelCount + 1, maxRows, maxInputChannels);
}

void SystemI::closeDSP() {
    dspConnectionPool.release();
    for (float*& scratch : mixBuffer) FreeAligned(scratch), scratch = nullptr;
    for (float*& levelBuffer : levelBuffers) FreeAligned(levelBuffer), levelBuffer = nullptr;
    osCritFree(dspLock);
    osCritFree(dspRequestLock);
    osCritFree(dspConnectionLock);
    dspLock = dspRequestLock = dspConnectionLock = nullptr;
    if (sampleSplitLock) osSemaphoreFree(sampleSplitLock);
    sampleSplitLock = nullptr;
    m_requestCount = 0;
}

float* SystemI::levelBuffer(int level) {
    if (level < 0 || level >= DSP_MAX_LEVELS) return nullptr;
    if (!levelBuffers[level]) levelBuffers[level] = AllocAligned(bufferFloats());
    return levelBuffers[level];
}

Result SystemI::applyRequest(const DSPRequest& r) {
    Result result = RESULT_OK;
    switch (r.kind) {
    case DSP_REQUEST_ADD:
    case DSP_REQUEST_ADD_CHECKED:
        result =
            r.unit->addInputNow(r.other, r.kind == DSP_REQUEST_ADD_CHECKED, r.connection, nullptr, false);
        // Why: a refused add (a loop found late) gives its connection back, so the pool loses nothing.
        if (result != RESULT_OK && r.connection) dspConnectionPool.free(r.connection, false);
        return result;
    case DSP_REQUEST_DISCONNECT_FROM:
        result = r.unit->disconnectFrom(r.other, nullptr, false);
        (r.other ? r.other : r.unit)->clearFlag(DSP_FLAG_REQUEST_WAITING);
        return result;
    case DSP_REQUEST_DISCONNECT_INPUTS:
        return r.unit->disconnectAll(true, false, false);
    case DSP_REQUEST_DISCONNECT_OUTPUTS:
    case DSP_REQUEST_DISCONNECT_ALL:
        result = r.unit->disconnectAll(r.kind == DSP_REQUEST_DISCONNECT_ALL, true, false);
        r.unit->clearFlag(DSP_FLAG_REQUEST_WAITING);
        return result;
    case DSP_REQUEST_INSERT:
        result = r.unit->insertInput(r.other, r.index, r.connection, false);
        r.other->setFlag(DSP_FLAG_INSERTED);
        r.other->reset();
        r.other->setFlag(DSP_FLAG_ACTIVE);
        return result;
    default:
        return RESULT_BAD_ARGUMENT;
    }
}

// Lock order of the graph: dspRequestLock, then dspConnectionLock. The request lock is always taken, as the
// mixer's flush (without lock) and the host's queueing run on different threads.
Result SystemI::flushDSPRequests(bool lock) {
    osCritEnter(dspRequestLock);
    // Why: a flush started from inside an edit would apply the same queued edits a second time.
    if (!m_flushing && m_requestCount > 0) {
        m_flushing = true;
        if (lock) osCritEnter(dspConnectionLock);
        for (int i = 0; i < m_requestCount; ++i) applyRequest(m_requests[i]);
        m_requestCount = 0;
        if (lock) osCritLeave(dspConnectionLock);
        m_flushing = false;
    }
    osCritLeave(dspRequestLock);
    return RESULT_OK;
}

Result SystemI::queueDSPRequest(const DSPRequest& request) {
    // The count is read under the lock too: the mixer's flush empties the queue on its own thread.
    osCritEnter(dspRequestLock);
    if (m_requestCount == DSP_REQUEST_SLOTS) flushDSPRequests(true);
    // Why: a queue filled from inside a flush cannot be emptied here, and one more would overrun it.
    if (m_requestCount == DSP_REQUEST_SLOTS) {
        osCritLeave(dspRequestLock);
        logError("sound graph edit refused: the queue of %d edits is full during a flush", DSP_REQUEST_SLOTS);
        return RESULT_OUT_OF_MEMORY;
    }
    m_requests[m_requestCount++] = request;
    osCritLeave(dspRequestLock);
    return RESULT_OK;
}

Result SystemI::getDSPBufferSize(int* length, int* count) const {
    if (length) *length = dspBufferLength;
    if (count) *count = dspBufferCount;
    return RESULT_OK;
}

Result SystemI::getSoftwareFormat(int* rate, int* format, int* channels, int* maxInput, int* resample,
                                  int* bits) const {
    if (rate) *rate = outputRate;
    if (format) *format = outputFormat;
    if (channels) *channels = outputChannels;
    if (maxInput) *maxInput = maxInputChannels;
    if (resample) *resample = resampleMethod;
    if (bits) return bitsFromFormat(outputFormat, bits);
    return RESULT_OK;
}

} // namespace Smx
