#pragma once
// report: the yield of a span as one HTML page that any browser opens offline and prints on A4.
#include <QCoreApplication>

#include <memory>

#include "Commands.h"

namespace records::cli {

int RunReport(const Context& context);

// The run's application object. The report draws its charts through Qt's widgets, which need a QApplication
// (on the offscreen platform unless one is set: a report needs no screen); the other commands keep a plain
// QCoreApplication, which needs no display libraries at all.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv);

}  // namespace records::cli
