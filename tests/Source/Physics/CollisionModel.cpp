// Collision models: the shipped list and pieces, parts, tags, materials,
// triangle data, deformed copies and the files they refuse.
#include <gtest/gtest.h>

#include <cstring>

#include "CollisionTestSupport.h"
#include "Gimbrel/Deform.h"
#include "Gimbrel/Geometry.h"
#include "Physics/PhysicsNames.h"

using namespace QuillTest;

namespace
{

// Starts the managers in its constructor, so a test body finds the shipped list already read. Its
// tests only use what is there and write no files of their own.
class ShippedModels : public CollisionFixture
{
protected:
    ShippedModels() { Start(); }

    ACollisionModel* Loaded(const char* name)
    {
        // Uses EXPECT because GoogleTest's ASSERT macros return without a value and cannot stand
        // in a function that returns one. A failed load is therefore reported, but the test goes
        // on with the unloaded model.
        ACollisionModel* model = m_Models->GetModel(name);
        EXPECT_TRUE(model->EnsureLoaded()) << name;
        return model;
    }
};

// Does not start anything by itself: each test first writes the meshes or the list it needs and
// then calls Start, which reads the list. A list written after Start would come too late.
class ScratchModels : public CollisionFixture
{
protected:
    ScratchModels() : CollisionFixture(false) {}
};

// Two triangles over the unit square facing up, one per material.
const std::vector<std::array<float, 3>> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

} // namespace

TEST_F(ShippedModels, ListNamesEveryWorldPieceAndUnlistedNamesAreMadeOnce)
{
    const char* listed[] = {"wp_floor", "wp_ramp", "wp_thinwall", "wp_corner", "wp_bouncepad", "wp_icefloor",
                            "wp_tagged"};
    // The world pieces come first; the level pieces follow (their own test).
    const int count = m_Models->GetModelCount();
    // Asserted, since the loop below would otherwise ask for models past the end of a shorter
    // list.
    ASSERT_GE(count, int(std::size(listed)));
    for (int i = 0; i < int(std::size(listed)); ++i)
    {
        EXPECT_STREQ(m_Models->GetModelAt(i)->GetName(), listed[i]);
        // Reading the list only makes named entries. The mesh itself is loaded by the first
        // EnsureLoaded.
        EXPECT_FALSE(m_Models->GetModelAt(i)->IsLoaded());
        EXPECT_TRUE(m_Models->GetModelAt(i)->EnsureLoaded()) << listed[i];
    }
    EXPECT_EQ(m_Models->GetModel("wp_floor"), m_Models->GetModelAt(0));
    // Case counts: another name.
    ACollisionModel* upper = m_Models->GetModel("WP_FLOOR");
    EXPECT_NE(upper, m_Models->GetModelAt(0));
    // The name is not in the list, so the first request makes an entry and the second finds that
    // same entry.
    ACollisionModel* cube = m_Models->GetModel("cube");
    EXPECT_EQ(m_Models->GetModel("cube"), cube);
    // The two additions are "WP_FLOOR" and "cube"; the repeated requests added nothing.
    EXPECT_EQ(m_Models->GetModelCount(), count + 2);
    EXPECT_TRUE(cube->EnsureLoaded());
    m_Models->DeleteModel(cube);
    // Deleting null is allowed and changes nothing, so only "cube" has gone and "WP_FLOOR" remains
    // as the one addition.
    m_Models->DeleteModel(nullptr);
    EXPECT_EQ(m_Models->GetModelCount(), count + 1);
}

