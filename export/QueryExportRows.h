#pragma once

#include "ExportWalk.h"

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
