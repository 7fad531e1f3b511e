#pragma once

// Keys as a person presses them: where the keyboard focus is, not sent to a
// widget the test picks.
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace orv::testsupport {

// A key pressed where the keyboard focus is; false when nothing has the
// focus.
inline bool pressOnFocus(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    return true;
}

} // namespace orv::testsupport
