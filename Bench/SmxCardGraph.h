// SmxCardGraph.h: the smallest mix graph the output benchmarks drive: a 16-bit stereo sound card unit over
// one source that writes a fixed ramp, on a 48 kHz system mixing blocks of a given length.
#pragma once

#include "Smx/src/SmxSoundCard.h"
#include "Smx/src/SmxSystem.h"

#include <cstdlib>

struct SmxCardGraph {
    Smx::SystemI system;
    Smx::DSPSoundCard card;
    Smx::DSPFilter source;

    static Smx::Result Read(Smx::DSPState*, float*, float* out, unsigned length, int, int channels) {
        for (unsigned i = 0; i < length * unsigned(channels); ++i) out[i] = 0.25f * float(i & 15) / 16.0f;
        return Smx::RESULT_OK;
    }

    SmxCardGraph(unsigned frames, uint32_t initFlags) {
        system.outputRate = 48000;
        system.dspBufferLength = frames;
        system.dspBufferCount = 4;
        system.outputChannels = 2;
        system.maxInputChannels = 2;
        system.outputFormat = Smx::SAMPLEFORMAT_INT16;
        system.softwareChannelCount = 8;
        system.initFlags = initFlags;
        if (system.initDSP() != Smx::RESULT_OK) abort();
        card.system = source.system = &system;
        Smx::DSPDescriptor d = {};
        d.unitKind = Smx::DSP_UNIT_SOUNDCARD;
        d.format = Smx::SAMPLEFORMAT_INT16;
        d.channels = 2;
        card.setDescription(&d);
        d = {};
        d.read = Read;
        source.setDescription(&d);
        card.setFlag(Smx::DSP_FLAG_ACTIVE);
        source.setFlag(Smx::DSP_FLAG_ACTIVE);
        card.addInputNow(&source, false, nullptr, nullptr, true);
        system.dspHead = &card;
    }
    ~SmxCardGraph() { system.closeDSP(); }
    SmxCardGraph(const SmxCardGraph&) = delete;
    SmxCardGraph& operator=(const SmxCardGraph&) = delete;
};
