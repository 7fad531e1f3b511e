#include "platform/TextFile.h"

#include "platform/OrvError.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace orv::platform {

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kHigh = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] != 0 && kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    // The five undefined bytes are read as the control characters of the same
    // value, so they go back as those bytes: a round trip loses nothing.
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80] == 0)
        return static_cast<char>(c);
    return '?';
}
} // namespace

QByteArray toWindows1252(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the code page, one "?"
        out.append(encodeChar(c.unicode()));
    }
    return out;
}

bool fitsWindows1252(QStringView text)
{
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
            continue;
        if (std::find(kHigh.begin(), kHigh.end(), c) == kHigh.end())
            return false;
    }
    return true;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if (u >= 0x80 && u < 0xA0)
            out.append(kHigh[u - 0x80] ? QChar(kHigh[u - 0x80]) : QChar(u));
        else
            out.append(QChar(u));
    }
    return out;
}

QByteArray textFileBytes(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines)
        appendTextFileLine(out, line);
    return out;
}

void appendTextFileLine(QByteArray& out, QStringView line)
{
    out.append(toWindows1252(line));
    out.append("\r\n");
}

void writeTextFile(const QString& path, const QStringList& lines, MissingFolder missingFolder)
{
    switch (replaceFileInOwnFolder(path, textFileBytes(lines), missingFolder)) {
    case WriteOutcome::Written:
        return;
    case WriteOutcome::NotOwnFolder:
        throw OrvError(QStringLiteral("Cannot create file \"%1\". The folder belongs to another user.").arg(path));
    case WriteOutcome::Failed:
        break;
    }
    throw OrvError(QStringLiteral("Cannot create file \"%1\".").arg(path));
}

} // namespace orv::platform
