// CrDoll.h: the "Doll" pane of character creation, which dresses the pregame scene's character (the
// context's model frame) in the current look and the server's preview items once their model files are in the
// archive, and its download strip "Download", an icon per equipment slot still waiting for its files. The game
// thread.
#pragma once

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// The pane (create parameter: the screen's CrContext*). Child 0 is the strip.
int32_t CrDollProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The strip (no create parameter). Its child 0 is the caption, an icon of equipment slot b is child b + 1.
int32_t CrDownloadProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

constexpr uint32_t CR_DOLL_CHILD_DOWNLOAD = 0;
constexpr uint32_t CR_DOWNLOAD_CHILD_TEXT = 0;

// The messages the pane sends the model frame (the pregame scene's PREGAME_MSG_CREATE_*).
enum : unsigned {
    CR_MODEL_MSG_APPEARANCE = 89, // msg: the appearance word
    CR_MODEL_MSG_EQUIPMENT = 90,  // msg: const uint32_t[2] {item or 0, equipment slot}
    CR_MODEL_MSG_SHOWN = 91,      // msg: 1 shown, 0 hidden
};
// Strip messages.
enum : unsigned {
    CR_DOWNLOAD_MSG_ADD = 85,    // msg: equipment slot; slots 0 and 1 have no icon and are ignored
    CR_DOWNLOAD_MSG_REMOVE = 86, // msg: equipment slot
};

constexpr float CR_DOWNLOAD_ICON_SIZE = 24.0f;
constexpr float CR_DOWNLOAD_ICON_STEP = 28.0f;   // from one icon's left edge to the next one's
constexpr float CR_DOWNLOAD_TEXT_GAP = 4.0f;     // between the caption and the first icon
constexpr float CR_DOWNLOAD_FADE_SECONDS = 0.5f;
constexpr uint32_t CR_DOWNLOAD_ART = 122641;     // 32 x 32 images in a 128 x 64 strip
constexpr uint32_t CR_DOWNLOAD_TEXT = 684;
// The strip image of an equipment slot (-1: none).
int32_t CrDownloadImageOf(uint32_t equipSlot);

// What the pane asks of the item, composite, file and graphics modules, as one table tests replace
// (null restores the real calls).
struct CrDollCalls {
    bool (*itemValid)(uint32_t item); // the item module knows it
    // The model files the item needs: its composite's manifest (a composite item), else its one file.
    void (*itemFiles)(uint32_t item, TArray<uint32_t>* files);
    bool (*fileInArchive)(uint32_t fileId); // already stored (false without an archive)
    void (*queueFile)(uint32_t fileId);      // the downloader, high priority
    HFile (*openFile)(uint32_t fileId); // read; null when it cannot be opened now
    bool (*fileReady)(HFile file);
    void (*closeFile)(HFile file);
    void (*updatePending)(); // the composite models' pending builds
    void (*setTextureModifyLimit)(unsigned limited);
};
void CrDollSetCallsForTest(const CrDollCalls* calls);
// The files asked of the downloader so far in this process (the class forgets them when it goes).
unsigned CrDollRequestedFileCount();
