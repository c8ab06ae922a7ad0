// The chart group: the trend chart (MSChart1) of the values on the chart, the selected one first,
// under the captions of the values charted (Frame1), drawn as bars or a line ("B", Check1), on the
// record axis or the time axis (View > Time axis), with the minimum, maximum and mean of each
// value over the visible range under it (ChartStatistics). The values on the chart live here, in
// the mission views, which the title, legend, series and statistics all read.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoder/catalogue.h"
#include "orbit/record_orbit.h"
#include "views/series_view.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QFont;
class QGroupBox;
class QLabel;
class QMenu;
class QWidget;

namespace veskar1 {
class MissionViews;
}

namespace veskar1::window {

class AnalysisController;
class ChartOrbit;
class OrbitState;
class ElasticClient;
class RecordSession;
class TrendChart;
class ViewPacer;
struct ViewUpdate;

// What the chart's x is (View ▸ Plot Against): time or record number (the value over the
// records), or another quantity the selected value is plotted against, each record a point: a
// value, or the orbit's sunlight, elevation from the station or latitude (with elements).
enum class PlotX { kTime, kRecord, kValue, kSunlit, kElevation, kLatitude };

// What View ▸ Plot Against's orbit choices say while they are disabled.
inline constexpr char kNoElementsTip[] =
    "needs the satellite's elements: File \u25b8 Load Elements\u2026 (or ELEMENTS_FILE in "
    "conf.ini)";
inline constexpr char kNoStationTip[] =
    "needs the station's place: LATITUDE and LONGITUDE in conf.ini";

// The value a load selects.
inline constexpr int kValueAfterLoad = kValidCommandCounter;

// The chart group's caption for value i: the catalogue's caption and, where it has one, its unit
// in brackets.
QString ChartCaption(int i);
// The chart group's caption for the values on the chart, the selected one first: a value alone
// as ChartCaption gives it; several by their captions (their units are on their axes), so that
// the title names every value drawn, as the legend does.
QString ChartTitle(const std::vector<int>& values);

class ChartView : public QObject {
  Q_OBJECT

 public:
  // Builds the chart group in client (fonts from base) over session's records as mission indexes
  // them; the limit lines come from analysis, the marker is at the record shown_record tells, and
  // time_axis is the View menu's check.
  ChartView(const RecordSession& session, MissionViews& mission, ViewPacer& pacer,
            const AnalysisController& analysis, std::function<std::int64_t()> shown_record,
            std::string decimal_point, QAction* time_axis, QWidget* client, const QFont& base);

  TrendChart* Chart() const { return MSChart1; }
  // The "B" box, which a picture of the window leaves out.
  QWidget* BarsBox() const;
  // The chart's group box, whose top row holds the orbit line above the chart.
  QWidget* Group() const;
  // The group takes its place in the client; the statistics line in label_font.
  void Anchor(ElasticClient* client, const QFont& label_font);
  // The orbit's elements and station: the shadow and pass marks on the time axis, and the orbit's
  // quantities that View ▸ Plot Against (plot_against, filled here) offers for x.
  void UseOrbit(OrbitState& orbit, QMenu* plot_against);
  // The shadow and pass marks (after UseOrbit).
  ChartOrbit& Orbit() const { return *orbit_; }

  // Selects value i for the chart alone: the option button, highlight, caption, chart.
  void SelectValue(int i);
  // Adds value i to the chart beside those plotted (up to kMaxCharted); a value already there is
  // taken off again, unless it is the only one.
  void CompareValue(int i);
  // A click on value i's row of the panel: with Ctrl it is compared, else chosen alone.
  void OnPanelClick(int i, bool with_ctrl);
  // The value the chart leads with, and all the values it plots, the selected one first.
  int SelectedValue() const;
  const std::vector<int>& ChartedValues() const;
  // View > Time axis: x is UTC time instead of record numbers.
  void SetTimeAxis(bool on);
  // View ▸ Plot Against: x is `x` (with kValue, value `value`); Time axis follows.
  void PlotAgainst(PlotX x, int value = 0);
  PlotX Against() const { return x_; }
  // The Plot Against choice checked, by its action's name, when it is a value or the orbit's
  // quantity (empty on time or records); PlotAgainstNamed chooses it again, when it is there and
  // enabled (the orbit's need elements), and says whether it was.
  QString AgainstName() const;
  bool PlotAgainstNamed(const QString& name);
  // The x axis's caption against another quantity (empty on time or records).
  QString AgainstLabel() const;
  bool TimeAxisShown() const;
  // "B": bars when checked, a line otherwise.
  bool Bars() const;
  void SetBars(bool bars);
  // The time axis zoomed to from_s..to_s (seconds since 1970).
  void ShowSpan(double from_s, double to_s);
  // The line under the chart: minimum, maximum and mean of each plotted value over the visible
  // range, and the records the time axis leaves out.
  QString StatisticsText() const;

  // Before a load or Close: value 5 leads, alone, as after every Open and drop; same_files
  // (Reload) and the first load after KeepCharted keep the values on the chart.
  void LeadAfterLoad(bool same_files);
  // The values the per-user settings kept: charted now and for the first load.
  void KeepCharted(const std::vector<int>& values);
  // Takes in the records of a refresh: now, or (live) at the chart's turn.
  void Follow(const ViewUpdate& update);
  // Live: the chart's turn to draw the records that came.
  void OnChartTurn();
  // Every charted value drawn again (after new limits, a new time axis or comparison).
  void RedrawCharted();
  // The store is about to be emptied: the chart lets go of its records.
  void Clear();
  // The marker on record n.
  void SetMarker(qint64 n);

 signals:
  // Value i leads the chart now: the panel marks it.
  void Selected(int i);
  void Status(const QString& text);

 private:
  // Marks the selected value (caption; the panel through Selected) without drawing.
  void MarkSelected();
  // Plots value v of all records in the form Check1 sets.
  void DrawChart(int v);
  // The chart brought up to the published records, keeping its zoom and the selected value.
  void RefreshChart();
  // After a load: the values LeadAfterLoad chose.
  void SelectAfterLoad();
  void UpdateStatistics();
  // The selected value against x_ (not time or records).
  void DrawScatter();
  bool Scattered() const { return x_ != PlotX::kTime && x_ != PlotX::kRecord; }
  // The Plot Against actions: checked as x_ is, the orbit's enabled as the elements allow.
  void CheckAgainst();
  void EnableOrbitChoices(const OrbitInputs* inputs);
  ChartForm FormChosen() const;

  const RecordSession& session_;
  MissionViews& mission_;
  ViewPacer& pacer_;
  const AnalysisController& analysis_;
  std::function<std::int64_t()> shown_record_;
  std::string decimal_point_;
  QAction* time_axis_;
  ChartOrbit* orbit_ = nullptr;
  PlotX x_ = PlotX::kRecord;
  int x_value_ = 0;
  bool syncing_time_axis_ = false;  // Plot Against is setting View ▸ Time axis
  QActionGroup* against_ = nullptr;  // View ▸ Plot Against's choices
  // The values charted after the load running; the values came back from the per-user settings
  // and are kept for the next load.
  std::vector<int> after_load_{kValueAfterLoad};
  bool keep_for_next_load_ = false;
  int marked_ = -1;  // the value the panel marks as selected
  // Controls named as the window's design names them.
  QGroupBox* Frame1;                  // chart group, caption = the values charted
  TrendChart* MSChart1;               // the trend chart
  QCheckBox* Check1;                  // "B": bars when checked, line otherwise
  QLabel* ChartStatistics = nullptr;  // minimum, maximum and mean under the chart
};

}  // namespace veskar1::window
