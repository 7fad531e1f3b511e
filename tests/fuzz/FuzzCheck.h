#pragma once

// Helpers shared by the fuzz targets: a failed property prints what was
// expected and aborts, so libFuzzer keeps the input as a crash case.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace orv::fuzz {

[[noreturn]] inline void fail(const char* file, int line, const char* what, const QString& detail)
{
    std::fprintf(stderr, "%s:%d: property failed: %s\n%s\n", file, line, what, qPrintable(detail));
    std::abort();
}

// The input split at the record separator byte 0x1E, which keeps the seed
// files readable: "first\x1esecond\x1e...".
inline QList<QByteArray> records(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\x1e');
}

// Shows text with control characters escaped, for failure messages.
inline QString visible(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

inline QString visible(const QByteArray& bytes)
{
    return visible(QString::fromLatin1(bytes));
}

} // namespace orv::fuzz

#define FUZZ_CHECK(cond, detail)                                                                                       \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ::orv::fuzz::fail(__FILE__, __LINE__, #cond, (detail));                                                    \
    } while (false)
