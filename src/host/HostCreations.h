// The names this session's kFTP_msgCreate took for uploads still to come: each by an empty file,
// or, in a session that pipelines, by the create's word alone, which puts nothing on the disk
// before the data is complete (the commit then takes the name only while nothing has it). An
// upload may take such a name without the remove privilege, a pipelined one may take no other,
// and the ones whose uploads never completed go when the session or an abort ends them.
#pragma once

#include "HostUpload.h"
#include "OVFUploads.h"
#include "PipelineLimits.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

class THostCreations {
public:
    THostCreations() = default;
    ~THostCreations();
    THostCreations(const THostCreations&) = delete;
    THostCreations& operator=(const THostCreations&) = delete;

    // Whether an empty file some session of this process created still waits for its data:
    // another guest reading it would take an empty file for the whole one.
    static bool AnyAwaitsData();
    static bool AwaitsData(const OVFFileIdentity& identity);

    enum class EHold { EmptyFile, Reserve };
    // Takes the name; the answer to kFTP_msgCreate (0, -48 taken, 256 cannot be created). A name
    // reserved by any session of this process is taken too.
    std::int16_t Create(const char* pszPath, EHold eHold);
    // Whether the name this session created at strPath is still its own: its empty file there,
    // unchanged, or a reserved name that nothing has taken.
    bool Ours(const std::string& strPath);
    bool Remembers(const std::string& strPath) const { return m_entries.contains(strPath); }
    // How this session holds strPath, as created (not checked now).
    THeldName Held(const std::string& strPath) const;
    // A reserved name gets its empty file (an upload with no data): 0, or the create's answer.
    std::int16_t MakeFile(const std::string& strPath);
    // The path of the latest file created under this name, in whatever folder; empty when none.
    std::string Named(const std::string& strName) const;
    // An empty file is complete as it is: it stays when the uploads are swept. True when this
    // completed it (an upload with no data is done).
    bool Complete(const std::string& strPath);
    // The upload took the name (or gave up on it, bRemove: its empty file goes too).
    void Forget(const std::string& strPath, bool bRemove);
    // Removes every empty file still waiting for its data.
    void Sweep();

private:
    // A guest creates a batch ahead of its uploads, and each upload must find its create
    // remembered; older entries than this many are forgotten (their files stay, as any file
    // created and never written).
    static constexpr std::size_t kRemembered = 2 * kPipelinedCreatesAhead;

    struct TEntry {
        std::optional<OVFFileIdentity> file; // none while the name is only reserved
        bool bComplete = false;
        std::uint64_t nSerial = 0; // which create made it: a path may be created again
    };
    static void RemoveIfOurs(const std::string& strPath, const TEntry& entry);
    // Every removal of an entry goes through here, so that the process's count of files
    // waiting for data stays true.
    void Erase(std::unordered_map<std::string, TEntry>::iterator it);
    // Paths in the order of their creates; a pair whose serial is not the entry's is stale.
    bool IsLive(const std::pair<std::string, std::uint64_t>& created) const;
    void ForgetOldest();

    std::unordered_map<std::string, TEntry> m_entries;
    std::deque<std::pair<std::string, std::uint64_t>> m_order;
    std::uint64_t m_nSerial = 0;
};
