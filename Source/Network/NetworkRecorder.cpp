/*
 * Records one demo and plays one back through two separate stdio files that share a single flag
 * word. Recorded bytes go through WriteBytes into a temporary file, which CloseRecord renames over
 * the demo only if every step succeeded. Playback reads the demo itself, and its flags and
 * encoding last until ClosePlayback. Bytes pass through uninterpreted; the item format is the
 * callers' concern.
 */
#include "Network/NetworkRecorder.h"

#include <cerrno>
#include <cstring>

#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"
#include "Platform/System/FileSystem.h"

GIMBREL_REGISTER_CLASS(ANetworkRecorder, Gimbrel::TObject)

namespace
{

constexpr std::size_t kPathBuffer = ANetworkRecorder::kMaxPathChars + 1;

} // namespace

ANetworkRecorder::~ANetworkRecorder()
{
    // A recording still open here is finished like a normal stop, so its demo is put in place.
    CloseRecord();
    ClosePlayback();
}

bool ANetworkRecorder::FormatDemoPath(const char* name, char* path, std::size_t size)
{
    const char* shown = name ? name : "";
    const int length = std::snprintf(path, size, "demos/%s.dmo", shown);
    // snprintf returns the length the whole path needs, so a cut path shows as length >= size. The
    // fixed parts take 10 of the 99 characters, leaving 89 for the name: a name of 90 gives 100
    // and is refused.
    if (length < 0 || std::size_t(length) >= size || std::size_t(length) > kMaxPathChars)
    {
        LogWarning("Demo name too long (the path may have at most %i characters): %s\n",
                   int(kMaxPathChars), shown);
        if (size > 0)
            path[0] = '\0';
        return false;
    }
    return true;
}

bool ANetworkRecorder::OpenRecord(const char* name)
{
    // Must come first, because CloseRecord still needs the old m_RecordPath and m_RecordTemporary
    // that are overwritten below.
    CloseRecord();
    char path[kPathBuffer];
    if (!FormatDemoPath(name, path, sizeof(path)))
        return false;
    m_RecordPath = Platform::ResolvePath(path);
    m_pRecordFile = Platform::CreateUniqueFile(m_RecordPath.c_str(), m_RecordTemporary);
    if (!m_pRecordFile)
    {
        LogWarning("Cannot create demo file %s: %s\n", path, std::strerror(errno));
        return false;
    }
    m_bRecordFailed = false;
    m_Flags |= kRecording;
    return true;
}

bool ANetworkRecorder::OpenPlayback(const char* name)
{
    // This clears the end and skip flags too, so SetSkipMapPackets must be called after the open
    // to have an effect.
    ClosePlayback();
    if (!name || !*name)
        return false;
    char path[kPathBuffer];
    if (!FormatDemoPath(name, path, sizeof(path)))
        return false;
    m_pPlaybackFile = std::fopen(path, "rb");
    if (!m_pPlaybackFile)
    {
        LogWarning("Cannot open demo file %s\n", path);
        return false;
    }
    m_Flags |= kPlaying;
    return true;
}

bool ANetworkRecorder::CloseRecord()
{
    m_Flags &= ~kRecording;
    if (!m_pRecordFile)
        return true;
    // Buffered data may fail to reach the disk only here or at the close, so both results count.
    // After a failed write the sync is skipped, but the file is still closed. errno is saved at
    // once because later calls may overwrite it.
    bool ok = !m_bRecordFailed && Platform::SyncFile(m_pRecordFile);
    int error = errno;
    if (!Platform::CloseFile(m_pRecordFile) && ok)
    {
        ok = false;
        error = errno;
    }
    m_pRecordFile = nullptr;
    if (ok && !Platform::RenameFile(m_RecordTemporary.c_str(), m_RecordPath.c_str()))
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        // WriteBytes has already logged its own failure, so only a sync, close or rename error is
        // told here.
        if (!m_bRecordFailed)
            LogWarning("Failed to write demo %s: %s\n", m_RecordPath.c_str(), std::strerror(error));
        Platform::RemoveFile(m_RecordTemporary.c_str());
    }
    return ok;
}

void ANetworkRecorder::ClosePlayback()
{
    if (m_pPlaybackFile)
        std::fclose(m_pPlaybackFile);
    m_pPlaybackFile = nullptr;
    m_Flags &= ~(kPlaying | kEndReached | kSkipMapPackets);
    m_bPlaybackEncodingKnown = false;
    m_PlaybackEncoding = Gimbrel::TVectorEncoding::Compact;
}

bool ANetworkRecorder::WriteBytes(const void* data, std::size_t count)
{
    if (!m_pRecordFile || m_bRecordFailed)
        return false;
    if (count == 0 || std::fwrite(data, 1, count, m_pRecordFile) == count)
        return true;
    // The demo can no longer be whole: the old one stays when recording stops.
    LogWarning("Failed to write demo %s: %s\n", m_RecordPath.c_str(), std::strerror(errno));
    // From here on WriteBytes refuses everything, so nothing is appended after the gap.
    m_bRecordFailed = true;
    return false;
}

bool ANetworkRecorder::ReadBytes(void* buffer, std::size_t count)
{
    if (!m_pPlaybackFile)
        return false;
    return count == 0 || std::fread(buffer, 1, count, m_pPlaybackFile) == count;
}

void ANetworkRecorder::EndAtTruncation()
{
    if (m_Flags & kEndReached)
        return;
    LogWarning("Demo has no end mark: playback ends at the truncation\n");
    m_Flags |= kEndReached;
}

bool ANetworkRecorder::GetPlaybackEncoding(Gimbrel::TVectorEncoding& encoding) const
{
    if (m_bPlaybackEncodingKnown)
        encoding = m_PlaybackEncoding;
    return m_bPlaybackEncodingKnown;
}

void ANetworkRecorder::SetPlaybackEncoding(Gimbrel::TVectorEncoding encoding)
{
    m_PlaybackEncoding = encoding;
    m_bPlaybackEncodingKnown = true;
}

bool ANetworkRecorder::DemoExists(const char* name)
{
    char path[kPathBuffer];
    if (!FormatDemoPath(name, path, sizeof(path)))
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

bool ANetworkRecorder::CopyDemo(const char* source, const char* target)
{
    char from[kPathBuffer];
    char to[kPathBuffer];
    if (!FormatDemoPath(source, from, sizeof(from)) || !FormatDemoPath(target, to, sizeof(to)))
        return false;
    return Gimbrel::CopyFileContents(from, to);
}
