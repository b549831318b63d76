// `vantry rm LOCATION...`: removes remote files and whole folders, one request each.
#include "GuestRunner.h"
#include "Verbs.h"

#include "ListingFormat.h"
#include "LocalCopyFiles.h"
#include "StringTable.h"

#include <cstdio>

namespace {
const char kRmUsage[] =
    "Usage: vantry rm [OPTIONS] LOCATION...\n"
    "\n"
    "Removes remote files, and with -r folders with everything in them, on one host. Needs the\n"
    "host's remove privilege.\n"
    "\n";
const char kRmOptions[] =
    "  -r, -R, --recursive    remove folders too, with everything in them\n"
    "  -v, --verbose          name each item removed\n";

// Removes locations[nIndex..] one after the other, then ends the run.
void RemoveFrom(TGuestRun& run, const TGuestOptions& options, const std::vector<TGuestLocation>& locations,
                std::size_t nIndex)
{
    if (nIndex == locations.size()) {
        run.Finish();
        return;
    }
    const TGuestLocation& location = locations[nIndex];
    run.session.ListRemoteFolder(location.strParent, [&run, &options, &locations, nIndex] {
        const TGuestLocation& item = locations[nIndex];
        const std::vector<TRemoteEntry> entries = run.session.RemoteListing().CurrentEntries();
        const TRemoteEntry* pEntry = run.session.m_nPaneResult == kFTP_resOK ? FindListedEntry(entries, item.strName) : nullptr;
        if (!pEntry) {
            if (!RemoteFolderReachable(item.strParent))
                run.window.Fail(RemoteFolderUnlisted(item.strParent));
            else
                run.window.Fail(RemoteDisplayPath(item.strFolder) + ": no such file or folder on the host");
            RemoveFrom(run, options, locations, nIndex + 1);
            return;
        }
        const bool bFolder = IsRemoteFolder(*pEntry);
        if (item.bFolderOnly && !bFolder) {
            run.window.Fail(RemoteDisplayPath(item.strFolder) + ": not a folder on the host");
            RemoveFrom(run, options, locations, nIndex + 1);
            return;
        }
        if (bFolder && !options.bRecursive) {
            run.window.Fail(RemoteDisplayPath(item.strFolder) + ": is a folder (use -r to remove it with everything in it)");
            RemoveFrom(run, options, locations, nIndex + 1);
            return;
        }
        // Named as the host spells it, once nothing was said against it.
        const std::string strRemoved = RemoteDisplayPath(JoinLocalPath(item.strParent, std::string(RemoteEntryName(*pEntry))));
        run.window.onRemoveDone = [&run, &options, &locations, nIndex, strRemoved, nFailures = run.window.FailuresShown()] {
            if (options.bVerbose && run.window.FailuresShown() == nFailures)
                std::printf("removed %s\n", EscapedName(strRemoved).c_str());
            RemoveFrom(run, options, locations, nIndex + 1);
        };
        run.session.StartRemoteRemove({{item.strName, bFolder ? 1 : 0}});
    });
}
} // namespace

int RunRmVerb(int argc, char** argv, const TVerbArguments& args)
{
    const TGuestOptions options = ParseGuestOptions(args, VerbOption::kRecursive | VerbOption::kVerbose);
    if (options.bHelp) {
        PrintGuestVerbHelp(kRmUsage, kRmOptions);
        return 0;
    }
    if (!options.strError.empty())
        return UsageError("rm", options.strError);
    if (options.operands.empty())
        return UsageError("rm", "a LOCATION is needed");
    std::vector<TGuestLocation> locations(options.operands.size());
    for (std::size_t i = 0; i < locations.size(); ++i) {
        if (const std::string strError = ParseGuestLocation(options.operands[i], &locations[i]); !strError.empty())
            return UsageError("rm", strError);
        if (locations[i].strName.empty())
            return UsageError("rm", options.operands[i] + " names no file or folder");
        if (!SameHost(locations[i], locations[0]))
            return UsageError("rm", "every LOCATION must be on the same host");
    }
    return RunGuestSession(argc, argv, "rm", options, locations[0], {}, [&](TGuestRun& run) {
        if (!run.session.MayRemoveOnRemote()) {
            run.window.Fail(LoadStringId(IDS_NO_REMOVE_PRIVILEGE));
            run.Finish();
            return;
        }
        RemoveFrom(run, options, locations, 0);
    });
}
