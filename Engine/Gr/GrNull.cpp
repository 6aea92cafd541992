// GrNull.cpp: the headless device and its record of calls.
#include "Engine/Gr/GrNull.h"

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrNullLocal.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

constexpr unsigned GR_NULL_MODEL_BYTES = 64;

class CGrNullDevice : public CGrDevice {
public:
    // Why: models take camera snapshots, which exist only while a device does; the headless device counts.
    CGrNullDevice() { IGrDeviceCountHeadless(1); }
    ~CGrNullDevice() override { IGrDeviceCountHeadless(-1); }
    unsigned Validate() override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_VALIDATE);
        return m_valid ? 1 : 0;
    }
    void EndFrame() override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_END_FRAME);
    }
    void Clear(uint32_t, uint32_t) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_CLEAR);
    }
    void SetMetric(unsigned mode, unsigned metric, uint32_t value) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_SET_METRIC);
        if (Metric* found = Find(mode, metric)) {
            found->value = value;
            return;
        }
        m_metrics.Add({mode, metric, value});
    }
    uint32_t GetModeMetric(unsigned mode, unsigned metric) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_GET_MODE_METRIC);
        const Metric* found = Find(mode, metric);
        return found ? found->value : 0;
    }
    void SetCursor(HGrTexture texture, const GrPixel& hotSpot) override {
        const uint32_t image = GrTextureGetDdiId(texture);
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_SET_CURSOR);
        m_cursorSet = true;
        m_cursorImage = image;
        m_cursorHot = hotSpot;
    }
    unsigned DrawModels(unsigned count, const HGrModel* models, uint32_t flags) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_DRAW_MODELS);
        m_draws.Add({GR_NULL_CALL_DRAW_MODELS, {}, m_drawn.Count(), count, flags});
        for (unsigned i = 0; i < count; ++i) m_drawn.Add(models[i]);
        // What a working device would queue for count one-quad models.
        return count * GR_NULL_MODEL_BYTES;
    }
    void SetViewport(const MathRect& rect) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_SET_VIEWPORT);
        m_draws.Add({GR_NULL_CALL_SET_VIEWPORT, rect, 0, 0, 0});
    }
    void SetMode(unsigned mode) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_SET_MODE);
        m_mode = mode;
    }
    unsigned GetMode() override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_GET_MODE);
        return m_mode;
    }
    void Capture(unsigned format, const GrImageDims& dims, void* bits) override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_CAPTURE);
        unsigned frames = 0;
        for (unsigned i = 0; i < m_calls.Count(); ++i) frames += m_calls[i] == GR_NULL_CALL_END_FRAME;
        GrNullCapturePattern(format, dims, frames, bits);
    }
    unsigned GetDraws(GrNullDraw* draws, unsigned count) {
        CPlatCritSectScope scope(m_lock);
        const unsigned recorded = m_draws.Count();
        if (count > recorded) count = recorded;
        ArrayCopy(draws, m_draws.Ptr(), count);
        return recorded;
    }
    unsigned GetDrawnModels(HGrModel* models, unsigned count) {
        CPlatCritSectScope scope(m_lock);
        const unsigned recorded = m_drawn.Count();
        if (count > recorded) count = recorded;
        ArrayCopy(models, m_drawn.Ptr(), count);
        return recorded;
    }
    void ClearDraws() {
        CPlatCritSectScope scope(m_lock);
        m_draws.Clear();
        m_drawn.Clear();
    }
    bool GetCursor(uint32_t* image, GrPixel* hotSpot) {
        CPlatCritSectScope scope(m_lock);
        if (image) *image = m_cursorImage;
        if (hotSpot) *hotSpot = m_cursorHot;
        return m_cursorSet;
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

private:
    struct Metric {
        unsigned mode;
        unsigned metric;
        uint32_t value;
    };
    Metric* Find(unsigned mode, unsigned metric) {
        for (unsigned i = 0; i < m_metrics.Count(); ++i)
            if (m_metrics[i].mode == mode && m_metrics[i].metric == metric) return &m_metrics[i];
        return nullptr;
    }

    // Why: tests read the record on their own thread while the game thread may still call the device.
    CPlatCritSect m_lock;
    TArray<uint32_t> m_calls;
    TArray<Metric> m_metrics;
    TArray<GrNullDraw> m_draws;
    TArray<HGrModel> m_drawn;
    bool m_valid = true;
    unsigned m_mode = GR_MODES;
    bool m_cursorSet = false;
    uint32_t m_cursorImage = DDI_INVALID_ID;
    GrPixel m_cursorHot = {};
};

CGrNullDevice* NullDevice(HGrDevice device) {
    ASSERT(device);
    return static_cast<CGrNullDevice*>(HandleGetObject(device, GR_DEVICE_KEY));
}

} // namespace

HGrDevice GrNullDeviceCreate() {
    return GrDeviceCreateHandle(new CGrNullDevice);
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
    return NullDevice(device)->GetDraws(draws, count);
}

unsigned GrNullDeviceGetDrawnModels(HGrDevice device, HGrModel* models, unsigned count) {
    ASSERT(models || !count);
    return NullDevice(device)->GetDrawnModels(models, count);
}

void GrNullDeviceClearDraws(HGrDevice device) {
    NullDevice(device)->ClearDraws();
}
