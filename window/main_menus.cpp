// The menu bar, built from one list per menu.
#include "window/main_menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace veskar1::window {

namespace {

// A command of menu, named for tests and shortcuts; owner: the window for commands it owns
// itself, else the menu.
QAction* Add(QMenu* menu, const char* text, const char* name, QObject* owner = nullptr,
             const QKeySequence& shortcut = {}) {
  // The action's Qt parent is owner when one is given, else the menu, so it is deleted along with
  // that parent; the menu does not take ownership through addAction.
  QAction* action = owner != nullptr ? new QAction(text, owner) : new QAction(text, menu);
  action->setObjectName(name);
  // The default empty key sequence leaves the command without a shortcut.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  menu->addAction(action);
  return action;
}

// The menu bar creates and owns the returned menu; its object name lets tests find it with
// findChild.
QMenu* AddMenu(QMenuBar* bar, const char* text, const char* name) {
  QMenu* menu = bar->addMenu(text);
  menu->setObjectName(name);
  return menu;
}

}  // namespace

// Menus and commands are added in the order they appear on screen, and each member's object name
// equals its member name. The window must already exist, since its menuBar() receives everything.
MainMenus BuildMainMenus(QMainWindow* window) {
  MainMenus m;
  QMenuBar* bar = window->menuBar();
  m.MnuFile = AddMenu(bar, "&File", "MnuFile");
  m.MenuFileOpen = Add(m.MnuFile, "&Open", "MenuFileOpen", nullptr, QKeySequence::Open);
  // Open Recent is created empty and parented to the window rather than the File menu, then
  // inserted as a submenu.
  m.MnuFileRecent = new QMenu("Open &Recent", window);
  m.MnuFileRecent->setObjectName("MnuFileRecent");
  m.MnuFile->addMenu(m.MnuFileRecent);
  m.MenuFileReload = Add(m.MnuFile, "Relo&ad", "MenuFileReload", nullptr, QKeySequence(Qt::Key_F5));
  // Passing window as owner parents these commands to the window itself instead of the File menu.
  m.MenuFileClose = Add(m.MnuFile, "&Close", "MenuFileClose", window, QKeySequence::Close);
  m.MenuFileExportRecords = Add(m.MnuFile, "&Export Records…", "MenuFileExportRecords", window);
  m.MnuFile->addSeparator();
  m.MenuFileLimits = Add(m.MnuFile, "Load &Limits…", "MenuFileLimits", window);
  m.MenuFileElements = Add(m.MnuFile, "Load Ele&ments…", "MenuFileElements", window);
  m.MnuFile->addSeparator();
  m.MenuFileConnect = Add(m.MnuFile, "Connect to &TNC…", "MenuFileConnect", window);
  m.MenuFileFollow = Add(m.MnuFile, "&Follow Log…", "MenuFileFollow", window);
  m.MenuFileDisconnect = Add(m.MnuFile, "D&isconnect", "MenuFileDisconnect", window);
  m.MnuFile->addSeparator();
  m.MenuFileExit =
      Add(m.MnuFile, "E&xit", "MenuFileExit", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Q));

  m.MnuSettings = AddMenu(bar, "&TLM File", "MnuSettings");
  m.WriteCSVFile = Add(m.MnuSettings, "Write &CSV File", "WriteCSVFile");
  m.WriteTLMFile = Add(m.MnuSettings, "Write &TLM File", "WriteTLMFile");
  m.MnuWriteMagFile = Add(m.MnuSettings, "Write &Mag File", "MnuWriteMagFile");
  m.WriteAlarmsFile = Add(m.MnuSettings, "Write &Alarms File", "WriteAlarmsFile");
  m.WritePassesFile = Add(m.MnuSettings, "Write &Passes File", "WritePassesFile");

  // Info is a plain action on the menu bar with no drop-down, so it is triggered directly when
  // clicked.
  m.MnuInfo = bar->addAction("&Info");
  m.MnuInfo->setObjectName("MnuInfo");

  m.MnuView = AddMenu(bar, "&View", "MnuView");
  m.MnuViewTable =
      Add(m.MnuView, "Records &table", "MnuViewTable", nullptr, QKeySequence(Qt::CTRL | Qt::Key_T));
  m.MnuViewTimeAxis = Add(m.MnuView, "Time &axis", "MnuViewTimeAxis");
  // A new checkable QAction starts unchecked, so the time axis starts off.
  m.MnuViewTimeAxis->setCheckable(true);
  // Plot Against, like Open Recent, starts as an empty submenu owned by the window.
  m.MnuViewPlotAgainst = new QMenu("Plot Again&st", window);
  m.MnuViewPlotAgainst->setObjectName("MnuViewPlotAgainst");
  m.MnuView->addMenu(m.MnuViewPlotAgainst);
  m.MnuViewGoTo =
      Add(m.MnuView, "&Go to...", "MnuViewGoTo", nullptr, QKeySequence(Qt::CTRL | Qt::Key_G));
  m.MnuView->addSeparator();
  m.MnuViewAlarms = Add(m.MnuView, "A&larms", "MnuViewAlarms");
  m.MnuViewPasses = Add(m.MnuView, "&Passes", "MnuViewPasses");
  m.MnuViewPreviousPass = Add(m.MnuView, "P&revious pass", "MnuViewPreviousPass", nullptr,
                              QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  m.MnuViewNextPass = Add(m.MnuView, "&Next pass", "MnuViewNextPass", nullptr,
                          QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  m.MnuView->addSeparator();
  m.MnuViewMap = Add(m.MnuView, "&Map", "MnuViewMap", nullptr, QKeySequence(Qt::CTRL | Qt::Key_M));
  m.MnuViewFrameBytes = Add(m.MnuView, "Frame &Bytes", "MnuViewFrameBytes", nullptr,
                            QKeySequence(Qt::CTRL | Qt::Key_B));
  // The struct only holds pointers, so returning it by value copies no widgets; Qt parents own
  // every object it points to.
  return m;
}

}  // namespace veskar1::window
