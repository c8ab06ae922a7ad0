// The window's layout is designed in twips (1/1440 inch). At 96 dots per inch 15 twips make one
// pixel, so positions convert to Qt's device-independent pixels, which Qt scales on high-DPI
// screens.
#pragma once

#include <QRect>
#include <QWidget>

namespace veskar1::window {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) { return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// A rectangle given as left, top, width, height in twips.
constexpr QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}

// A control of parent at its designed place, named as the design names it.
template <typename W>
W* Place(QWidget* parent, const char* name, const QRect& rect) {
  auto* w = new W(parent);
  w->setObjectName(name);
  w->setGeometry(rect);
  return w;
}

}  // namespace veskar1::window
