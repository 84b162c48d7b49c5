/*
 * Holds the neutral answers of the shader interface: a shader that overrides nothing draws
 * nothing, makes no models and lets instances move. Derived shaders replace just the calls they
 * need.
 */
#include "Render/Shader.h"

GIMBREL_REGISTER_CLASS(AShader, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(AShaderModel, Gimbrel::TObject)
GIMBREL_REGISTER_CLASS(AShaderModelInstance, Gimbrel::TObject)
GIMBREL_REGISTER_CREATABLE(AShaderModelInstanceCreateData, Gimbrel::TObject)

int AModelAnimation::GetTrackAnimation(int)
{
    return -1;
}

const char* AModelAnimation::GetAnimationName(int)
{
    return "";
}

float AModelAnimation::GetTrackWeight(int)
{
    return 0.0f;
}

AShaderModelInstanceCreateData::AShaderModelInstanceCreateData() : m_Words{nullptr, nullptr, nullptr, nullptr} {}

AShaderModelInstanceCreateData::~AShaderModelInstanceCreateData() = default;

AShader::AShader() : m_bEnabled(true) {}

AShader::~AShader()
{
    // A linked shader must leave the list before its memory goes, or the list would keep a
    // dangling node; one that was never linked has nothing to remove.
    if (IsLinked())
        AShaderList::Remove(this);
}

void AShader::Update(float) {}

bool AShader::CanMoveInstances()
{
    return true;
}

void AShader::OnRenderStart(ARenderStartEvent*) {}

void AShader::OnRenderStop(ARenderStopEvent*) {}

void AShader::Render(ARenderSceneEvent*) {}

AShaderModel* AShader::CreateModel(const char*, ABoundingBox*)
{
    return nullptr;
}

AShaderModelInstance* AShader::CreateModelInstance(AShaderModel*, AShaderModelInstanceCreateData*)
{
    return nullptr;
}

int PrimitiveIndexCount(bool triangles)
{
    return triangles ? 3 : 2;
}

void WritePrimitiveIndices(uint16_t* out, uint16_t first, uint16_t second, bool triangles)
{
    out[0] = first;
    out[1] = second;
    // Repeating second gives a triangle without area, so two points fill three slots: 4 and 7
    // become 4, 7, 7.
    if (triangles)
        out[2] = second;
}
