// A captured frame played with plain OpenGL: its textures, buffers and
// targets made once, every draw's fixed-function states worked out once
// from the captured device states (the device's own mapping) and set
// straight before it, with no cache, checks or device between. Benchmarks
// use it as the floor for the frame's work on the same GL; tests check that
// it draws what the device drew.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Graphics/FrameCapture.h"

namespace Platform
{

// Waits until OpenGL has drawn everything asked of it (to time parts of a
// frame).
void FinishGl();

class GlFrameReplay
{
public:
    GlFrameReplay();
    ~GlFrameReplay();
    GlFrameReplay(const GlFrameReplay&) = delete;
    GlFrameReplay& operator=(const GlFrameReplay&) = delete;

    // Makes everything in the current context; false (nothing kept) when
    // the capture has no present or GL refuses an object.
    bool Build(const Gfx::FrameCapture& capture);
    void Release();

    // Plays the frame into the replay's own back buffer; at the present it
    // is copied into the window framebuffer of that size (none when 0) and
    // swap, when given, shows it.
    using Swap = std::function<void()>;
    void Play(int windowWidth, int windowHeight, const Swap& swap = {});
    // Plays with a finish at every label: the seconds of each label's part
    // of the frame, in the order met ("" before the first label).
    std::vector<std::pair<std::string, double>> PlayTimed(int windowWidth, int windowHeight, const Swap& swap = {});

    // The back buffer as ARGB pixels, rows top first.
    std::vector<uint32_t> ReadBackBuffer();

    size_t GetDrawCount() const { return m_drawCount; }
    // GL calls one Play makes.
    uint64_t GetGlCallCount() const { return m_glCalls; }

private:
    struct Objects;
    struct Step;
    struct Compiler;
    void Run(int windowWidth, int windowHeight, const Swap& swap, std::vector<std::pair<std::string, double>>* timed);

    std::unique_ptr<Objects> m_objects;
    std::vector<Step> m_steps;
    size_t m_drawCount = 0;
    uint64_t m_glCalls = 0;
};

} // namespace Platform
