/*
 * Fills contact records with the face normal and centroid of the mesh triangle they hit, then
 * thins out and reshapes the mesh contacts of one mover. MarkMeshContacts has to run first,
 * because the later passes depend on the face data and the mesh flag it stores. DiscardHiddenEdges
 * comes next, since ChooseCapsuleContact and MergeMeshContacts both respect its discard flags. No
 * record is removed from the array: a dropped one stays in place with m_bDiscarded set, so indices
 * stay valid and callers have to test the flag.
 */
#include "Physics/CollisionModelContacts.h"

#include <algorithm>
#include <cmath>

#include "Physics/PhysicsObject.h"

namespace
{

// Faces closer to opposite than this form a thin wall.
constexpr float kOppositeFaces = -0.95f;
// Distances are compared squared to save the root: opposite faces pair up within 1 unit,
// near-duplicates merge within about 0.316 units (0.316 x 0.316 = 0.1).
constexpr dReal kWallDistanceSq = 1.0;
constexpr dReal kMergeDistanceSq = 0.1;
constexpr float kFlatFace = 0.98f;
constexpr float kUnderPlane = -0.0001f;

D3DXVECTOR3 Position(const APhysicsContact& record)
{
    return VectorFromOde(record.m_Contact.geom.pos);
}

D3DXVECTOR3 FaceNormal(const APhysicsContact& record)
{
    return D3DXVECTOR3(record.m_FaceNormal.x, record.m_FaceNormal.y, record.m_FaceNormal.z);
}

D3DXVECTOR3 FaceCentroid(const APhysicsContact& record)
{
    return D3DXVECTOR3(record.m_FaceCentroid.x, record.m_FaceCentroid.y, record.m_FaceCentroid.z);
}

dReal DistanceSq(const dReal* a, const dReal* b)
{
    const dReal x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

dReal HorizontalDistanceSq(const dReal* a, const D3DXVECTOR3& b)
{
    const dReal x = a[0] - b.x, y = a[1] - b.y;
    return x * x + y * y;
}

void SetNormal(APhysicsContact& record, const D3DXVECTOR3& n)
{
    record.m_Contact.geom.normal[0] = n.x;
    record.m_Contact.geom.normal[1] = n.y;
    record.m_Contact.geom.normal[2] = n.z;
}

const ACollisionModel* ModelOf(const APhysicsObject* object)
{
    const ACollisionModelInstance* instance = object ? object->GetCollisionModelInstance() : nullptr;
    return instance ? instance->GetModel() : nullptr;
}

} // namespace

bool GetMeshTriangle(const APhysicsObject* mesh, int triangle, ACollisionTriangle* hit)
{
    const ACollisionModel* model = ModelOf(mesh);
    if (!model || !hit)
        return false;
    hit->m_iTriangle = triangle;
    model->GetTriangleInfo(triangle, mesh->GetTransform(), &hit->m_Normal, &hit->m_Centroid);
    return true;
}

void MarkMeshContacts(const APhysicsObject* mesh, APhysicsContact* records, int count)
{
    const ACollisionModel* model = ModelOf(mesh);
    // One transform for all the records: the mesh does not move between them.
    const D3DXMATRIX transform = model && count > 0 ? mesh->GetTransform() : D3DXMATRIX();
    for (int i = 0; i < count; ++i)
    {
        APhysicsContact& record = records[i];
        record.m_bMeshContact = true;
        D3DXVECTOR3 normal;
        D3DXVECTOR3 centroid;
        if (model)
            model->GetTriangleInfo(record.m_Contact.geom.side2, transform, &normal, &centroid);
        else
        {
            // Without a model, ODE's own normal and contact point stand in, so the later passes
            // find face data in the record either way.
            normal = VectorFromOde(record.m_Contact.geom.normal);
            centroid = Position(record);
        }
        record.m_FaceNormal = D3DXVECTOR4(normal.x, normal.y, normal.z, 0.0f);
        record.m_FaceCentroid = D3DXVECTOR4(centroid.x, centroid.y, centroid.z, 1.0f);
        SetNormal(record, normal);
    }
}

int GetPartnerPart(const APhysicsContact& record)
{
    // For a record that is not a mesh contact, side2 is not taken as a triangle index.
    const ACollisionModel* model = record.m_bMeshContact ? ModelOf(record.m_pPartner) : nullptr;
    return model ? model->GetPartOfTriangle(record.m_Contact.geom.side2) : -1;
}

int GetPartnerMaterial(const APhysicsContact& record, int part)
{
    const APhysicsObject* partner = record.m_pPartner;
    if (const ACollisionModelInstance* instance = partner->GetCollisionModelInstance())
        return instance->GetSurfaceMaterial(part);
    return partner->GetSurfaceMaterial();
}

void DiscardHiddenEdges(APhysicsContact* records, int count)
{
    for (int i = 0; i < count; ++i)
    {
        APhysicsContact& steep = records[i];
        // A face with a normal z of 0.98 or more, within about 11 degrees of level, is not
        // discarded by this pass.
        if (!steep.m_bMeshContact || !(steep.m_FaceNormal.z < kFlatFace))
            continue;
        const D3DXVECTOR3 ni = FaceNormal(steep);
        const D3DXVECTOR3 ci = FaceCentroid(steep);
        const D3DXVECTOR3 pi = Position(steep);
        for (int j = 0; j < count && !steep.m_bDiscarded; ++j)
        {
            // A flatter record that is itself discarded still counts, so the result does not
            // depend on the order of the records.
            const APhysicsContact& flat = records[j];
            if (j == i || !flat.m_bMeshContact || !(flat.m_FaceNormal.z > steep.m_FaceNormal.z))
                continue;
            // A convex edge: each centroid lies behind the other's plane,
            // and the steep contact lies on or under the flat plane.
            const D3DXVECTOR3 nj = FaceNormal(flat);
            // Box edge: top normal (0,0,1) with centroid (0,0,0), side normal (1,0,0) with
            // centroid (1,0,-1). Between is (-1,0,1), giving 1 and -1, so the edge is convex and a
            // side contact at (1,0,0) is dropped. A wall rising from a floor has its centroid
            // above the floor plane, fails the first test and stays.
            const D3DXVECTOR3 between = FaceCentroid(flat) - ci;
            const D3DXVECTOR3 abovePoint = FaceCentroid(flat) - pi;
            if (D3DXVec3Dot(&between, &nj) > 0.0f && D3DXVec3Dot(&between, &ni) < 0.0f &&
                D3DXVec3Dot(&abovePoint, &nj) >= kUnderPlane)
                steep.m_bDiscarded = true;
        }
    }
}

int ChooseCapsuleContact(const D3DXVECTOR3& moverPosition, APhysicsContact* records, int count)
{
    int chosen = -1;
    float flattest = -1.0f;
    dReal deepest = 0;
    bool anyMesh = false;
    for (int i = 0; i < count; ++i)
    {
        const APhysicsContact& record = records[i];
        if (!record.m_bMeshContact)
            continue;
        // Discarded contacts still count towards the depth, so the one contact kept pushes out as
        // far as the deepest needs: 0.02 and 0.05 give 0.05 whichever face is chosen.
        deepest = anyMesh ? std::max(deepest, record.m_Contact.geom.depth) : record.m_Contact.geom.depth;
        anyMesh = true;
        if (!record.m_bDiscarded && record.m_FaceNormal.z > flattest)
        {
            flattest = record.m_FaceNormal.z;
            chosen = i;
        }
    }
    if (chosen < 0)
        return -1;
    APhysicsContact& record = records[chosen];
    SetNormal(record, FaceNormal(record));
    record.m_Contact.geom.depth = deepest;
    record.m_Contact.geom.pos[0] = moverPosition.x;
    record.m_Contact.geom.pos[1] = moverPosition.y;
    record.m_Contact.geom.pos[2] = moverPosition.z;
    return chosen;
}

void MergeMeshContacts(const D3DXVECTOR3& moverPosition, APhysicsContact* records, int count, int index)
{
    APhysicsContact& d = records[index];
    D3DXVECTOR3 sum = VectorFromOde(d.m_Contact.geom.normal);
    int merged = 1;
    const D3DXVECTOR3 dFace = FaceNormal(d);
    // Only later records are scanned; the caller walks upwards, so earlier ones have had their own
    // turn.
    for (int k = index + 1; k < count; ++k)
    {
        APhysicsContact& other = records[k];
        if (!other.m_bMeshContact)
            continue;
        const D3DXVECTOR3 kFace = FaceNormal(other);
        const dReal distanceSq = DistanceSq(d.m_Contact.geom.pos, other.m_Contact.geom.pos);
        // Tested before the discard flag, so a contact already merged elsewhere can still reveal a
        // thin wall. A dot product of -0.95 means faces about 162 degrees apart.
        if (D3DXVec3Dot(&dFace, &kFace) <= kOppositeFaces && distanceSq < kWallDistanceSq)
        {
            d.m_bDiscarded = true;
            other.m_bDiscarded = true;
        }
        else if (!other.m_bDiscarded && distanceSq < kMergeDistanceSq)
        {
            other.m_bDiscarded = true;
            sum += VectorFromOde(other.m_Contact.geom.normal);
            ++merged;
            // The merged contact takes the point horizontally nearest the mover, and the distances
            // to the remaining records are measured from there.
            if (HorizontalDistanceSq(other.m_Contact.geom.pos, moverPosition) <
                HorizontalDistanceSq(d.m_Contact.geom.pos, moverPosition))
                for (int c = 0; c < 3; ++c)
                    d.m_Contact.geom.pos[c] = other.m_Contact.geom.pos[c];
        }
    }
    // Normals (0,0,1) and (1,0,0) become (0.707,0,0.707). A sum that nearly cancels has no usable
    // direction, so the old normal stays.
    if (merged > 1 && !d.m_bDiscarded && D3DXVec3Dot(&sum, &sum) > 0.001f)
        SetNormal(d, sum / D3DXVec3Length(&sum));
}
