// dCollide's contacts of one object against its partners while both geoms
// stood still. dCollide gives the same contacts for the same shapes at the
// same poses, so a body asleep on the floor is collided once, not on every
// step; each use checks the poses, so a body moved by hand is collided
// afresh.
#pragma once

#include <cstdint>
#include <vector>

#include <ode/ode.h>

class APhysicsObject;

class APhysicsCollideMemo
{
public:
    // A geom's place as dCollide reads it: position, then rotation.
    struct APose
    {
        dReal m_Values[15];
        bool operator==(const APose& other) const;
    };
    static APose PoseOf(dGeomID geom);

    // What is kept of one pair, and what it must match.
    struct AKey
    {
        const APhysicsObject* m_pPartner = nullptr;
        uint64_t m_uPartnerSerial = 0;
        int m_iMax = 0;
        uint32_t m_uOwnTags = 0;
        uint32_t m_uPartnerTags = 0;
        APose m_OwnPose{};
        APose m_PartnerPose{};
    };

    // The contacts kept for the key, marked used; null when none match.
    const std::vector<dContactGeom>* Find(const AKey& key);
    // Keeps count contacts at stride bytes apart for the key, marked used.
    void Store(const AKey& key, const dContactGeom* first, int count, int stride);
    // Drops every pair the pass since the last call did not use.
    void EndPass();
    void Clear() { m_Entries.clear(); }

private:
    struct AEntry
    {
        AKey m_Key;
        std::vector<dContactGeom> m_Contacts;
        bool m_bUsed = false;
    };
    AEntry* FindPartner(const APhysicsObject* partner);

    std::vector<AEntry> m_Entries;
};
