/*
 * Keeps two outgoing streams and a list of received messages for the server slot and each player
 * slot, and moves them once per step. Packets are written into a selected stream, which is sent
 * when it runs short of room or when a pump flushes it. Received messages are queued by pointer
 * and dispatched later by the pump of the side they are for. Session events start and stop the
 * slots, and player events swap or clear them. The server's messages to slot 0 can also be
 * recorded, and FeedPlayback dispatches such a demo as if it came from the server. One lock, taken
 * again by nested calls, guards all but the encoding lookup.
 */
#include "Network/NetworkPacketBuffers.h"

#include <new>
#include <utility>

#include "Gimbrel/Log.h"
#include "Network/NetworkEvents.h"
#include "Network/NetworkInterface.h"
#include "Network/NetworkPacket.h"
#include "Network/NetworkRecorder.h"

ANetworkPacketBuffers* g_pPacketBuffers = nullptr;

namespace
{

constexpr int kNetworkMemoryGroup = 15;
// The streams move before any other swap hook runs: one that writes to the
// moved player's new slot must not flush the leaving player's data to it.
constexpr int kSwapFirst = 1 << 20;
// A demo record holds one whole stream.
static_assert(ANetworkRecorder::kMaxRecordBytes == ANetworkPacketBuffers::kStreamBytes);

// Moves every record of from to the end of to.
template <class T>
void MoveAll(Gimbrel::TDList<T>& from, Gimbrel::TDList<T>& to)
{
    // Order is kept. The two lists must differ: appending back to the same list would never empty
    // it.
    while (T* item = from.GetFirst())
    {
        Gimbrel::TDList<T>::Remove(item);
        to.Append(item);
    }
}

// Takes every write and keeps nothing: the stream of a missing destination.
ANetworkBitStream& Sink()
{
    static ANetworkBitStream s_Sink;
    return s_Sink;
}

} // namespace

ANetworkPacketBuffers::ANetworkPacketBuffers(APacketBufferOwner& owner)
    : m_Owner(owner), m_ServerRecords(Gimbrel::GetAllocator(kNetworkMemoryGroup), kRecordPileBytes),
      m_PlayerRecords(Gimbrel::GetAllocator(kNetworkMemoryGroup), kRecordPileBytes)
{
    m_StartStopHook.AttachNetworkStartStop(this, &OnStartStop, 0);
    g_pPacketBuffers = this;
}

ANetworkPacketBuffers::~ANetworkPacketBuffers()
{
    // Cleared only when it still names this object, so another instance that has since taken the
    // pointer keeps it.
    if (g_pPacketBuffers == this)
        g_pPacketBuffers = nullptr;
    m_StartStopHook.DetachNetworkStartStop();
    Platform::ScopedLock lock(m_Lock);
    // StopSlot asks the owner for its interface to hand back queued messages, so the owner must
    // still be able to answer at this point.
    StopSlot(kServerSlot);
    for (int i = 0; i < kPlayerSlots; ++i)
        StopSlot(i);
    DetachPlayerHooks();
}

ANetworkPacketBuffers::ASlot* ANetworkPacketBuffers::GetSlot(int slot)
{
    if (slot == kServerSlot)
        return &m_ServerSlot;
    if (slot < 0 || slot >= kPlayerSlots)
        return nullptr;
    return &m_PlayerSlots[slot];
}

ANetworkInterface* ANetworkPacketBuffers::InterfaceOf(int slot)
{
    // Player slots are the server side's connections and the server slot is the client side's,
    // hence true for every slot but kServerSlot.
    return m_Owner.GetSideInterface(slot != kServerSlot);
}

// Holds the lock across a whole sequence, such as selecting a stream and writing a packet into it.
// Methods called by the step lock again, so m_Lock has to allow re-entry by the same thread.
void ANetworkPacketBuffers::RunLocked(const std::function<void()>& step)
{
    Platform::ScopedLock lock(m_Lock);
    step();
}

