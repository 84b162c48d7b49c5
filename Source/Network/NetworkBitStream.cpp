/*
 * Picks the vector encoding when a stream is made and refuses both to grow and to fetch, which
 * keeps a stream within the buffer it was given.
 */
#include "Network/NetworkBitStream.h"

bool g_bLocalSession = false;

Gimbrel::TVectorEncoding GetSessionVectorEncoding()
{
    return g_bLocalSession ? Gimbrel::TVectorEncoding::Raw : Gimbrel::TVectorEncoding::Compact;
}

ANetworkBitStream::ANetworkBitStream()
{
    SetVectorEncoding(GetSessionVectorEncoding());
}

ANetworkBitStream::ANetworkBitStream(const Gimbrel::TBitStream& encodingOf, void* data,
                                     std::int32_t size, std::int32_t mode)
{
    // Only the encoding value is taken; encodingOf may be a temporary.
    SetVectorEncoding(encodingOf.GetVectorEncoding());
    SetBuffer(data, size, mode);
}

ANetworkBitStream::~ANetworkBitStream() = default;

bool ANetworkBitStream::GrowForWrite(std::int64_t)
{
    return false;
}

bool ANetworkBitStream::FetchForRead(std::int64_t)
{
    return false;
}
