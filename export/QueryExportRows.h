#pragma once

#include "export/ExportWalk.h"

#include <functional>

namespace orv::db {
class Field;
class Query;
} // namespace orv::db

namespace orv::exporting {

// Closes the query and opens the open-orders query of the range on it
// (buffered); returns the number of open orders. The query keeps the lines.
int CountOpenOrders(db::Query& query, double startDate, double endDate);
// Closes the query and opens the export query of the range on it, streaming
// its rows.
void OpenExportQuery(db::Query& query, double startDate, double endDate);

// Runs the left-out query of the range on `query` (streaming, so over a
// connection of its own), reads its one row and closes it: the figures
// that only the server knows, the items without a PLU code and the voided
// orders. The walk adds the rest.
void countLeftOutOnServer(db::Query& query, double startDate, double endDate, LeftOutFigures& figures);

// The walk of an export or a preview, on whichever thread runs it: the
// export query of the range opened on `query` and its rows handed to
// `walk`, with options that report to `progress` and tally what is left
// out; meanwhile the left-out count runs on `leftOutQuery` on a thread of
// its own, over its own connection, so the server counts while it joins
// and sorts the export rows and the count adds nothing to the wait. A
// left-out count that fails leaves its figures not available
// (LeftOutFigures::serverFiguresError) and the walk goes on, unless the
// server stopped answering (db::ServerSilent, raised once the walk has
// ended). Neither query may be used by anything else meanwhile, but
// `query.interrupt()` may break the walk off from another thread; the
// count is then broken off too. Both queries are made by the caller's
// thread. Returns the walk's counts with the server's left-out figures. A
// value that cannot be read raises ValueError naming the PLU code and the
// orders that hold it (ordersOfUnreadableRows).
using RowWalk = std::function<ExportCounts(ExportRowSource& rows, const WalkOptions& options)>;
ExportCounts walkExportQuery(db::Query& query, db::Query& leftOutQuery, double startDate, double endDate,
                             ExportProgress& progress, const RowWalk& walk);

// The orders whose items of `pluCode` in the range hold a value that the
// walk cannot read, found again by reading that code's rows as the walk
// reads them (pluCodeRowsSql on `query`, streaming): at most `limit` order
// numbers in ascending order, and in `found` how many there are.
QStringList ordersOfUnreadableRows(db::Query& query, double startDate, double endDate, const QString& pluCode,
                                   qsizetype limit, qint64& found);

// The export rows of an open query, read through its fields by name. The
// texts are handed out as views of the fields' own text.
class QueryExportRows : public ExportRowSource
{
public:
    explicit QueryExportRows(db::Query& query) : m_query(query) {}

    void first() override;
    void next() override;
    bool eof() const override;

    QString receiptDescription() override;
    QString pluCode() override;
    QStringView receiptDescriptionView() override;
    QStringView pluCodeView() override;
    int multiplePortion() override;
    int portionSize() override;
    int quantity() override;
    platform::Currency amount() override;

private:
    // Fields are found once and then read row after row.
    db::Field& field(db::Field*& cache, const char* name);

    db::Query& m_query;
    db::Field* m_receiptDescription = nullptr;
    db::Field* m_pluCode = nullptr;
    db::Field* m_multiplePortion = nullptr;
    db::Field* m_portionSize = nullptr;
    db::Field* m_quantity = nullptr;
    db::Field* m_amount = nullptr;
};

} // namespace orv::exporting
