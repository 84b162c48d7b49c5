// The recording device forwards every call and records it; the answers,
// resources and state are the inner device's. Its frame capture copies the
// state of each draw and each version of what the draws read once.
#include <gtest/gtest.h>

#include "Platform/Graphics/NullDevice.h"
#include "Platform/Graphics/RecordingDevice.h"

using namespace Gfx;

namespace
{

TEST(RecordingDevice, ForwardsEveryCallAndRecordsIt)
{
    NullDevice inner;
    // The recorder only points to the inner device, so inner is declared first: locals are
    // destroyed in reverse order and it outlives the recorder.
    RecordingDevice device(&inner);

    EXPECT_EQ(device.SetRenderState(RS::ZEnable, 0), Ok);
    // A refused call is recorded too. That is why SetRenderState is counted twice below, while
    // ZEnable itself is counted once.
    EXPECT_EQ(device.SetRenderState(RS::Count, 0), ErrInvalidCall); // the inner device's answer
    EXPECT_EQ(device.SetTextureStageState(1, TSS::AddressU, Address::Clamp), Ok);
    uint32_t value = 1;
    ASSERT_EQ(inner.GetRenderState(RS::ZEnable, &value), Ok);
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(inner.GetTextureStageState(1, TSS::AddressU, &value), Ok);
    EXPECT_EQ(value, uint32_t(Address::Clamp));

    Texture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(4, 4, 1, 0, Format::A8R8G8B8, Pool::Managed, &texture), Ok);
    // The recorder hands out the inner device's own texture without a wrapper, so the same pointer
    // can be bound and read back on either device.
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
    // The answer is a refusal, but the call still reaches the log.
    EXPECT_EQ(device.GetFrontBuffer(nullptr), ErrNotAvailable);
    EXPECT_EQ(device.CountCalls(DeviceCall::GetFrontBuffer), 1u);
}

// Three draws read one buffer and one texture, and the buffer is rewritten before the third. The
// capture should then hold two copies of the buffer, one of the texture, and a state for each draw
// that points to the copy it read.
TEST(RecordingDevice, AFrameCaptureCopiesEachVersionOfABufferOrTextureOnce)
{
    NullDevice inner;
    RecordingDevice device(&inner);
    EXPECT_EQ(device.TakeFrameCapture(), nullptr);
    ASSERT_TRUE(device.BeginFrameCapture());
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(device.CreateVertexBuffer(64, 0, FVF::XYZ, Pool::Managed, &vb), Ok);
    Texture* texture = nullptr;
    ASSERT_EQ(device.CreateTexture(4, 2, 0, 0, Format::A8R8G8B8, Pool::Managed, &texture), Ok);
    uint8_t* bytes = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &bytes, 0), Ok);
    bytes[0] = 7;
    vb->Unlock();
    device.SetVertexFormat(FVF::XYZ);
    // A stride of 12 is one position of three floats. The 64 bytes hold five whole vertices, so
    // the second draw, which reads vertices 1 to 3, stays inside the buffer.
    device.SetStreamSource(0, vb, 12);
    device.SetTexture(0, texture);
    device.MarkFrame("first");
    ASSERT_EQ(device.DrawPrimitive(Prim::TriangleList, 0, 1), Ok);
    ASSERT_EQ(device.DrawPrimitive(Prim::TriangleList, 1, 1), Ok); // nothing changed
    // Locking and writing between two draws is what makes a new version. The first two draws share
    // the bytes that start with 7, and the third reads those that start with 9.
    ASSERT_EQ(vb->Lock(0, 12, &bytes, 0), Ok);
    bytes[0] = 9;
    vb->Unlock();
    ASSERT_EQ(device.Clear(0, nullptr, ClearFlag::Target, 0xFF102030u, 1.0f, 0), Ok);
    ASSERT_EQ(device.DrawPrimitive(Prim::TriangleList, 0, 1), Ok);
    EXPECT_TRUE(device.IsCapturing());
    EXPECT_EQ(device.TakeFrameCapture(), nullptr) << "complete only at the present";
    ASSERT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), Ok);

    std::unique_ptr<FrameCapture> capture = device.TakeFrameCapture();
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->presented);
    EXPECT_EQ(capture->width, 640u);
    // In order: the marker, two draws, the clear, the third draw and the present. The indices
    // below rely on this order, so ops[3] is the clear and ops[4] the third draw.
    ASSERT_EQ(capture->ops.size(), 6u);
    EXPECT_EQ(capture->ops[0].kind, CapturedOp::Marker);
    EXPECT_EQ(capture->labels, std::vector<std::string>{"first"});
    EXPECT_EQ(capture->ops[1].state, capture->ops[2].state) << "an unchanged state is kept once";
    EXPECT_EQ(capture->ops[3].colour, 0xFF102030u);
    ASSERT_EQ(capture->buffers.size(), 2u) << "the buffer's two versions";
    EXPECT_EQ(capture->buffers[0].bytes[0], 7);
    EXPECT_EQ(capture->buffers[1].bytes[0], 9);
    EXPECT_EQ(capture->states[size_t(capture->ops[4].state)].stream, 1);
    ASSERT_EQ(capture->textures.size(), 1u);
    EXPECT_EQ(capture->textures[0].levels.size(), 3u); // 4x2, 2x1, 1x1
    // The capture may outlive the buffers it was taken from, so a state names its stream by an
    // index into the captured buffers and the device pointer is cleared.
    EXPECT_EQ(capture->states[size_t(capture->ops[1].state)].device.stream, nullptr) << "no pointers kept";
    EXPECT_FALSE(device.IsCapturing());
    texture->Release();
    vb->Release();
}

} // namespace
