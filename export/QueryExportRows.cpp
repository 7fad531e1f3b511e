#include "export/QueryExportRows.h"

#include "data/ObjectNames.h"
#include "export/ExportFormat.h"
#include "export/ExportQueries.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/db/ClientThread.h"
#include "platform/db/Query.h"
#include "platform/db/ServerSilent.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

namespace orv::exporting {

namespace {
void openOn(db::Query& query, const QStringList& sql, bool streaming)
{
    query.close();
    query.setDatabaseName(data::kAppDatabaseName);
    query.setSessionName(data::kAppSessionName);
    query.sql().clear();
    for (const QString& line : sql)
        query.sql().append(line);
    query.setUnidirectional(streaming);
    query.open();
}

// The walk's message with the orders that hold the value, when they can be
// found again; else the walk's own message, which names the PLU code.
QString whereUnreadable(db::Query& query, double startDate, double endDate, const RowValueError& error)
{
    constexpr qsizetype kNamedOrders = 5;
    qint64 found = 0;
    QStringList orders;
    try {
        orders = ordersOfUnreadableRows(query, startDate, endDate, error.pluCode(), kNamedOrders, found);
    } catch (const OrvError&) {
        query.close();
        return error.message();
    }
    if (orders.isEmpty())
        return error.message();
    QString where =
        QStringLiteral("PLU code \"%1\", %2 %3")
            .arg(platform::printable(error.pluCode()), found == 1 ? QStringLiteral("order") : QStringLiteral("orders"),
                 orders.join(QStringLiteral(", ")));
    if (found > orders.size())
        where += QStringLiteral(" and %1 more").arg(found - orders.size());
    return where + QStringLiteral(": ") + error.valueMessage();
}
} // namespace

int CountOpenOrders(db::Query& query, double startDate, double endDate)
{
    openOn(query, openOrdersSql(platform::dateOf(startDate), platform::dateOf(endDate)), false);
    return query.recordCount();
}

void OpenExportQuery(db::Query& query, double startDate, double endDate)
{
    openOn(query, exportSql(platform::dateOf(startDate), platform::dateOf(endDate)), true);
}

void countLeftOutOnServer(db::Query& query, double startDate, double endDate, LeftOutFigures& figures)
{
    openOn(query, leftOutSql(platform::dateOf(startDate), platform::dateOf(endDate)), true);
    figures.noPluCodeItems = query.fieldByName(QStringLiteral("No PLU Code Items")).asInteger();
    figures.noPluCodeAmount = query.fieldByName(QStringLiteral("No PLU Code Amount")).asCurrency();
    figures.voidedOrders = query.fieldByName(QStringLiteral("Voided Orders")).asInteger();
    // Read to its end, so the connection closes with a proper good-bye
    // instead of being dropped mid-result (which the server counts as an
    // aborted client).
    while (!query.eof())
        query.next();
    query.close();
}

namespace {
// The left-out count on a thread of its own, started at construction and
// always joined: broken off first when the walk did not finish.
class ParallelLeftOutCount
{
public:
    ParallelLeftOutCount(db::Query& query, double startDate, double endDate) : m_query(query)
    {
        m_thread = std::thread([this, startDate, endDate] {
            const db::ClientThread client;
            try {
                countLeftOutOnServer(m_query, startDate, endDate, m_figures);
            } catch (...) {
                m_error = std::current_exception();
                // Whatever the count left open goes now, on the thread
                // whose connection it is.
                try {
                    m_query.close();
                } catch (...) {
                }
            }
            m_done = true;
        });
    }
    ~ParallelLeftOutCount()
    {
        if (!m_thread.joinable())
            return;
        // Until it ends: an interrupt that comes before the count's
        // connection is open finds nothing to break off.
        while (!m_done) {
            m_query.interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_thread.join();
    }
    ParallelLeftOutCount(const ParallelLeftOutCount&) = delete;
    ParallelLeftOutCount& operator=(const ParallelLeftOutCount&) = delete;

    // Waits for the count; its figures, or why they are not available.
    LeftOutFigures figures()
    {
        m_thread.join();
        if (!m_error)
            return m_figures;
        try {
            std::rethrow_exception(m_error);
        } catch (const db::ServerSilent&) {
            // The server stopped answering: the run ends here.
            throw;
        } catch (const OrvError& e) {
            // The figures are an addition: without them the export still
            // stands.
            LeftOutFigures figures;
            figures.serverFiguresError = e.message();
            return figures;
        }
    }

private:
    db::Query& m_query;
    LeftOutFigures m_figures;
    std::exception_ptr m_error;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};
} // namespace

ExportCounts walkExportQuery(db::Query& query, db::Query& leftOutQuery, double startDate, double endDate,
                             ExportProgress& progress, const RowWalk& walk)
{
    progress.throwIfCancelled();
    ParallelLeftOutCount leftOut(leftOutQuery, startDate, endDate);
    OpenExportQuery(query, startDate, endDate);
    QueryExportRows rows(query);
    WalkOptions options;
    options.progress = &progress;
    options.countLeftOut = true;
    ExportCounts counts;
    try {
        counts = walk(rows, options);
    } catch (const RowValueError& e) {
        throw ValueError(whereUnreadable(query, startDate, endDate, e));
    }
    const LeftOutFigures server = leftOut.figures();
    counts.leftOut.noPluCodeItems = server.noPluCodeItems;
    counts.leftOut.noPluCodeAmount = server.noPluCodeAmount;
    counts.leftOut.voidedOrders = server.voidedOrders;
    counts.leftOut.serverFiguresError = server.serverFiguresError;
    return counts;
}

QStringList ordersOfUnreadableRows(db::Query& query, double startDate, double endDate, const QString& pluCode,
                                   qsizetype limit, qint64& found)
{
    openOn(query, pluCodeRowsSql(platform::dateOf(startDate), platform::dateOf(endDate), pluCode), true);
    QueryExportRows rows(query);
    db::Field& order = query.fieldByName(QStringLiteral("Order Number"));
    QStringList orders;
    found = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        // The collation may also match the code with trailing blanks.
        if (rows.pluCodeView() != pluCode)
            continue;
        try {
            // What the walk reads of a row, in its order.
            if (IsNoModifier(rows.receiptDescriptionView())) {
                rows.amount();
            } else {
                rows.multiplePortion();
                if (portionFactor(rows.portionSize()))
                    rows.quantity();
                rows.amount();
            }
        } catch (const ValueError&) {
            if (orders.size() < limit)
                orders.append(platform::printable(order.asString()));
            ++found;
        }
    }
    query.close();
    return orders;
}

void QueryExportRows::first()
{
    m_query.first();
}

void QueryExportRows::next()
{
    m_query.next();
}

bool QueryExportRows::eof() const
{
    return m_query.eof();
}

db::Field& QueryExportRows::field(db::Field*& cache, const char* name)
{
    if (!cache)
        cache = &m_query.fieldByName(QString::fromLatin1(name));
    return *cache;
}

QString QueryExportRows::receiptDescription()
{
    return field(m_receiptDescription, "Receipt Description").asString();
}

QString QueryExportRows::pluCode()
{
    return field(m_pluCode, "PLU Code").asString();
}

QStringView QueryExportRows::receiptDescriptionView()
{
    return field(m_receiptDescription, "Receipt Description").asStringView();
}

QStringView QueryExportRows::pluCodeView()
{
    return field(m_pluCode, "PLU Code").asStringView();
}

int QueryExportRows::multiplePortion()
{
    return field(m_multiplePortion, "Multiple Portion").asInteger();
}

int QueryExportRows::portionSize()
{
    return field(m_portionSize, "Portion Size").asInteger();
}

int QueryExportRows::quantity()
{
    return field(m_quantity, "Quantity").asInteger();
}

platform::Currency QueryExportRows::amount()
{
    return field(m_amount, "Amount").asCurrency();
}

} // namespace orv::exporting
