// Base of the two session transports (server side, client side).
#pragma once

#include <cstdint>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Object.h"

class ANetworkInterface : public Gimbrel::TObject
{
    GIMBREL_CLASS(ANetworkInterface)
public:
    // Once per network task.
    virtual void Update(float dt);
    // Sends one message to slot (0-31 a player, -1 the server).
    virtual void Send(int slot, const void* data, int size, bool guaranteed, int priority);
    // Takes back one received buffer; handle 0 is an in-process copy.
    virtual void ReleaseBuffer(void* data, int size, std::uintptr_t handle);
    // After a drain that handed buffers back: every copy may be reused.
    virtual void ReleaseAllBuffers();

protected:
    // A copy of data in the pile, or null (empty data, no room).
    static void* CopyOf(Gimbrel::TAllocator& pile, const void* data, int size);
};
