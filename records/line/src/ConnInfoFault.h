#pragma once
// Where a connection string that libpq refused is wrong, said without any piece of the text that could be a
// password: libpq's own reason quotes the word it stopped at, which may be a password written without its key
// or a URI's value with a stray '%'.
#include <QString>

namespace records {

// The fault as "which key or position": a key is named only when it is one libpq knows or stands before its
// '=' and decodes cleanly; any other piece is told by its position (characters counted from 1). Empty when
// the text holds none of the faults looked for; the caller then says that libpq refused it, without a reason.
QString ConnInfoFault(const QString& text);

// Whether libpq knows `key` as a setting.
bool IsLibpqKey(const QString& key);

}  // namespace records
