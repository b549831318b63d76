/*
 * Writes timestamped log lines to standard error, filtered by a process-wide level. When batching
 * is on, lines collect in one shared buffer that FlushServeLog writes in a single call. ServeLog
 * decides after each append whether to flush at once, and turning batching off flushes whatever is
 * held.
 */
#include "ServeLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {
ELogLevel g_eLevel = ELogLevel::Info;
bool g_bBatched = false;
std::string g_strPending;
std::chrono::steady_clock::time_point g_firstPending;
constexpr std::size_t kPendingLimit = 64 * 1024;
constexpr auto kPendingAge = std::chrono::milliseconds(100);
} // namespace

void SetServeLogLevel(ELogLevel eLevel) { g_eLevel = eLevel; }

void SetServeLogBatched(bool bBatched)
{
    g_bBatched = bBatched;
    // Once lines go out one by one, nothing may stay held, or it would wait for the next line.
    if (!bBatched)
        FlushServeLog();
}

void FlushServeLog()
{
    if (g_strPending.empty())
        return;
    std::fwrite(g_strPending.data(), 1, g_strPending.size(), stderr);
    std::fflush(stderr);
    g_strPending.clear();
}

void ServeLog(const std::string& strLine, ELogLevel eLevel)
{
    // Error is 0 and Info is 2. With the level at Warning (1), an Info line has 2 > 1 and is
    // dropped.
    if (eLevel > g_eLevel)
        return;
    // A busy host logs many lines a second: the time is formatted once per second.
    static std::time_t lastTime = -1;
    static char szTime[32] = {};
    if (const std::time_t now = std::time(nullptr); now != lastTime) {
        std::tm tmNow {};
        localtime_r(&now, &tmNow);
        std::strftime(szTime, sizeof szTime, "%Y-%m-%d %H:%M:%S", &tmNow);
        lastTime = now;
    }
    const auto now = std::chrono::steady_clock::now();
    // The age limit counts from the oldest held line, so the time is set only when the buffer
    // starts empty.
    if (g_strPending.empty())
        g_firstPending = now;
    g_strPending.append("vantry: ").append(szTime).append(" ").append(strLine).append("\n");
    if (!g_bBatched || g_strPending.size() >= kPendingLimit || now - g_firstPending >= kPendingAge)
        FlushServeLog();
}

std::string LogSafe(std::string_view str, std::size_t nMax)
{
    std::string strSafe;
    for (char c : str.substr(0, nMax))
        strSafe += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return strSafe;
}
