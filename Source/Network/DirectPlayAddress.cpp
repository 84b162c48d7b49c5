#include "Network/DirectPlayAddress.h"

ADirectPlayAddress::ADirectPlayAddress() : m_bEmpty(true) {}
ADirectPlayAddress::~ADirectPlayAddress()
{
    Release();
}

void ADirectPlayAddress::Release()
{
    m_bEmpty = true;
}
