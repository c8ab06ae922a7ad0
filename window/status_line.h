// The status line (Text4): the window's last report, followed by what the analysis says of the
// record shown ("3 values out of limits"); red while a live record shown has a value in red; the
// not-logging warning while a live source cannot write its receiver log. A text too long for the
// line loses its middle, and the tool tip holds it whole.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QPalette>
#include <QString>
#include <functional>

class QAction;
class QTimer;

namespace veskar1::window {

class ActivityStrip;
class RecordSession;

// A read-only text box without a frame on the window's own background; text_colour, when valid,
// is its text's colour.
void MakeBareBox(QLineEdit* box, const QColor& text_colour);

// The width in pixels that box shows a text in without scrolling it.
int TextRoom(const QLineEdit* box);

class StatusLine : public QLineEdit {
  Q_OBJECT

 public:
  // What the analysis says of the record shown: its text after the report, and whether the line
  // turns red.
  struct RecordPart {
    QString text;
    bool red = false;
  };

  // The live source's receiver log is read from session.
  StatusLine(const RecordSession& session, QWidget* parent);

  // Where the record part comes from; asked at every Show.
  void SetRecordPart(std::function<RecordPart()> part) { record_part_ = std::move(part); }
  // Each report replaces the previous one (a note too); the line is shown anew.
  void SetMessage(const QString& text);
  // A note on a gesture that did nothing ("at most 4 values share the chart"): shown as a report
  // is, it gives way by itself after a few seconds, unless a report replaced it first.
  void SetNote(const QString& text);
  // How long a note stays (tests shorten it).
  void SetNoteMs(int ms);
  const QString& Message() const { return message_; }
  // Shows the report, the record part and the warning as they are now.
  void Show();
  // Something now covers the line from x on: its text is cut to fit left of it, keeping both ends.
  void KeepLeftOf(int x);

  // The live activities' indicators: kept at the line's right end, in at most a share of its
  // width, the text left of them.
  void SetSide(ActivityStrip* side);

  bool InRed() const { return red_; }
  bool NotLoggingShown() const { return not_logging_icon_ != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayOutSide();
  // text, followed by the not-logging warning while a running session cannot write its receiver
  // log; the warning's icon and colours put on or taken off.
  QString WithLoggingWarning(const QString& text);

  const RecordSession& session_;
  std::function<RecordPart()> record_part_;
  QString message_;
  QTimer* note_timer_;  // running while the message is a note
  QColor designed_colour_;
  bool red_ = false;
  QAction* not_logging_icon_ = nullptr;
  QPalette palette_;  // the line's colours without the warning
  ActivityStrip* side_ = nullptr;
};

}  // namespace veskar1::window
