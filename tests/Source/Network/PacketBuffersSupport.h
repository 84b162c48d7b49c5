// A recording transport and an owner for driving the packet buffers.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Network/NetworkInterface.h"
#include "Network/NetworkPacketBuffers.h"

namespace NetworkTest
{

// Keeps every message it is asked to send and every buffer handed back.
class RecordingInterface : public ANetworkInterface
{
public:
    // The bytes are copied because the buffers empty and reuse a stream once it has been sent.
    struct Sent
    {
        int slot;
        std::vector<std::uint8_t> bytes;
        bool guaranteed;
        int priority;
    };
    // Keeps the pointer and not the contents, as the handle is enough to tell buffers apart.
    struct Released
    {
        void* data;
        int size;
        std::uintptr_t handle;
    };

    void Send(int slot, const void* data, int size, bool guaranteed, int priority) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        sent.push_back(Sent{slot, std::vector<std::uint8_t>(bytes, bytes + size), guaranteed, priority});
    }
    void ReleaseBuffer(void* data, int size, std::uintptr_t handle) override
    {
        released.push_back(Released{data, size, handle});
    }
    void ReleaseAllBuffers() override { ++releaseAllCalls; }

    // Recorded without a lock, so sending and releasing have to stay on one thread, as they do
    // when a single thread pumps.
    std::vector<Sent> sent;
    std::vector<Released> released;
    int releaseAllCalls = 0;
};

// The interfaces are borrowed, and a null one stands for a side that has no transport.
class TestOwner : public APacketBufferOwner
{
public:
    ANetworkInterface* GetSideInterface(bool serverSide) override
    {
        return serverSide ? server : client;
    }
    int GetPlayerCount() override { return playerCount.load(); }

    ANetworkInterface* server = nullptr;
    ANetworkInterface* client = nullptr;
    // Atomic because QueueReceived may run on other threads while the count is being read.
    std::atomic<int> playerCount{0};
};

} // namespace NetworkTest
