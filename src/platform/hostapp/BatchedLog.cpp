/*
 * Turns on batching of the serve log and flushes it each time the event loop is about to wait,
 * until destruction undoes both.
 */
#include "BatchedLog.h"

#include "ServeLog.h"

#include <QAbstractEventDispatcher>

TBatchedLog::TBatchedLog()
{
    m_flush = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] { FlushServeLog(); });
    SetServeLogBatched(true);
}

TBatchedLog::~TBatchedLog()
{
    QObject::disconnect(m_flush);
    SetServeLogBatched(false);
}
