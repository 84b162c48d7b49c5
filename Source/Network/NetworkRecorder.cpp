#include "Network/NetworkRecorder.h"


#include "Gimbrel/FileUtil.h"
#include "Gimbrel/Log.h"

GIMBREL_REGISTER_CLASS(ANetworkRecorder, Gimbrel::TObject)

namespace
{

constexpr std::size_t kPathBuffer = ANetworkRecorder::kMaxPathChars + 1;

} // namespace

ANetworkRecorder::~ANetworkRecorder()
{
    CloseRecord();
    ClosePlayback();
}

bool ANetworkRecorder::FormatDemoPath(const char* name, char* path, std::size_t size)
{
    const char* shown = name ? name : "";
    const int length = std::snprintf(path, size, "demos/%s.dmo", shown);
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
    CloseRecord();
    char path[kPathBuffer];
    if (!FormatDemoPath(name, path, sizeof(path)))
        return false;
    m_pRecordFile = std::fopen(path, "wb");
    if (!m_pRecordFile)
    {
        LogWarning("Cannot create demo file %s\n", path);
        return false;
    }
    m_Flags |= kRecording;
    return true;
}

bool ANetworkRecorder::OpenPlayback(const char* name)
{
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

void ANetworkRecorder::CloseRecord()
{
    if (m_pRecordFile)
        std::fclose(m_pRecordFile);
    m_pRecordFile = nullptr;
    m_Flags &= ~kRecording;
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
    if (!m_pRecordFile)
        return false;
    return count == 0 || std::fwrite(data, 1, count, m_pRecordFile) == count;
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
