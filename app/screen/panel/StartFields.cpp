#include "StartFields.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

#include "protocol_packet.h"

namespace {
// More fields than any start carries: the rest of an odd packet is not kept.
constexpr std::size_t kMaxStartFields = 256;

QString Text(const std::string& bytes) { return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())); }
}  // namespace

StartFields ParseStartFields(std::string_view data) {
  StartFields start;
  QJsonObject object;
  const std::vector<protocol::PacketField> fields = protocol::GetPacketFields(data);
  for (std::size_t i = 0; i < fields.size() && i < kMaxStartFields; ++i) {
    const protocol::PacketField& field = fields[i];
    const QString name = Text(field.name);
    if (object.contains(name)) continue;  // the handler's first value of a name is the one the start used
    object.insert(name, Text(field.value));
    if (field.name == "BCD") start.barcode = QByteArray(field.value.data(), static_cast<qsizetype>(field.value.size()));
    if (field.name == "DUAL") start.dual = field.value != "0" && !field.value.empty();
    if (field.name == "DUAL_SITE_L") start.dualLeft = std::atoi(field.value.c_str());
  }
  start.json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
  return start;
}
