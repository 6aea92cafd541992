// FuzzRecordWorld.h: what the model and map fuzzers share: a fresh default archive, an interactive property
// context made current, and a device on the recording back end; all released at exit, device and context
// before the archive so that their idle work is unregistered first.
#pragma once

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Fuzz/FuzzArchive.h"

namespace FuzzRecordWorldLocal {
inline HGrDevice s_device;
inline PropContext* s_context;

inline void Close() {
    HandleClose(s_device);
    PropContextSet(nullptr);
    PropContextDestroy(s_context);
}
} // namespace FuzzRecordWorldLocal

// The recording device of the process, made on the first call (name names the archive's folder).
inline HGrDevice FuzzRecordWorldOpen(const char* name) {
    using namespace FuzzRecordWorldLocal;
    if (s_device) return s_device;
    FuzzArchiveOpen(name, Close);
    s_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(s_context);
    DdiRecordInstall();
    s_device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    return s_device;
}
