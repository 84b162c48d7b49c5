// The recording device forwards every call and records it; the answers,
// resources and state are the inner device's.
#include <gtest/gtest.h>

#include "Platform/Graphics/NullDevice.h"
#include "Platform/Graphics/RecordingDevice.h"

using namespace Gfx;

namespace
{

TEST(RecordingDevice, ForwardsEveryCallAndRecordsIt)
{
    NullDevice inner;
    RecordingDevice device(&inner);

    EXPECT_EQ(device.SetRenderState(RS::ZEnable, 0), Ok);
    EXPECT_EQ(device.SetRenderState(RS::Count, 0), ErrInvalidCall); // the inner device's answer
    EXPECT_EQ(device.SetTextureStageState(1, TSS::AddressU, Address::Clamp), Ok);
    uint32_t value = 1;
    ASSERT_EQ(inner.GetRenderState(RS::ZEnable, &value), Ok);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(inner.GetTextureStageState(1, TSS::AddressU, &value), Ok);
    EXPECT_EQ(value, uint32_t(Address::Clamp));

    Texture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), Ok);
    EXPECT_EQ(texture->GetOwner(), &inner);
    EXPECT_EQ(device.SetTexture(0, texture), Ok);
    Texture* bound = nullptr;
    ASSERT_EQ(inner.GetTexture(0, &bound), Ok);
    EXPECT_EQ(bound, texture);
    bound->Release();
    texture->Release();

    EXPECT_EQ(device.DrawPrimitive(Prim::TriangleList, 0, 5), Ok);
    device.InjectLoss(1);
    EXPECT_EQ(device.BeginScene(), ErrDeviceLost);

    EXPECT_EQ(device.CountRenderState(RS::ZEnable), 1u);
    EXPECT_EQ(device.CountStageState(1, TSS::AddressU), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::SetRenderState), 2u);
    EXPECT_EQ(device.CountCalls(DeviceCall::CreateTexture), 1u);
    EXPECT_EQ(device.CountCalls(DeviceCall::BeginScene), 1u);
    EXPECT_EQ(device.GetStats().stateCalls, 3u);
    EXPECT_EQ(device.GetStats().drawCalls, 1u);
    EXPECT_EQ(device.GetStats().primitives, 5u);

    device.recording = false;
    device.SetRenderState(RS::ZEnable, 1);
    EXPECT_EQ(device.CountRenderState(RS::ZEnable), 1u);
}

// Without a device of its own it stands in front of a null device.
TEST(RecordingDevice, OnItsOwnForwardsToANullDevice)
{
    RecordingDevice device;
    Surface* back = nullptr;
    ASSERT_EQ(device.GetBackBuffer(0, &back), Ok);
    EXPECT_EQ(back->GetSurfaceKind(), SurfaceKind::BackBuffer);
    back->Release();
    EXPECT_EQ(device.GetFrontBuffer(nullptr), ErrNotAvailable);
    EXPECT_EQ(device.CountCalls(DeviceCall::GetFrontBuffer), 1u);
}

} // namespace
