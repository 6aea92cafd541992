// DdiObject.cpp: the base of the driver-interface objects: taking and returning ids, and the checked
// lookups by id and by handle.
#include "Engine/Gr/DdiObject.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/DdiId.h"

// Ties an object's lifetime to an id in its type's pool: construction with a type or a later
// AssignId takes one, ReleaseId or destruction gives it back. m_id and m_type change together, so
// an object has both or neither. The lookups go the other way, from id or handle to object, and
// check m_type.
CDdiObject::CDdiObject(uint32_t type) {
    AssignId(type);
}

CDdiObject::~CDdiObject() {
    if (m_id != DDI_INVALID_ID) ReleaseId();
    if ((m_id != DDI_INVALID_ID) != (m_type < DDI_IDS))
        ASSERT_TEXT("(m_id != DDI_INVALID_ID) == (m_type < DDI_IDS)");
}

void CDdiObject::AssignId(uint32_t type) {
    if (m_id != DDI_INVALID_ID) ASSERT_TEXT("m_id == DDI_INVALID_ID");
    if (m_type != DDI_IDS) ASSERT_TEXT("m_type == DDI_IDS");
    m_id = DdiIdAdd(type, this);
    m_type = type;
}

void CDdiObject::ReleaseId() {
    if (m_id == DDI_INVALID_ID) ASSERT_TEXT("m_id != DDI_INVALID_ID");
    if (!(m_type < DDI_IDS)) ASSERT_TEXT("m_type < DDI_IDS");
    // Must precede DdiIdRemove: once back in the pool the id can be given out again, and the new
    // object's built marks would be taken for the old one's.
    DdiIdRelease(m_type, m_id);
    DdiIdRemove(m_type, m_id);
    m_id = DDI_INVALID_ID;
    m_type = DDI_IDS;
}

CDdiObject* DdiIdDeref(uint32_t type, uint32_t id) {
    // Tested first because DdiIdGet asserts on an id not in use, before the message below could be
    // logged.
    CDdiObject* ptr = DdiIdIsValid(type, id) ? DdiIdGet(type, id) : nullptr;
    if (!ptr) {
        LogMsg(LOG_ERROR, "Dereferenced id object of type %u is null.", type);
        ASSERT_TEXT("ptr");
    }
    if (ptr->m_type != type) ASSERT_TEXT("ptr->m_type == type");
    return ptr;
}

CDdiObject* DdiObjectFromHandle(HHandle handle, uint32_t key, uint32_t type) {
    CDdiObject* ptr = static_cast<CDdiObject*>(HandleGetObject(handle, key));
    if (!ptr) ASSERT_TEXT("ptr");
    if (ptr->m_type != type) {
        LogMsg(LOG_ERROR, "Unexpected type on id object.  Expected %u, got %u.", type, ptr->m_type);
        ASSERT_TEXT("ptr->m_type == type");
    }
    return ptr;
}
