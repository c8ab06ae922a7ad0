// The record scroller (HScroll1) and the record counter (Text2) beside it: which record the
// window shows, stepping from the keyboard anywhere in the window (Left and Right one record,
// Page Up and Down a page, Home and End), "Go to" a record number or a UTC time.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

#include "views/record_navigation.h"

class QFont;
class QLineEdit;
class QScrollBar;
class QWidget;

namespace veskar1 {
class MissionViews;
}

namespace veskar1::window {

class ElasticClient;
class RecordSession;
class ViewPacer;
struct ViewUpdate;

// The record counter's text: "#n / N", and "#0 / 0" without records.
QString PositionText(std::int64_t shown, std::int64_t count);
// Shows text in box in largest or, where it would not fit whole, in the largest smaller size at
// which it fits: a QLineEdit scrolls a text wider than itself and cuts off its start.
void ShowFitted(QLineEdit* box, const QString& text, const QFont& largest);

class RecordScroller : public QObject {
  Q_OBJECT

 public:
  // Builds HScroll1 and Text2 in client; "Go to" reads mission's record times of the records
  // session has announced; the keys step records anywhere in window unless a text field has the
  // keyboard.
  RecordScroller(const RecordSession& session, MissionViews& mission, const ViewPacer& pacer,
                 QWidget* client, QWidget* window);

  void Anchor(ElasticClient* client) const;
  // The record shown.
  std::int64_t Shown() const;

  // The scroller's range and, live on the last record, its position; the counter.
  void Follow(const ViewUpdate& update);
  // Tells the record shown again (after a refresh).
  void ShowCurrent();
  // Moves to record n (clipped to the records).
  void MoveTo(std::int64_t n);
  // Steps as the key does from the shown record.
  void Step(StepKey key);
  // Moves to the record a typed text names (a number or a UTC time); false, and the reason on the
  // status line, when it names none.
  bool GoToText(const QString& text);
  // Opens the "Go to" box (Ctrl+G); its text goes to GoToText.
  void AskGoTo();

 signals:
  // Record n is the one shown: after a move, and after every refresh.
  void RecordShown(qint64 n);
  // The user moved to record n.
  void Moved(qint64 n);
  void Status(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowPosition();

  const RecordSession& session_;
  MissionViews& mission_;
  const ViewPacer& pacer_;
  QWidget* window_;
  QLineEdit* Text2;      // record position "#n / N"
  QScrollBar* HScroll1;  // record scroller
};

}  // namespace veskar1::window
