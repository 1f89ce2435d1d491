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
        Case{"UnknownKey", "host=db bogus=1", false, false, {}, "setting 2 (at character 9): its key is none libpq knows"},
        Case{"Unterminated", "host='db password=secret", false, false, {}, "LINE_DB"},
        Case{"SemicolonInValue", "host=db application_name='a;b'", false, false, {}, "';'"},
        Case{"ClientKeyPasswordDropped", "host=db sslkey=/etc/line/key.pem sslpassword=secret", true, true,
             {"host='db'", "sslkey='/etc/line/key.pem'"}, ""},
        // libpq would send such a dbname whole to the server as a database's name.
        Case{"UriAsDbname", "dbname=postgresql://st:secret@db/line", false, false, {},
             "the value of dbname is a connection"},
        Case{"SettingsAsDbname", "dbname='host=db password=secret'", false, false, {},
             "the value of dbname is a connection"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A password in any shape libpq knows, read or refused: no message and no shown text holds a piece of it, and a
// refusal names the key or the position that is wrong.
struct Secret {
  const char* name;
  const char* text;  // its password's pieces are Sq7x and Zr9k
  bool accepted;
  const char* refusalSays;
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
    EXPECT_TRUE(error.startsWith("[RECORDS] LINE_DB is no PostgreSQL connection string libpq reads: " +
                                 QString::fromUtf8(c.refusalSays)))
        << error.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, LineConnInfoSecret,
    ::testing::Values(
        Secret{"UriUnescapedPercent", "postgresql://st:Pa%ss_Sq7x@db/line", false,
               "the URI's password has a '%' at character 19 without two hex digits after it"},
        Secret{"UriSpaceInUser", "postgresql://st:Sq7x Zr9k@db/line", true, ""},
        Secret{"UriQueryBadPercent", "postgresql://db/line?password=Sq7x%zz", false,
               "the value of query parameter 1 of the URI (at character 22), password, has a '%' at character 35"},
        Secret{"UriEncodedKeyBadPercent", "postgresql://db/line?%70assword=Sq7x%Zr9k", false,
               "the value of query parameter 1 of the URI (at character 22), password, has a '%' at character 37"},
        Secret{"UriMisspeltKeyStrayPercent", "postgresql://st@db/line?sslmode=require&pasword=Sq7x%Zr9k", false,
               "the value of query parameter 2 of the URI (at character 41), its key, has a '%' at character 53 "
               "without two hex digits after it (a '%' itself is written %25); and its key is none libpq knows"},
        Secret{"UriMisspeltKeyTrailingPercent", "postgresql://db/line?pasword=Sq7x_Zr9k%", false,
               "the value of query parameter 1 of the URI (at character 22), its key, has a '%' at character 39"},
        Secret{"UriPercentInMisspeltKey", "postgresql://db/line?pas%word=Sq7x_Zr9k", false,
               "the key of query parameter 1 of the URI (at character 22) has a '%' at character 25"},
        Secret{"UriPasswordWithoutItsKey", "postgresql://db/line?user=st&Sq7x_Zr9k", false,
               "query parameter 2 of the URI (at character 30) has no '='"},
        Secret{"UriAfterSpaces", "  postgresql://st:Sq7x%@db/line", false, "setting 1 (at character 3) has no '='"},
        Secret{"PasswordWithoutItsKey", "host=db user=station_07 Sq7x_Zr9k", false,
               "setting 3 (at character 25) has no '=' after its first word"},
        Secret{"PasswordKeyWithoutEquals", "host=db user=st password Sq7x_Zr9k", false,
               "setting 3 (at character 17) has no '='"},
        Secret{"UnquotedSpace", "host=db password=Sq7x Zr9k user=st", false, "setting 3 (at character 23) has no '='"},
        Secret{"UnterminatedQuote", "host='db password=Sq7x Zr9k", false,
               "setting 1 (at character 1), host: its value opens a quote at character 6 that is never closed"},
        Secret{"UpperCaseKey", "host=db PASSWORD=Sq7x", false,
               "setting 2 (at character 9): its key is none libpq knows"},
        // A password that ends in '=' (as base64 does) reads as a key.
        Secret{"PasswordEndingInEquals", "host=db Sq7xZr9k=", false,
               "setting 2 (at character 9): its key is none libpq knows"},
        Secret{"UriPasswordEndingInEquals", "postgresql://db/line?user=st&Sq7xZr9k=", false,
               "query parameter 2 of the URI (at character 30): its key is none libpq knows"},
        Secret{"SpaceAroundEquals", "host=db password = Sq7x Zr9k", false, "setting 3 (at character 25) has no '='"},
        Secret{"Quoted", "host=db password='Sq7x Zr9k'", true, ""},
        Secret{"QuotedWithSemicolon", "host=db password='Sq7x;Zr9k'", true, ""},
        Secret{"UriUser", "postgresql://st:Sq7x@db/line", true, ""},
        Secret{"UriQuery", "postgresql://db/line?user=st&password=Sq7x", true, ""},
        Secret{"ClientKeyPassword", "host=db sslpassword=Sq7x", true, ""}),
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
  EXPECT_EQ(plain->shown.toStdString(), "settings host");
}

// libpq's reason for a failed connection keeps its words and loses every value of the text, quoted or bare, and
// is not shown where a piece of a value would remain.
TEST(LineConnInfo, ConnectFailureShowsLibpqsWordsWithoutTheTextsValues) {
  struct Case {
    const char* text;
    const char* reason;
    const char* shown;
  };
  const char* const notShown = "libpq's reason is not shown: it would repeat a part of the connection string";
  const Case cases[] = {
      {"host=db hostaddr=10.1.2.3 port=5433",
       "connection to server at \"db\" (10.1.2.3), port 5433 failed: Connection refused",
       "connection to server at \"...\" (...), port ... failed: Connection refused"},
      // An address libpq found itself is none of the text's.
      {"host=a1.line,b2.line port=5432,5433",
       "connection to server at \"b2.line\" (10.0.0.2), port 5433 failed:\n\ttimeout expired",
       "connection to server at \"...\" (10.0.0.2), port ... failed: timeout expired"},
      {"host=db sslmode=require", "server does not support SSL, but SSL was required",
       "server does not support SSL, but SSL was required"},
      // A socket's folder is where the station looks on its own machine: shown, whatever words it holds, with why
      // the socket did not serve.
      {"host=/run/pg user=st",
       "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or directory",
       "connection to server on socket \"/run/pg/.s.PGSQL.5432\" failed: No such file or directory"},
      {"host=/var/run/line-server/socket user=station_07 dbname=line",
       "connection to server on socket \"/var/run/line-server/socket/.s.PGSQL.5432\" failed: No such file or "
       "directory\n\tIs the server running locally and accepting connections on that socket?",
       "connection to server on socket \"/var/run/line-server/socket/.s.PGSQL.5432\" failed: No such file or "
       "directory Is the server running locally and accepting connections on that socket?"},
      {"host=/run/postgresql user=postgres dbname=line",
       "connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: FATAL:  password authentication "
       "failed for user \"postgres\"",
       "connection to server on socket \"/run/postgresql/.s.PGSQL.5432\" failed: FATAL: password authentication "
       "failed for user \"...\""},
      {"host=@line-socket dbname=line",
       "connection to server on socket \"@line-socket/.s.PGSQL.5432\" failed: FATAL:  database \"line\" does not exist",
       "connection to server on socket \"@line-socket/.s.PGSQL.5432\" failed: FATAL: database \"...\" does not exist"},
      // A value cut short, or in another case, and bare.
      {"host=db user=Secr3t_Q9", "FATAL: no such user Secr3t", notShown},
      {"host=db options='-c Secr3t_Q9'", "FATAL: invalid command-line argument: secr3t_q9", notShown},
  };
  for (const Case& c : cases) {
    QString error;
    const std::optional<LineConnInfo> info = ParseLineConnInfo(QString::fromUtf8(c.text), &error);
    ASSERT_TRUE(info) << error.toStdString();
    EXPECT_EQ(ConnectFailureShown(*info, QString::fromUtf8(c.reason)).toStdString(), c.shown) << c.text;
  }
}

}  // namespace
}  // namespace records
