// LINE_DB as libpq reads it: what reaches the driver, what a log may show, what is refused.
#include <gtest/gtest.h>

#include <QStringList>

#include "records/LineConnInfo.h"

namespace records {
namespace {

struct Case {
  const char* name;
  const char* text;
  bool accepted;
  bool passwordDropped;
  std::vector<const char*> optionsHold;  // pieces the driver's options must hold
  const char* errorHolds;                // when refused
};

// The settings whatever their order.
std::string Sorted(const QString& options) {
  QStringList pieces = options.split(';');
  pieces.sort();
  return pieces.join(';').toStdString();
}

class LineConnInfoTest : public ::testing::TestWithParam<Case> {};

TEST_P(LineConnInfoTest, ReadsWhatLibpqReads) {
  const Case& c = GetParam();
  QString error;
  const std::optional<LineConnInfo> info = ParseLineConnInfo(QString::fromUtf8(c.text), &error);
  ASSERT_EQ(info.has_value(), c.accepted) << error.toStdString();
  if (!info) {
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorHolds))) << error.toStdString();
    EXPECT_FALSE(error.contains("secret")) << error.toStdString();
    return;
  }
  EXPECT_EQ(info->passwordDropped, c.passwordDropped);
  for (const char* piece : c.optionsHold)
    EXPECT_TRUE(info->connectOptions.contains(QString::fromUtf8(piece))) << piece << " in " << info->connectOptions.toStdString();
  EXPECT_FALSE(info->connectOptions.contains("secret")) << info->connectOptions.toStdString();
  EXPECT_FALSE(info->shown.contains("secret")) << info->shown.toStdString();
  // The driver hands libpq the options with each ';' made a space: libpq must read back the same settings.
  QString again;
  const auto reread = ParseLineConnInfo(QString(info->connectOptions).replace(';', ' '), &again);
  ASSERT_TRUE(reread) << again.toStdString();
  EXPECT_EQ(Sorted(reread->connectOptions), Sorted(info->connectOptions));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineConnInfoTest,
    ::testing::Values(
        Case{"KeyValues", "host=/run/line dbname=line user=st", true, false,
             {"host='/run/line'", "dbname='line'", "user='st'", "connect_timeout='10'"}, ""},
        Case{"PasswordDropped", "host=db user=st password=secret", true, true, {"host='db'", "user='st'"}, ""},
        Case{"UriWithTls", "postgresql://st:secret@db.line:5433/line?sslmode=verify-full&sslrootcert=/etc/line/ca.pem",
             true, true,
             {"host='db.line'", "port='5433'", "user='st'", "sslmode='verify-full'", "sslrootcert='/etc/line/ca.pem'"}, ""},
        Case{"ServiceAndOwnTimeout", "service=line connect_timeout=3", true, false,
             {"service='line'", "connect_timeout='3'"}, ""},
        Case{"QuotesAndBackslashes", R"(application_name='it\'s a \\ name' host=db)", true, false,
             {R"(application_name='it\'s a \\ name')"}, ""},
        Case{"UnknownKey", "host=db bogus=1", false, false, {}, "bogus"},
        Case{"Unterminated", "host='db password=secret", false, false, {}, "LINE_DB"},
        Case{"SemicolonInValue", "host=db application_name='a;b'", false, false, {}, "';'"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A password in any shape libpq knows, read or refused: no message and no shown text holds a piece of it.
struct Secret {
  const char* name;
  const char* text;  // its password's pieces are Sq7x and Zr9k
  bool accepted;
};

class LineConnInfoSecret : public ::testing::TestWithParam<Secret> {};

TEST_P(LineConnInfoSecret, NoMessageHoldsThePassword) {
  const Secret& c = GetParam();
  QString error;
  const std::optional<LineConnInfo> info = ParseLineConnInfo(QString::fromUtf8(c.text), &error);
  EXPECT_EQ(info.has_value(), c.accepted) << error.toStdString();
  const QString said = info ? info->shown : error;
  for (const char* piece : {"Sq7x", "Zr9k"}) EXPECT_FALSE(said.contains(piece)) << said.toStdString();
  if (!info) {
    EXPECT_TRUE(error.startsWith("[RECORDS] LINE_DB is no PostgreSQL connection string")) << error.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineConnInfoSecret,
    ::testing::Values(
        Secret{"UriUnescapedPercent", "postgresql://st:Pa%ss_Sq7x@db/line", false},
        Secret{"UriSpaceInUser", "postgresql://st:Sq7x Zr9k@db/line", true},
        Secret{"UriQueryBadPercent", "postgresql://db/line?password=Sq7x%zz", false},
        Secret{"UriEncodedKeyBadPercent", "postgresql://db/line?%70assword=Sq7x%Zr9k", false},
        Secret{"UriAfterSpaces", "  postgresql://st:Sq7x%@db/line", false},
        Secret{"UnquotedSpace", "host=db password=Sq7x Zr9k user=st", false},
        Secret{"UnterminatedQuote", "host='db password=Sq7x Zr9k", false},
        Secret{"UpperCaseKey", "host=db PASSWORD=Sq7x", false},
        Secret{"SpaceAroundEquals", "host=db password = Sq7x Zr9k", false},
        Secret{"Quoted", "host=db password='Sq7x Zr9k'", true},
        Secret{"QuotedWithSemicolon", "host=db password='Sq7x;Zr9k'", true},
        Secret{"UriUser", "postgresql://st:Sq7x@db/line", true},
        Secret{"UriQuery", "postgresql://db/line?user=st&password=Sq7x", true},
        Secret{"ClientKeyPassword", "host=db sslpassword=Sq7x", true}),
    [](const ::testing::TestParamInfo<Secret>& info) { return std::string(info.param.name); });

// A dead server is noticed within seconds unless the text chooses its own time-outs.
TEST(LineConnInfo, TimeOutsDefaultUnlessTheTextSetsThem) {
  QString error;
  const auto own = ParseLineConnInfo("host=db connect_timeout=3 tcp_user_timeout=500", &error);
  ASSERT_TRUE(own) << error.toStdString();
  EXPECT_EQ(Sorted(own->connectOptions),
            "connect_timeout='3';host='db';keepalives_count='3';keepalives_idle='10';keepalives_interval='5';"
            "tcp_user_timeout='500'");
  const auto plain = ParseLineConnInfo("host=db", &error);
  ASSERT_TRUE(plain) << error.toStdString();
  EXPECT_EQ(Sorted(plain->connectOptions),
            "connect_timeout='10';host='db';keepalives_count='3';keepalives_idle='10';keepalives_interval='5';"
            "tcp_user_timeout='10000'");
  EXPECT_EQ(plain->shown.toStdString(), "host='db'");
}

}  // namespace
}  // namespace records
