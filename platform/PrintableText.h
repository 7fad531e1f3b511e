#pragma once

#include <QString>
#include <QStringView>

namespace orv::platform {

// Whether a character is a control character: C0 (below 0x20), DEL (0x7F)
// or C1 (0x80 to 0x9F).
constexpr bool isControlCharacter(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Whether the text holds a control character.
bool holdsControlCharacter(QStringView text);

// Text from outside (a discovery reply, a server's value or message) made
// safe to show in a log line, on a terminal or in a message box: control
// characters become escapes ("\r", "\n", "\t", "\x1b", "\x00"), and so do
// the characters that break or reorder a line where they are shown (line
// and paragraph separators, bidirectional overrides) and halves of broken
// surrogate pairs ("\u2028", "\ud800"). Everything else, backslashes
// included, stays as it is. With keepLineFeeds, "\n" stays a line feed: for
// messages whose own lines are meant.
QString printable(QStringView text, bool keepLineFeeds = false);

} // namespace orv::platform
