// SmxPluginFactory.h: the plug-in registry of a system: ordered lists of codec, DSP and output
// descriptions, and the objects built from them.
#pragma once

#include "Smx/src/SmxCodec.h"
#include "Smx/src/SmxDsp.h"
#include "Smx/src/SmxList.h"
#include "Smx/src/SmxOutput.h"

namespace Smx {

class SystemI;

enum : int {
    PLUGIN_OUTPUT = 0,
    PLUGIN_CODEC = 1,
    PLUGIN_DSP = 2,
};

class PluginFactory {
public:
    PluginFactory() = default;
    PluginFactory(const PluginFactory&) = delete;
    PluginFactory& operator=(const PluginFactory&) = delete;
    ~PluginFactory() { unloadAll(); }

    Result setSystem(SystemI* system);
    Result setPluginPath(const char* path); // 256 characters or more: RESULT_BAD_ARGUMENT

    // Appends a copy of the description; its position in the list to *index when given.
    Result registerCodec(const CodecDescription* description, int* index);
    Result registerDSP(const DSPDescriptor* description, int* index);
    Result registerOutput(const OutputDescriptor* description, int* index);

    Result getNumCodecs(int* count) const;
    Result getNumDSPs(int* count) const;
    Result getNumOutputs(int* count) const;
    // The registry's own copy; RESULT_NO_SUCH_PLUGIN past the end.
    Result getCodec(int index, CodecDescription** description) const;
    Result getDSP(int index, DSPDescriptor** description) const;
    Result getOutput(int index, OutputDescriptor** description) const;

    // A codec base with the description copied in (and the default getWaveFormat where it has none).
    Result createCodec(const CodecDescription* description, Codec** codec);
    // Builds the unit of the description's kind (when *unit is null), hands it the description and calls
    // its create; on failure the unit is freed.
    Result createDSP(const DSPDescriptor* description, DSPI** unit);
    // An OutputPolled for a polled description, else an Output, with the description copied in.
    Result createOutput(const OutputDescriptor* description, Output** output);

    Result unload(int kind, int index);
    Result release(); // unloads everything and frees the registry

    const char* pluginPath() const { return m_pluginPath; }

private:
    struct Entry;
    Result append(ListNode& list, const void* description, size_t bytes, int* index);
    Result find(const ListNode& list, int index, Entry** entry) const;
    void unloadAll();

    char m_pluginPath[256] = {};
    ListNode m_codecs;
    ListNode m_dsps;
    ListNode m_outputs;
    SystemI* m_system = nullptr;
};

} // namespace Smx
