// Demo files: what the server sent to player slot 0, message by message and
// step by step, written while recording and read back one step per frame.
//
// A demo file ("demos/<name>.dmo") is a sequence of items: a message record
// (uint16 length, high byte first, then that many bytes of one flushed
// stream), 0xFB (the server finished a step's sending), 0xFC (recording
// stopped), or 0xFD and one byte naming the vector encoding of the messages
// that follow (0 compact, 1 raw). A length is at most 4100, so a record's
// first byte is never 0xFB..0xFD.
//
// The file is written as the game runs into a temporary file beside the
// demo, which replaces it when recording stops and every write and the close
// succeeded; on a failure ("Failed to write demo ...") the old demo stays. A
// demo cut short (the game stopped while recording) simply has no 0xFC, and
// playback ends where the file ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Gimbrel/BitStream.h"
#include "Gimbrel/Object.h"

class ANetworkRecorder : public Gimbrel::TObject
{
    GIMBREL_CLASS(ANetworkRecorder)
public:
    static constexpr std::uint32_t kRecording = 0x1;
    static constexpr std::uint32_t kPlaying = 0x2;
    static constexpr std::uint32_t kEndReached = 0x8;
    static constexpr std::uint32_t kSkipMapPackets = 0x10;

    static constexpr std::uint8_t kFrameEnd = 0xFB;
    static constexpr std::uint8_t kDemoEnd = 0xFC;
    static constexpr std::uint8_t kEncodingMark = 0xFD;
    // The longest message record: a whole outgoing stream.
    static constexpr int kMaxRecordBytes = 4100;
    // The longest demo path, in characters.
    static constexpr std::size_t kMaxPathChars = 99;

    ANetworkRecorder() = default;
    ~ANetworkRecorder() override;
    ANetworkRecorder(const ANetworkRecorder&) = delete;
    ANetworkRecorder& operator=(const ANetworkRecorder&) = delete;

    // Closes a record file left open, then creates the named demo.
    bool OpenRecord(const char* name);
    // Closes a playback file left open, then opens the named demo; an empty
    // name fails.
    bool OpenPlayback(const char* name);
    // Puts the recorded demo in place; false (the old demo kept) when a write,
    // the close or the rename failed. True without a record file.
    bool CloseRecord();
    // Also clears the end and skip flags and forgets the demo's encoding.
    void ClosePlayback();
    // True when every byte was written (read); false without a file.
    bool WriteBytes(const void* data, std::size_t count);
    bool ReadBytes(void* buffer, std::size_t count);

    void SetSkipMapPackets() { m_Flags |= kSkipMapPackets; }
    void SetEndReached() { m_Flags |= kEndReached; }
    // Ends playback where the file ends or breaks off, with one warning.
    void EndAtTruncation();
    std::uint32_t GetFlags() const { return m_Flags; }

    // The encoding a demo's 0xFD item named; false while it named none.
    bool GetPlaybackEncoding(Gimbrel::TVectorEncoding& encoding) const;
    void SetPlaybackEncoding(Gimbrel::TVectorEncoding encoding);

    // "demos/<name>.dmo" into path; false (with a warning) when it would be
    // longer than kMaxPathChars, so that a cut path never names another file.
    static bool FormatDemoPath(const char* name, char* path, std::size_t size);
    static bool DemoExists(const char* name);
    // Copies a demo to another name; the source stays.
    static bool CopyDemo(const char* source, const char* target);

private:
    std::FILE* m_pRecordFile = nullptr;
    std::string m_RecordPath;      // the demo being recorded
    std::string m_RecordTemporary; // the file it is written to
    bool m_bRecordFailed = false;  // a write failed (told once)
    std::FILE* m_pPlaybackFile = nullptr;
    std::uint32_t m_Flags = 0;
    bool m_bPlaybackEncodingKnown = false;
    Gimbrel::TVectorEncoding m_PlaybackEncoding = Gimbrel::TVectorEncoding::Compact;
};
