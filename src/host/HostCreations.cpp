/*
 * Tracks, per session, the names that kFTP_msgCreate took for uploads still to come, and shares
 * two process-wide tables among all sessions: a count of held empty files by device and inode, and
 * the set of reserved names by case key. Each session keeps its entries by path, plus a deque of
 * path and serial pairs in create order. A pair is stale when its serial differs from its entry's.
 * Every entry leaves through Erase, which gives back its hold or reservation, so the shared tables
 * stay balanced.
 */
#include "HostCreations.h"

#include "MessageCodes.h"
#include "OVFile32.h"
#include "TFile.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

namespace {
// The files of every session of this process that wait for their data, by device and inode.
std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned>& Waiting()
{
    // Counts holders per file, so AnyAwaitsData stays true until the last Release of that
    // identity.
    static std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned> waiting;
    return waiting;
}

void Hold(const OVFFileIdentity& identity) { ++Waiting()[{identity.nDevice, identity.nInode}]; }

void Release(const OVFFileIdentity& identity)
{
    const auto it = Waiting().find({identity.nDevice, identity.nInode});
    // An identity that is not held is ignored.
    if (it != Waiting().end() && --it->second == 0)
        Waiting().erase(it);
}

// The names every session of this process reserved, as the host compares names: a second
// create of one finds it taken though nothing is on the disk yet.
std::unordered_set<std::string>& Reserved()
{
    static std::unordered_set<std::string> reserved;
    return reserved;
}
} // namespace

THostCreations::~THostCreations()
{
    // Gives back each entry's hold or reservation; the placeholder files themselves stay on disk.
    while (!m_entries.empty())
        Erase(m_entries.begin());
}

bool THostCreations::AnyAwaitsData() { return !Waiting().empty(); }

bool THostCreations::AwaitsData(const OVFFileIdentity& identity)
{
    return Waiting().contains({identity.nDevice, identity.nInode});
}

void THostCreations::Erase(std::unordered_map<std::string, TEntry>::iterator it)
{
    // A complete entry was already released in Complete, so releasing it again would undercount
    // another session's hold.
    if (!it->second.file)
        Reserved().erase(OVF_CaseKey(it->first.c_str()));
    else if (!it->second.bComplete)
        Release(*it->second.file);
    m_entries.erase(it);
}

std::int16_t THostCreations::Create(const char* pszPath, EHold eHold)
{
    std::optional<OVFFileIdentity> file;
    DWORD nOsError = 0;
    if (eHold == EHold::Reserve) {
        // Reservations of any session are checked first, because nothing is on the disk yet to
        // show the name taken.
        if (Reserved().contains(OVF_CaseKey(pszPath)))
            return kFTP_resDuplicate;
        if (!OVF_NameIsFree(pszPath, &nOsError))
            return nOsError == EEXIST ? kFTP_resDuplicate : kFTP_resCannotCreate;
    } else if (!OVF_CreatePlaceholder(pszPath, &file.emplace(), &nOsError)) {
        return nOsError == EEXIST ? kFTP_resDuplicate : kFTP_resCannotCreate;
    }
    // Drops this session's earlier entry for the path, keeping its file, so the old hold is
    // returned before the new one is counted.
    Forget(pszPath, false);
    // At the limit the oldest live entry goes first, so m_entries never exceeds kRemembered.
    if (m_entries.size() == kRemembered)
        ForgetOldest();
    // A path created twice gets serials such as 1 and then 2, so the pair (path, 1) left in
    // m_order becomes stale.
    m_entries[pszPath] = TEntry{file, false, ++m_nSerial};
    if (file)
        Hold(*file);
    else
        Reserved().insert(OVF_CaseKey(pszPath));
    m_order.emplace_back(pszPath, m_nSerial);
    // Pairs of forgotten entries go once they outnumber the live ones.
    if (m_order.size() > 2 * kRemembered)
        std::erase_if(m_order, [this](const auto& created) { return !IsLive(created); });
    return kFTP_resOK;
}