bool ANetworkPacketBuffers::IsSlotActive(int slot)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    return record && record->Active;
}

int ANetworkPacketBuffers::GetReceivedCount(int slot)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    int count = 0;
    if (record)
        for (AReceived* item = record->Received.GetFirst(); item; item = record->Received.GetNext(item))
            ++count;
    return count;
}

// Makes room before a packet begins, never in the middle of one, so a packet is not split over two
// messages. A packet that outgrows the room left overflows the stream, and FlushStream then
// discards everything in it; writers of large packets must pass a matching reserve.
ANetworkBitStream* ANetworkPacketBuffers::SelectStream(int slot, bool flag, int reserve)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    if (!record)
        return nullptr;
    // Stream 0 is the guaranteed one and stream 1 the other; FlushStream turns the index back into
    // the guarantee for Send.
    const int index = flag ? 0 : 1;
    if (reserve < 0)
        reserve = kDefaultReserve;
    if (record->Streams[index].IsShortOfRoom(reserve))
        FlushStream(slot, index);
    return &record->Streams[index];
}

ANetworkBitStream* ANetworkPacketBuffers::GetServerStream(bool flag, int reserve)
{
    return SelectStream(kServerSlot, flag, reserve);
}

ANetworkBitStream* ANetworkPacketBuffers::GetClientStream(int slot, bool flag, int reserve)
{
    // The server slot is negative too, so without this test a bad player slot could select the
    // client's own stream to the server.
    if (slot < 0)
        return nullptr;
    return SelectStream(slot, flag, reserve);
}

// Sends what the stream holds as one message and empties it. With no interface on that side the
// data is dropped, but the stream is still emptied, so it cannot fill up. An empty stream sends
// and records nothing.
void ANetworkPacketBuffers::FlushStream(int slot, int index)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    if (!record || index < 0 || index > 1)
        return;
    ANetworkBitStream& stream = record->Streams[index];
    if (stream.HasOverflowed())
    {
        // A partial packet must never go out: the whole stream is lost.
        LogWarning("Discarding overflowed stream %i of slot %i (%i bytes)\n", index, slot,
                   int(stream.GetWriteBytePosition()));
        stream.Reset();
        return;
    }
    if (stream.IsEmpty())
        return;
    std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    stream.GetWrittenData(data, size);
    // Slot 0 alone is recorded, in the order of its flushes, including those SelectStream makes in
    // the middle of a step.
    if (slot == 0 && m_Owner.IsRecordingDemo())
        RecordMessage(data, size);
    if (ANetworkInterface* networkInterface = InterfaceOf(slot))
        networkInterface->Send(slot, data, size, index == 0, 0);
    stream.Reset();
}

// Stores the pointer, not a copy: data must stay valid until DrainReceived gives it back through
// ReleaseBuffer. On false no record exists, so this class will never release that buffer.
bool ANetworkPacketBuffers::QueueReceived(int slot, void* data, int size, std::uintptr_t handle)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    if (!record || !record->Active)
        return false;
    // Records of slots at or beyond the count would never be drained, yet
    // their pile is reset after every step.
    if (slot != kServerSlot && slot >= m_Owner.GetPlayerCount())
        return false;
    // One pile for each direction, because each is reset as a whole by the pump that has just
    // drained its slots.
    Gimbrel::TMultiPileAllocator& piles = slot == kServerSlot ? m_ServerRecords : m_PlayerRecords;
    void* memory = piles.TryAllocate(sizeof(AReceived));
    if (!memory)
        return false;
    AReceived* received = ::new (memory) AReceived();
    received->Data = data;
    received->Size = size;
    received->Handle = handle;
    record->Received.Append(received);
    return true;
}

