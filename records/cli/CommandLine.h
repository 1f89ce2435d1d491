#pragma once
// The command line as its bytes: a value that is no text in any encoding (a barcode as the handler sent it)
// reaches the command as given, where Qt's arguments would have replaced its bytes.
#include <QByteArray>
#include <QCommandLineOption>
#include <QList>

namespace records::cli {

// The command's options, for its parser and for the reading of its arguments' bytes.
QList<QCommandLineOption> CommandOptions();

// The positional arguments, the command's name first, skipping the options and the values of those that take
// one, as the command's parser reads them ("--" ends the options).
QList<QByteArray> PositionalBytes(int argc, const char* const* argv);

}  // namespace records::cli
