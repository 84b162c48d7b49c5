#include "Network/NetworkInterface.h"

GIMBREL_REGISTER_CLASS(ANetworkInterface, Gimbrel::TObject)

void ANetworkInterface::Update(float) {}
void ANetworkInterface::Send(int, const void*, int, bool, int) {}
void ANetworkInterface::ReleaseBuffer(void*, int, std::uintptr_t) {}
void ANetworkInterface::ReleaseAllBuffers() {}
