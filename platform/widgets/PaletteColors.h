#pragma once

#include <QBrush>
#include <QColor>
#include <QPalette>

#include <functional>

class QWidget;

namespace orv::platform {

// Text must stay readable under any palette the desktop gives (a light one,
// a dark one, high contrast). These take a colour that carries a meaning
// (the red of a warning) and fit it to the background it is drawn on,
// measured as the web's accessibility guidelines measure text.

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double relativeLuminance(const QColor& color);
// (L1 + 0.05) / (L2 + 0.05) of the lighter over the darker: 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// What ordinary text needs against its background.
constexpr double kMinimumTextContrast = 4.5;

// `wanted` as it is when it reads on `background`; otherwise the same hue
// made darker (on a light background) or lighter (on a dark one), just as
// far as it takes to reach `minimum`.
QColor readableOn(const QColor& wanted, const QColor& background, double minimum = kMinimumTextContrast);

// The red of a warning ("Before you export:", a date that cannot be read,
// the discovery dialog's blinking "Warning!") on `background`.
QColor warningTextColor(const QColor& background);

// Keeps `role` of `widget`'s palette at what `derive` makes of the palette
// the widget would otherwise have (its parent's), now and whenever that
// palette changes (the desktop switches to a dark theme). The widget keeps
// no other role of its own.
using PaletteDerivation = std::function<QBrush(const QPalette&)>;
void keepRoleDerived(QWidget* widget, QPalette::ColorRole role, PaletteDerivation derive);

// The selection of a list, a table or a calendar in the palette's own
// colours, its background made just as much darker (or lighter) as the
// selected text needs to read on it: some palettes (Qt's own Fusion among
// them) pair white text with a middle blue.
void keepSelectionReadable(QWidget* widget);

} // namespace orv::platform
