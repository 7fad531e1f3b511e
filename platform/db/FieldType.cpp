/*
 * Gives each field kind its name as text.
 */
#include "platform/db/FieldType.h"

namespace orv::db {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::String:
        return QStringLiteral("String");
    case FieldType::Integer:
        return QStringLiteral("Integer");
    case FieldType::AutoInc:
        return QStringLiteral("AutoInc");
    case FieldType::Memo:
        return QStringLiteral("Memo");
    case FieldType::DateTime:
        return QStringLiteral("DateTime");
    case FieldType::Date:
        return QStringLiteral("Date");
    case FieldType::Currency:
        return QStringLiteral("Currency");
    case FieldType::Float:
        return QStringLiteral("Float");
    case FieldType::Boolean:
        return QStringLiteral("Boolean");
    case FieldType::Unknown:
        // Unknown breaks out instead of returning, so the final return covers it as well as any
        // value that no case matches.
        break;
    }
    return QStringLiteral("Unknown");
}

} // namespace orv::db
