#include "LineStateText.h"

#include <QDateTime>

QString LineStateText(const records::LineState& state) {
  const QString waiting = QStringLiteral("%1 run%2 waiting").arg(state.waiting).arg(state.waiting == 1 ? "" : "s");
  if (state.connected && state.lastError.isEmpty() && !state.waitingForServer)
    return QStringLiteral("Line database: connected, ") + waiting;
  QString text = state.waitingForServer ? QStringLiteral("Line database: waiting for the server")
                                        : QStringLiteral("Line database: not reached");
  if (state.errorSinceUtcMs > 0) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(state.errorSinceUtcMs, Qt::UTC);
    text += QStringLiteral(" since %1 UTC").arg(since.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  }
  text += QStringLiteral(", ") + waiting;
  if (!state.lastError.isEmpty()) text += QStringLiteral(": ") + state.lastError.simplified();
  return text;
}
