// The line database's link as the Yield window says it: what an engineer needs to judge an outage.
#include <gtest/gtest.h>

#include "LineStateText.h"

TEST(LineStateTextTest, SaysTheLinkTheWaitingRunsAndSinceWhenAnOutageLasts) {
  struct Case {
    records::LineState state;
    const char* text;
  };
  const Case cases[] = {
      {{true, 0, {}, 0}, "Line database: connected, 0 runs waiting"},
      {{true, 1, {}, 0}, "Line database: connected, 1 run waiting"},
      {{false, 42, QStringLiteral("could not connect to server:\n  Connection refused"), 1765573200000},
       "Line database: not reached since 2025-12-12 21:00:00 UTC, 42 runs waiting: could not connect to server: "
       "Connection refused"},
      {{false, 3, QStringLiteral("the line's schema is at version 2, this station writes 1"), 0},
       "Line database: not reached, 3 runs waiting: the line's schema is at version 2, this station writes 1"},
      // A lock held on the server: the runs wait while the statement does, and through its retries.
      {{true, 16, {}, 1765573200000, true},
       "Line database: waiting for the server since 2025-12-12 21:00:00 UTC, 16 runs waiting"},
      {{false, 17, QStringLiteral("canceling statement due to statement timeout"), 1765573200000, true},
       "Line database: waiting for the server since 2025-12-12 21:00:00 UTC, 17 runs waiting: canceling statement due "
       "to statement timeout"},
      // Reached, and the station's runs refused: why is the machine name its user was not given.
      {{false, 5, QStringLiteral("refuses runs of the machine name 'MACHINE_7' from its user station_08"),
        1765573200000, false, true},
       "Line database: refuses the station's runs since 2025-12-12 21:00:00 UTC, 5 runs waiting: refuses runs of the "
       "machine name 'MACHINE_7' from its user station_08"},
      // The line's word on the station's id stands beside the link, working or not.
      {{true, 0, {}, 0, false, false, QStringLiteral("[RECORDS] the line's database has runs of more than one\n machine name")},
       "Line database: connected, 0 runs waiting. [RECORDS] the line's database has runs of more than one machine name"},
      {{false, 2, QStringLiteral("connection refused"), 0, false, false, QStringLiteral("two machine names")},
       "Line database: not reached, 2 runs waiting: connection refused. two machine names"},
  };
  for (const Case& c : cases) EXPECT_EQ(LineStateText(c.state).toStdString(), c.text);
}
