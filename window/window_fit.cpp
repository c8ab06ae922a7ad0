// The elastic client area, its arrangements for short screens, and the placing of the main window
// inside a screen.
#include "window/window_fit.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdint>
#include <utility>

namespace veskar1::window {

namespace {

// The left control's share of a shared row's growth, as a fraction.
constexpr std::pair<int, int> kRowLeftShare{2, 3};

// A rect's edges past its last pixel, as sizes are counted.
int RightOf(const QRect& r) { return r.x() + r.width(); }
int BottomOf(const QRect& r) { return r.y() + r.height(); }

QRect Followed(const QRect& designed, unsigned follow, QSize growth) {
  QRect r = designed;
  if (follow & kMovesRight) r.translate(growth.width(), 0);
  if (follow & kMovesDown) r.translate(0, growth.height());
  if (follow & kWidens) r.setWidth(r.width() + growth.width());
  const int left_share = growth.width() * kRowLeftShare.first / kRowLeftShare.second;
  if (follow & kWidensLeftShare) r.setWidth(r.width() + left_share);
  if (follow & kMovesRightLeftShare) r.translate(left_share, 0);
  if (follow & kWidensRightShare) r.setWidth(r.width() + growth.width() - left_share);
  if (follow & kHeightens) r.setHeight(r.height() + growth.height());
  return r;
}

bool ChartFits(const QRect& group, const ClientDesign& design) {
  return group.width() - design.chart_inset.width() >= design.chart_minimum.width() &&
         group.height() - design.chart_inset.height() >= design.chart_minimum.height();
}

std::int64_t ChartArea(const ClientPlan& plan, const ClientDesign& design) {
  const QSize chart = plan.chart_group.size() - design.chart_inset;
  return std::int64_t{chart.width()} * chart.height();
}

}  // namespace

ClientPlan PlanClient(QSize room, const ClientDesign& design) {
  const QRect& group = design.chart_group;
  // The margins the design keeps: right of the chart's group, under it (the status line and the
  // scroller), and between the panel and the chart.
  const int right_margin = design.designed.width() - RightOf(group);
  const int below = design.designed.height() - BottomOf(group);
  const int gap = group.y() - BottomOf(design.panel);
  const int right = room.width() - right_margin;
  const int bottom = room.height() - below;

  const QSize growth = (room - design.designed).expandedTo(QSize(0, 0));
  const ClientPlan designed{
      Arrangement::kDesigned, QRect(group.topLeft(), group.size() + growth),
      room.width() >= design.designed.width() && room.height() >= design.designed.height()};
  const int beside_left = RightOf(design.panel) + gap;
  ClientPlan beside{
      Arrangement::kChartBeside,
      QRect(beside_left, design.panel.y(), right - beside_left, bottom - design.panel.y()), false};
  beside.fits = BottomOf(design.panel) <= bottom && ChartFits(beside.chart_group, design);
  const int wide_top = BottomOf(design.wide_panel) + gap;
  ClientPlan wide{Arrangement::kPanelWide,
                  QRect(group.x(), wide_top, right - group.x(), bottom - wide_top), false};
  wide.fits = RightOf(design.wide_panel) <= right && ChartFits(wide.chart_group, design);

  // Of the arrangements that fit, the one whose chart has the most room; on a tie the earlier.
  const ClientPlan* best = nullptr;
  for (const ClientPlan& plan : {designed, beside, wide}) {
    if (plan.fits && (best == nullptr || ChartArea(plan, design) > ChartArea(*best, design))) {
      best = &plan;
    }
  }
  return best != nullptr ? *best : designed;  // nothing fits: the designed client scrolls
}

ElasticClient::ElasticClient(QSize designed, QWidget* parent)
    : QWidget(parent), designed_(designed) {
  setMinimumSize(designed);
  resize(designed);
}

void ElasticClient::Anchor(QWidget* control, unsigned follow) {
  anchored_.push_back({control, control->geometry(), follow});
}

void ElasticClient::SetChart(QWidget* group, const QWidget* chart, QSize minimum) {
  chart_group_ = group;
  chart_group_designed_ = group->geometry();
  chart_inset_ = group->size() - chart->size();
  chart_minimum_ = minimum;
  chart_ = chart;
}

void ElasticClient::SetChartRow(QWidget* row) {
  chart_row_ = row;
  chart_row_shown_ = true;
}

void ElasticClient::ShowChartRow(bool shown) {
  if (chart_row_ == nullptr || shown == chart_row_shown_) return;
  chart_row_shown_ = shown;
  chart_row_->setVisible(shown);
  const int height = chart_row_->height();
  for (Anchored& a : in_chart_) {
    if (a.control == chart_) a.designed.setTop(a.designed.top() + (shown ? height : -height));
  }
  chart_inset_.rheight() += shown ? height : -height;
  // The scroll area decides again whether the client fits, then the controls are placed.
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* scroller = dynamic_cast<ClientScroller*>(up)) {
      scroller->Refit();
      break;
    }
  }
  Arrange(chart_group_ != nullptr ? Plan(size()) : ClientPlan{});
  if (laid_out_) laid_out_();
}

