/*
 * Sends one file's fork in blocks. Begin opens the file and records its length, ReadBlock counts
 * bytes and notes an abort, a failed read or a shrunken file, and End closes the file and turns
 * the state into the outcome.
 */
#include "HostForkSend.h"

#include "Exceptions.h"

bool THostForkSend::Begin(const char* pszPath)
{
    // Any fork still open is closed first, and its outcome is dropped.
    End();
    if (!m_file.TryOpen(pszPath, CFile::modeRead | CFile::shareDenyWrite) &&
        !m_file.TryOpen(pszPath, CFile::modeRead | CFile::shareDenyNone))
        return false;
    m_eState = EState::Sending;
    m_strPath = pszPath;
    m_nSent = 0;
    CFileStatus status;
    // If the length cannot be read it is 0, and a shrink is never detected.
    if (!m_file.GetStatus(status, &m_nLengthAtOpen))
        m_nLengthAtOpen = 0;
    return true;
}

UINT THostForkSend::ReadBlock(void* pBuffer, UINT nRoom)
{
    if (m_eState != EState::Sending)
        return 0;
    try {
        const UINT nRead = m_file.Read(pBuffer, nRoom);
        m_nSent += nRead;
        // For example, if the file was opened at 1000 bytes and a read returns 0 after 600, the
        // fork ends as Shrank.
        if (nRead == 0 && m_nSent < m_nLengthAtOpen)
            m_eState = EState::Shrank;
        return nRead;
    } catch (const CFileException&) {
        // A short fork must not end as a complete one: the guest would keep a truncated file.
        m_eState = EState::ReadFailed;
        return 0;
    }
}

THostForkSend::EEnd THostForkSend::End()
{
    const EState eState = m_eState;
    // The file is closed only when a fork was open.
    if (m_eState != EState::Idle)
        m_file.TryClose();
    m_eState = EState::Idle;
    switch (eState) {
    case EState::Aborting: return EEnd::Aborted;
    case EState::ReadFailed: return EEnd::ReadFailed;
    case EState::Shrank: return EEnd::Shrank;
    case EState::Idle:
    case EState::Sending: break;
    }
    return EEnd::Complete;
}

void THostForkSend::RequestAbort()
{
    if (m_eState == EState::Sending)
        m_eState = EState::Aborting;
}
