// `vantry ls LOCATION`: the host's volumes, a remote folder's entries or one remote file, one a
// line sorted by name, or one JSON object a line with --json.
#include "GuestRunner.h"
#include "ListingFormat.h"
#include "Verbs.h"

#include <algorithm>
#include <cstdio>

namespace {
const char kLsUsage[] =
    "Usage: vantry ls [OPTIONS] LOCATION\n"
    "\n"
    "Lists the volumes of a host (vantry://HOST), the entries of a remote folder, or a remote file,\n"
    "one a line sorted by name: kind (volume, folder, file), size in bytes (free bytes for a\n"
    "volume), modification time in ISO 8601 with its zone (\"-\" when the host sends none), then\n"
    "the name, control characters and backslashes written as C escapes (\\n, \\\\, \\x1b).\n"
    "\n";
const char kLsOptions[] =
    "  --json                 one JSON object a line instead: name, kind, size (bytes),\n"
    "                         modified (ISO 8601 in UTC, or null) and attributes (a list of\n"
    "                         read-only, hidden, system, archive)\n"
    "  -v, --verbose          show the remote host's log lines (with --ssh)\n";

// Turns one entry of a listing into the form that ListingFormat prints.
TListedItem ItemOfEntry(const TRemoteEntry& entry)
{
    TListedItem item;
    item.strName = RemoteEntryName(entry);
    const bool bFolder = IsRemoteFolder(entry);
    item.eKind = bFolder ? EListedKind::Folder : EListedKind::File;
    // Folders always show a size of 0.
    item.nSize = bFolder ? 0 : RemoteEntrySize(entry);
    item.modified = MomentOfListedMacTime(entry.dwModTime);
    // The mask 0x27 keeps exactly the four bits ListingJson names (0x01, 0x02, 0x04, 0x20) and
    // drops the rest.
    item.nAttributes = static_cast<std::uint8_t>(entry.wAttributes & 0x27);
    return item;
}

// Takes the items by value and sorts that copy. The order is by bytes, so "B" comes before "a".
void Print(std::vector<TListedItem> items, bool bJson)
{
    std::sort(items.begin(), items.end(),
              [](const TListedItem& a, const TListedItem& b) { return a.strName < b.strName; });
    for (const TListedItem& item : items)
        std::printf("%s\n", (bJson ? ListingJson(item) : ListingLine(item)).c_str());
    std::fflush(stdout);
}

// One item per entry of the listing the session last read, unsorted.
std::vector<TListedItem> ListedItems(TGuestRun& run)
{
    std::vector<TListedItem> items;
    for (const TRemoteEntry& entry : run.session.RemoteListing().CurrentEntries())
        items.push_back(ItemOfEntry(entry));
    return items;
}
} // namespace

int RunLsVerb(int argc, char** argv, const TVerbArguments& args)
{
    const TGuestOptions options = ParseGuestOptions(args, VerbOption::kJson | VerbOption::kVerbose);
    if (options.bHelp) {
        PrintGuestVerbHelp(kLsUsage, kLsOptions);
        return 0;
    }
    if (!options.strError.empty())
        return UsageError("ls", options.strError);
    // Exactly one operand is accepted; none or several is a usage error with status 2.
    if (options.operands.size() != 1)
        return UsageError("ls", "one LOCATION is needed");
    TGuestLocation location;
    if (const std::string strError = ParseGuestLocation(options.operands[0], &location); !strError.empty())
        return UsageError("ls", strError);

    // Below a root the folder above is listed first: the location may name a file.
    const std::string strListFirst = location.strName.empty() ? location.strFolder : location.strParent;
    // With a name, RunGuestSession lists the parent first so the name can be looked up there.
    // Without one, it lists the folder itself, or nothing beyond the volumes for the host root.
    return RunGuestSession(argc, argv, "ls", options, location, strListFirst, [&](TGuestRun& run) {
        // No folder means the host itself: volumes are printed with their free bytes as the size
        // and no time.
        if (location.strFolder.empty()) {
            std::vector<TListedItem> volumes;
            for (const TRemoteVolume& volume : run.session.RemoteVolumes())
                volumes.push_back({volume.sName, EListedKind::Volume, RemoteVolumeFreeSpace(volume.record), std::nullopt, 0});
            Print(std::move(volumes), options.bJson);
            run.Finish();
            return;
        }
        // A folder with no name was the one listed first, so its entries are already at hand.
        if (location.strName.empty()) {
            Print(ListedItems(run), options.bJson);
            run.Finish();
            return;
        }
        // Kept in a named vector, because pEntry points into it.
        const std::vector<TRemoteEntry> entries = run.session.RemoteListing().CurrentEntries();
        // A host lists a folder that does not exist as an empty one: the folder above tells.
        const TRemoteEntry* pEntry = FindListedEntry(entries, location.strName);
        if (!pEntry) {
            run.window.Fail(RemoteDisplayPath(location.strFolder) + ": no such file or folder on the host");
            run.Finish();
            return;
        }
        const TListedItem item = ItemOfEntry(*pEntry);
        if (item.eKind == EListedKind::File) {
            // A location marked folder-only that names a file is an error rather than a one-line
            // listing.
            if (location.bFolderOnly)
                run.window.Fail(RemoteDisplayPath(location.strFolder) + ": not a folder on the host");
            else
                Print({item}, options.bJson);
            run.Finish();
            return;
        }
        // A folder found in its parent is listed now. The callback holds run, location and options
        // by reference, and all of them live until RunGuestSession returns after its loop.
        run.session.ListRemoteFolder(location.strFolder, [&run, &location, &options] {
            // This is the same test as for the first listing: a failed result or another path
            // listed means the folder could not be read.
            if (run.session.m_nPaneResult != kFTP_resOK || run.session.ListedRemotePath() != location.strFolder)
                run.window.Fail(RemoteFolderUnlisted(location.strFolder));
            else
                Print(ListedItems(run), options.bJson);
            run.Finish();
        });
    });
}
