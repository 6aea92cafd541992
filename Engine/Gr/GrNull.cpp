// GrNull.cpp: the headless device and its record of calls.
#include "Engine/Gr/GrNull.h"

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDevice.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

class CGrNullDevice : public CGrDevice {
public:
    unsigned Validate() override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_VALIDATE);
        return m_valid ? 1 : 0;
    }
    void EndFrame() override {
        CPlatCritSectScope scope(m_lock);
        m_calls.Add(GR_NULL_CALL_END_FRAME);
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
    // Why: tests read the record on their own thread while the game thread may still call the device.
    CPlatCritSect m_lock;
    TArray<uint32_t> m_calls;
    bool m_valid = true;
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
