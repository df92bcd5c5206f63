// The connection settings reader both tools share: the type rule, the two port
// rules, the prefill's progress, and that only the current user's settings count.

#include "Settings.h"

#include "zsettings/ConnectSettings.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

using namespace zavron;
using zt::test::PrivateSettings;

// Declared in Qt's namespace so gtest finds it by argument lookup and prints a QString as quoted
// text in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The text of the error `f` raises, or "" when it raises none.
template <class F> QString errorOf(F&& f) {
    try {
        f();
    } catch (const SettingsError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

// ------------------------------------------------------------- port rules

struct PortCase {
    const char* name;
    QString host, path, port;
    QString unlessDefault; // the import tool
    QString always;        // the denomination tool
};

class PortRules : public ::testing::TestWithParam<PortCase> {};

TEST_P(PortRules, BuildTheConnectionString) {
    const PortCase& c = GetParam();
    // The same host, path and port are built under both rules; they differ only when the port text
    // is exactly "3050".
    EXPECT_EQ(buildConnectionString(c.host, c.path, c.port, PortRule::UnlessDefault), c.unlessDefault);
    EXPECT_EQ(buildConnectionString(c.host, c.path, c.port, PortRule::Always), c.always);
}

// DefaultPort shows the split: "3050" is dropped by UnlessDefault but kept by Always. " 3050" and
// "03050" are not recognised as the default, so both rules keep them verbatim. Without a host the
// path alone is the result and the port is ignored.
INSTANTIATE_TEST_SUITE_P(
    Settings, PortRules,
    ::testing::Values(
        PortCase{"NoPort", "srv", "/db/s.fdb", "", "srv:/db/s.fdb", "srv:/db/s.fdb"},
        PortCase{"DefaultPort", "srv", "/db/s.fdb", "3050", "srv:/db/s.fdb", "srv/3050:/db/s.fdb"},
        PortCase{"OtherPort", "srv", "/db/s.fdb", "3051", "srv/3051:/db/s.fdb", "srv/3051:/db/s.fdb"},
        PortCase{"DefaultWithBlank", "srv", "/db/s.fdb", " 3050", "srv/ 3050:/db/s.fdb",
                 "srv/ 3050:/db/s.fdb"},
        PortCase{"DefaultWithZero", "srv", "/db/s.fdb", "03050", "srv/03050:/db/s.fdb",
                 "srv/03050:/db/s.fdb"},
        PortCase{"NoHostIsTheFile", "", "/db/s.fdb", "3051", "/db/s.fdb", "/db/s.fdb"},
        PortCase{"NothingAtAll", "", "", "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ----------------------------------------------------------- reading values

struct ValueCase {
    const char* name;
    QByteArray ini; // the user's settings file
    QString host;   // what "Host" reads as
    QString error;  // or the error reading it raises
};

class Values : public ::testing::TestWithParam<ValueCase> {
protected:
    PrivateSettings settings;
};

TEST_P(Values, ReadAsTextOrRefused) {
    const ValueCase& c = GetParam();
    // The file goes to the user scope by default.
    settings.writeFile(c.ini);
    // The error is checked first; the value is read again only when reading raises nothing.
    EXPECT_EQ(errorOf([] { ConnectSettings::readString("Host"); }), c.error);
    if (c.error.isEmpty()) {
        EXPECT_EQ(ConnectSettings::readString("Host"), c.host);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Values,
    ::testing::Values(
        ValueCase{"Text", "[Connect]\nHost=srv\n", "srv", ""},
        ValueCase{"Missing", "[Connect]\nPath=x\n", "", ""}, ValueCase{"Empty", "[Connect]\nHost=\n", "", ""},
        ValueCase{"Quoted", "[Connect]\nHost=\"a,b\"\n", "a,b", ""},
        ValueCase{"EndsAtNul", "[Connect]\nHost=srv\\0junk\n", "srv", ""},
        ValueCase{"Cyrillic", "[Connect]\nHost=\xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80\n",
                  QString::fromUtf8("сервер"), ""},
        ValueCase{"List", "[Connect]\nHost=a,b\n", "", "Invalid data type for 'Host'"},
        ValueCase{"Binary", "[Connect]\nHost=@ByteArray(srv)\n", "", "Invalid data type for 'Host'"}),
    [](const auto& info) { return std::string(info.param.name); });

// A machine-wide settings file is never read: neither a whole group that the
// user lacks nor a value missing from the user's group.
TEST(Settings, MachineWideSettingsAreIgnored) {
    PrivateSettings settings;
    // Only a machine-wide file exists, so the user's group is absent and no connection string is
    // built.
    settings.writeFile("[Connect]\nHost=machine\nPath=/machine.fdb\nCharset=UTF8\n", QSettings::SystemScope);
    EXPECT_FALSE(ConnectSettings::keyExists());
    EXPECT_EQ(ConnectSettings::connectionString(PortRule::Always), std::nullopt);

    // The user's file has a Path only. The result is the bare path, and the charset falls back to
    // its default rather than the machine file's UTF8.
    settings.writeFile("[Connect]\nPath=/user.fdb\n");
    EXPECT_EQ(ConnectSettings::connectionString(PortRule::Always), QString("/user.fdb"));
    EXPECT_EQ(ConnectSettings::charset(), "WIN1251");
}

// The prefill shows what was built before a value that is not text.
TEST(Settings, ProgressStopsAtTheValueThatIsNotText) {
    // One private folder serves every case; writeFile truncates the file, so no case's values leak
    // into the next.
    PrivateSettings settings;
    struct Case {
        QByteArray ini;
        QStringList progress;
        QString error;
    } const cases[] = {
        {"[Connect]\nHost=srv\nPath=/s.fdb\nPort=3051\n", {"srv", "srv:/s.fdb", "srv/3051:/s.fdb"}, ""},
        {"[Connect]\nHost=a,b\nPath=/s.fdb\n", {}, "Invalid data type for 'Host'"},
        {"[Connect]\nHost=srv\nPath=a,b\n", {"srv"}, "Invalid data type for 'Path'"},
        {"[Connect]\nHost=srv\nPath=/s.fdb\nPort=30,50\n",
         {"srv", "srv:/s.fdb"},
         "Invalid data type for 'Port'"},
        {"[Other]\nHost=srv\n", {}, ""},
    };
    for (const Case& c : cases) {
        settings.writeFile(c.ini);
        QStringList progress;
        const QString error = errorOf([&] {
            // The callback receives the string after each value is added: host, then host with
            // path, then with the port. A refused value stops the sequence there. A missing group
            // gives neither progress nor error.
            ConnectSettings::connectionString(PortRule::UnlessDefault,
                                              [&](const QString& built) { progress << built; });
        });
        EXPECT_EQ(progress, c.progress) << c.ini.toStdString();
        EXPECT_EQ(error, c.error) << c.ini.toStdString();
    }
}

TEST(Settings, CharsetAndDefaultPassword) {
    PrivateSettings settings;
    // No settings file exists yet, so both values come from their defaults.
    EXPECT_EQ(ConnectSettings::charset(), "WIN1251");
    EXPECT_EQ(ConnectSettings::defaultPassword(), "plumtiger");

    // A blank charset falls back to the default, whereas an empty password is taken as given.
    settings.writeFile("[Connect]\nCharset=\" \"\nDefaultPassword=\n");
    EXPECT_EQ(ConnectSettings::charset(), "WIN1251");
    EXPECT_EQ(ConnectSettings::defaultPassword(), ""); // set, though empty

    settings.writeFile("[Connect]\nCharset=UTF8\nDefaultPassword=Tiger-9\n");
    EXPECT_EQ(ConnectSettings::charset(), "UTF8");
    EXPECT_EQ(ConnectSettings::defaultPassword(), "Tiger-9");

    settings.writeFile("[Connect]\nCharset=a,b\nDefaultPassword=@ByteArray(x)\n");
    EXPECT_EQ(errorOf([] { ConnectSettings::charset(); }), "Invalid data type for 'Charset'");
    EXPECT_EQ(errorOf([] { ConnectSettings::defaultPassword(); }), "Invalid data type for 'DefaultPassword'");
}

} // namespace