TEST_F(ShippedModels, PartsFollowTheRunningTotalsWithTheirMaterials)
{
    ACollisionModel* model = Loaded("wp_icefloor");
    ASSERT_EQ(model->GetPartCount(), 3);
    const int expected[] = {4, 9, 7}; // concrete, ice, rubber
    for (int p = 0; p < 3; ++p)
    {
        EXPECT_EQ(model->GetPart(p)->m_iSurfaceMaterial, expected[p]);
        EXPECT_EQ(model->GetPart(p)->m_iTriangleCount, 2);
        EXPECT_NE(model->GetPart(p)->m_Material.m_D3DMaterial.diffuse.r, 0.0f);
    }
    EXPECT_EQ(GetSurfaceFriction(0, model->GetPart(1)->m_iSurfaceMaterial), 0.1f);
    // With two triangles in each part the running totals are 2, 4 and 6. Triangle 3 is below 4 and
    // so belongs to part 1, while 6 is the first past the end and gives -1.
    const struct
    {
        int triangle;
        int part;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, -1}, {1000, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(model->GetPartOfTriangle(c.triangle), c.part) << c.triangle;
    EXPECT_EQ(model->GetTriangleCount(), 6);
    EXPECT_EQ(model->GetPart(3), nullptr);
    EXPECT_FALSE(model->HasTags());
}

TEST_F(ShippedModels, TaggedPartsFollowTheInstanceMask)
{
    ACollisionModel* model = Loaded("wp_tagged");
    ASSERT_TRUE(model->HasTags());
    EXPECT_EQ(model->FindTag("pa1"), 0);
    EXPECT_EQ(model->FindTag("PA2"), 1);
    EXPECT_EQ(model->FindTag("pa3"), -1);
    // The tags an instance carries are a bit mask over the model's tag table: "pa1" has index 0
    // and bit 1, "pa2" has index 1 and bit 2.
    ACollisionModelInstance instance(model);
    EXPECT_TRUE(instance.HasTags());
    // Part 0 untagged, part 1 needs pa1, part 2 needs no pa2.
    auto enabled = [&](int part) { return instance.IsTriangleEnabled(model->GetPart(part)->m_iFirstTriangle); };
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    // Tag names ignore case, unlike the names of the models.
    instance.AddTag("PA1");
    EXPECT_TRUE(enabled(1));
    EXPECT_TRUE(enabled(2));
    instance.AddTag("pa2");
    instance.AddTag("unknown");
    // 1 for "pa1" plus 2 for "pa2" makes 3. A name the model does not know sets no bit.
    EXPECT_EQ(instance.GetTagMask(), 3u);
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    // Outside every part a triangle always collides.
    EXPECT_TRUE(model->IsTriangleEnabled(model->GetTriangleCount(), 0));
    // An instance without a model can be asked too and reports no tags.
    EXPECT_FALSE(ACollisionModelInstance().HasTags());
}

TEST_F(ShippedModels, OverridesReplaceOnePartOrAll)
{
    ACollisionModelInstance instance(Loaded("wp_icefloor"));
    EXPECT_EQ(instance.GetSurfaceMaterial(1), 9);
    // Replaces the material of part 1 alone; part 0 keeps the 4 of its model.
    instance.SetOverride(1, 5);
    EXPECT_EQ(instance.GetSurfaceMaterial(0), 4);
    EXPECT_EQ(instance.GetSurfaceMaterial(1), 5);
    // Takes the place of the earlier override as well: part 1 now gives 6 and no longer 5.
    instance.SetOverride(ACollisionModelInstance::OVERRIDE_ALL, 6);
    for (int part = 0; part < 3; ++part)
        EXPECT_EQ(instance.GetSurfaceMaterial(part), 6);
    instance.ClearOverride();
    EXPECT_EQ(instance.GetSurfaceMaterial(2), 7);
}

TEST_F(ShippedModels, TrimeshIndicesWidenTheModelsIndices)
{
    ACollisionModel* model = Loaded("wp_corner");
    // The physics library reads 32-bit indices here, so the model keeps a widened copy next to its
    // own. Both must have the same length and values, or the trimesh would describe other
    // triangles than the model.
    const std::vector<dTriIndex>& wide = model->GetTrimeshIndices();
    ASSERT_EQ(int(wide.size()), model->GetIndexCount());
    for (int i = 0; i < model->GetIndexCount(); ++i)
        EXPECT_EQ(wide[size_t(i)], dTriIndex(model->GetIndices()[i]));
    EXPECT_EQ(sizeof(dTriIndex), 4u);
    // A source vertex takes 32 bytes, and its first 12 are the position compared below.
    EXPECT_EQ(model->GetSourceVertices().size(), size_t(model->GetVertexCount()) * 32);
    // The positions are the first three floats of each source vertex.
    for (int v = 0; v < model->GetVertexCount(); ++v)
        EXPECT_EQ(std::memcmp(model->GetVertices() + v * 3, model->GetSourceVertices().data() + v * 32, 12), 0);
    EXPECT_NE(model->GetTrimeshData(), nullptr);
}

TEST_F(ShippedModels, TriangleInfoIsPlacedByTheTransform)
{
    ACollisionModel* model = Loaded("wp_ramp");
    // Turned a quarter about z and moved: the slope faces +y.
    D3DXMATRIX rotation, transform;
    D3DXMatrixRotationZ(&rotation, D3DX_PI / 2);
    D3DXMATRIX move;
    D3DXMatrixTranslation(&move, 10, 20, 30);
    // D3DX multiplies row vectors from the left, so the first factor acts first: the model is
    // turned about its own origin and then moved. In the other order the offset would be turned as
    // well.
    D3DXMatrixMultiply(&transform, &rotation, &move);
    bool sawSlope = false;
    for (int t = 0; t < model->GetTriangleCount(); ++t)
    {
        D3DXVECTOR3 normal, centroid, plainNormal, plainCentroid;
        model->GetTriangleInfo(t, transform, &normal, &centroid);
        model->GetTriangleInfo(t, g_IdentityMatrix, &plainNormal, &plainCentroid);
        EXPECT_NEAR(D3DXVec3Length(&normal), 1.0f, 1e-5f);
        // A quarter turn about z takes (x, y) to (-y, x). The normal is only turned, while the
        // centroid also gets the offset of 10, 20, 30.
        EXPECT_NEAR(normal.x, -plainNormal.y, 1e-5f);
        EXPECT_NEAR(normal.y, plainNormal.x, 1e-5f);
        EXPECT_NEAR(centroid.x, 10 - plainCentroid.y, 1e-4f);
        EXPECT_NEAR(centroid.y, 20 + plainCentroid.x, 1e-4f);
        EXPECT_NEAR(centroid.z, 30 + plainCentroid.z, 1e-4f);
        // Picks out the sloping triangles. A unit normal with x = 2 / sqrt(68), about 0.243, has a
        // z of at most 0.970 and so falls below the limit, while a flat top has 1.
        if (plainNormal.z < 0.99f)
        {
            sawSlope = true;
            EXPECT_NEAR(plainNormal.x, 2 / std::sqrt(68.0f), 1e-5f);
        }
    }
    // Without this the slope check above could be skipped for all triangles and the test would
    // still pass.
    EXPECT_TRUE(sawSlope);
}

TEST_F(ScratchModels, DegenerateTrianglesFaceUp)
{
    // The first triangle's corners lie on one line, so the cross product of its edges is zero and
    // has no direction to normalise. The normal falls back to +z, and the centroid is still the
    // mean of the corners: (0 + 1 + 2) / 3 = 1 on each axis.
    WriteArt("flat.x", MeshText({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 0, 0}}, {{0, 1, 2, 0}, {0, 3, 2, 0}},
                                {"Material__1_concrete"}));
    Start();
    ACollisionModel* model = m_Models->GetModel("flat");
    ASSERT_TRUE(model->EnsureLoaded());
    D3DXVECTOR3 normal, centroid;
    model->GetTriangleInfo(0, g_IdentityMatrix, &normal, &centroid);
    EXPECT_EQ(normal, D3DXVECTOR3(0, 0, 1));
    EXPECT_EQ(centroid, D3DXVECTOR3(1, 1, 1));
}

