// View ▸ Map with a track of 1,000,000 records: one redraw of the whole map (coastlines, night
// side, station, next pass, the track thinned to its pixels, marker), with a timestamp on every
// record (a million track points) and on every tenth; and, once, the computation of the track's
// points that the redraws share. Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <memory>

#include "orbit/element_set.h"
#include "orbit/record_orbit.h"
#include "tests/orbit/low_orbit.h"
#include "tests/window/generated_records.h"
#include "tests/window/session_records.h"
#include "tools/kiss_log_writer.h"
#include "window/form1.h"
#include "window/map_window.h"

namespace {

using veskar1::window::Form1;

constexpr std::int64_t kRecords = 1'000'000;
constexpr double kRecordStepSeconds = 1;
const QSize kMapSize(1600, 860);

// The orbit's plane holds the Sun's direction at the start of May 2024: each revolution passes
// through the Earth's shadow.
std::shared_ptr<const veskar1::OrbitInputs> Inputs(veskar1::UnixSeconds epoch) {
  auto inputs = std::make_shared<veskar1::OrbitInputs>();
  inputs->history = veskar1::ElementHistory({veskar1::testing::LowOrbitSet(epoch, 38)});
  inputs->station.located = true;
  inputs->station.place = {50, 10, 0};
  inputs->station.min_elevation_deg = 10;
  return inputs;
}

// records_per_timestamp records under each timestamp, a second a record: 11.6 days of
// continuous track, some 180 revolutions over the whole map.
void MapRedraw(benchmark::State& state) {
  const std::int64_t per_timestamp = state.range(0);
  const veskar1::UnixSeconds start = veskar1::UnixTimeOf(2024, 5, 1, 0, 0, 0);
  Form1 form;
  form.show();
  veskar1::testing::ShowRecords(form, [&](veskar1::RecordStore& store) {
    for (std::int64_t i = 0; i < kRecords; ++i) {
      if (i % per_timestamp == 0) {
        const auto ms = static_cast<std::uint64_t>((start + i * kRecordStepSeconds) * 1000);
        store.SetTimestamp(veskar1::tools::UtcText(ms));
      }
      veskar1::Values values;
      veskar1::testing::GeneratedValues(i + 1, values);
      const auto frame = veskar1::tools::EncodeTelemetryPayload(values);
      store.Append(veskar1::Bytes(frame.data(), frame.size()));
    }
    store.Publish();
  });
  form.Orbit().Set(Inputs(start));
  form.Scroller().MoveTo(kRecords / 2);
  auto& map = form.Map();
  map.resize(kMapSize);
  map.Open();
  QImage image(map.size(), QImage::Format_ARGB32_Premultiplied);
  QElapsedTimer first;
  first.start();
  map.render(&image);  // computes the track's points, reads the coastlines
  const double first_ms = static_cast<double>(first.nsecsElapsed()) / 1e6;
  for (auto _ : state) {
    map.render(&image);
  }
  state.counters["points"] = static_cast<double>(map.Track().Points().size());
  state.counters["first_draw_ms"] = first_ms;
}

}  // namespace

BENCHMARK(MapRedraw)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
