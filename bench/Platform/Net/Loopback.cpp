// Session layer on 127.0.0.1 against bare ENet: guaranteed 4100-byte
// throughput, small guaranteed round trips (p50/p99), unguaranteed small
// messages. The bare baseline is serviced on the benchmark's own thread
// (busy polling). Layer_RoundTrip's caller looks for the echo a while
// before it sleeps on a condition variable. Threaded_RoundTrip gives bare
// ENet I/O threads that block in poll at once and a caller that sleeps at
// once: what those wakes cost. Pumped_RoundTrip services both layer ends
// on the benchmark's thread, as the bare baseline.
// The layer benchmarks time a busy-polled bare pair between their own
// rounds and report the ratio of the medians (`*_over_bare`); their time is
// the layer's alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <vector>

#include "Platform/Net/Session.h"
#include "bench/Baselines/Net/BareEnet.h"

namespace
{

using namespace Platform::Net;
using Platform::NetBaseline::BareEnetPair;
using Platform::NetBaseline::ThreadedBareEnetPair;

constexpr int kBatch = 64;
constexpr std::chrono::microseconds kLookBeforeSleep{250};

Options Loopback()
{
    Options options;
    options.bindAddress = "127.0.0.1";
    options.discoveryPort = -1;
    return options;
}

// A host and one client of the layer; counts what each side receives.
struct LayerPair
{
    std::unique_ptr<ServerSession> host;
    std::unique_ptr<ClientSession> client;
    PlayerId id = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t hostReceived = 0;
    std::uint64_t clientReceived = 0;
    bool connected = false;
    std::atomic<bool> echo{false};
    bool pumped = false; // both ends serviced by WaitFor on the caller's thread

    explicit LayerPair(bool pumpedEnds = false) : pumped(pumpedEnds) {}

    bool Open()
    {
        AppGuid guid;
        std::random_device random;
        for (auto& byte : guid.bytes)
            byte = static_cast<std::uint8_t>(random());
        Options options = Loopback();
        options.ownThread = !pumped;
        host = ServerSession::Create(options);
        client = ClientSession::Create(options);
        host->Initialize([this](const Message& message) {
            if (message.type == MessageType::Receive)
            {
                // An echo is waited for on the client's side: waking the
                // caller here would only cost it a wake for nothing.
                if (echo)
                {
                    host->SendTo(message.player, message.data, message.size, {true, 0});
                    return HandlerAnswer::Done;
                }
                std::lock_guard<std::mutex> lock(mutex);
                ++hostReceived;
                changed.notify_all();
            }
            return HandlerAnswer::Done;
        });
        client->Initialize([this](const Message& message) {
            std::lock_guard<std::mutex> lock(mutex);
            if (message.type == MessageType::ConnectComplete)
                connected = message.result == Result::Ok;
            if (message.type == MessageType::Receive)
                ++clientReceived;
            changed.notify_all();
            return HandlerAnswer::Done;
        });
        if (host->Host(guid, "bench", 0, 0) != Result::Ok ||
            client->Connect(guid, {"127.0.0.1", host->SessionPort()}) != Result::Ok)
            return false;
        WaitFor([&] { return connected; }, 5000);
        id = client->GetPlayerId();
        std::lock_guard<std::mutex> lock(mutex);
        return connected;
    }

    template <class Done> bool WaitFor(Done done, int timeoutMs)
    {
        auto start = std::chrono::steady_clock::now();
        if (!pumped)
        {
            // Look for the answer a while before sleeping, as the bare
            // baseline's caller does all the time: a wake from the
            // condition variable is the caller's cost, not the layer's.
            while (std::chrono::steady_clock::now() - start < kLookBeforeSleep)
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (done())
                    return true;
            }
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
        }
        auto deadline = start + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (done())
                    return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            host->Pump(0);
            client->Pump(0);
        }
    }
};

double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;

double MicrosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Times `round` of the bare pair on the benchmark's thread; false when it failed.
bool TimeBare(std::vector<double>& micros, const std::function<bool()>& round)
{
    auto start = Clock::now();
    if (!round())
        return false;
    micros.push_back(MicrosSince(start));
    return true;
}

void SetRatio(benchmark::State& state, const char* name, std::vector<double>& layer, std::vector<double>& bare)
{
    const double bareMedian = Median(bare);
    state.counters["bare_median_us"] = bareMedian;
    state.counters[name] = bareMedian > 0.0 ? Median(layer) / bareMedian : 0.0;
}