TEST_F(ScratchModels, BadFilesFailOnceWithoutRetrying)
{
    WriteArt("nouv.x", MeshText(kSquare, {{0, 1, 2, 0}, {0, 2, 3, 0}}, {"Material__1_concrete"}, false));
    // The mesh announces three vertices but breaks off after two.
    WriteArt("broken.x", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;;\n");
    Start();
    CollisionLog log;
    for (const char* name : {"nouv", "broken", "missing"})
    {
        ACollisionModel* model = m_Models->GetModel(name);
        EXPECT_FALSE(model->EnsureLoaded()) << name;
        // The line count after the first failure is the measure: a second attempt at loading would
        // log again, so an equal count shows that the failure is remembered.
        const size_t lines = log.Lines().size();
        EXPECT_FALSE(model->EnsureLoaded()) << name;
        EXPECT_EQ(log.Lines().size(), lines) << name << ": retried";
        EXPECT_TRUE(model->IsFailed());
        EXPECT_FALSE(model->IsLoaded());
        // A mesh object on it gets no geom and stays out of the lists.
        APhysicsObject* object = Mesh(Instance(name));
        EXPECT_EQ(object->GetGeom(), nullptr);
        EXPECT_FALSE(m_Manager.GetStaticObjects().Contains(object));
    }
    EXPECT_EQ(log.Count("Failed to load collision model 'nouv'\n"), 1);
    // A file that does not exist is not reported with this message, unlike one that is there but
    // cannot be used.
    EXPECT_EQ(log.Count("Failed to load collision model 'missing'\n"), 0);
}

TEST_F(ScratchModels, MissingListLeavesNoModels)
{
    CollisionLog log;
    // The capture is made before Start because the message is written while Start reads the list.
    Start();
    EXPECT_EQ(m_Models->GetModelCount(), 0);
    EXPECT_EQ(log.Count("Failed to read 'collisionmodels'\n"), 1);
}

TEST_F(ScratchModels, ListSkipsEntriesWithoutName)
{
    std::ofstream(m_Folder / "game" / "collisionmodels.xml")
        << "<List><Model Name=\"a\"/><Model/><Other Name=\"b\"/><Model Name=\"a_name_longer_than_"
           "thirty_one_characters\"/></List>";
    Start();
    // Of the four entries, the one without a name and the one that is not a Model element are
    // passed over.
    ASSERT_EQ(m_Models->GetModelCount(), 2);
    EXPECT_STREQ(m_Models->GetModelAt(0)->GetName(), "a");
    // Names are cut to 31 characters. Asking with the full name still finds the shortened entry,
    // so no second model is made for it.
    EXPECT_STREQ(m_Models->GetModelAt(1)->GetName(), "a_name_longer_than_thirty_one_c");
    EXPECT_EQ(m_Models->GetModel("a_name_longer_than_thirty_one_characters"), m_Models->GetModelAt(1));
}

TEST_F(ScratchModels, TagsPastTheTableAreIgnored)
{
    std::vector<std::string> materials;
    std::vector<std::array<int, 4>> triangles;
    std::vector<std::array<float, 3>> positions;
    // Builds 21 parts, each with one triangle, three vertices of its own and one tag, "t0" to
    // "t20". The table holds 20 tags, so just the last finds no room.
    for (int i = 0; i < 21; ++i)
    {
        materials.push_back("Material__" + std::to_string(i + 1) + "_concrete__t" + std::to_string(i));
        const float x = float(i);
        positions.insert(positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}});
        triangles.push_back({i * 3, i * 3 + 1, i * 3 + 2, i});
    }
    WriteArt("tags.x", MeshText(positions, triangles, materials));
    Start();
    CollisionLog log;
    ACollisionModel* model = m_Models->GetModel("tags");
    ASSERT_TRUE(model->EnsureLoaded());
    ASSERT_EQ(model->GetPartCount(), 21);
    EXPECT_EQ(model->GetTags().GetCount(), 20);
    EXPECT_EQ(model->FindTag("t20"), -1);
    EXPECT_EQ(model->GetPart(19)->m_uRequiredTags, 1u << 19);
    // The part whose tag was dropped ends up requiring nothing, so it collides even for an
    // instance without tags. Part 19 has the last tag that fits and needs bit 19.
    EXPECT_EQ(model->GetPart(20)->m_uRequiredTags, 0u);
    EXPECT_TRUE(model->IsTriangleEnabled(model->GetPart(20)->m_iFirstTriangle, 0));
    EXPECT_EQ(log.Count("Collision model 'tags' has more than 20 tags; tag 't20' is ignored\n"), 1);
}

