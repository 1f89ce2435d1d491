#pragma once
// The application object: one copy per program folder, the task-bar mode, the main window.
#include <memory>

class QApplication;

class CQRVBaseApp {
 public:
  CQRVBaseApp(int& argc, char** argv);
  ~CQRVBaseApp();
  CQRVBaseApp(const CQRVBaseApp&) = delete;
  CQRVBaseApp& operator=(const CQRVBaseApp&) = delete;

  // The whole start-up and run; returns the process exit code (non-zero when another copy runs here).
  int InitInstance();

 private:
  int& m_argc;
  char** m_argv;
  std::unique_ptr<QApplication> m_app;
};
