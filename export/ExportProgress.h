#pragma once

#include <QtGlobal>

#include <atomic>
#include <exception>

namespace orv::exporting {

// Raised inside a walk once its cancel was asked for. Not an error: the run
// ends without a message and without writing anything.
class ExportCancelled : public std::exception
{
public:
    const char* what() const noexcept override { return "The export was cancelled"; }
};

// What a running walk shares with whoever watches it from another thread:
// the rows walked and the lines written so far, and a request to cancel.
// The walk is the only writer of the two counts, so it keeps them with plain
// loads and stores; the watcher only reads them.
class ExportProgress
{
public:
    // The walk's side: rowWalked as it takes up a row, which it raises
    // ExportCancelled for, uncounted, once cancel was asked for.
    void rowWalked()
    {
        throwIfCancelled();
        m_rows.store(m_rows.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void lineWritten() { m_lines.store(m_lines.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void throwIfCancelled() const
    {
        if (m_cancel.load(std::memory_order_relaxed))
            throw ExportCancelled();
    }

    // The watcher's side.
    qint64 rowsWalked() const { return m_rows.load(std::memory_order_relaxed); }
    qint64 linesWritten() const { return m_lines.load(std::memory_order_relaxed); }
    void requestCancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool cancelRequested() const { return m_cancel.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_rows{0};
    std::atomic<qint64> m_lines{0};
    std::atomic<bool> m_cancel{false};
};

} // namespace orv::exporting
