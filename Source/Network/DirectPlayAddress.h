// A session address (placeholder: always empty).
#pragma once

class ADirectPlayAddress
{
public:
    ADirectPlayAddress();
    ~ADirectPlayAddress();
    // Drops the address; empty afterwards.
    void Release();
    bool IsEmpty() const { return m_bEmpty; }

private:
    bool m_bEmpty;
};
