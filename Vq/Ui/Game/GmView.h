// GmView.h: the game view (the game frame's child 6). A stand-in until it is built: a frame over the whole
// stage that keeps its create parameter, the map's connect flags, and flushes the account client's queue every
// frame as the root does outside the game view. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

int32_t GmViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

struct UiCustomizeQuery;
// Test seam: the windows the view offers the customisation page (UI_MSG_PLACE_QUERY): a copy of query (its
// arrays stay the caller's and must outlive the views that answer); a parent of 0 names the view itself.
// Null: the view answers nothing.
void GmViewTestSetPlaceQuery(const UiCustomizeQuery* query);
