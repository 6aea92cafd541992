// SmxOutputDSoundEax.h: environmental reverb through the EAX property sets of a DirectSound device: the
// probe for each generation, its teardown, the listener blocks, the voices' reverb-mix blocks and the
// output's setReverb.
#pragma once

#include "Smx/src/SmxOutputDSoundLocal.h"

#include <cstdint>

namespace Smx {

struct ReverbProperties;
struct ChannelReverbProperties;

extern const PlatGuid EAX2_LISTENER;
extern const PlatGuid EAX3_LISTENER;
extern const PlatGuid EAX4_CONTEXT;
extern const PlatGuid EAX4_FXSLOT0;
extern const PlatGuid EAX4_FXSLOT_PROBED;
extern const PlatGuid EAX4_FXSLOT1;
extern const PlatGuid EAX4_FXSLOT2;
extern const PlatGuid EAX4_SOURCE;
extern const PlatGuid EAX4_REVERB_EFFECT;
extern const PlatGuid EAX3_BUFFER;
extern const PlatGuid EAX2_BUFFER;

constexpr unsigned EAX2_LISTENER_BYTES = 56;
constexpr unsigned EAX3_LISTENER_BYTES = 112;
constexpr unsigned EAX2_VOICE_BYTES = 52;
constexpr unsigned EAX3_VOICE_BYTES = 72;

// The listener blocks: 14 words (EAX 2) and 28 words (EAX 3 and 4). A negative environment is sent as 0
// and only the low 8 bits of the flags.
void eax2ListenerBlock(const ReverbProperties& properties, uint8_t* block);
void eax3ListenerBlock(const ReverbProperties& properties, uint8_t* block);
// The voices' blocks: 13 words (EAX 2) and the 17 values with the flags (EAX 3 and 4).
void eax2VoiceBlock(const ChannelReverbProperties& properties, uint8_t* block);
void eax3VoiceBlock(const ChannelReverbProperties& properties, uint8_t* block);
// The 13-word block read back; the values it lacks are 0.
void eax2ReadVoiceBlock(const uint8_t* block, ChannelReverbProperties* properties);

// Sets up the probe buffer for one generation (DSOUND_EAX4, 3 or 2); on success it stays set up. A failed
// probe still needs its teardown.
bool dsoundProbeEax(Output* output, OutputDSound& o, int level);
void dsoundTeardownEax(OutputDSound& o, int level);
// Probes EAX 4, then 3, then 2; the first found stays set up when keep, else every probe is torn down.
int dsoundDetectEax(Output* output, OutputDSound& o, bool keep);
// The output's setReverb.
void dsoundEaxCallbacks(OutputDescriptor& d);
// FX slots 1 and 2 keep their effect for the process; tests start from slots never loaded.
void dsoundForgetEaxSlots();

} // namespace Smx
