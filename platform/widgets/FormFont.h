#pragma once

#include <QFont>

namespace orv::platform {

// The forms are laid out in pixels for "MS Sans Serif" 8 point, a face only
// Windows has. Elsewhere a face of similar shape stands in for it (the
// application object's substitution: Arial, Liberation Sans, Nimbus Sans),
// but at the same 8 point (11 pixels) it is about a tenth wider, so that
// captions run into the values placed after them ("Last Date
// Exported:19 Nov 2026"). A stand-in is therefore shown at 1.25 pixels per
// point, 10 pixels for 8 point, where the captions keep the room that the
// layout leaves between them and their values.

// The stored font as shown: an "MS Sans Serif" font given in points is shown
// at the stand-in's size where a stand-in face is used; anything else (other
// faces, sizes set in pixels by the code) is kept.
QFont shownFont(const QFont& stored);

// The program's one font: the forms' font as shown. Message boxes, the file
// and print dialogs and popups use it as well, so that everything is drawn
// in the same face.
QFont programFont();

} // namespace orv::platform
