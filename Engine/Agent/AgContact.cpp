// AgContact.cpp: agent contacts, map obstacles and detours. For now every agent moves freely: no obstacle
// or contact event is ever due, so nothing is blocked, detoured or arrived at by contact.
#include "Engine/Agent/AgLocal.h"

bool AgAgent::ObstacleEvents(uint32_t, const MapPoint&) {
    timeObstacleEvent = 0;
    return false;
}

bool AgAgent::ContactEvents(uint32_t, const MapPoint&, bool, bool) {
    m_timeRadiusEvent = 0;
    return false;
}

void AgAgent::PairContacts(uint32_t, const MapPoint&, bool, bool) {}

float AgAgent::CombinedRadiusSq(const AgAgent& other) const {
    const float sum = m_boundingRadius + other.m_boundingRadius;
    return sum * sum;
}

MapPoint AgAgent::DetourPoint(const MapPoint&, MathVec2, float) const {
    return AGENT_INVALID_POSITION;
}

bool AgAgent::WayClear(const MapPoint&, const MapPoint&) const {
    return false;
}
