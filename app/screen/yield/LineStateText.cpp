#include "LineStateText.h"

#include <QDateTime>

namespace {

// What the link is when it does not take runs: a server that was reached and refused them is not said unreached.
QString Outage(const records::LineState& state) {
  if (state.waitingForServer) return QStringLiteral("Line database: waiting for the server");
  if (state.refused) return QStringLiteral("Line database: refuses the station's runs");
  return QStringLiteral("Line database: not reached");
}

QString LinkText(const records::LineState& state) {
  const QString waiting = QStringLiteral("%1 run%2 waiting").arg(state.waiting).arg(state.waiting == 1 ? "" : "s");
  if (state.connected && state.lastError.isEmpty() && !state.waitingForServer)
    return QStringLiteral("Line database: connected, ") + waiting;
  QString text = Outage(state);
  if (state.errorSinceUtcMs > 0) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(state.errorSinceUtcMs, Qt::UTC);
    text += QStringLiteral(" since %1 UTC").arg(since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  text += QStringLiteral(", ") + waiting;
  if (!state.lastError.isEmpty()) text += QStringLiteral(": ") + state.lastError.simplified();
  return text;
}

}  // namespace

// What the line says of the station's runs stands beside the link's state, whatever that is.
QString LineStateText(const records::LineState& state) {
  const QString link = LinkText(state);
  return state.notice.isEmpty() ? link : link + QStringLiteral(". ") + state.notice.simplified();
}
