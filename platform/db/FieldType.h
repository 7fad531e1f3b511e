#pragma once

#include <QString>

namespace orv::db {

// The kinds of field the program declares and reads. How they map onto
// MariaDB column types is written down in docs/architecture.md.
enum class FieldType { String, Integer, AutoInc, Memo, DateTime, Date, Currency, Float, Boolean, Unknown };

QString fieldTypeName(FieldType type);

} // namespace orv::db
