#include "HostCreations.h"

#include "MessageCodes.h"
#include "TFile.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <utility>

namespace {
// The files of every session of this process that wait for their data, by device and inode.
std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned>& Waiting()
{
    static std::map<std::pair<std::uint64_t, std::uint64_t>, unsigned> waiting;
    return waiting;
}

void Hold(const OVFFileIdentity& identity) { ++Waiting()[{identity.nDevice, identity.nInode}]; }

void Release(const OVFFileIdentity& identity)
{
    const auto it = Waiting().find({identity.nDevice, identity.nInode});
    if (it != Waiting().end() && --it->second == 0)
        Waiting().erase(it);
}
} // namespace

THostCreations::~THostCreations()
{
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
    if (!it->second.bComplete)
        Release(it->second.identity);
    m_entries.erase(it);
}

std::int16_t THostCreations::Create(const char* pszPath)
{
    OVFFileIdentity identity;
    DWORD nOsError = 0;
    if (!OVF_CreatePlaceholder(pszPath, &identity, &nOsError))
        return nOsError == EEXIST ? kFTP_resDuplicate : kFTP_resCannotCreate;
    Forget(pszPath, false);
    if (m_entries.size() == kRemembered)
        ForgetOldest();
    m_entries[pszPath] = TEntry{identity, false, ++m_nSerial};
    Hold(identity);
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
    while (!m_order.empty()) {
        const auto created = std::move(m_order.front());
        m_order.pop_front();
        if (IsLive(created)) {
            Erase(m_entries.find(created.first));
            return;
        }
    }
}

const OVFFileIdentity* THostCreations::Ours(const std::string& strPath)
{
    const auto it = m_entries.find(strPath);
    return it != m_entries.end() && OVF_IsPlaceholder(strPath.c_str(), it->second.identity) ? &it->second.identity
                                                                                             : nullptr;
}

std::optional<OVFFileIdentity> THostCreations::Created(const std::string& strPath) const
{
    const auto it = m_entries.find(strPath);
    return it == m_entries.end() ? std::nullopt : std::optional<OVFFileIdentity>(it->second.identity);
}

std::string THostCreations::Named(const std::string& strName) const
{
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const std::string& strPath = it->first;
        const std::size_t nSlash = strPath.rfind('\\');
        if (nSlash != std::string::npos && strPath.compare(nSlash + 1, std::string::npos, strName) == 0 && IsLive(*it))
            return strPath;
    }
    return std::string();
}

void THostCreations::Complete(const std::string& strPath)
{
    if (const auto it = m_entries.find(strPath); it != m_entries.end() && !it->second.bComplete) {
        it->second.bComplete = true;
        Release(it->second.identity);
        OVF_SettlePlaceholder(it->second.identity);
    }
}

void THostCreations::Forget(const std::string& strPath, bool bRemove)
{
    const auto it = m_entries.find(strPath);
    if (it == m_entries.end())
        return;
    if (bRemove)
        RemoveIfOurs(strPath, it->second);
    Erase(it);
}

void THostCreations::Sweep()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const auto itNext = std::next(it);
        if (!it->second.bComplete) {
            RemoveIfOurs(it->first, it->second);
            Erase(it);
        }
        it = itNext;
    }
    std::erase_if(m_order, [this](const auto& created) { return !IsLive(created); });
}

void THostCreations::RemoveIfOurs(const std::string& strPath, const TEntry& entry)
{
    if (OVF_IsPlaceholder(strPath.c_str(), entry.identity))
        TFile::TryRemove(strPath.c_str());
}
