// The elastic client area and the placing of the main window inside a screen.
#include "window/window_fit.h"

#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>

namespace veskar1::window {

ElasticClient::ElasticClient(QSize designed, QWidget* parent)
    : QWidget(parent), designed_(designed) {
  setMinimumSize(designed);
  resize(designed);
}

void ElasticClient::Anchor(QWidget* control, unsigned follow) {
  anchored_.push_back({control, control->geometry(), follow});
}

void ElasticClient::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  const int dw = std::max(0, width() - designed_.width());
  const int dh = std::max(0, height() - designed_.height());
  for (const Anchored& a : anchored_) {
    QRect r = a.designed;
    if (a.follow & kMovesRight) r.translate(dw, 0);
    if (a.follow & kMovesDown) r.translate(0, dh);
    if (a.follow & kWidens) r.setWidth(r.width() + dw);
    if (a.follow & kHeightens) r.setHeight(r.height() + dh);
    a.control->setGeometry(r);
  }
}

QScrollArea* ScrollingHolder(ElasticClient* client) {
  auto* area = new QScrollArea;
  area->setObjectName("ClientScroller");
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);  // the client fills any room beyond its minimum
  area->setWidget(client);
  return area;
}

QRect PlaceInside(const QRect& available, QSize wanted, const QMargins& frame) {
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
  QRect outer(QPoint(0, 0), size.grownBy(frame));
  outer.moveCenter(available.center());
  outer.moveLeft(std::max(outer.left(), available.left()));
  outer.moveTop(std::max(outer.top(), available.top()));
  return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
}

}  // namespace veskar1::window
