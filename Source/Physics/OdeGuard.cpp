/*
 * Keeps ODE open while at least one AOdeGuard exists, by counting holders, and supplies the
 * functions ODE calls for memory and messages. Reallocation goes through OdeAllocate and OdeFree
 * when it needs a new block, so those two alone keep s_LiveBlocks in step.
 */
#include "Physics/OdeGuard.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include <ode/ode.h>

#include "Gimbrel/Allocator.h"
#include "Gimbrel/Log.h"

namespace
{

int s_iHolders = 0;
std::atomic<std::ptrdiff_t> s_LiveBlocks{0};

void* OdeAllocate(dsizeint size)
{
    // A request for zero bytes asks for one, so a null result can only mean a failed allocation.
    void* block = Gimbrel::HeapAllocate(size ? size : 1, "ode");
    if (!block)
        GIMBREL_CRITICAL_ERROR("Out of memory in the physics library (%zu bytes)", size_t(size));
    ++s_LiveBlocks;
    return block;
}

void OdeFree(void* block, dsizeint)
{
    if (!block)
        return;
    --s_LiveBlocks;
    Gimbrel::HeapFree(block);
}

// A shrinking request keeps the block; a growing one moves the contents into
// a new block and releases the old one.
void* OdeReallocate(void* block, dsizeint oldSize, dsizeint newSize)
{
    if (block && newSize <= oldSize)
        return block;
    void* grown = OdeAllocate(newSize);
    if (block)
    {
        std::memcpy(grown, block, oldSize);
        OdeFree(block, oldSize);
    }
    return grown;
}

void FormatOdeMessage(char* text, size_t size, int code, const char* format, va_list args)
{
    char message[400];
    // At most 399 characters survive, which leaves room for the prefix in the callers' 512 bytes.
    std::vsnprintf(message, sizeof(message), format, args);
    std::snprintf(text, size, "ODE %d: %s", code, message);
}

[[noreturn]] void OdeError(int code, const char* format, va_list args)
{
    char text[512];
    FormatOdeMessage(text, sizeof(text), code, format, args);
    GIMBREL_CRITICAL_ERROR("%s", text);
}

void OdeMessage(int code, const char* format, va_list args)
{
    char text[512];
    FormatOdeMessage(text, sizeof(text), code, format, args);
    LogWarning("%s", text);
}

void InstallHooksOnce()
{
    // Stays true after ODE closes, so a later first holder leaves the hooks as they are.
    static bool s_bInstalled = false;
    if (s_bInstalled)
        return;
    s_bInstalled = true;
    dSetAllocHandler(OdeAllocate);
    dSetReallocHandler(OdeReallocate);
    dSetFreeHandler(OdeFree);
}

} // namespace

AOdeGuard::AOdeGuard()
{
    if (s_iHolders++ > 0)
        return;
    // The hooks precede dInitODE2, or a block from ODE's default allocator could end up in
    // OdeFree.
    InstallHooksOnce();
    dSetErrorHandler(OdeError);
    dSetDebugHandler(OdeError);
    dSetMessageHandler(OdeMessage);
    dInitODE2(0);
    dAllocateODEDataForThread(dAllocateMaskAll);
}

AOdeGuard::~AOdeGuard()
{
    if (--s_iHolders == 0)
        dCloseODE();
}

int AOdeGuard::GetHolderCount()
{
    return s_iHolders;
}

std::ptrdiff_t AOdeGuard::GetLiveBlockCount()
{
    return s_LiveBlocks.load();
}