void SetPercentiles(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void Layer_Guaranteed4100(benchmark::State& state)
{
    LayerPair pair;
    BareEnetPair bare;
    if (!pair.Open() || !bare.Open())
        return state.SkipWithError("no session");
    std::vector<std::uint8_t> message(kMaxMessage, 0x5A);
    std::uint64_t expected = 0, bareExpected = 0;
    std::vector<double> layerMicros, bareMicros;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            pair.client->Send(message.data(), kMaxMessage, {true, 0});
        expected += kBatch;
        if (!pair.WaitFor([&] { return pair.hostReceived >= expected; }, 10000))
            return state.SkipWithError("messages lost");
        layerMicros.push_back(MicrosSince(start));
        state.SetIterationTime(layerMicros.back() / 1e6);
        bareExpected += kBatch;
        if (!TimeBare(bareMicros, [&] {
                for (int i = 0; i < kBatch; ++i)
                    bare.SendToHost(message.data(), kMaxMessage, true);
                return bare.PumpUntilHostReceived(bareExpected, 10000) >= bareExpected;
            }))
            return state.SkipWithError("bare messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kMaxMessage);
    SetRatio(state, "guaranteed_over_bare", layerMicros, bareMicros);
}
BENCHMARK(Layer_Guaranteed4100)->UseManualTime();

void Bare_Guaranteed4100(benchmark::State& state)
{
    BareEnetPair pair;
    if (!pair.Open())
        return state.SkipWithError("no link");
    std::vector<std::uint8_t> message(kMaxMessage, 0x5A);
    std::uint64_t expected = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            pair.SendToHost(message.data(), kMaxMessage, true);
        expected += kBatch;
        if (pair.PumpUntilHostReceived(expected, 10000) < expected)
            return state.SkipWithError("messages lost");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.SetBytesProcessed(state.iterations() * kBatch * kMaxMessage);
}
BENCHMARK(Bare_Guaranteed4100)->UseRealTime();

// Small guaranteed round trips over the layer, each followed by one over
// the busy-polled bare pair.
void LayerRoundTrips(benchmark::State& state, bool pumped)
{
    LayerPair pair(pumped);
    BareEnetPair bare;
    if (!pair.Open() || !bare.Open())
        return state.SkipWithError("no session");
    pair.echo = true;
    std::uint8_t message[16] = {};
    std::vector<double> micros, bareMicros;
    for (auto _ : state)
    {
        auto start = Clock::now();
        std::uint64_t before;
        {
            std::lock_guard<std::mutex> lock(pair.mutex);
            before = pair.clientReceived;
        }
        pair.client->Send(message, sizeof(message), {true, 0});
        if (!pair.WaitFor([&] { return pair.clientReceived > before; }, 5000))
            return state.SkipWithError("echo lost");
        micros.push_back(MicrosSince(start));
        state.SetIterationTime(micros.back() / 1e6);
        if (!TimeBare(bareMicros, [&] { return bare.RoundTrip(message, sizeof(message), 5000); }))
            return state.SkipWithError("bare echo lost");
    }
    SetRatio(state, "round_trip_over_bare", micros, bareMicros);
    SetPercentiles(state, micros);
}

void Layer_RoundTrip(benchmark::State& state)
{
    LayerRoundTrips(state, false);
}
BENCHMARK(Layer_RoundTrip)->UseManualTime();

// Service on the calling thread: both ends pumped, as the bare pair is.
void Pumped_RoundTrip(benchmark::State& state)
{
    LayerRoundTrips(state, true);
}
BENCHMARK(Pumped_RoundTrip)->UseManualTime();

// Round trips over one of the bare ENet baselines.
template <class Pair>
void BareRoundTrip(benchmark::State& state)
{
    Pair pair;
    if (!pair.Open())
        return state.SkipWithError("no link");
    std::uint8_t message[16] = {};
    std::vector<double> micros;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        if (!pair.RoundTrip(message, sizeof(message), 5000))
            return state.SkipWithError("echo lost");
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    SetPercentiles(state, micros);
}

void Bare_RoundTrip(benchmark::State& state)
{
    BareRoundTrip<BareEnetPair>(state);
}
BENCHMARK(Bare_RoundTrip)->UseRealTime();

void Threaded_RoundTrip(benchmark::State& state)
{
    BareRoundTrip<ThreadedBareEnetPair>(state);
}
BENCHMARK(Threaded_RoundTrip)->UseRealTime();

// Unguaranteed messages may be lost: items are the messages that arrived.
void Layer_UnguaranteedSmall(benchmark::State& state)
{
    LayerPair pair;
    BareEnetPair bare;
    if (!pair.Open() || !bare.Open())
        return state.SkipWithError("no session");
    std::uint8_t message[16] = {};
    std::uint64_t sent = 0;
    std::vector<double> layerMicros, bareMicros;
    for (auto _ : state)
    {
        auto start = Clock::now();
        for (int i = 0; i < kBatch; ++i)
            pair.client->Send(message, sizeof(message), {false, 0});
        sent += kBatch;
        pair.WaitFor([&] { return pair.hostReceived >= sent; }, 50);
        layerMicros.push_back(MicrosSince(start));
        state.SetIterationTime(layerMicros.back() / 1e6);
        TimeBare(bareMicros, [&] {
            for (int i = 0; i < kBatch; ++i)
                bare.SendToHost(message, sizeof(message), false);
            bare.PumpUntilHostReceived(sent, 50);
            return true;
        });
    }
    std::lock_guard<std::mutex> lock(pair.mutex);
    state.SetItemsProcessed(static_cast<std::int64_t>(pair.hostReceived));
    state.counters["lost"] = static_cast<double>(sent - pair.hostReceived);
    SetRatio(state, "unguaranteed_over_bare", layerMicros, bareMicros);
}
BENCHMARK(Layer_UnguaranteedSmall)->UseManualTime();

void Bare_UnguaranteedSmall(benchmark::State& state)
{
    BareEnetPair pair;
    if (!pair.Open())
        return state.SkipWithError("no link");
    std::uint8_t message[16] = {};
    std::uint64_t sent = 0, received = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
            pair.SendToHost(message, sizeof(message), false);
        sent += kBatch;
        received = pair.PumpUntilHostReceived(sent, 50);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(received));
    state.counters["lost"] = static_cast<double>(sent - received);
}
BENCHMARK(Bare_UnguaranteedSmall)->UseRealTime();

} // namespace
