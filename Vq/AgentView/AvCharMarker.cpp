// AvCharMarker.cpp: the creature marker over a character: one model of the marker table at a time, chosen by
// the class's marker flags, with the view flag the name-tag masks read.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharAction.h"
#include "Vq/AgentView/AvCharLink.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/Const/ConstText.h"

using IAgentView::CChar;
using IAgentView::LinkObject;

namespace {

// The marker's model file: the table row's first word, its third for classes with CHAR_CLASS_FLAG_MARKER_B,
// its fourth with CHAR_CLASS_FLAG_MARKER_C.
uint32_t MarkerFileOf(unsigned marker, uint32_t classFlags) {
    const ConstNpcBang* row = ConstNpcBangGetData(marker);
    if (classFlags & CHAR_CLASS_FLAG_MARKER_B) return row->files[1];
    if (classFlags & CHAR_CLASS_FLAG_MARKER_C) return row->files[2];
    return row->id;
}

} // namespace

bool CChar::SetOverheadMarker(uint32_t marker) {
    if (marker >= CONST_NPC_BANGS) {
        LogMsg(LOG_ERROR, "CChar::SetOverheadMarker: agent %u: marker %u is beyond the table's %u", m_agentId,
               marker, CONST_NPC_BANGS);
        return false;
    }
    // Only one marker at a time: the others go (fading out when their particles still live).
    bool others = true;
    while (others) {
        others = false;
        for (LinkObject* o = m_linkObjects.Head(); o; o = m_linkObjects.Next(o)) {
            if (o->type != AV_LINK_MARKER || o->key == marker || o->fading) continue;
            const uint32_t key = o->key;
            const float fade = DetachObject(AV_LINK_MARKER, key);
            if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, AV_LINK_MARKER, key);
            others = true;
            break; // the list changed
        }
    }
    const uint32_t fileId = MarkerFileOf(marker, GetClassFlags());
    if (fileId) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(fileId, path);
        AttachObject(AV_LINK_MARKER, marker, path, 1, AV_ATTACH_REUSE | AV_ATTACH_NOT_LOADED);
    }
    m_viewFlags |= AV_CHAR_MARKER;
    AvManagerApplyNameTagMasks(this);
    return true;
}

void CChar::ClearOverheadMarker() {
    bool left = true;
    while (left) {
        left = false;
        for (LinkObject* o = m_linkObjects.Head(); o; o = m_linkObjects.Next(o)) {
            if (o->type != AV_LINK_MARKER || o->fading) continue;
            const uint32_t key = o->key;
            const float fade = DetachObject(AV_LINK_MARKER, key);
            if (fade > 0) AddTrigger(fade, AV_TRIGGER_FADE_END, AV_LINK_MARKER, key);
            left = true;
            break;
        }
    }
    m_viewFlags &= ~(uint32_t)AV_CHAR_MARKER;
    AvManagerApplyNameTagMasks(this);
}

void AvCharSetOverheadMarker(uint32_t agent, uint32_t marker) {
    if (CChar* view = AvManagerFindChar(agent)) view->SetOverheadMarker(marker);
}

void AvCharClearOverheadMarker(uint32_t agent) {
    if (CChar* view = AvManagerFindChar(agent)) view->ClearOverheadMarker();
}
