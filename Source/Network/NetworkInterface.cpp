/*
 * Gives the session transports do-nothing defaults to override, and a helper that copies a message
 * into a pile.
 */
#include "Network/NetworkInterface.h"

#include <cstring>

GIMBREL_REGISTER_CLASS(ANetworkInterface, Gimbrel::TObject)

void ANetworkInterface::Update(float) {}
void ANetworkInterface::Send(int, const void*, int, bool, int) {}
void ANetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t) {}
void ANetworkInterface::ReleaseAllBuffers() {}

void* ANetworkInterface::CopyOf(Gimbrel::TAllocator& pile, const void* data, int size)
{
    // Also keeps a negative size out of the unsigned cast, where -1 would become 4294967295.
    if (size <= 0)
        return nullptr;
    void* copy = pile.TryAllocate(std::uint32_t(size));
    if (copy)
        std::memcpy(copy, data, std::size_t(size));
    return copy;
}
