// DdiObject.h: the base of every graphics object a back end can name: reference counted, with an id from
// the pool of its type.
#pragma once

#include "Engine/Gr/GrDdi.h"

// Constructed with a type, the object takes an id from that type's pool at once; constructed without one it
// has none (id DDI_INVALID_ID, type DDI_IDS) until AssignId. Its destruction tells every device context
// that built it (DDI_CMD_RELEASE in queue 0) and returns the id. References change from any thread.
class CDdiObject : public CRefObject {
public:
    CDdiObject() = default;
    explicit CDdiObject(uint32_t type);
    ~CDdiObject() override;

    // Takes an id of type for an object that has none.
    void AssignId(uint32_t type);
    // Releases the id as the destructor does; the object has none afterwards.
    void ReleaseId();

    uint32_t m_id = DDI_INVALID_ID;
    uint32_t m_type = DDI_IDS;
};

// The live object of type under id. An id of no live object logs "Dereferenced id object of type %u is
// null." and asserts; an object of another type asserts. Any thread.
CDdiObject* DdiIdDeref(uint32_t type, uint32_t id);
// The object behind handle (access key key) checked to be of type: a wrong type logs "Unexpected type on
// id object." and asserts. The caller's thread.
CDdiObject* DdiObjectFromHandle(HHandle handle, uint32_t key, uint32_t type);
