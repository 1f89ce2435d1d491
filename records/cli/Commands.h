#pragma once
// The commands of qrv-records. Each checks its own arguments first (a bad one exits 1 before any database is
// opened), then opens the database through the context and prints its answer.
#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QTextStream>

#include <functional>

#include "Output.h"

namespace records::cli {

struct Context {
  const QCommandLineParser& parser;
  QStringList args;            // the positional arguments after the command's name
  QList<QByteArray> argBytes;  // the same, as the bytes given on the command line
  Format format;
  QTextStream& out;
  QTextStream& err;
  // Opens the database the options name; an exit code, kExitOk with `db` set when open.
  std::function<int(QSqlDatabase*& db)> open;
};

struct Command {
  const char* name;
  const char* synopsis;  // for --help
  int (*run)(const Context& context);
};

int RunYield(const Context& context);
int RunModule(const Context& context);
int RunLineSchema(const Context& context);

// Options only some commands take: a command refuses those of another.
bool RefuseOptions(const Context& context, const QStringList& names);
// A span whose --since is not before its --until holds no time: refused rather than answered with an empty table.
bool RefuseEmptySpan(const Context& context, qint64 sinceUtcMs, qint64 untilUtcMs);

}  // namespace records::cli
