#pragma once
// A handler's start as the records keep it: its '@' fields as sent, the barcode's bytes, and its dual pair.
#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

struct StartFields {
  QString json;                       // {"BCD": "...", "TESTCNT": "3", ...}: every field as text, the first of a name
  std::optional<QByteArray> barcode;  // BCD, when the start has one
  bool dual = false;
  int dualLeft = -1;  // DUAL_SITE_L of a dual start
};

// The fields of a start packet's data; a packet holds at most kMaxStartFields of them.
StartFields ParseStartFields(std::string_view data);
