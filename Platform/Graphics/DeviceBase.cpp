/*
 * Answers the getters from the state mirror, so a caller reads back the values last stored there
 * and not what OpenGL holds at that moment. The fault calls only write into m_faults; an injected
 * code comes back later, when that object is asked how a begin-scene, present, reset or creation
 * should end.
 */
#include "Platform/Graphics/DeviceBase.h"

namespace Gfx
{

void DeviceBase::Release()
{
    // No references are counted here: one call ends the object. The virtual destructor of Device
    // makes the delete run the derived destructor too.
    delete this;
}

Result DeviceBase::TestCooperativeLevel()
{
    return m_faults.TestCooperativeLevel();
}

Result DeviceBase::GetViewport(Viewport* viewport)
{
    return m_state.GetViewport(viewport);
}

Result DeviceBase::GetTransform(Transform::Type type, D3DXMATRIX* matrix)
{
    return m_state.GetTransform(type, matrix);
}

Result DeviceBase::GetRenderState(RS::Type state, uint32_t* value)
{
    return m_state.GetRenderState(state, value);
}

Result DeviceBase::GetTextureStageState(uint32_t stage, TSS::Type type, uint32_t* value)
{
    return m_state.GetTextureStageState(stage, type, value);
}

Result DeviceBase::GetTexture(uint32_t stage, Texture** texture)
{
    return m_state.GetTexture(stage, texture);
}

Result DeviceBase::GetMaterial(Material* material)
{
    return m_state.GetMaterial(material);
}

Result DeviceBase::GetLight(uint32_t index, Light* light)
{
    return m_state.GetLight(index, light);
}

Result DeviceBase::GetRenderTarget(Surface** surface)
{
    return m_state.GetRenderTarget(surface);
}

Result DeviceBase::GetDepthStencilSurface(Surface** surface)
{
    return m_state.GetDepthStencilSurface(surface);
}

Result DeviceBase::GetDeviceCaps(Caps* caps)
{
    if (!caps)
        return ErrInvalidCall;
    FillCaps(caps);
    return Ok;
}

void DeviceBase::InjectLoss(int lostAnswers)
{
    m_faults.StartLoss(lostAnswers);
}

void DeviceBase::FailNextBeginScene(Result code)
{
    // The slot holds one code, so a second call before it is taken replaces the first, and Ok
    // disarms it.
    m_faults.failBeginScene = code;
}

void DeviceBase::FailNextPresent(Result code)
{
    m_faults.failPresent = code;
}

void DeviceBase::FailNextReset(Result code)
{
    m_faults.failReset = code;
}

void DeviceBase::FailNextRenderTargetTexture(Result code)
{
    m_faults.failRenderTargetTexture = code;
}

void DeviceBase::FailNextDepthSurface(Result code)
{
    m_faults.failDepthSurface = code;
}

} // namespace Gfx
