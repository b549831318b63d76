// The host application's log: one line per event on standard error.
#pragma once

#include <string>
#include <string_view>

// From the most to the least severe; a line is written when it is at least as severe as the
// level set.
enum class ELogLevel { Error, Warning, Info };

void SetServeLogLevel(ELogLevel eLevel);
void ServeLog(const std::string& strLine, ELogLevel eLevel = ELogLevel::Info);
// While batched, lines gather and go out together: at FlushServeLog (the loop calls it before it
// waits), or once they are 100 ms old or 64 KiB long. A busy host then writes its log in a few
// calls instead of one per line.
void SetServeLogBatched(bool bBatched);
void FlushServeLog();
// Text from a guest made safe for one log line: control characters become '?', at most nMax
// bytes.
std::string LogSafe(std::string_view str, std::size_t nMax = 64);
