#include "platform/PrintableText.h"

namespace orv::platform {

namespace {
// Characters that are no control characters but still break a line or
// reorder what follows when shown.
bool breaksTheLine(char16_t c)
{
    // Line and paragraph separators, bidirectional embeddings and overrides (202A–202E), and
    // isolates (2066–2069).
    return c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
} // namespace

bool holdsControlCharacter(QStringView text)
{
    for (const QChar c : text)
        if (isControlCharacter(c.unicode()))
            return true;
    return false;
}

QString printable(QStringView text, bool keepLineFeeds)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            out += text[i];
            out += text[++i];
        } else if (c == u'\n' && keepLineFeeds) {
            out += QChar(c);
        } else if (c == u'\r') {
            out += QLatin1String("\\r");
        } else if (c == u'\n') {
            out += QLatin1String("\\n");
        } else if (c == u'\t') {
            out += QLatin1String("\\t");
        } else if (isControlCharacter(c)) {
            // Two hex digits suffice because every control character is below 0xA0: ESC gives
            // "\x1b", 0x85 gives "\x85".
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        } else if (breaksTheLine(c) || QChar::isSurrogate(c)) {
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
        } else {
            out += QChar(c);
        }
    }
    return out;
}

} // namespace orv::platform
