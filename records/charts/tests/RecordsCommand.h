#pragma once
// The qrv-records program of this build, run as the line engineer runs it.
#include <QString>
#include <QStringList>

namespace records::charts::test {

// The exit code (-1 when it did not run to its end); `output` gets standard output and error together.
int RunRecordsCommand(const QStringList& arguments, QString* output);

}  // namespace records::charts::test