bool THostCreations::IsLive(const std::pair<std::string, std::uint64_t>& created) const
{
    const auto it = m_entries.find(created.first);
    return it != m_entries.end() && it->second.nSerial == created.second;
}

void THostCreations::ForgetOldest()
{
    // Stale pairs are discarded until a live one is found and erased; if none is live, nothing is
    // erased.
    while (!m_order.empty()) {
        const auto created = std::move(m_order.front());
        m_order.pop_front();
        if (IsLive(created)) {
            Erase(m_entries.find(created.first));
            return;
        }
    }
}

bool THostCreations::Ours(const std::string& strPath)
{
    const auto it = m_entries.find(strPath);
    if (it == m_entries.end())
        return false;
    DWORD nOsError = 0;
    // A file entry counts only while the same placeholder is still at the path; a reserved name
    // counts while the disk still shows it free.
    return it->second.file ? OVF_IsPlaceholder(strPath.c_str(), *it->second.file) != FALSE
                           : OVF_NameIsFree(strPath.c_str(), &nOsError) != FALSE;
}

THeldName THostCreations::Held(const std::string& strPath) const
{
    const auto it = m_entries.find(strPath);
    if (it == m_entries.end())
        return {};
    if (!it->second.file)
        return {THeldName::EKind::Reserved, {}};
    return {THeldName::EKind::EmptyFile, *it->second.file};
}

std::int16_t THostCreations::MakeFile(const std::string& strPath)
{
    const auto it = m_entries.find(strPath);
    // A missing entry, or one that already has its file, is left as it is.
    if (it == m_entries.end() || it->second.file)
        return kFTP_resOK;
    OVFFileIdentity file;
    DWORD nOsError = 0;
    if (!OVF_CreatePlaceholder(strPath.c_str(), &file, &nOsError))
        return nOsError == EEXIST ? kFTP_resDuplicate : kFTP_resCannotCreate;
    // The reservation becomes a hold only after the placeholder exists.
    Reserved().erase(OVF_CaseKey(strPath.c_str()));
    it->second.file = file;
    Hold(file);
    return kFTP_resOK;
}

std::string THostCreations::Named(const std::string& strName) const
{
    // Newest first; only the part after the last backslash is compared, exactly. So after C:\a\x
    // and C:\b\x, "x" yields C:\b\x.
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const std::string& strPath = it->first;
        const std::size_t nSlash = strPath.rfind('\\');
        if (nSlash != std::string::npos && strPath.compare(nSlash + 1, std::string::npos, strName) == 0 && IsLive(*it))
            return strPath;
    }
    return std::string();
}

bool THostCreations::Complete(const std::string& strPath)
{
    const auto it = m_entries.find(strPath);
    // Reserved entries and ones already complete give false, so each file is released once.
    if (it == m_entries.end() || !it->second.file || it->second.bComplete)
        return false;
    it->second.bComplete = true;
    Release(*it->second.file);
    OVF_SettlePlaceholder(*it->second.file);
    return true;
}

void THostCreations::Forget(const std::string& strPath, bool bRemove)
{
    const auto it = m_entries.find(strPath);
    if (it == m_entries.end())
        return;
    // The removal needs the entry, so it comes before Erase.
    if (bRemove)
        RemoveIfOurs(strPath, it->second);
    Erase(it);
}

void THostCreations::Sweep()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // The next iterator is taken before Erase invalidates the current one.
        const auto itNext = std::next(it);
        if (!it->second.bComplete) {
            // A reserved entry has no file, so only its reservation goes.
            RemoveIfOurs(it->first, it->second);
            Erase(it);
        }
        it = itNext;
    }
    std::erase_if(m_order, [this](const auto& created) { return !IsLive(created); });
}

void THostCreations::RemoveIfOurs(const std::string& strPath, const TEntry& entry)
{
    // A file that replaced the placeholder meanwhile is left alone.
    if (entry.file && OVF_IsPlaceholder(strPath.c_str(), *entry.file))
        TFile::TryRemove(strPath.c_str());
}
