// The render-state cache: every device state change of the game goes
// through these functions. They remember what the device was last given
// (render states, texture-stage states, textures, vertex format, transforms,
// material, fog) and skip calls that would change nothing; they keep the
// world-view matrix and hand matrices, material colours and fog density to
// the current effect.
//
// State numbers and stages are bounds-checked: a bad one is logged and
// dropped. Main thread only.
#pragma once

#include <cstdint>

#include "Platform/Graphics/Device.h"
#include "Platform/Math/D3DXMath.h"

class AEffect;
class AMaterial;
class ATexture;

namespace RenderState
{

// Sentinel of the vertex-format record after Reset (no real format).
constexpr uint32_t UNSET_VERTEX_FORMAT = 0x0FEEFEEF;
constexpr uint32_t MATERIAL_STAGES = 4;

// Fog settings of the game.
constexpr uint32_t FOG_COLOUR = 0xFF6464FF;
constexpr uint32_t FOG_MODE = Gfx::FogMode::Exp2;
constexpr float FOG_START = 10.0f;
constexpr float FOG_END = 1000.0f;
constexpr float FOG_DENSITY = 0.002f;

// Matrices := identity; device := the argument (also when it is null).
void Init(Gfx::Device* device);
// Every record unset, vertex format the sentinel, matrices identity, the
// default material, fog parameters not applied.
void Reset();
Gfx::Device* GetDevice();
// Another device in front of the same one (a recording device for a
// capture), keeping every record; answers the device that was in use.
Gfx::Device* SwapDevice(Gfx::Device* device);
void SetDefaultStates(bool skip);

// The parts of a frame, for benchmarks that time or capture them: the code
// that draws names the part it starts; a marker, when set, hears each name.
extern const char* const PASS_SHADOW_MAP;
extern const char* const PASS_SCENE;
extern const char* const PASS_EFFECTS; // texture-effect passes of scene items
extern const char* const PASS_PARTICLES;
extern const char* const PASS_GUI;
extern const char* const PASS_PRESENT;
using PassMarker = void (*)(void* owner, const char* pass);
void SetPassMarker(PassMarker marker, void* owner);
void MarkPass(const char* pass);
// Within the scene: an item's texture-effect pass (true) or its base pass.
void MarkTextureEffectPass(bool effect);

// Calls of the cached render-state, stage-state and texture setters since
// the last reset of the count (the device's stats count what reached it).
uint64_t GetRequestCount();
void ResetRequestCount();

// Cached setters.
void SetRenderState(uint32_t state, uint32_t value);
void SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
void SetLighting(bool on);
void SetVertexFormat(uint32_t fvf);
void SetTexture(uint32_t stage, ATexture* texture);
// stageCount below 0 or above 4 means 4.
void SetMaterial(const AMaterial& material, int stageCount);
void SetViewMatrix(const D3DXMATRIX& matrix);
void SetWorldMatrix(const D3DXMATRIX& matrix);
void SetProjectionMatrix(const D3DXMATRIX& matrix);
void SetColourOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2);
void SetAlphaOp(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2);
// -1: stages 0 and 1; 0: stage 0; n > 0: stage n off.
void ResetColourStage(int stage);
void ResetAlphaStage(int stage);
// kind 1 address u, 2 address v, 5 magnification, 6 minification filter.
void SetSamplerState(uint32_t stage, int kind, uint32_t value);
void SetFog(bool on);
// Null means the default effect; true when the current effect changed.
bool SetEffect(AEffect* effect);
void SetSceneEffect(AEffect* effect);
void RestoreSceneEffect();
AEffect* GetEffect();
void RefreshTransforms(bool force);

// The sun light (directional, from (0.35, 0.3, -1) normalised): given to
// device light 0 only once per render start (ClearSunLight is called by the
// render stop); its colours and view-space direction go to the effect every
// time.
void SetupSunLight();
void ClearSunLight();
bool IsSunLightSet();
extern const D3DXVECTOR3 SUN_DIRECTION;

// Uncached pass-throughs.
void ForceRenderState(uint32_t state, uint32_t value);
void SetTransform(Gfx::Transform::Type type, const D3DXMATRIX& matrix);
// A device texture of its own (render targets); the stage's cached slot is
// cleared.
void SetRawTexture(uint32_t stage, Gfx::Texture* texture);
void SetStreamSource(Gfx::VertexBuffer* buffer, uint32_t stride);
void SetIndices(Gfx::IndexBuffer* buffer);
void SetGeometry(uint32_t fvf, Gfx::VertexBuffer* vertices, uint32_t stride, Gfx::IndexBuffer* indices);
Gfx::Result CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Gfx::Pool::Type pool,
                               Gfx::VertexBuffer** buffer);
Gfx::Result CreateIndexBuffer(uint32_t length, uint32_t usage, Gfx::Format::Type format, Gfx::Pool::Type pool,
                              Gfx::IndexBuffer** buffer);
Gfx::Result DrawIndexedPrimitive(Gfx::Prim::Type type, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t primitiveCount);

// What the records hold (tests, debugging).
const D3DXMATRIX& GetViewMatrix();
const D3DXMATRIX& GetWorldMatrix();
const D3DXMATRIX& GetProjectionMatrix();
const D3DXMATRIX& GetWorldViewMatrix();
const AMaterial& GetMaterial();
uint32_t GetVertexFormat();
bool GetRenderStateRecord(uint32_t state, uint32_t* value, uint32_t* setCount);
bool GetStageStateRecord(uint32_t stage, uint32_t type, uint32_t* value, uint32_t* setCount);
bool IsFogOn();

} // namespace RenderState
