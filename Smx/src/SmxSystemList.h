// SmxSystemList.h: the process-wide list of live systems, which gives each its index (at most 15 live at
// once), and the handle checks of the public layer that stand on it.
#pragma once

#include "Smx/Smx.h"

namespace Smx {

class SystemI;
class ChannelI;
struct SoundI;

constexpr int SYSTEM_MAX_COUNT = 15;

// Gives system the lowest free index and puts it at the front of the list; RESULT_OUT_OF_MEMORY when 15
// systems live.
Result systemListAdd(SystemI* system);
void systemListRemove(SystemI* system);
// null when no live system has the index.
SystemI* findSystemByIndex(unsigned index);
// RESULT_BAD_HANDLE for null or a system not in the list.
Result validateSystem(SystemI* handle, SystemI** out);
// The channel a handle names: RESULT_BAD_HANDLE (no such system or slot; a handle one generation behind),
// RESULT_CHANNEL_REUSED (further behind), RESULT_NOT_STARTED (no channels); generation 0 reaches any use.
Result validateChannel(unsigned handle, ChannelI** out);
// RESULT_BAD_HANDLE unless the sound is among the sounds of a live system (a released sound is freed, so
// only its address is compared).
Result validateSound(SoundI* handle, SoundI** out);

} // namespace Smx
