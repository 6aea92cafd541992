// SndStandIn.cpp: least bodies of the sound engine until it is built: each call logs one Debug line that
// names it and its arguments, and nothing plays.
#include "Engine/Sound/Snd.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"

void SndSetDevice(uint32_t device) {
    LogMsg(LOG_DEBUG, "SndSetDevice(%u)", device);
}

void SndSetValue(uint32_t key, uint32_t value) {
    LogMsg(LOG_DEBUG, "SndSetValue(0x%08x, %u)", key, value);
}

void SndLoadChannelConfig(const wchar* fileId) {
    LogMsg(LOG_DEBUG, "SndLoadChannelConfig(%u)", ExtractArchiveFileId(fileId, nullptr));
}

void SndLoadReverbPresets(const wchar* fileId) {
    LogMsg(LOG_DEBUG, "SndLoadReverbPresets(%u)", ExtractArchiveFileId(fileId, nullptr));
}

void SndInitialize(uint32_t flags) {
    LogMsg(LOG_DEBUG, "SndInitialize(%u)", flags);
}

void SndShutdown() {
    LogMsg(LOG_DEBUG, "SndShutdown()");
}

void SndSetAppFocus(uint32_t focused) {
    LogMsg(LOG_DEBUG, "SndSetAppFocus(%u)", focused);
}
