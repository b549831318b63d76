// The words for each cause of a transfer event.
#include "TransferEvent.h"

// Chooses the text by eCause alone; eKind is never read. sItem is placed as each cause needs, and
// sDetail adds the other name or number a cause carries.
std::string DescribeTransferEvent(const TTransferEvent& event, const std::string& sItem)
{
    switch (event.eCause) {
    case ETransferCause::HostCannotRead:
        // An empty sItem means the whole drive could not be read, so it gets its own wording.
        return sItem.empty() ? "the host cannot read that drive" : sItem + ": the host cannot read it";
    case ETransferCause::NotFound: return sItem + ": no such file or folder on the host";
    case ETransferCause::Exists: return sItem + ": exists (use --replace all)";
    case ETransferCause::NoRemovePrivilege: return sItem + ": exists, and replacing needs the host's remove privilege";
    case ETransferCause::HostCannotCreate: return sItem + ": the host cannot create it";
    case ETransferCause::HostCannotRemove:
        return "cannot remove " + sItem +
               ": the host refused (read-only, in use, no remove privilege, or a folder holding items guests cannot see)";
    case ETransferCause::HostRemovedPart:
        return "cannot remove " + sItem +
               ": the host removed only part of it (something in it is read-only, in use, or hidden from guests)";
    case ETransferCause::HostCannotWrite: return sItem + ": the host cannot write it";
    case ETransferCause::HostDiskFull: return sItem + ": the host's disk is full";
    case ETransferCause::NameTakenMeanwhile: return sItem + ": the name was taken on the host meanwhile";
    case ETransferCause::LocalCannotRead: return sItem + ": cannot read it";
    case ETransferCause::LocalChangedWhileRead: return sItem + ": it shrank while it was sent; the host keeps nothing of it";
    case ETransferCause::LocalCannotWrite: return sItem + ": cannot write it";
    case ETransferCause::LocalDiskFull: return sItem + ": the local disk is full";
    case ETransferCause::LocalFolderRemainsInPart:
        // sDetail is the name under which what is left of the folder stays beside the file.
        return sItem + ": the file is copied, but the folder it replaced could not be removed whole; what is left of it is in " +
               event.sDetail + " beside it";
    case ETransferCause::FolderNotWholeFileBack:
        return sItem + ": the folder did not arrive whole; the file it was to replace is back";
    case ETransferCause::ReplacedFileKeptAside:
        return sItem + ": the file this folder replaced could not be removed; it is kept beside it as " + event.sDetail;
    case ETransferCause::FolderNotWholeFileAside:
        return sItem + ": the folder did not arrive whole; the file it was to replace is kept beside it as " + event.sDetail;
    case ETransferCause::NameClash:
        // bRemoteItem tells the side: a remote item would land here under sDetail, and a local
        // item clashes on the host with an item sent before it.
        if (event.bRemoteItem)
            return sItem + ": not copied: here it would be named " + event.sDetail + ", as another item of this copy is";
        return sItem + ": clashes on the host with " + event.sDetail +
               ", sent before it (the host does not tell names apart by case, and fits them to its rules)";
    case ETransferCause::FittedNameInUse:
        // For a local item "a.txt" with sDetail "A.TXT" this reads "a.txt: not copied: on the host
        // it would be named A.TXT, as another item of this copy is".
        return sItem + ": not copied: " + (event.bRemoteItem ? "here" : "on the host") + " it would be named " + event.sDetail +
               ", as another item of this copy is";
    case ETransferCause::NameFitted: return sItem + " is named " + event.sDetail + (event.bRemoteItem ? " here" : " on the host");
    case ETransferCause::SymbolicLink: return sItem + ": symbolic link";
    case ETransferCause::LocalLinkKept: return sItem + ": a symbolic link has that name here (it is neither followed nor replaced)";
    case ETransferCause::NameNotSendable:
        // sDetail is the name inside folder sItem: sItem "docs" with sDetail "x" gives "docs/x:
        // the host cannot hold this name".
        return (event.sDetail.empty() ? sItem : sItem + "/" + event.sDetail) + ": the host cannot hold this name";
    case ETransferCause::NotRegularFile: return "not a regular file: " + sItem;
    case ETransferCause::FolderExists: return "cannot create folder " + sItem + ": it exists";
    case ETransferCause::NoWritePrivilege: return "cannot create folder " + sItem + ": no write privilege";
    case ETransferCause::FolderNotMade:
        return "cannot create folder " + sItem + ": the host refused (does its parent exist?)";
    // Shares its wording with kPathTooLongText, so every path-too-long message reads the same.
    case ETransferCause::PathTooLong: return sItem + kPathTooLongText;
    case ETransferCause::NoRoom:
        // sDetail arrives already formatted as the shortfall in KB; it is not computed here.
        return sItem + ": not enough free space (" + event.sDetail + " KB more are needed); nothing was copied";
    // Session-wide causes ignore sItem.
    case ETransferCause::ConnectionLost: return "the connection to the host was lost";
    case ETransferCause::UnknownMessage:
        // sDetail carries the message code the host sent.
        return "the host sent a message that a guest never receives (code " + event.sDetail + "); the session is closed";
    case ETransferCause::SystemError: return "a system error ended the session";
    }
    // Each enumerator returns above, so only a value outside the enumeration reaches this line and
    // gets the bare item.
    return sItem;
}
