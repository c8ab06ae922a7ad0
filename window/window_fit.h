// Fitting the main window to any screen: the client area keeps its designed layout at the
// designed size and gives extra width and height to the chart; on a screen smaller than the
// design, the window opens inside the screen's available area with its client in a scroll area.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

class QScrollArea;

namespace veskar1::window {

// How a control follows the client's growth beyond its designed size.
enum Follow : unsigned {
  kStays = 0,
  kWidens = 1u << 0,     // its width grows with the client's
  kHeightens = 1u << 1,  // its height grows with the client's
  kMovesRight = 1u << 2,
  kMovesDown = 1u << 3,
};

// The client area: never smaller than designed; when larger, each anchored control moves or
// grows by the extra width and height as Anchor was told. Controls not anchored stay where
// they are designed.
class ElasticClient : public QWidget {
 public:
  explicit ElasticClient(QSize designed, QWidget* parent = nullptr);

  // Remembers control's geometry now as its designed one (call at the designed size).
  void Anchor(QWidget* control, unsigned follow);
  QSize Designed() const { return designed_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Anchored {
    QWidget* control;
    QRect designed;
    unsigned follow;
  };
  QSize designed_;
  std::vector<Anchored> anchored_;
};

// A scroll area without a frame holding client, which fills it when it is larger than the
// client and scrolls it when it is smaller.
QScrollArea* ScrollingHolder(ElasticClient* client);

// Where a window of the wanted size (frame margins around it not included) opens in a screen's
// available area: centred, and no larger than the area less the margins.
QRect PlaceInside(const QRect& available, QSize wanted, const QMargins& frame);

}  // namespace veskar1::window
