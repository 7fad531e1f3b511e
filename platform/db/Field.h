#pragma once

#include "platform/Currency.h"
#include "platform/db/FieldType.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>
#include <vector>

namespace orv::db {

// One column of the current row of a table or query. The value is held as
// the server's text (UTF-8), exactly as it was delivered, and converted on
// each read; NULL is kept apart from the empty text. Reads are cheap enough
// for a walk over millions of rows: plain integer and decimal text is
// converted without allocating, and asStringView() decodes into a buffer of
// the field's own.
class Field
{
public:
    Field(const QString& name, FieldType type, int size);
    // A field is one column of one data set, found and kept by address.
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    QString fieldName() const { return m_name; }
    FieldType dataType() const { return m_type; }
    // Declared length in characters for strings, 0 otherwise.
    int size() const { return m_size; }

    bool isNull() const { return m_null; }
    // NULL reads as "".
    QString asString() const;
    // The same text as a view, valid until the field moves on or changes:
    // no string per row for a caller that only looks at it.
    QStringView asStringView() const;
    // 32-bit integer; NULL reads as 0. A numeric column's value is rounded
    // half to even (decimalTextToInt32); a text field must hold integer text
    // (textToInt32). Text that is no number or lies outside the 32-bit range
    // raises OrvError naming the field and the value.
    int asInteger() const;
    // Exact, from the decimal text; NULL reads as 0.
    platform::Currency asCurrency() const;
    // Date-time value (days since 30 December 1899); NULL or a zero date
    // reads as 0.
    double asDateTime() const;
    double asFloat() const;
    bool asBoolean() const;

    // Setters for table edits (edit or append mode). Strings longer than
    // the field are cut to its size when the record is posted.
    void setAsString(const QString& value);
    void setAsInteger(int value);
    void setAsDateTime(double value);
    void setAsCurrency(platform::Currency value);
    void clear();

    // Used by the layer itself.
    void setRaw(const char* data, unsigned long length) // refers to the bytes, no copy
    {
        if (data)
            setData(QByteArray::fromRawData(data, qsizetype(length)), false);
        else
            setNull();
    }
    void setRawCopy(const QByteArray& data, bool isNull); // owns a copy
    void setNull();
    const QByteArray& raw() const { return m_data; }
    bool modified() const { return m_modified; }
    void setModified(bool on) { m_modified = on; }
    void setEditable(bool on) { m_editable = on; }

private:
    void assign(const QByteArray& text);
    void setData(QByteArray&& data, bool isNull)
    {
        m_data = std::move(data);
        m_null = isNull;
        m_viewDecoded = false;
    }
    [[noreturn]] void conversionError(const QString& target) const;

    QString m_name;
    FieldType m_type;
    int m_size;
    QByteArray m_data;
    bool m_null = true;
    bool m_modified = false;
    bool m_editable = false;
    // The current value's text for asStringView(), decoded on its first
    // read of a row: in room for the texts of the tables' columns, or for
    // longer ones in a buffer that only ever grows.
    mutable std::array<char16_t, 64> m_shortText;
    mutable std::vector<char16_t> m_longText;
    mutable QStringView m_view;
    mutable bool m_viewDecoded = false;
};

// The two integer readings. They differ because their texts mean different
// things:
// - A numeric column's value, as the server writes it: decimal text, maybe
//   with a fraction or an exponent, that stands for a number. It is rounded
//   to a 32-bit integer, half to even, as a number read as an integer is.
//   False when the text is no number or out of range.
bool decimalTextToInt32(QStringView text, int* result);
// - Integer text typed by a person or another program into a text column
//   (an option's value, a text field read as an integer): optional leading
//   blanks and sign, then decimal digits or hexadecimal after "$" or "0x",
//   nothing else, within 32 bits ("$FFFFFFFF" is -1). A fraction is no
//   integer here, so "1.5" is refused rather than rounded. Text fields
//   (Field::asInteger) and options (optionTextToInteger) both read by it.
bool textToInt32(QStringView text, int* result);
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS[.ffffff]" to a date-time value; a
// zero date gives 0; false when the text is no date.
bool sqlDateTextToValue(QStringView text, double* result);
// Text for the server: "YYYY-MM-DD HH:MM:SS[.zzz]".
QString dateTimeValueToSqlText(double value);

} // namespace orv::db
