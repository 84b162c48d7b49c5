// Contacts against triangle meshes: the partner triangle's data in each
// record, and the passes over one mover's records that keep meshes from
// snagging (hidden edges, near-duplicate contacts, capped cylinders).
#pragma once

#include "Physics/CollisionModel.h"
#include "Physics/PhysicsContact.h"

class APhysicsObject;

// Fills hit with a triangle of a mesh object under its current transform.
// False when the object has no collision model.
bool GetMeshTriangle(const APhysicsObject* mesh, int triangle, ACollisionTriangle* hit);
// Marks the records (partner: the mesh) as mesh contacts with the partner
// triangle's face normal and centroid; the face normal becomes the normal.
void MarkMeshContacts(const APhysicsObject* mesh, APhysicsContact* records, int count);
// The partner triangle's part of a record, -1 without one.
int GetPartnerPart(const APhysicsContact& record);
// The partner's surface material for a record: its instance's material of
// the part, else the object's own.
int GetPartnerMaterial(const APhysicsContact& record, int part);

// Discards each steep mesh contact that lies under the plane of a flatter
// one touched at the same time.
void DiscardHiddenEdges(APhysicsContact* records, int count);
// A capped cylinder on meshes: the mesh contact with the flattest face
// normal gets that normal, the deepest depth and the mover's position.
// Its index, or -1 without a mesh contact.
int ChooseCapsuleContact(const D3DXVECTOR3& moverPosition, APhysicsContact* records, int count);
// Merges the later mesh contacts close to record index into it and drops
// contacts on both faces of a thin wall.
void MergeMeshContacts(const D3DXVECTOR3& moverPosition, APhysicsContact* records, int count, int index);