TEST_F(ShippedModels, DeformedCopiesFollowTheDeformer)
{
    ADeformer deformer;
    // The undeformed piece spans x from -8 to 8. The first end stays where it is, and the second
    // goes to (6, 5, 1), turned by half a radian about z, so the piece is bent between them.
    deformer.FirstEnd = ADeformEnd(D3DXVECTOR3(-8, 0, 0), D3DXVECTOR3(16, 0, 0));
    deformer.SecondEnd = ADeformEnd(D3DXVECTOR3(8, 0, 0), D3DXVECTOR3(16, 0, 0));
    D3DXQUATERNION turn;
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXQuaternionRotationAxis(&turn, &up, 0.5f);
    deformer.FirstPlacement = ADeformPlacement(D3DXVECTOR3(-8, 0, 0), D3DXQUATERNION(0, 0, 0, 1));
    deformer.SecondPlacement = ADeformPlacement(D3DXVECTOR3(6, 5, 1), turn);

    ACollisionModel* base = m_Models->GetModel("wp_tagged");
    // The base was only looked up and not loaded by the test, so making the copy has to load it
    // first.
    ACollisionModel* copy = m_Models->CreateDeformedModel(base, deformer);
    ASSERT_TRUE(copy->IsLoaded());
    EXPECT_STREQ(copy->GetName(), "");
    EXPECT_EQ(copy->GetPartCount(), base->GetPartCount());
    EXPECT_TRUE(copy->HasTags());
    // The copy keeps the tag table with the same indices, so a tag mask means the same on both
    // models.
    EXPECT_EQ(copy->FindTag("pa2"), 1);
    ASSERT_EQ(copy->GetVertexCount(), base->GetVertexCount());
    EXPECT_NE(copy->GetTrimeshData(), nullptr);
    ADeformPath path;
    // The path is built once from the deformer and then used for each vertex.
    deformer.BuildPath(&path);
    bool moved = false;
    for (int v = 0; v < base->GetVertexCount(); ++v)
    {
        const float* b = base->GetVertices() + v * 3;
        D3DXVECTOR3 expected(b[0], b[1], b[2]);
        // The expected position comes from the same mapping the copy should have used, which is
        // why the comparison can be exact and needs no tolerance.
        deformer.MapPosition(&expected, path);
        const float* c = copy->GetVertices() + v * 3;
        EXPECT_EQ(D3DXVECTOR3(c[0], c[1], c[2]), expected);
        moved = moved || expected != D3DXVECTOR3(b[0], b[1], b[2]);
    }
    // Makes sure the deformer shifted at least one vertex; otherwise an unchanged copy would pass
    // as well.
    EXPECT_TRUE(moved);

    CollisionLog log;
    // A base that cannot be loaded still yields a model object and not null. It stays unloaded and
    // has no trimesh data, so the caller has to check IsLoaded.
    ACollisionModel* orphan = m_Models->CreateDeformedModel(m_Models->GetModel("nothing_here"), deformer);
    EXPECT_FALSE(orphan->IsLoaded());
    EXPECT_EQ(orphan->GetTrimeshData(), nullptr);
    EXPECT_EQ(log.Count("Failed to clone collision model, base model is not loaded\n"), 1);
}