// Empties the list in order of arrival. Without dispatch the messages are dropped unread, but
// their buffers still go back to the interface, which is how a stopped slot or a departed player
// is cleared.
void ANetworkPacketBuffers::DrainReceived(int slot, bool dispatch)
{
    Platform::ScopedLock lock(m_Lock);
    ASlot* record = GetSlot(slot);
    if (!record)
        return;
    ANetworkInterface* networkInterface = InterfaceOf(slot);
    bool took = false;
    while (AReceived* received = record->Received.GetFirst())
    {
        // Unlinked before the handlers run, so a nested drain of this slot cannot meet the same
        // record again.
        Gimbrel::TDList<AReceived>::Remove(received);
        if (dispatch)
        {
            if (m_ReceiveTap)
                m_ReceiveTap(slot, received->Data, received->Size);
            ANetworkBitStream stream;
            stream.SetBuffer(received->Data, received->Size, 0);
            DispatchReceived(stream, slot);
            // The bytes belong to the interface, so the stream lets go of them before they are
            // released.
            stream.DetachBuffer();
        }
        if (networkInterface)
            networkInterface->ReleaseBuffer(received->Data, received->Size, received->Handle);
        // The record lives in pile memory, so only its destructor runs here; the pile's Reset
        // reclaims the space.
        received->~AReceived();
        took = true;
    }
    if (took && networkInterface)
        networkInterface->ReleaseAllBuffers();
}

// Sends the client's streams first, then handles what the players sent. Without a server interface
// the messages are drained but not dispatched.
void ANetworkPacketBuffers::PumpToServer(float)
{
    Platform::ScopedLock lock(m_Lock);
    TellHeldPeerLines();
    // The client's streams are never recorded, so the flush serves as is.
    FlushStream(kServerSlot, 0);
    FlushStream(kServerSlot, 1);
    const bool dispatch = m_Owner.GetSideInterface(true) != nullptr;
    // Read once, so a handler that changes the player count does not shorten this pass and leave
    // records behind for the reset below.
    const int count = m_Owner.GetPlayerCount();
    for (int slot = 0; slot < count && slot < kPlayerSlots; ++slot)
        DrainReceived(slot, dispatch);
    // Reclaims all records at once, which is valid only because the lists drained above no longer
    // point into the pile.
    m_PlayerRecords.Reset();
}

void ANetworkPacketBuffers::PumpToClients(float)
{
    Platform::ScopedLock lock(m_Lock);
    const int count = m_Owner.GetPlayerCount();
    for (int slot = 0; slot < count && slot < kPlayerSlots; ++slot)
    {
        FlushStream(slot, 0);
        FlushStream(slot, 1);
    }
    // The mark follows the flushes, so all slot 0 messages of this step lie before it; FeedItem
    // stops at it, which makes playback advance one recorded step at a time.
    if (count > 0 && m_Owner.IsRecordingDemo())
        if (ANetworkRecorder* recorder = m_Owner.GetDemoRecorder())
            recorder->WriteBytes(&ANetworkRecorder::kFrameEnd, 1);
    DrainReceived(kServerSlot, m_Owner.GetSideInterface(false) != nullptr);
    m_ServerRecords.Reset();
    // Playback comes after the drain, so live messages from the server are handled before the
    // demo's.
    if (m_Owner.IsPlayingDemo())
        FeedPlayback();
}

void ANetworkPacketBuffers::FlushSlot(int slot)
{
    Platform::ScopedLock lock(m_Lock);
    FlushStream(slot, 0);
    FlushStream(slot, 1);
}

Gimbrel::TVectorEncoding ANetworkPacketBuffers::GetSlotEncoding(int slot)
{
    // Takes no lock and reads only the atomic, where 0 means a stopped slot and any other value is
    // the encoding plus one. Stopped and invalid slots fall back to the session's encoding.
    const ASlot* record = GetSlot(slot);
    const std::uint8_t shown = record ? record->ActiveEncoding.load(std::memory_order_acquire) : 0;
    return shown ? Gimbrel::TVectorEncoding(shown - 1) : GetSessionVectorEncoding();
}

