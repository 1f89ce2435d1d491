/*
 * Drives a headless Chromium process once per page. Each call builds the shared flags around the
 * caller's profile folder, then adds its own mode and the page's file URL. The modes are a DOM
 * dump with a network log, a screenshot, or a PDF. Each run must end within two minutes. OpenPage
 * then collects console complaints from standard error and the addresses in the network log,
 * leaving out the browser's own hosts. Screenshot and print delete any old output first, so a file
 * that exists afterwards was written by this run.
 */
#include "HeadlessBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace records::charts::test {
namespace {

// Limit for the whole run to finish once started; a page that never settles fails rather than
// hanging the test.
constexpr int kBrowserMs = 120'000;
// Requests the browser makes for itself (updates, accounts, dictionaries) whatever page it shows.
const QRegularExpression kBrowserOwn(QStringLiteral(R"(^https?://([a-z0-9.-]+\.)?(google\.com|googleapis\.com|gvt1\.com)/)"));

// --enable-logging=stderr is what puts console messages on standard error for ConsoleErrors. The
// profile folder keeps each run's state inside the test's own directory.
QStringList CommonArguments(const QString& profileDir) {
  return {QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
          QStringLiteral("--user-data-dir=") + profileDir, QStringLiteral("--no-first-run"),
          QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
          QStringLiteral("--disable-sync"), QStringLiteral("--disable-extensions"),
          QStringLiteral("--enable-logging=stderr"), QStringLiteral("--v=0")};
}

bool Run(const QStringList& arguments, QByteArray* out, QByteArray* err, QString* why) {
  QProcess browser;
  browser.start(ChromiumProgram(), arguments);
  // A failed start or a timeout kills the process and waits for it, so no browser outlives this
  // call.
  if (!browser.waitForStarted() || !browser.waitForFinished(kBrowserMs)) {
    browser.kill();
    browser.waitForFinished();
    *why = QStringLiteral("chromium did not run to its end: ") + browser.errorString();
    return false;
  }
  *out = browser.readAllStandardOutput();
  *err = browser.readAllStandardError();
  // A crash or a nonzero exit also fails, with the last 2000 bytes of standard error as the
  // reason.
  if (browser.exitStatus() != QProcess::NormalExit || browser.exitCode() != 0) {
    *why = QStringLiteral("chromium ended with %1: %2").arg(browser.exitCode()).arg(QString::fromUtf8(err->right(2000)));
    return false;
  }
  return true;
}

// The console's errors and uncaught exceptions, from the browser's log.
QStringList ConsoleErrors(const QByteArray& log) {
  QStringList errors;
  // Matching is by substring per log line, so each matching line counts once, whatever else it
  // holds.
  for (const QByteArray& line : log.split('\n')) {
    const QString text = QString::fromUtf8(line);
    if (text.contains(QStringLiteral(":CONSOLE")) || text.contains(QStringLiteral("Uncaught")) ||
        text.contains(QStringLiteral("net::ERR_")) || text.contains(QStringLiteral("Failed to load")))
      errors << text;
  }
  return errors;
}

// Every address the network log shows requested, but the browser's own.
QStringList PageRequests(const QString& netLog) {
  QFile file(netLog);
  // An unreadable log becomes one error entry, so a test expecting no errors fails instead of
  // passing on an empty list.
  if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("no network log ") + netLog};
  static const QRegularExpression url(QStringLiteral(R"re("url":"([^"]+)")re"));
  QStringList requests;
  for (auto match = url.globalMatch(QString::fromUtf8(file.readAll())); match.hasNext();) {
    const QString address = match.next().captured(1);
    // Addresses matching kBrowserOwn are skipped. Entries are prefixed "requested " so they read
    // as complaints beside the console errors.
    if (!kBrowserOwn.match(address).hasMatch() && !requests.contains(address)) requests << QStringLiteral("requested ") + address;
  }
  return requests;
}

}  // namespace

QString ChromiumProgram() {
  // The first name found on PATH wins: "chromium", then "chromium-browser".
  for (const char* name : {"chromium", "chromium-browser"})
    if (const QString found = QStandardPaths::findExecutable(QLatin1String(name)); !found.isEmpty()) return found;
  return {};
}

std::optional<BrowserView> OpenPage(const QString& page, const QString& profileDir, QString* why) {
  const QString netLog = QDir(profileDir).filePath(QStringLiteral("net-log.json"));
  QStringList arguments = CommonArguments(profileDir);
  // --dump-dom prints the parsed document to standard output, which becomes BrowserView::dom.
  arguments << QStringLiteral("--log-net-log=") + netLog << QStringLiteral("--dump-dom")
            << QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toString();
  QByteArray out, err;
  if (!Run(arguments, &out, &err, why)) return std::nullopt;
  BrowserView view{QString::fromUtf8(out), ConsoleErrors(err) + PageRequests(netLog)};
  return view;
}

bool ScreenshotPage(const QString& page, const QString& png, int width, int height, const QString& profileDir,
                    QString* why) {
  // Removing the old screenshot first means its existence after the run proves this run wrote it.
  QFile::remove(png);
  QStringList arguments = CommonArguments(profileDir);
  arguments << QStringLiteral("--hide-scrollbars") << QStringLiteral("--screenshot=") + png
            << QStringLiteral("--window-size=%1,%2").arg(width).arg(height)
            << QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toString();
  QByteArray out, err;
  if (!Run(arguments, &out, &err, why)) return false;
  if (!QFileInfo::exists(png)) *why = QStringLiteral("chromium wrote no screenshot: ") + QString::fromUtf8(err.right(2000));
  return QFileInfo::exists(png);
}

bool PrintPage(const QString& page, const QString& pdf, const QString& profileDir, QString* why) {
  QFile::remove(pdf);
  QStringList arguments = CommonArguments(profileDir);
  arguments << QStringLiteral("--no-pdf-header-footer") << QStringLiteral("--print-to-pdf=") + pdf
            << QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath()).toString();
  QByteArray out, err;
  if (!Run(arguments, &out, &err, why)) return false;
  if (!QFileInfo::exists(pdf)) *why = QStringLiteral("chromium wrote no PDF: ") + QString::fromUtf8(err.right(2000));
  return QFileInfo::exists(pdf);
}

}  // namespace records::charts::test
