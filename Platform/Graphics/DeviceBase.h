// What the OpenGL and the null device share (internal to the graphics
// layer): the state mirror and its getters, the resource list, the counters,
// the caps and the test faults.
#pragma once

#include "Platform/Graphics/Device.h"
#include "Platform/Graphics/DeviceFaults.h"
#include "Platform/Graphics/DeviceState.h"

namespace Gfx
{

class DeviceBase : public Device, public ResourceOwner
{
public:
    void Release() override;
    Result TestCooperativeLevel() override;
    Result GetViewport(Viewport* viewport) override;
    Result GetTransform(Transform::Type type, D3DXMATRIX* matrix) override;
    Result GetRenderState(RS::Type state, uint32_t* value) override;
    Result GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value) override;
    Result GetTexture(uint32_t stage, Texture** texture) override;
    Result GetMaterial(Material* material) override;
    Result GetLight(uint32_t index, Light* light) override;
    Result GetRenderTarget(Surface** surface) override;
    Result GetDepthStencilSurface(Surface** surface) override;
    Result GetDeviceCaps(Caps* caps) override;
    const DeviceStats& GetStats() const override { return m_stats; }
    void ResetStats() override { m_stats = DeviceStats(); }
    void InjectLoss(int lostAnswers) override;
    void FailNextBeginScene(Result code) override;
    void FailNextPresent(Result code) override;
    void FailNextReset(Result code) override;
    void FailNextRenderTargetTexture(Result code) override;
    void FailNextDepthSurface(Result code) override;

    // Everything the next draw uses (frame captures copy it).
    const DeviceState& GetStateMirror() const { return m_state; }

protected:
    // Lists a new resource and hands it out.
    template <class T>
    Result Adopt(T* resource, T** out)
    {
        OnResourceCreated(resource);
        *out = resource;
        return Ok;
    }

    DeviceStats m_stats;
    DeviceState m_state;
    ResourceList m_resources;
    DeviceFaults m_faults;
};

} // namespace Gfx
