// GrNull.cpp: the tests' device: a real device on the recording back end that also notes the calls the
// upper layers' tests read, and answers their draws from the viewport and batch records it issued.
#include "Engine/Gr/GrNull.h"

#include "Base/Rtl/Array.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

class CGrNullDevice;
// The live devices of this kind (the game thread's): the device calls below check that a handle names one.
TArray<CGrNullDevice*> s_devices;

class CGrNullDevice : public CIGrDevice {
public:
    CGrNullDevice() { s_devices.Add(this); }
    ~CGrNullDevice() override {
        for (unsigned i = 0; i < s_devices.Count(); ++i) {
            if (s_devices[i] != this) continue;
            s_devices[i] = s_devices[s_devices.Count() - 1];
            s_devices.Trim(s_devices.Count() - 1);
            return;
        }
    }
    unsigned Validate() override {
        Note(GR_NULL_CALL_VALIDATE);
        const unsigned valid = CIGrDevice::Validate();
        CPlatCritSectScope scope(m_lock);
        return m_valid ? valid : 0;
    }
    void EndFrame() override {
        Note(GR_NULL_CALL_END_FRAME);
        CIGrDevice::EndFrame();
    }
    void Clear(uint32_t flags, uint32_t colour) override {
        Note(GR_NULL_CALL_CLEAR);
        CIGrDevice::Clear(flags, colour);
    }
    void SetMetric(unsigned mode, unsigned metric, uint32_t value) override {
        Note(GR_NULL_CALL_SET_METRIC);
        CIGrDevice::SetMetric(mode, metric, value);
    }
    uint32_t GetModeMetric(unsigned mode, unsigned metric) override {
        Note(GR_NULL_CALL_GET_MODE_METRIC);
        return CIGrDevice::GetModeMetric(mode, metric);
    }
    void SetCursor(HGrTexture texture, const GrPixel& hotSpot) override {
        Note(GR_NULL_CALL_SET_CURSOR);
        {
            CPlatCritSectScope scope(m_lock);
            m_cursorSet = true;
            m_cursorImage = GrTextureGetDdiId(texture);
            m_cursorHot = hotSpot;
        }
        CIGrDevice::SetCursor(texture, hotSpot);
    }
    unsigned DrawModels(unsigned count, const HGrModel* models, uint32_t flags) override {
        Note(GR_NULL_CALL_DRAW_MODELS);
        // Why: the batches name models by DDI id; the tests want back the handles they drew with.
        for (unsigned i = 0; i < count; ++i) RememberHandle(models[i]);
        return CIGrDevice::DrawModels(count, models, flags);
    }
    void SetViewport(const MathRect& rect) override {
        Note(GR_NULL_CALL_SET_VIEWPORT);
        CIGrDevice::SetViewport(rect);
    }
    void SetMode(unsigned mode) override {
        Note(GR_NULL_CALL_SET_MODE);
        CIGrDevice::SetMode(mode);
    }
    unsigned GetMode() override {
        Note(GR_NULL_CALL_GET_MODE);
        return CIGrDevice::GetMode();
    }
    void Capture(unsigned format, const GrImageDims& dims, void* bits) override {
        Note(GR_NULL_CALL_CAPTURE);
        CIGrDevice::Capture(format, dims, bits);
    }

    void SetValid(bool valid) {
        CPlatCritSectScope scope(m_lock);
        m_valid = valid;
    }
    unsigned GetCalls(uint32_t* calls, unsigned count) {
        CPlatCritSectScope scope(m_lock);
        const unsigned recorded = m_calls.Count();
        if (count > recorded) count = recorded;
        ArrayCopy(calls, m_calls.Ptr(), count);
        return recorded;
    }
    bool GetCursor(uint32_t* image, GrPixel* hotSpot) {
        CPlatCritSectScope scope(m_lock);
        if (image) *image = m_cursorImage;
        if (hotSpot) *hotSpot = m_cursorHot;
        return m_cursorSet;
    }

