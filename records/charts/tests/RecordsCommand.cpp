/*
 * Runs the build's records program with stdout and stderr merged and a two-minute limit. It
 * returns -1 when the program failed to start, hung or crashed, and otherwise its exit code.
 */
#include "RecordsCommand.h"

#include <QProcess>

namespace records::charts::test {

int RunRecordsCommand(const QStringList& arguments, QString* output) {
  QProcess command;
  command.setProcessChannelMode(QProcess::MergedChannels);
  command.start(QStringLiteral(QRV_RECORDS_CLI), arguments);
  const bool ended = command.waitForStarted() && command.waitForFinished(120'000);
  *output = QString::fromUtf8(command.readAll());
  if (!ended || command.exitStatus() != QProcess::NormalExit) {
    command.kill();
    command.waitForFinished();
    return -1;
  }
  return command.exitCode();
}

}  // namespace records::charts::test
