// CtlDragModel.h: a control that shows one existing model in its frame's content, for example the model of
// something being dragged. It holds its own reference on the model.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

enum : unsigned {
    CTL_DRAG_MODEL_MSG_SET_MODEL = 85, // msg: const HGrModel*, or null for none
};

// The frame procedure; no base class. The create parameter is a const HGrModel*, or 0.
int32_t CtlDragModelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

void CtlDragModelSetModel(uint32_t frameId, HGrModel model);