// Write errors are ignored: the game goes on without a whole demo.
void ANetworkPacketBuffers::RecordMessage(const std::uint8_t* data, std::int32_t size)
{
    ANetworkRecorder* recorder = m_Owner.GetDemoRecorder();
    if (!recorder)
        return;
    // High byte first, as FeedItem reads it: 300 bytes are written as 1 and 44. Two bytes suffice
    // because a message is at most one stream long.
    const std::uint8_t length[2] = {std::uint8_t(size >> 8), std::uint8_t(size)};
    recorder->WriteBytes(length, 2);
    recorder->WriteBytes(data, std::size_t(size));
}

void ANetworkPacketBuffers::WriteDemoEnd()
{
    Platform::ScopedLock lock(m_Lock);
    if (ANetworkRecorder* recorder = m_Owner.GetDemoRecorder())
        recorder->WriteBytes(&ANetworkRecorder::kDemoEnd, 1);
}

void ANetworkPacketBuffers::FeedPlayback()
{
    Platform::ScopedLock lock(m_Lock);
    ANetworkRecorder* recorder = m_Owner.GetDemoRecorder();
    if (!recorder)
        return;
    // A handler may stop the playback, which closes the file.
    while ((recorder->GetFlags() & ANetworkRecorder::kPlaying) &&
           !(recorder->GetFlags() & ANetworkRecorder::kEndReached) && FeedItem(*recorder))
    {
    }
}

// Handles one item of the demo: a mark, an encoding or a message. True asks for the next item of
// the same frame; false ends this step's feeding, either at a frame mark or because the demo is
// over.
bool ANetworkPacketBuffers::FeedItem(ANetworkRecorder& recorder)
{
    std::uint8_t first = 0;
    if (!recorder.ReadBytes(&first, 1))
    {
        recorder.EndAtTruncation();
        return false;
    }
    if (first == ANetworkRecorder::kFrameEnd)
        return false;
    if (first == ANetworkRecorder::kDemoEnd)
    {
        recorder.SetEndReached();
        return false;
    }
    std::uint8_t second = 0;
    if (!recorder.ReadBytes(&second, 1))
    {
        recorder.EndAtTruncation();
        return false;
    }
    if (first == ANetworkRecorder::kEncodingMark)
    {
        if (second > std::uint8_t(Gimbrel::TVectorEncoding::Raw))
        {
            LogWarning("Demo names an unknown vector encoding %i: playback ends\n", int(second));
            recorder.SetEndReached();
            return false;
        }
        // Applies to the messages that follow, so the mark has to precede them in the demo.
        recorder.SetPlaybackEncoding(Gimbrel::TVectorEncoding(second));
        return true;
    }
    // The first byte was no mark, so it is the high byte of a length: 1 and 44 give 300. The limit
    // is checked before the read because m_PlaybackBuffer is filled with that many bytes.
    const int length = first * 256 + second;
    if (length > ANetworkRecorder::kMaxRecordBytes)
    {
        LogWarning("Demo record of %i bytes is longer than a message (%i): playback ends\n", length,
                   ANetworkRecorder::kMaxRecordBytes);
        recorder.SetEndReached();
        return false;
    }
    if (!recorder.ReadBytes(m_PlaybackBuffer, std::size_t(length)))
    {
        recorder.EndAtTruncation();
        return false;
    }
    // The session's encoding serves as the default, to be replaced by the one the demo named.
    Gimbrel::TVectorEncoding encoding = GetSessionVectorEncoding();
    recorder.GetPlaybackEncoding(encoding);
    ANetworkBitStream stream;
    stream.SetVectorEncoding(encoding);
    stream.SetBuffer(m_PlaybackBuffer, length, 0);
    const bool skipMaps = recorder.GetFlags() & ANetworkRecorder::kSkipMapPackets;
    // Calls DispatchPackets directly rather than DispatchReceived, so no peer is charged and the
    // log limit does not apply to demo messages.
    DispatchPackets(stream, kServerSlot, skipMaps ? 2 : 1);
    const bool whole = !stream.HasOverflowed();
    stream.DetachBuffer();
    if (!whole)
    {
        // A recorded message always ends with its last packet's end byte: a
        // record that does not has a wrong length, and the next frame mark
        // may lie inside it.
        LogWarning("Demo record of %i bytes does not end where its last packet does: playback ends\n", length);
        recorder.SetEndReached();
        return false;
    }
    return true;
}

