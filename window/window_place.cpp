// The main window's place on the screen, kept between runs.
#include "window/window_place.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QSaveFile>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <utility>

#include "window/panel_layout.h"
#include "window/screen_place.h"
#include "window/value_panel.h"
#include "window/window_fit.h"

namespace veskar1::window {

namespace {

// Before a window manager has framed the window, its title bar is not known: this much is kept
// free above the window on a screen too small for it.
constexpr int kTitleBarAllowance = 32;
constexpr int kFrameAllowance = 8;
// Names a file to which the window writes its layout (LayoutReport) whenever it changes.
constexpr char kLayoutReportVariable[] = "VESKAR1_LAYOUT_REPORT";

const char* ArrangementName(Arrangement arrangement) {
  switch (arrangement) {
    case Arrangement::kDesigned:
      return "designed";
    case Arrangement::kChartBeside:
      return "beside";
    case Arrangement::kPanelWide:
      return "wide";
  }
  return "";
}

// Where the window's size and place are kept: the per-user settings of this program (not the
// settings file the program reads).
QSettings PlaceSettings() {
  return QSettings(QSettings::UserScope, QCoreApplication::applicationName(), "window");
}

// The frame the window manager put around window, as far as Qt knows it yet (none before the
// window is framed).
QMargins FrameMargins(const QWidget* window) {
  const QRect inner = window->geometry(), outer = window->frameGeometry();
  return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
}

// Calls done once, when window is first exposed: by then the window manager has framed it.
class FirstExpose : public QObject {
 public:
  FirstExpose(QWindow* window, std::function<void()> done)
      : QObject(window), done_(std::move(done)) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && done_) {
      watched->removeEventFilter(this);
      std::exchange(done_, nullptr)();
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> done_;
};

// Gives window, framed and in its normal state, all of its screen's available area.
void FillAvailableArea(QWidget* window) {
  const QScreen* screen = window->screen();
  const QMargins frame = FrameMargins(window);
  if (screen == nullptr || frame.isNull() || window->windowState() != Qt::WindowNoState) return;
  const QRect available = screen->availableGeometry();
  window->setGeometry(PlaceInside(available, available.size().shrunkBy(frame), frame));
}

}  // namespace

WindowPlace::WindowPlace(QMainWindow* window, ElasticClient* client, bool place_on_screen)
    : QObject(window), window_(window), client_(client), place_on_screen_(place_on_screen) {
  if (const QString report = qEnvironmentVariable(kLayoutReportVariable); !report.isEmpty()) {
    client_->SetLaidOut([this, report] {
      // After the window's other parts (menu bar, scroll bars) have taken their new places.
      QTimer::singleShot(0, this, [this, report] { WriteLayoutReport(report); });
    });
  }
}

void WindowPlace::Place() {
  if (placed_) return;
  placed_ = true;
  if (!place_on_screen_) {
    CentreOnScreen(window_);
    return;
  }
  const QSize menu_bar(0, window_->menuBar()->sizeHint().height());
  const QByteArray saved = PlaceSettings().value("geometry").toByteArray();
  const bool restored = !saved.isEmpty() && window_->restoreGeometry(saved);
  const QScreen* screen = window_->screen();
  if (screen == nullptr) return;
  // Qt moves a top-level window by its frame, as far as it knows the frame yet.
  const QMargins known = FrameMargins(window_);
  const QMargins frame = known.isNull() ? QMargins(kFrameAllowance, kTitleBarAllowance,
                                                   kFrameAllowance, kFrameAllowance)
                                        : known;
  const QSize room = screen->availableGeometry().size().shrunkBy(frame);
  // A remembered size stays unless the client would scroll in it where it need not (a size kept
  // before the client could arrange itself to fit).
  if (restored &&
      (window_->isMaximized() || window_->isFullScreen() ||
       client_->Plan(window_->size() - menu_bar).fits || !client_->Plan(room - menu_bar).fits)) {
    return;
  }
  const QSize wanted = OpeningSize(client_->Designed() + menu_bar, room);
  const QRect place = PlaceInside(screen->availableGeometry(), wanted, frame);
  window_->resize(place.size());
  window_->move(place.topLeft() - QPoint(known.left(), known.top()));
  if (known.isNull() && wanted == room) {
    // All the room, less a guessed frame: once the window manager has framed the window, the
    // room less the real frame, so that a frame thinner than guessed leaves no room unused.
    if (QWindow* handle = window_->windowHandle()) {
      new FirstExpose(handle, [this] { FillAvailableArea(window_); });
    }
  }
}

void WindowPlace::Save() const {
  if (!place_on_screen_ || !placed_) return;
  PlaceSettings().setValue("geometry", window_->saveGeometry());
}

void WindowPlace::WriteLayoutReport(const QString& path) const {
  static const QStringList kReported = [] {
    QStringList names;
    for (const GroupPlace& place : kGroupPlaces) names << GroupObjectName(place.group);
    names << "Frame1"
          << "MSChart1"
          << "OrbitLine"
          << "ChartStatistics"
          << "Check1"
          << "Command1"
          << "Text4"
          << "Text2"
          << "HScroll1";
    return names;
  }();
  QSaveFile file(path);  // whole or not at all: the reader may look at any moment
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(QString("arrangement %1\n").arg(ArrangementName(client_->Current())).toUtf8());
  file.write(LayoutReport(window_, kReported).toUtf8());
  file.commit();
}

}  // namespace veskar1::window
