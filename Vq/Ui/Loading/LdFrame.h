// LdFrame.h: the loading screen shown while the client connects to a game server and loads a map: the
// region's picture (or a still of the view being left), the map's name, the download progress with its
// speed and the files still to fetch, and the game server's address. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Download/Download.h"

#include <cstdint>

// The frame's create parameter: the three words of UI_MSG_MAP_CONNECTING.
struct LdFrameCreateParam {
    uint32_t mission;  // the map being entered (below MISSIONS; another value shows the default picture)
    uint32_t sameMap;  // nonzero: the map already loaded is entered again, the background is a still of it
    uint32_t announce; // DownloadTrackBegin's first argument
};

// Class message of LdFrameProc (no data): the map's game view exists, the screen stops updating and fades.
constexpr unsigned LD_FRAME_MSG_FINISHED = 85;

// Children of the loading screen (child codes).
enum : uint32_t {
    LD_CHILD_TOP_BAND = 0,
    LD_CHILD_SERVER_ADDRESS = 1,
    LD_CHILD_PROGRESS = 2,
    LD_CHILD_MISSION = 3,
    LD_CHILD_STATE_TEXT = 4,
    LD_CHILD_FILES_TEXT = 5,
    LD_CHILD_BACKGROUND = 6,
    LD_CHILD_ART = 8,
};

// s_ldFlags.
constexpr uint32_t LD_FLAG_CONTENT = 0x1; // content built
constexpr uint32_t LD_FLAG_DONE = 0x2;    // loading finished: no more updates

constexpr uint32_t LD_LOADING_FRAME_RATE = 60;   // the device's frame-rate cap while the screen lives
constexpr uint32_t LD_PROGRESS_UPDATE_MS = 100;  // the texts change at most this often
constexpr uint32_t LD_NO_CAPTURE_MISSION = 855;  // never shows a still of the view
constexpr uint32_t LD_REGION_PICTURES = 27;      // region picture ids; other regions use entry 0
constexpr uint32_t LD_TOP_BAND_PICTURE = 205453; // the band over the top of the screen
constexpr uint32_t LD_CAPTURE_MAX_SIDE = 1024;   // the still's texture sides are at most this

// Text ids the screen shows.
enum : uint32_t {
    LD_TEXT_EMPTY = 1,
    LD_TEXT_SERVER_ADDRESS = 8, // literal string parameter 1: the address
    LD_TEXT_IDLE = 680,
    LD_TEXT_KILOBYTES = 681,  // numbers 1 kilobytes received, 2 kilobytes per second
    LD_TEXT_MEGABYTES = 682,  // numbers 1 whole megabytes, 2 tenths, 3 kilobytes per second
    LD_TEXT_EXPANDING = 683,  // phase 3
    LD_TEXT_LOADING = 684,    // phase 4
    LD_TEXT_FAILED = 685,     // phase 5
    LD_TEXT_FILES_LEFT = 686, // number 1 the files still to fetch
};

// The frame procedure (no base): created by the interface state machine under its state frame with style
// FRAME_STYLE_FILL_PARENT, child code 0 and a LdFrameCreateParam*. One loading screen at a time (a second
// one asserts "!count++").
int32_t LdFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Child 8's procedure: the backdrop band over its whole rectangle; it takes no mouse hits.
int32_t LdFrameArtProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What the progress shows for one tracker record. Pure: equal records give equal texts.
struct LdFrameTexts {
    uint32_t percent;       // the bar's value, 0..100
    uint32_t stateText;     // LD_TEXT_IDLE .. LD_TEXT_FAILED
    uint32_t stateArgCount; // numeric parameters 1.. of stateText
    uint32_t stateArgs[3];
    uint32_t filesText; // LD_TEXT_FILES_LEFT, or LD_TEXT_EMPTY while the count is not known
    uint32_t files;     // its parameter
};
// false (texts untouched) for a phase the tracker does not report (1, or above DOWNLOAD_PHASE_FAILED).
bool LdFrameMakeTexts(const DownloadTrackState& track, LdFrameTexts* texts);

// The picture of a mission region (entry 0 for a region past the table).
uint32_t LdFrameGetRegionPicture(uint32_t region);
// The still's texture size for a back buffer: each side raised to a power of two, at least 4 and at most
// LD_CAPTURE_MAX_SIDE. Sides of 0 give 0.
GrImageDims LdFrameGetCaptureDims(uint32_t width, uint32_t height);