void ANetworkPacketBuffers::StartSlot(ASlot& slot)
{
    slot.Active = true;
    for (ANetworkBitStream& stream : slot.Streams)
    {
        // A slot started again keeps the buffer it already has; memory is allocated only for a
        // stream without one. If the allocation yields null the size is 0.
        std::uint8_t* buffer = stream.DetachBuffer();
        if (!buffer)
            buffer = static_cast<std::uint8_t*>(Gimbrel::HeapAllocate(
                std::size_t(kStreamBytes), "packet stream", -1, kNetworkMemoryGroup));
        stream.SetVectorEncoding(GetSessionVectorEncoding());
        stream.SetBuffer(buffer, buffer ? kStreamBytes : 0, 1);
    }
    // Stored last and with release order, so GetSlotEncoding on another thread sees it after the
    // streams are set up. An encoding of value 1 is stored as 2, which leaves 0 free for a stopped
    // slot.
    slot.ActiveEncoding.store(std::uint8_t(std::uint8_t(slot.Streams[0].GetVectorEncoding()) + 1),
                              std::memory_order_release);
}

// Drains without dispatch, then frees the slot's streams.
void ANetworkPacketBuffers::StopSlot(int slot)
{
    // Not tested for null: callers pass kServerSlot or an index from 0 to kPlayerSlots - 1.
    ASlot* record = GetSlot(slot);
    DrainReceived(slot, false);
    record->Active = false;
    record->ActiveEncoding.store(0, std::memory_order_release);
    for (ANetworkBitStream& stream : record->Streams)
    {
        Gimbrel::HeapFree(stream.DetachBuffer());
        stream.SetBuffer(nullptr, 0, 1);
    }
}

// Exchanges all that belongs to the two players: unsent data, queued messages and the active
// state. The caller holds the lock and has checked both slots.
void ANetworkPacketBuffers::SwapSlots(int a, int b)
{
    ASlot& first = m_PlayerSlots[a];
    ASlot& second = m_PlayerSlots[b];
    std::swap(first.Active, second.Active);
    for (int i = 0; i < 2; ++i)
        std::swap(first.Streams[i], second.Streams[i]);
    first.ActiveEncoding.store(second.ActiveEncoding.exchange(first.ActiveEncoding.load()));
    // Records carry no slot number, so moving them between lists is enough for them to be
    // dispatched under the new slot.
    Gimbrel::TDList<AReceived> held;
    MoveAll(first.Received, held);
    MoveAll(second.Received, first.Received);
    MoveAll(held, second.Received);
}

void ANetworkPacketBuffers::AttachPlayerHooks()
{
    // The tests make a repeated server start harmless, as each hook is attached at most once.
    if (!m_SwappedHook.IsAttached())
        m_SwappedHook.AttachPlayersSwapped(this, &OnPlayersSwapped, kSwapFirst);
    if (!m_JoinedHook.IsAttached())
        m_JoinedHook.AttachPlayerJoined(this, &OnPlayerJoined, 0);
    if (!m_LeftHook.IsAttached())
        m_LeftHook.AttachPlayerLeft(this, &OnPlayerLeft, 0);
}

void ANetworkPacketBuffers::DetachPlayerHooks()
{
    m_SwappedHook.DetachPlayersSwapped();
    m_JoinedHook.DetachPlayerJoined();
    m_LeftHook.DetachPlayerLeft();
}

