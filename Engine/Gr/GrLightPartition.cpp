// GrLightPartition.cpp: the registration point of the partition light zones keep their attenuated omni
// lights in, and a zone's partition made through it.
#include "Engine/Gr/GrLightLocal.h"

namespace {

const GrLightPartitionProcs* s_procs; // the game thread's

} // namespace

void GrLightPartitionRegister(const GrLightPartitionProcs* procs) {
    s_procs = procs;
}

const GrLightPartitionProcs* GrLightPartitionGetProcs() {
    return s_procs;
}

GrLightPartition::GrLightPartition(const MathRect& area, unsigned tileSize) : m_procs(s_procs) {
    // Why: a program that gives zones bounds links the map's services, which register the partition.
    if (!m_procs) ASSERT_TEXT("GrLightPartitionGetProcs()");
    m_partition = m_procs->create(area, tileSize);
}

GrLightPartition::~GrLightPartition() {
    m_procs->destroy(m_partition);
}

void GrLightPartition::InsertCircle(void* object, float x, float y, float radius) {
    m_procs->insertCircle(m_partition, object, {x, y}, radius);
}

void GrLightPartition::Remove(void* object) {
    m_procs->remove(m_partition, object);
}

void GrLightPartition::RemoveAll() {
    m_procs->removeAll(m_partition);
}

void GrLightPartition::Query(const MathRect& rect, TArray<void*>* out) {
    m_procs->query(m_partition, rect, out);
}
