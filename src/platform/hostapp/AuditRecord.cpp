/*
 * Builds one audit line per host operation as space-separated key=value pairs, starting with
 * event=. AuditValue leaves a value bare unless NeedsQuotes finds it empty or holding a space, a
 * control byte, a byte of 0x7F or above, '=' or '"'; such values are quoted with backslash
 * escapes. OperationRecord adds the fields common to every operation, then those of its kind, and,
 * for any outcome but Done, the cause and, outside listings and downloads, the result.
 */
#include "AuditRecord.h"

#include <cstdio>

namespace {
bool NeedsQuotes(std::string_view strValue)
{
    // An empty value is quoted so that it still reads as "" rather than as nothing after the '='.
    if (strValue.empty())
        return true;
    for (const char c : strValue) {
        const auto n = static_cast<unsigned char>(c);
        // A backslash alone does not force quotes: a bare value keeps it as it is, and only inside
        // quotes is it escaped.
        if (n <= 0x20 || n >= 0x7F || c == '=' || c == '"')
            return true;
    }
    return false;
}

const char* OperationName(EHostOperation eOperation)
{
    switch (eOperation) {
    case EHostOperation::List: return "list";
    case EHostOperation::Download: return "download";
    case EHostOperation::Upload: return "upload";
    case EHostOperation::Remove: return "remove";
    case EHostOperation::MakeFolder: return "mkdir";
    case EHostOperation::SetInfo: return "setinfo";
    }
    return "unknown";
}

const char* OutcomeName(EHostOutcome eOutcome)
{
    switch (eOutcome) {
    case EHostOutcome::Done: return "done";
    case EHostOutcome::Refused: return "refused";
    case EHostOutcome::Failed: return "failed";
    case EHostOutcome::Aborted: return "aborted";
    }
    return "unknown";
}
} // namespace

std::string AuditValue(std::string_view strValue)
{
    if (!NeedsQuotes(strValue))
        return std::string(strValue);
    std::string strQuoted = "\"";
    for (const char c : strValue) {
        switch (c) {
        case '"': strQuoted += "\\\""; break;
        case '\\': strQuoted += "\\\\"; break;
        case '\n': strQuoted += "\\n"; break;
        case '\r': strQuoted += "\\r"; break;
        case '\t': strQuoted += "\\t"; break;
        default:
            // Other control bytes and bytes of 0x7F or above become a hex escape: 0xE9 gives \xE9,
            // four characters plus the terminator, which szEscape's five bytes hold.
            if (const auto n = static_cast<unsigned char>(c); n < 0x20 || n >= 0x7F) {
                char szEscape[5];
                std::snprintf(szEscape, sizeof szEscape, "\\x%02X", n);
                strQuoted += szEscape;
            } else {
                strQuoted += c;
            }
        }
    }
    return strQuoted + '"';
}

TAuditRecord::TAuditRecord(std::string_view strEvent) : m_strText("event=" + AuditValue(strEvent)) {}

TAuditRecord& TAuditRecord::Add(std::string_view strKey, std::string_view strValue)
{
    m_strText += ' ';
    m_strText += strKey;
    m_strText += '=';
    m_strText += AuditValue(strValue);
    return *this;
}

// Numbers go through std::to_string, whose digits and minus sign never need quotes.
TAuditRecord& TAuditRecord::Add(std::string_view strKey, std::uint64_t nValue) { return Add(strKey, std::to_string(nValue)); }
TAuditRecord& TAuditRecord::Add(std::string_view strKey, std::int64_t nValue) { return Add(strKey, std::to_string(nValue)); }
TAuditRecord& TAuditRecord::AddYesNo(std::string_view strKey, bool bValue) { return Add(strKey, std::string_view(bValue ? "yes" : "no")); }

std::string OperationRecord(const THostOperation& operation, const TAuditGuest& guest)
{
    // The operation name becomes the event value, so an operation outside the switch is recorded
    // as event=unknown.
    TAuditRecord record(OperationName(operation.eOperation));
    record.Add("outcome", OutcomeName(operation.eOutcome))
        .Add("guest", guest.strAddress)
        .Add("user", guest.strUser)
        .Add("session", std::uint64_t{guest.nSession})
        .Add("path", operation.strPath);
    switch (operation.eOperation) {
    case EHostOperation::List:
        if (operation.nHidden != 0)
            record.Add("hidden", std::uint64_t{operation.nHidden});
        break;
    case EHostOperation::Download:
        record.Add("bytes", operation.nBytes);
        break;
    case EHostOperation::Upload:
        record.Add("bytes", operation.nBytes).AddYesNo("replaced", operation.bReplaced);
        break;
    case EHostOperation::Remove:
        // A refusal may come before the host looked at what the name is.
        if (operation.eOutcome == EHostOutcome::Done || operation.bTree)
            record.Add("kind", operation.bTree ? "tree" : "file");
        break;
    default:
        break;
    }
    // A Done record ends here, without a result or a cause.
    if (operation.eOutcome == EHostOutcome::Done)
        return record.Text();
    // Listings and downloads are answered by the end of their stream, not by a result.
    if (operation.eOperation != EHostOperation::List && operation.eOperation != EHostOperation::Download)
        record.Add("result", std::int64_t{operation.nResult});
    // The cause is added even when it is empty, and then shows as "".
    record.Add("cause", operation.strCause);
    return record.Text();
}
