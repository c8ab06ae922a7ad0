// The main window's menu bar as its design names it: every menu and command with its object name
// (equal to the member's name), text and shortcut, in the order shown. The window connects the
// commands to the parts that carry them out.
#pragma once

class QAction;
class QMainWindow;
class QMenu;

namespace veskar1::window {

struct MainMenus {
  QMenu* MnuFile = nullptr;
  QAction* MenuFileOpen = nullptr;
  QMenu* MnuFileRecent = nullptr;            // "Open Recent"
  QAction* MenuFileReload = nullptr;         // F5: loads the session's files again
  QAction* MenuFileClose = nullptr;          // empties the window
  QAction* MenuFileExportRecords = nullptr;  // the analysis table
  QAction* MenuFileLimits = nullptr;         // "Load Limits…"
  QAction* MenuFileElements = nullptr;       // "Load Elements…"
  QAction* MenuFileConnect = nullptr;        // live: a TNC over TCP or serial
  QAction* MenuFileFollow = nullptr;         // live: a growing log
  QAction* MenuFileDisconnect = nullptr;     // ends the live source
  QAction* MenuFileExit = nullptr;           // the network's commands come before it
  QMenu* MnuSettings = nullptr;              // "TLM File"
  QAction* WriteCSVFile = nullptr;
  QAction* WriteTLMFile = nullptr;
  QAction* MnuWriteMagFile = nullptr;
  QAction* WriteAlarmsFile = nullptr;
  QAction* WritePassesFile = nullptr;
  QAction* MnuInfo = nullptr;
  QMenu* MnuView = nullptr;
  QAction* MnuViewTable = nullptr;     // "Records table"
  QAction* MnuViewTimeAxis = nullptr;  // "Time axis", off at start
  QMenu* MnuViewPlotAgainst = nullptr;  // "Plot Against": the chart's x (window/chart_view.h)
  QAction* MnuViewGoTo = nullptr;      // "Go to..." (Ctrl+G)
  QAction* MnuViewAlarms = nullptr;
  QAction* MnuViewPasses = nullptr;
  QAction* MnuViewPreviousPass = nullptr;  // Ctrl+Page Up
  QAction* MnuViewNextPass = nullptr;      // Ctrl+Page Down
  QAction* MnuViewMap = nullptr;           // Ctrl+M: the ground track on a world map
  QAction* MnuViewFrameBytes = nullptr;    // Ctrl+B: the record shown as its frame's bytes
};

// Builds window's menu bar.
MainMenus BuildMainMenus(QMainWindow* window);

}  // namespace veskar1::window
