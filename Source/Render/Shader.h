// Shaders: the drawing kinds of the shader list, with the model and
// instance records they make for the models that use them.
#pragma once

#include <cstdint>

#include "Gimbrel/List.h"
#include "Gimbrel/Object.h"
#include "Platform/Math/D3DXMath.h"

class ARenderSceneEvent;
class ARenderStartEvent;
class ARenderStopEvent;
class ARenderItem;
class AMaterial;
struct ABoundingBox;

class AShaderModel : public Gimbrel::TObject
{
    GIMBREL_CLASS(AShaderModel)
public:
    virtual int GetMaterialCount() = 0;
    virtual AMaterial* GetMaterial(int index) = 0;
    virtual void Release() = 0;
};

// Animation queries of an instance; nothing provides animations, so the
// answers are those of an empty track.
class AModelAnimation
{
public:
    virtual ~AModelAnimation() = default;
    virtual int GetTrackAnimation(int track);
    virtual const char* GetAnimationName(int animation);
    virtual float GetTrackWeight(int track);
    // Counts, the track being edited (-1 none) and the track edits.
    virtual int GetAnimationCount() { return 0; }
    virtual int GetTrackCount() { return 0; }
    virtual int GetSelectedTrack() { return -1; }
    virtual void SetTrackAnimation(int, int) {}
    virtual bool IsTrackEnabled(int) { return false; }
    virtual void SetTrackEnabled(int, bool) {}
};

class AShaderModelInstance : public Gimbrel::TObject
{
    GIMBREL_CLASS(AShaderModelInstance)
public:
    virtual void Release() = 0;
    virtual void OnTransformChanged() = 0;
    virtual void Draw(ARenderItem* item) = 0;
    virtual AModelAnimation* GetAnimation() { return nullptr; }
};

// Creation parameters of shader instances: four words, the first the
// owner's transform.
class AShaderModelInstanceCreateData : public Gimbrel::TObject
{
    GIMBREL_CLASS(AShaderModelInstanceCreateData)
public:
    AShaderModelInstanceCreateData();
    ~AShaderModelInstanceCreateData() override;

    void* m_Words[4];
};

class AShader : public Gimbrel::TObject, public Gimbrel::TDList<AShader>::Node
{
    GIMBREL_CLASS(AShader)
public:
    AShader();
    ~AShader() override;

    virtual void Update(float dt);
    virtual bool CanMoveInstances();
    virtual void OnRenderStart(ARenderStartEvent* event);
    virtual void OnRenderStop(ARenderStopEvent* event);
    virtual void Render(ARenderSceneEvent* event);
    virtual AShaderModel* CreateModel(const char* lodName, ABoundingBox* bounds);
    virtual AShaderModelInstance* CreateModelInstance(AShaderModel* model, AShaderModelInstanceCreateData* data);

    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }

protected:
    bool m_bEnabled;
};

using AShaderList = Gimbrel::TDList<AShader>;

// A new Model loaded with its Load(lodName, bounds); null (deleted) when
// that fails.
template <class Model>
AShaderModel* CreateLoadedShaderModel(const char* lodName, ABoundingBox* bounds)
{
    Model* model = new Model();
    if (!model->Load(lodName, bounds))
    {
        delete model;
        return nullptr;
    }
    return model;
}

// A new Instance of the model with the owner's transform from the creation
// data; null without a model.
template <class Instance, class Model>
AShaderModelInstance* CreateShaderModelInstanceOf(AShaderModel* model, AShaderModelInstanceCreateData* data)
{
    if (!model)
        return nullptr;
    const D3DXMATRIX* transform = data ? static_cast<const D3DXMATRIX*>(data->m_Words[0]) : nullptr;
    return new Instance(static_cast<Model*>(model), transform);
}

// Primitive helpers: 3 indices per triangle, 2 per line.
int PrimitiveIndexCount(bool triangles);
// Writes first and second, and for triangles the second again.
void WritePrimitiveIndices(uint16_t* out, uint16_t first, uint16_t second, bool triangles);
inline bool IsTriangleFlag(uint32_t flags) { return (flags & 1u) != 0; }
