// While it lives, the host's log lines gather and are written once the loop is about to wait
// (or when they grow old or long; see SetServeLogBatched), and whatever is left goes out at its
// end.
#pragma once

#include <QMetaObject>

class TBatchedLog {
public:
    TBatchedLog();
    ~TBatchedLog();
    TBatchedLog(const TBatchedLog&) = delete;
    TBatchedLog& operator=(const TBatchedLog&) = delete;

private:
    QMetaObject::Connection m_flush;
};
