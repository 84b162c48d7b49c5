/*
 * Remembers contacts per partner and hands them out again while nothing in the key has changed. A
 * caller asks Find first, collides and calls Store on a miss, and ends the pass with EndPass.
 */
#include "Physics/CollideMemo.h"

#include <algorithm>
#include <cstring>

bool APhysicsCollideMemo::APose::operator==(const APose& other) const
{
    // 3 position values and 12 of ODE's 3 x 4 rotation. The match is exact, and a NaN never
    // matches.
    for (int i = 0; i < 15; ++i)
        if (!(m_Values[i] == other.m_Values[i]))
            return false;
    return true;
}

APhysicsCollideMemo::APose APhysicsCollideMemo::PoseOf(dGeomID geom)
{
    APose pose;
    const dReal* p = dGeomGetPosition(geom);
    const dReal* r = dGeomGetRotation(geom);
    std::copy(p, p + 3, pose.m_Values);
    std::copy(r, r + 12, pose.m_Values + 3);
    return pose;
}

APhysicsCollideMemo::AEntry* APhysicsCollideMemo::FindPartner(const APhysicsObject* partner)
{
    for (AEntry& entry : m_Entries)
        if (entry.m_Key.m_pPartner == partner)
            return &entry;
    return nullptr;
}

const std::vector<dContactGeom>* APhysicsCollideMemo::Find(const AKey& key)
{
    AEntry* entry = FindPartner(key.m_pPartner);
    if (!entry)
        return nullptr;
    const AKey& kept = entry->m_Key;
    if (kept.m_uPartnerSerial != key.m_uPartnerSerial || kept.m_iMax != key.m_iMax ||
        kept.m_uOwnTags != key.m_uOwnTags || kept.m_uPartnerTags != key.m_uPartnerTags ||
        !(kept.m_OwnPose == key.m_OwnPose) || !(kept.m_PartnerPose == key.m_PartnerPose))
        return nullptr;
    entry->m_bUsed = true;
    // Points into m_Entries, so it holds only until the next Store, EndPass or Clear.
    return &entry->m_Contacts;
}

void APhysicsCollideMemo::Store(const AKey& key, const dContactGeom* first, int count, int stride)
{
    AEntry* entry = FindPartner(key.m_pPartner);
    // One entry per partner: a new key replaces the old one.
    if (!entry)
        entry = &m_Entries.emplace_back();
    entry->m_Key = key;
    entry->m_bUsed = true;
    entry->m_Contacts.resize(size_t(std::max(count, 0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(first);
    // The stride lets the contacts sit inside larger records.
    for (int i = 0; i < count; ++i)
        std::memcpy(&entry->m_Contacts[size_t(i)], bytes + size_t(i) * size_t(stride), sizeof(dContactGeom));
}

void APhysicsCollideMemo::EndPass()
{
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [](const AEntry& e) { return !e.m_bUsed; }),
                    m_Entries.end());
    // Survivors must be used again in the next pass to stay.
    for (AEntry& entry : m_Entries)
        entry.m_bUsed = false;
}
