// line-schema: the line's owner creates or upgrades the line's schema, the one write this command makes. A
// station started under the owner's role would do it too, but it would send its runs as the owner and so claim
// its file id and station id for that role, which its own role is then refused.
#include "Commands.h"
#include "Exit.h"
#include "LineOpen.h"

namespace records::cli {

int RunLineSchema(const Context& context) {
  if (!RefuseOptions(context, {"db", "lot", "since", "until", "station", "by", "out", "hex"})) return kExitBadArgument;
  if (!context.parser.isSet("line") || !context.args.isEmpty()) {
    context.err << "qrv-records: line-schema takes --line CONNINFO, naming the line's owner, and nothing else\n";
    return kExitBadArgument;
  }
  QString said;
  QString error;
  LineOpening opening;
  const int code = UpgradeLineSchema(context.parser.value("line"), &said, &error, &opening);
  if (!opening.warning.isEmpty()) context.err << "qrv-records: " << opening.warning << '\n';
  if (code != kExitOk) {
    context.err << "qrv-records: " << error << '\n';
    return code;
  }
  context.out << said << '\n';
  return kExitOk;
}

}  // namespace records::cli
