#pragma once
// A page opened in headless Chromium as a user's browser opens a file: the document it built, its
// screenshot, and what it complained of. The browser keeps its profile in a folder of the test's.
#include <QString>
#include <QStringList>

#include <optional>

namespace records::charts::test {

struct BrowserView {
  QString dom;          // the document after parsing, as --dump-dom prints it
  QStringList errors;   // console errors, uncaught exceptions and requests the page made
};

// The chromium program, or empty when it is not installed.
QString ChromiumProgram();

// Opens `page` (a file) and dumps its document; nullopt with `why` set when the browser did not run.
std::optional<BrowserView> OpenPage(const QString& page, const QString& profileDir, QString* why);
// Writes a screenshot of the page at the window size; false with `why` set when none was written.
bool ScreenshotPage(const QString& page, const QString& png, int width, int height, const QString& profileDir,
                    QString* why);

// Prints the page to a PDF as the browser's print does (its print style, no header or footer); false with `why`.
bool PrintPage(const QString& page, const QString& pdf, const QString& profileDir, QString* why);

}  // namespace records::charts::test
