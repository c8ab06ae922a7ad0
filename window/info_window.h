// The Info window: the program's title, version line, credits and picture, shown beside the
// main window without blocking it.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;

namespace veskar1::window {

// The version line: "Version <kVersion>    (December 1, 2013)".
QString InfoVersionLine();

class Info : public QWidget {
  Q_OBJECT

 public:
  // picture is the program's picture shown in Image1 and used as the window icon; without a
  // parent the window is a top-level window of its own.
  explicit Info(const QIcon& picture = QIcon(), QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const QString& text, QWidget* parent);

  // Controls of the window's design, named as in its layout.
  QLabel* Label1;  // title
  QLabel* Label3;  // credit line
  QLabel* Label8;  // call sign
  QLabel* Image1;  // the program's picture
  QFrame* Frame1;
  QLabel* Label2;  // version line, in Frame1
  QLabel* Label6;  // "Homepage:"
  QLabel* Label4;  // homepage address
  QLabel* Label7;  // "e-mail:"
  QLabel* Label5;  // e-mail address

  bool placed_ = false;  // centred on the screen at the first show
};

}  // namespace veskar1::window
