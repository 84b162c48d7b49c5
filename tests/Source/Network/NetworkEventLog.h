// Records the global network events of a test as short lines.
#pragma once

#include <string>
#include <vector>

#include "Network/NetworkEvents.h"
#include "Root/EventHook.h"

namespace
{

// Every global network event as text: "join S 0", "swap C 0 2", "left P 2",
// "state 4 0", "start S", "stop C" (S server side, C client side, P demo
// playback on the client side).
class EventLog
{
public:
    EventLog()
    {
        m_Joined.AttachPlayerJoined(this, &Player<'j'>, 0);
        m_Left.AttachPlayerLeft(this, &Player<'l'>, 0);
        m_Swapped.AttachPlayersSwapped(this, &Player<'s'>, 0);
        m_State.AttachNetworkState(this, &State, 0);
        m_StartStop.AttachNetworkStartStop(this, &StartStop, 0);
    }
    const std::vector<std::string>& Peek() const { return m_Lines; }
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(m_Lines);
        return taken;
    }

private:
    static const char* Side(bool serverSide, bool playback)
    {
        return serverSide ? "S" : playback ? "P" : "C";
    }
    template <char Kind>
    static void Player(void* owner, void* event)
    {
        const APlayerEvent& e = *static_cast<const APlayerEvent*>(event);
        std::string line = Kind == 'j' ? "join " : Kind == 'l' ? "left " : "swap ";
        line += std::string(Side(e.ServerSide, e.DemoPlayback)) + " " + std::to_string(e.Slot);
        if (Kind == 's')
            line += " " + std::to_string(e.SecondSlot);
        static_cast<EventLog*>(owner)->m_Lines.push_back(line);
    }
    static void State(void* owner, void* event)
    {
        const ANetworkStateEvent& e = *static_cast<const ANetworkStateEvent*>(event);
        static_cast<EventLog*>(owner)->m_Lines.push_back(
            "state " + std::to_string(e.State) + " " + std::to_string(e.LocalPlayerSlot));
    }
    static void StartStop(void* owner, void* event)
    {
        const ANetworkSessionEvent& e = *static_cast<const ANetworkSessionEvent*>(event);
        static_cast<EventLog*>(owner)->m_Lines.push_back(std::string(e.Started ? "start " : "stop ") +
                                                         (e.ServerSide ? "S" : "C"));
    }

    AEventHook m_Joined, m_Left, m_Swapped, m_State, m_StartStop;
    std::vector<std::string> m_Lines;
};

} // namespace