void ANetworkPacketBuffers::OnStartStop(void* owner, void* event)
{
    ANetworkPacketBuffers& self = *static_cast<ANetworkPacketBuffers*>(owner);
    const ANetworkSessionEvent& session = *static_cast<const ANetworkSessionEvent*>(event);
    Platform::ScopedLock lock(self.m_Lock);
    // The two sides are independent: a server session starts the player slots and a client session
    // the server slot, so both can be active in one process. Each stop empties its lists before it
    // resets the pile they point into.
    if (session.ServerSide && session.Started)
    {
        for (ASlot& slot : self.m_PlayerSlots)
            self.StartSlot(slot);
        self.AttachPlayerHooks();
    }
    else if (session.Started)
        self.StartSlot(self.m_ServerSlot);
    else if (session.ServerSide)
    {
        for (int i = 0; i < kPlayerSlots; ++i)
            self.StopSlot(i);
        self.m_PlayerRecords.Reset();
        self.DetachPlayerHooks();
    }
    else
    {
        self.StopSlot(kServerSlot);
        self.m_ServerRecords.Reset();
    }
}

void ANetworkPacketBuffers::OnPlayersSwapped(void* owner, void* event)
{
    ANetworkPacketBuffers& self = *static_cast<ANetworkPacketBuffers*>(owner);
    const APlayerEvent& players = *static_cast<const APlayerEvent*>(event);
    if (!players.ServerSide || players.Slot < 0 || players.Slot >= kPlayerSlots ||
        players.SecondSlot < 0 || players.SecondSlot >= kPlayerSlots)
        return;
    Platform::ScopedLock lock(self.m_Lock);
    self.SwapSlots(players.Slot, players.SecondSlot);
}

// Every player slot is started with the server session, so a joining player finds its streams
// ready.
void ANetworkPacketBuffers::OnPlayerJoined(void*, void*) {}

void ANetworkPacketBuffers::OnPlayerLeft(void* owner, void* event)
{
    ANetworkPacketBuffers& self = *static_cast<ANetworkPacketBuffers*>(owner);
    const APlayerEvent& players = *static_cast<const APlayerEvent*>(event);
    if (!players.ServerSide || players.Slot < 0 || players.Slot >= kPlayerSlots)
        return;
    Platform::ScopedLock lock(self.m_Lock);
    // Unread messages and unsent data of the leaving player are dropped, not sent, so the next
    // player in the slot gets none of them. The slot stays active and keeps its buffers.
    self.DrainReceived(players.Slot, false);
    for (ANetworkBitStream& stream : self.m_PlayerSlots[players.Slot].Streams)
        stream.Reset();
}

ANetworkBitStream* BeginPacketToServer(int type, bool flag, int reserve)
{
    ANetworkBitStream* stream =
        g_pPacketBuffers ? g_pPacketBuffers->GetServerStream(flag, reserve) : nullptr;
    if (!stream)
        stream = &Sink();
    // No flag bit is added toward the server; the choice of stream alone carries the guarantee.
    stream->WriteUInt8(std::uint32_t(type) & kPacketTypeMask);
    return stream;
}

ANetworkBitStream* BeginPacketToClient(int type, int slot, bool flag, int reserve)
{
    ANetworkBitStream* stream =
        g_pPacketBuffers ? g_pPacketBuffers->GetClientStream(slot, flag, reserve) : nullptr;
    if (!stream)
        stream = &Sink();
    // Masked first, so the flag bit is set by the flag alone: type 3 is sent as 0x03, or as 0x83
    // on the guaranteed stream.
    std::uint32_t typeByte = std::uint32_t(type) & kPacketTypeMask;
    if (flag)
        typeByte |= kPacketFlagBit;
    stream->WriteUInt8(typeByte);
    return stream;
}
