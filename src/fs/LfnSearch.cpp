/*
 * Wraps the file library's search calls for the layer and turns the library's invalid handle into
 * 0. LFN_GetStatus and LFN_GetEntryStatus read one path's entry and zero the record on failure.
 * LFN_Dir builds "folder\pattern" and runs a FindFirst/FindNext loop. It filters the entries,
 * hands the rest to a callback until the callback returns 0, and closes the search however the
 * loop ends.
 */
#include "LFN.h"

#include "OVFile32.h"

#include <cstring>
#include <string>

LFN_HANDLE LFN_FindFirstFile(const char* pszName, WIN32_FIND_DATA* pData)
{
    const DWORD hFind = FindFirstFile32(pszName, pData, nullptr);
    return hFind == kOVF_invalid ? 0 : hFind;
}

BOOL LFN_FindNextFile(LFN_HANDLE hFind, WIN32_FIND_DATA* pData) { return FindNextFile32(hFind, pData, nullptr); }

BOOL LFN_FindClose(LFN_HANDLE hFind)
{
    // 0 stands for no search, so closing it succeeds without a library call.
    if (hFind == 0)
        return 1;
    return FindClose32(hFind, nullptr);
}

BOOL LFN_GetStatus(const char* pszPath, WIN32_FIND_DATA* pData)
{
    const LFN_HANDLE hFind = LFN_FindFirstFile(pszPath, pData);
    if (hFind == 0) {
        *pData = WIN32_FIND_DATA{};
        return FALSE;
    }
    // Only the record filled by FindFirst is wanted, so the handle is closed at once.
    LFN_FindClose(hFind);
    return 1;
}

BOOL LFN_GetEntryStatus(const char* pszPath, WIN32_FIND_DATA* pData)
{
    if (GetEntryStatus32(pszPath, pData, nullptr))
        return 1;
    *pData = WIN32_FIND_DATA{};
    return FALSE;
}

void FillAlternateName(WIN32_FIND_DATA* pData)
{
    if (pData->cAlternateFileName[0] != '\0')
        return;
    // Only a legal 8.3 name lacks an alias, so it fits; cut anyway rather than overrun.
    std::strncpy(pData->cAlternateFileName, pData->cFileName, sizeof pData->cAlternateFileName - 1);
    pData->cAlternateFileName[sizeof pData->cAlternateFileName - 1] = '\0';
}

int LFN_Dir(LFN_DirCallback pCallback, const char* pszFolder, const char* pszPattern, DWORD nAttributeMask,
            WIN32_FIND_DATA* pData, void* pContext)
{
    std::string strSearch = pszFolder ? pszFolder : "";
    // A '\' is added only when the folder is not empty and lacks one: "C:\a" with "*.*" gives
    // "C:\a\*.*"; an empty folder leaves the pattern alone.
    if (!strSearch.empty() && strSearch.back() != '\\')
        strSearch += '\\';
    strSearch += pszPattern ? pszPattern : "";
    const LFN_HANDLE hFind = LFN_FindFirstFile(strSearch.c_str(), pData);
    if (hFind == 0)
        return 1;
    // Stays 1 when no entry reaches the callback.
    int nResult = 1;
    do {
        const DWORD dwAttributes = pData->dwFileAttributes;
        // An entry with the normal bit, or with none of read-only, hidden, system and folder,
        // passes whatever the mask is; the others pass only through nAttributeMask, so a hidden
        // file is left out when the mask holds only the folder bit.
        const bool bPlain = (dwAttributes & kOVF_attrNormal) != 0 ||
                            (dwAttributes & (kOVF_attrReadOnly | kOVF_attrHidden | kOVF_attrSystem | kOVF_attrDirectory)) == 0;
        const bool bDots = std::strcmp(pData->cFileName, ".") == 0 || std::strcmp(pData->cFileName, "..") == 0;
        if (!bDots && (bPlain || (dwAttributes & nAttributeMask) != 0)) {
            nResult = pCallback(pData, pContext);
            if (nResult == 0)
                break;
        }
    } while (LFN_FindNextFile(hFind, pData));
    LFN_FindClose(hFind);
    return nResult;
}