    // The viewports and batches issued since the last ClearDraws: those the back end received, then those
    // still waiting in queue 2 (a test may look in the middle of a frame).
    void ReadDraws(TArray<GrNullDraw>* draws, TArray<HGrModel>* models) const {
        unsigned skip = m_drawsSkipped;
        for (unsigned i = 0; i < DdiRecordCallCount(); ++i) {
            uint32_t context = 0, bytes = 0;
            const uint8_t* buffer = DdiRecordGetCall(i, &context, &bytes);
            if (context == m_id) ReadBuffer(buffer, bytes, &skip, draws, models);
        }
        ReadBuffer(m_queue[2].Ptr(), m_queue[2].Count(), &skip, draws, models);
    }
    void ClearDraws() {
        DdiRecordClearCalls();
        // Why: what is still queued reaches the back end at the next flush, and was seen already.
        TArray<GrNullDraw> queued;
        TArray<HGrModel> models;
        unsigned skip = 0;
        ReadBuffer(m_queue[2].Ptr(), m_queue[2].Count(), &skip, &queued, &models);
        m_drawsSkipped = queued.Count();
    }

private:
    void Note(uint32_t call) {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(call);
    }
    void RememberHandle(HGrModel model) {
        const uint32_t id = IGrModelFromHandle(model)->m_id;
        const unsigned from = m_handles.Count();
        if (id >= from) {
            m_handles.SetCount(id + 1);
            for (unsigned i = from; i <= id; ++i) m_handles[i] = nullptr;
        }
        m_handles[id] = model;
    }
    HGrModel HandleOf(uint32_t modelId) const {
        return modelId < m_handles.Count() ? m_handles[modelId] : nullptr;
    }
    // Appends the viewports and batches of a buffer of records, after passing over *skip of them.
    void ReadBuffer(const uint8_t* buffer, uint32_t bytes, unsigned* skip, TArray<GrNullDraw>* draws,
                    TArray<HGrModel>* models) const {
        uint32_t at = 0;
        while (at + sizeof(DdiCmd) <= bytes) {
            const DdiCmd* cmd = (const DdiCmd*)(buffer + at);
            uint32_t step = cmd->bytes;
            if (cmd->type == DDI_CMD_DRAW_BATCH) step = ((const DdiCmdDrawBatch*)cmd)->batchBytes;
            ASSERT(step >= sizeof(DdiCmd) && step <= bytes - at); // the device's own records
            at += step;
            if (cmd->type != DDI_CMD_SET_VIEWPORT && cmd->type != DDI_CMD_DRAW_BATCH) continue;
            if (*skip) {
                --*skip;
            } else if (cmd->type == DDI_CMD_SET_VIEWPORT) {
                const DdiCmdSetViewport* v = (const DdiCmdSetViewport*)cmd;
                draws->Add({GR_NULL_CALL_SET_VIEWPORT, {v->x0, v->y0, v->x1, v->y1}, 0, 0});
            } else {
                draws->Add({GR_NULL_CALL_DRAW_MODELS, {}, models->Count(), 0});
                ReadBatch((const uint8_t*)cmd, step, &(*draws)[draws->Count() - 1], models);
            }
        }
    }
    // The models a batch draws, in order; the submodels of one model drawn one after another count once.
    void ReadBatch(const uint8_t* batch, uint32_t bytes, GrNullDraw* draw, TArray<HGrModel>* models) const {
        uint32_t lastModel = DDI_INVALID_ID;
        for (uint32_t at = sizeof(DdiCmdDrawBatch); at + sizeof(DdiCmd) <= bytes;) {
            const DdiCmd* cmd = (const DdiCmd*)(batch + at);
            if (cmd->type == DDI_CMD_BATCH_DRAW_STATIC || cmd->type == DDI_CMD_BATCH_DRAW_DYNAMIC) {
                const uint32_t modelId = ((const DdiCmdBatchDraw*)cmd)->modelId;
                if (modelId != lastModel) {
                    models->Add(HandleOf(modelId));
                    ++draw->count;
                }
                lastModel = modelId;
            }
            at += cmd->bytes;
        }
    }

    // Why: tests may read the notes on their own thread while the game thread still calls the device.
    CPlatCritSect m_lock;
    TArray<uint32_t> m_calls;
    TArray<HGrModel> m_handles; // by model DDI id: the handle last drawn with
    unsigned m_drawsSkipped = 0;
    bool m_valid = true;
    bool m_cursorSet = false;
    uint32_t m_cursorImage = DDI_INVALID_ID;
    GrPixel m_cursorHot = {};
};

CGrNullDevice* NullDevice(HGrDevice device) {
    ASSERT(device);
    CIGrDevice* object = GrDeviceResolve(device);
    for (unsigned i = 0; i < s_devices.Count(); ++i)
        if (s_devices[i] == object) return s_devices[i];
    ASSERT_TEXT("a device of GrNullDeviceCreate");
}

} // namespace

HGrDevice GrNullDeviceCreate() {
    // Why: a test fixture may have installed the back end and be recording; installing again would forget.
    if (!DdiRecordIsInstalled()) DdiRecordInstall();
    return IGrDeviceOpen(new CGrNullDevice, GR_INTERFACE_RECORD, 0, nullptr, false);
}

void GrNullDeviceSetValid(HGrDevice device, bool valid) {
    NullDevice(device)->SetValid(valid);
}

unsigned GrNullDeviceGetCalls(HGrDevice device, uint32_t* calls, unsigned count) {
    ASSERT(calls || !count);
    return NullDevice(device)->GetCalls(calls, count);
}

bool GrNullDeviceGetCursor(HGrDevice device, uint32_t* image, GrPixel* hotSpot) {
    return NullDevice(device)->GetCursor(image, hotSpot);
}

unsigned GrNullDeviceGetDraws(HGrDevice device, GrNullDraw* draws, unsigned count) {
    ASSERT(draws || !count);
    TArray<GrNullDraw> all;
    TArray<HGrModel> models;
    NullDevice(device)->ReadDraws(&all, &models);
    ArrayCopy(draws, all.Ptr(), count < all.Count() ? count : all.Count());
    return all.Count();
}

unsigned GrNullDeviceGetDrawnModels(HGrDevice device, HGrModel* models, unsigned count) {
    ASSERT(models || !count);
    TArray<GrNullDraw> draws;
    TArray<HGrModel> all;
    NullDevice(device)->ReadDraws(&draws, &all);
    ArrayCopy(models, all.Ptr(), count < all.Count() ? count : all.Count());
    return all.Count();
}

void GrNullDeviceClearDraws(HGrDevice device) {
    NullDevice(device)->ClearDraws();
}
