/*
 * An upload's temporary file goes through a fixed sequence. Begin opens it and keeps the token
 * that names it, the header's Write calls fill it, Close flushes it and turns a failure into a
 * result code, and Commit gives it the final name by that token. Begin, BeginDropping and Fail
 * each call Reset first, as the destructor does, so whatever an earlier upload left open is
 * discarded.
 */
#include "HostUpload.h"

#include "Exceptions.h"
#include "MessageCodes.h"

#include <cerrno>
#include <exception>
#include <utility>

THostUpload::EBegin THostUpload::Begin(const std::string& strFinal, const THeldName& held, OVFHoldCheck eCheck)
{
    Reset();
    DWORD nOsError = 0;
    const bool bEmptyFile = held.eKind == THeldName::EKind::EmptyFile;
    // A Reserved name has nothing on the disk to check until the data is complete, so its hold is
    // checked only at the commit.
    const DWORD hFile = OVF_OpenUploadTemp(strFinal.c_str(), &m_strToken, &nOsError, bEmptyFile ? &held.file : nullptr,
                                           held.eKind == THeldName::EKind::Reserved ? OVFHoldCheck::AtCommit : eCheck);
    if (hFile == kOVF_invalid)
        return bEmptyFile && nOsError == EEXIST ? EBegin::NotHeld : EBegin::Failed;
    m_file.m_hFile32 = hFile;
    m_file.m_strName = strFinal;
    m_strFinal = strFinal;
    m_held = held;
    m_eState = EState::Receiving;
    return EBegin::Begun;
}

void THostUpload::BeginDropping()
{
    Reset();
    m_eState = EState::Dropping;
}

void THostUpload::Fail(std::int16_t nResult)
{
    Reset();
    m_eState = EState::Failed;
    m_nFailure = nResult;
}

std::int16_t THostUpload::Close()
{
    std::int16_t nResult = kFTP_resCannotCreate;
    try {
        m_file.Close();
        return kFTP_resOK;
    } catch (const CFileException& error) {
        // The last data reaches the disk only here.
        if (error.m_cause == CFileException::diskFull)
            nResult = kFTP_resDiskFull;
    } catch (const std::exception&) {
    }
    // After a failed close the handle is aborted and marked closed, so a later Reset does not
    // abort it a second time.
    m_file.TryAbort();
    m_file.m_hFile32 = TFile::kNoFile;
    return nResult;
}

bool THostUpload::Commit()
{
    DWORD nOsError = 0;
    const bool bDone = m_held.eKind == THeldName::EKind::Reserved
                           ? OVF_CommitUploadTempAsNew(m_strToken, m_strFinal.c_str(), &nOsError)
                           : OVF_CommitUploadTemp(m_strToken, m_strFinal.c_str(), &nOsError,
                                                  m_held.eKind == THeldName::EKind::EmptyFile ? &m_held.file : nullptr);
    m_strToken.clear(); // the temporary has its name, or is gone
    return bDone;
}

void THostUpload::Reset()
{
    if (m_file.m_hFile32 != TFile::kNoFile)
        m_file.TryAbort();
    m_file.m_hFile32 = TFile::kNoFile;
    // std::exchange empties the token before the discard, so a second Reset finds nothing left to
    // discard.
    if (!m_strToken.empty())
        OVF_DiscardUploadTemp(std::exchange(m_strToken, std::string()));
    m_strFinal.clear();
    m_held = {};
    m_nFailure = 0;
    m_nReceived = 0;
    m_eState = EState::Idle;
}
