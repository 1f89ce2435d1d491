#pragma once
// report: the yield of a span as one HTML page that any browser opens offline and prints on A4.
#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

#include "Commands.h"

namespace records::cli {

int RunReport(const Context& context);

// The run's application object. The report draws its charts through Qt's widgets, which need a QApplication
// (on the offscreen platform unless one is set: a report needs no screen); the other commands keep a plain
// QCoreApplication, which needs no display libraries at all.
struct Application {
  std::unique_ptr<QTemporaryDir> runtimeDir;  // the report's, where the user has none; outlives `app`
  std::unique_ptr<QCoreApplication> app;
};
Application MakeApplication(int& argc, char** argv);

}  // namespace records::cli