void ElasticClient::AnchorInChart(QWidget* control, unsigned follow) {
  in_chart_.push_back({control, control->geometry(), follow});
}

void ElasticClient::AddPanelGroup(QWidget* group, QRect wide_place) {
  panel_.push_back({group, group->geometry(), wide_place});
}

ClientDesign ElasticClient::Design() const {
  ClientDesign design;
  design.designed = designed_;
  for (const PanelGroup& g : panel_) {
    design.panel |= g.designed;
    design.wide_panel |= g.wide;
  }
  design.chart_group = chart_group_designed_;
  design.chart_inset = chart_inset_;
  design.chart_minimum = chart_minimum_;
  return design;
}

void ElasticClient::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Arrange(chart_group_ != nullptr ? Plan(size()) : ClientPlan{});
  if (laid_out_) laid_out_();
}

void ElasticClient::Arrange(const ClientPlan& plan) {
  current_ = plan.arrangement;
  // The designed arrangement never shrinks below its design (the client scrolls instead); the
  // others are made for a client shorter than designed, whose bottom row moves up.
  QSize growth = size() - designed_;
  if (plan.arrangement == Arrangement::kDesigned) growth = growth.expandedTo(QSize(0, 0));
  for (const Anchored& a : anchored_) {
    a.control->setGeometry(Followed(a.designed, a.follow, growth));
  }
  for (const PanelGroup& g : panel_) {
    g.group->setGeometry(plan.arrangement == Arrangement::kPanelWide ? g.wide : g.designed);
  }
  if (chart_group_ == nullptr) return;
  const QRect group = plan.arrangement == Arrangement::kDesigned
                          ? Followed(chart_group_designed_, kWidens | kHeightens, growth)
                          : plan.chart_group;
  chart_group_->setGeometry(group);
  const QSize group_growth = group.size() - chart_group_designed_.size();
  for (const Anchored& a : in_chart_) {
    a.control->setGeometry(Followed(a.designed, a.follow, group_growth));
  }
}

ClientScroller::ClientScroller(ElasticClient* client) : client_(client) {
  setObjectName("ClientScroller");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);  // the client fills any room beyond its minimum
  setWidget(client);
}

void ClientScroller::Refit() {
  client_->setMinimumSize(client_->Plan(size()).fits ? QSize(0, 0) : client_->Designed());
}

void ClientScroller::resizeEvent(QResizeEvent* e) {
  // Before the scroll area decides on its scroll bars: a client that fits its whole room may
  // take any size, one that does not keeps its designed size and scrolls.
  client_->setMinimumSize(client_->Plan(e->size()).fits ? QSize(0, 0) : client_->Designed());
  QScrollArea::resizeEvent(e);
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

QSize OpeningSize(QSize designed, QSize room) {
  return designed.width() <= room.width() && designed.height() <= room.height() ? designed : room;
}

QString LayoutReport(const QWidget* window, const QStringList& names) {
  QString report = QString("window %1 %2 %3\n")
                       .arg(window->width())
                       .arg(window->height())
                       .arg(window->devicePixelRatioF());
  int bars = 0;
  if (const auto* area = window->findChild<QScrollArea*>("ClientScroller")) {
    bars =
        int{area->horizontalScrollBar()->isVisible()} + int{area->verticalScrollBar()->isVisible()};
  }
  report += QString("scroll bars %1\n").arg(bars);
  for (const QString& name : names) {
    const QWidget* w = window->findChild<QWidget*>(name);
    if (w == nullptr) continue;
    const QPoint at = w->mapTo(window, QPoint(0, 0));
    report += QString("%1 %2 %3 %4 %5 %6\n")
                  .arg(name)
                  .arg(at.x())
                  .arg(at.y())
                  .arg(w->width())
                  .arg(w->height())
                  .arg(w->isVisible() ? "shown" : "hidden");
  }
  return report;
}

}  // namespace veskar1::window
