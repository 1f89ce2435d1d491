#pragma once
// The line database's link as one line of the Yield window: whether the server has the station's runs, how many
// wait for it, and since when it has not been reached, has left the station's statements unanswered or has refused
// the station's runs, and why.
#include <QString>

#include "records/LineState.h"

QString LineStateText(const records::LineState& state);
