// Fitting the main window to any screen: the client area stands in whichever of its layouts
// gives the chart the most room (as designed, grown; the chart beside the panel; the chart under
// a wider panel), so that everything shows without scrolling. Only a screen too small for any of
// these scrolls the designed client.
#pragma once

#include <QMargins>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

namespace veskar1::window {

// How a control follows the growth of its area (the client, or the chart's group) beyond the
// designed size; a negative growth (a shorter client) moves it the other way.
enum Follow : unsigned {
  kStays = 0,
  kWidens = 1u << 0,     // its width grows with the area's
  kHeightens = 1u << 1,  // its height grows with the area's
  kMovesRight = 1u << 2,
  kMovesDown = 1u << 3,
  // Two controls side by side sharing the growth of a row's width (the status line and the
  // record scroller): the left one widens by its share (two thirds); the right one moves right
  // by that share and widens by the rest, keeping its right margin. Controls between them move
  // with the right one.
  kWidensLeftShare = 1u << 4,
  kMovesRightLeftShare = 1u << 5,
  kWidensRightShare = 1u << 6,
};

// How the client's parts stand in the room it has.
enum class Arrangement {
  kDesigned,     // the panel above the chart, as designed; extra room goes to the chart
  kChartBeside,  // the chart right of the designed panel, as tall as the room allows
  kPanelWide,    // the panel in four columns with the chart under it, across the room
};

// What the arrangements are made of: places in the client's pixels at its designed size.
struct ClientDesign {
  QSize designed;       // the client
  QRect panel;          // the value panel's groups together
  QRect wide_panel;     // the same groups in four columns
  QRect chart_group;    // the chart's group box
  QSize chart_inset;    // the group's size less its chart's (caption, statistics line)
  QSize chart_minimum;  // the smallest chart that still reads
};

struct ClientPlan {
  Arrangement arrangement = Arrangement::kDesigned;
  QRect chart_group;  // where the chart's group stands
  // Everything inside the room and the chart at least its minimum. When no arrangement fits,
  // the plan is the designed one and the designed client scrolls.
  bool fits = false;
};

// The arrangement for a client of room's size: of those that fit (the designed one, grown as the
// user likes; the chart beside the panel; the panel in four columns with the chart under it), the
// one that gives the chart the most room, the designed one on a tie.
ClientPlan PlanClient(QSize room, const ClientDesign& design);

// The client area: each control placed as the plan for the client's size says. Controls follow
// the client's growth as anchored; the chart's group takes the place the plan gives it and the
// controls in it follow its growth; the panel's groups stand at their wide places in the
// four-column arrangement. Controls not anchored stay where they are designed.
class ElasticClient : public QWidget {
 public:
  explicit ElasticClient(QSize designed, QWidget* parent = nullptr);

  // Each of these remembers the control's geometry now as its designed one: call them at the
  // designed size.
  void Anchor(QWidget* control, unsigned follow);
  // The chart's group and the chart in it, which the plan keeps at least minimum in size.
  void SetChart(QWidget* group, const QWidget* chart, QSize minimum);
  // A control inside the chart's group, following the group's growth.
  void AnchorInChart(QWidget* control, unsigned follow);
  // A row at the top of the chart's group, above the chart (designed under it): while it is
  // hidden the chart takes its room, and the arrangements plan with the smaller inset.
  void SetChartRow(QWidget* row);
  void ShowChartRow(bool shown);
  bool ChartRowShown() const { return chart_row_shown_; }
  // A group of the value panel, and its place in the four-column arrangement.
  void AddPanelGroup(QWidget* group, QRect wide_place);

  QSize Designed() const { return designed_; }
  ClientDesign Design() const;
  ClientPlan Plan(QSize room) const { return PlanClient(room, Design()); }
  // The arrangement the controls stand in now.
  Arrangement Current() const { return current_; }
  // Called after each time the controls were placed.
  void SetLaidOut(std::function<void()> laid_out) { laid_out_ = std::move(laid_out); }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Anchored {
    QWidget* control;
    QRect designed;
    unsigned follow;
  };
  struct PanelGroup {
    QWidget* group;
    QRect designed, wide;
  };
  void Arrange(const ClientPlan& plan);

  QSize designed_;
  std::vector<Anchored> anchored_;
  std::vector<Anchored> in_chart_;
  std::vector<PanelGroup> panel_;
  QWidget* chart_group_ = nullptr;
  QRect chart_group_designed_;
  QSize chart_inset_;
  QSize chart_minimum_;
  const QWidget* chart_ = nullptr;
  QWidget* chart_row_ = nullptr;
  bool chart_row_shown_ = true;
  Arrangement current_ = Arrangement::kDesigned;
  std::function<void()> laid_out_;
};

// A scroll area without a frame holding the client. While an arrangement fits its room, the
// client fills it and no scroll bar shows; otherwise the client keeps its designed size and
// scrolls.
class ClientScroller : public QScrollArea {
 public:
  explicit ClientScroller(ElasticClient* client);
  // Decides again whether the client fits its room (after its design changed).
  void Refit();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  ElasticClient* client_;
};

// Where a window of the wanted size (frame margins around it not included) opens in a screen's
// available area: centred, and no larger than the area less the margins.
QRect PlaceInside(const QRect& available, QSize wanted, const QMargins& frame);

// The size a window opens at in room (its screen's available area less the frame): the designed
// size where it fits; otherwise all the room, which the client arranges to fit.
QSize OpeningSize(QSize designed, QSize room);

// The layout as text, for checking a window on a real screen: a line "window <width> <height>
// <device pixel ratio>", a line "scroll bars <number shown>" for the client's scroll area, then
// "<name> <x> <y> <width> <height> shown|hidden" for each named control found, its geometry in
// the window's pixels.
QString LayoutReport(const QWidget* window, const QStringList& names);

}  // namespace veskar1::window
