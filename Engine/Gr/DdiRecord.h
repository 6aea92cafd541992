// DdiRecord.h: the recording back end, test support only: it answers every command, keeps every buffer it
// is handed, marks the objects it is told about as built, calls the service routines a back end calls, and
// answers a read-back with a generated image. Tests reach it as GR_INTERFACE_RECORD; selection never does.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Gr/GrDdi.h"

// Registers the entry under GR_INTERFACE_RECORD and forgets what was recorded and scripted. The game thread.
void DdiRecordInstall();
// Takes the entry back.
void DdiRecordUninstall();
// Whether the entry is registered (installed and not taken back).
bool DdiRecordIsInstalled();
uint32_t DdiRecordEntry(uint32_t contextId, uint32_t bytes, const void* buffer);

// The buffers received, oldest first: the context and the bytes of each.
unsigned DdiRecordCallCount();
const uint8_t* DdiRecordGetCall(unsigned index, uint32_t* contextId, uint32_t* bytes);
void DdiRecordClearCalls();

// The service table the last context creation handed over (the routines a back end calls).
const DdiServiceTable* DdiRecordServices();

// What a command type answers from now on (DDI_STATUS_OK by default).
void DdiRecordSetStatus(uint32_t type, uint32_t status);
// Called for each record as it runs, after the back end's own work (tests queue commands from it).
typedef void (*FDdiRecordHook)(uint32_t contextId, const DdiCmd* cmd);
void DdiRecordSetHook(FDdiRecordHook hook);
// The back buffer read back: width x height ABGR pixels, pixel (x, y) = red x, green y, blue 0x80,
// alpha 0xFF; 0 x 0 reads back without source bits. 64 x 48 at install.
constexpr uint32_t DDI_RECORD_WIDTH = 64, DDI_RECORD_HEIGHT = 48;
void DdiRecordSetBackBuffer(uint32_t width, uint32_t height);
// What adapter 0 answers from now on: its capability flags (GR_ADAPTER_HW_CURSOR at install, so that the
// toolkit's tests show the hardware cursor) and its video memory in bytes (DDI_RECORD_VIDEO_MEMORY at
// install, also reported as metric 25 by the contexts created after). Other adapters do not exist.
void DdiRecordSetAdapterFlags(uint32_t flags);
constexpr uint32_t DDI_RECORD_VIDEO_MEMORY = 64u << 20;
void DdiRecordSetAdapterMemory(uint32_t bytes);
// The device's capability word (0 at install), reported as metric 19 of every mode by the contexts created
// after; bit 20 says render-target textures can be drawn into. A nonzero word also puts those contexts in
// mode 0, so that the device answers its metrics (without, a device of this back end has no mode).
constexpr unsigned DDI_RECORD_METRIC_CAPS = 19;
void DdiRecordSetCaps(uint32_t caps);
// The adapter's PCI vendor and device ids (0 and 0 at install), reported as metrics 18 and 17 of every mode
// by the contexts created after.
constexpr unsigned DDI_RECORD_METRIC_DEVICE_ID = 17, DDI_RECORD_METRIC_VENDOR_ID = 18;
void DdiRecordSetAdapterIds(uint32_t vendorId, uint32_t deviceId);
// The display modes adapter 0 offers from now on, in this order (copied; count 0: none). One mode,
// 640 x 480 x 24 at 60 Hz, at install.
struct DdiRecordDisplayMode {
    uint32_t width, height, colorBits, refreshRate;
};
void DdiRecordSetDisplayModes(const DdiRecordDisplayMode* modes, unsigned count);
// What GET_WINDOW answers for a context: this plus the context id.
constexpr uint64_t DDI_RECORD_WINDOW = 0x1000;

// Appends bytes of records as text, one line per record ("PRESENT 0x00000000"), addresses as "addr" or
// "null" so that runs compare equal; a batch's sub-commands are indented under it. The text ends with a 0.
void DdiRecordFormat(const void* buffer, uint32_t bytes, TArray<char>* text);
