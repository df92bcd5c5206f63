// Start-up and connection: the prefill of the connection string from the
// settings, and the connect command against embedded and server databases.

#include "Settings.h"
#include "StoreDb.h"

#include "Form.h"
#include "MemoryView.h"
#include "database/ConnectSettings.h"

#include <gtest/gtest.h>

using namespace catloader;

namespace {

using zt::test::PrivateSettings;

struct PrefillCase {
    const char* name;
    std::vector<std::pair<QString, QVariant>> values; // empty: no group at all
    QString expected;
    QString error; // the error box expected, if any
};

class Prefill : public ::testing::TestWithParam<PrefillCase> {};

} // namespace

// Each case writes its values into a private settings scope and runs FormCreate through
// runHandler, so any box it raises lands in view.shown; it then checks the prefilled e_DB text and
// the boxes shown.
TEST_P(Prefill, BuildsTheConnectionString) {
    PrivateSettings settings;
    const auto& c = GetParam();
    settings.write(c.values);
    MemoryView view;
    Form form(view);
    runHandler(view, [&] { form.FormCreate(); });
    EXPECT_EQ(view.e_DB.value, c.expected);
    // An empty expected error means no box at all; otherwise exactly one box, of kind Error, with
    // that text.
    if (c.error.isEmpty()) {
        EXPECT_TRUE(view.shown.empty());
    } else {
        ASSERT_EQ(view.shown.size(), 1u);
        EXPECT_EQ(view.shown[0].kind, ShownBox::Error);
        EXPECT_EQ(view.shown[0].text, c.error);
    }
}

// A value that is not text (stored as binary data here).
const QVariant notText = QVariant(QByteArray("\x0b\xf3", 2));

// The cases fix the rule: Host, then "/port" unless the port is empty or exactly "3050", then a
// colon and Path; with no Host only Path is used. The port is compared as text, so " 3050" is
// kept. A value that is not text raises one error and is left out: PathNotText yields just "srv",
// and a bad Host leaves the string empty even though Path is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, Prefill,
    ::testing::Values(
        PrefillCase{"NoKey", {}, "", ""},
        PrefillCase{
            "HostAndPath", {{"Host", "srv"}, {"Path", "D:\\base\\store.fdb"}}, "srv:D:\\base\\store.fdb", ""},
        PrefillCase{"DefaultPort",
                    {{"Host", "srv"}, {"Path", "D:\\base\\store.fdb"}, {"Port", "3050"}},
                    "srv:D:\\base\\store.fdb",
                    ""},
        PrefillCase{"OtherPort",
                    {{"Host", "srv"}, {"Path", "D:\\base\\store.fdb"}, {"Port", "3051"}},
                    "srv/3051:D:\\base\\store.fdb",
                    ""},
        PrefillCase{"PortWithBlankIsNotDefault",
                    {{"Host", "srv"}, {"Path", "/db/store.fdb"}, {"Port", " 3050"}},
                    "srv/ 3050:/db/store.fdb",
                    ""},
        PrefillCase{"EmptyPort", {{"Host", "srv"}, {"Path", "/db/s.fdb"}, {"Port", ""}}, "srv:/db/s.fdb", ""},
        PrefillCase{
            "NoHostIsAPlainFile", {{"Path", "/var/db/store.fdb"}, {"Port", "3051"}}, "/var/db/store.fdb", ""},
        PrefillCase{"PortNotText",
                    {{"Host", "srv"}, {"Path", "D:\\base\\store.fdb"}, {"Port", notText}},
                    "srv:D:\\base\\store.fdb",
                    "Invalid data type for 'Port'"},
        PrefillCase{
            "PathNotText", {{"Host", "srv"}, {"Path", notText}}, "srv", "Invalid data type for 'Path'"},
        PrefillCase{
            "HostNotText", {{"Host", notText}, {"Path", "/x.fdb"}}, "", "Invalid data type for 'Host'"}),
    [](const auto& info) { return std::string(info.param.name); });

// With nothing written, the defaults come back; after DefaultPassword and Charset are written, the
// same calls return the new values, so neither value is fixed at its first call.
TEST(ConnectSettingsDefaults, PasswordAndCharset) {
    PrivateSettings settings;
    EXPECT_EQ(ConnectSettings::defaultPassword(), "plumtiger");
    EXPECT_EQ(ConnectSettings::charset(), "WIN1251");
    settings.write({{"DefaultPassword", "other"}, {"Charset", "UTF8"}});
    EXPECT_EQ(ConnectSettings::defaultPassword(), "other");
    EXPECT_EQ(ConnectSettings::charset(), "UTF8");
}

// An embedded database: the e_DB text is a bare file path with no host part.
TEST(Connect, EmbeddedDatabase) {
    PrivateSettings settings;
    zt::test::TempDir dir;
    const QString path = QString::fromStdString(zt::test::createStoreDb(dir.file("store.fdb")));
    MemoryView view;
    Form form(view);

    // No connection string.
    runHandler(view, [&] { form.btnDBParamClick(); });
    // With e_DB empty, the click shows one box, leaves the database closed and keeps b_SelectFile
    // disabled.
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].text, "Database name is missing");
    EXPECT_FALSE(view.b_SelectFile.enabled);
    EXPECT_FALSE(form.IBDatabase1.connected());

    // The operator's text is used as it stands.
    view.e_DB.value = path;
    runHandler(view, [&] { form.btnDBParamClick(); });
    EXPECT_TRUE(form.IBDatabase1.connected());
    EXPECT_TRUE(view.b_SelectFile.enabled);
    // The count stays at one: the earlier box is still there and the successful connect adds none.
    EXPECT_EQ(view.shown.size(), 1u); // nothing shown on success

    // A later failure closes the connection; the workbook button stays enabled.
    form.trReading.start();
    view.e_DB.value = path + ".missing";
    runHandler(view, [&] { form.btnDBParamClick(); });
    ASSERT_EQ(view.shown.size(), 2u);
    EXPECT_TRUE(view.shown[1].text.contains("I/O error")) << view.shown[1].text.toStdString();
    EXPECT_FALSE(form.IBDatabase1.connected());
    EXPECT_FALSE(form.trReading.active());
    EXPECT_TRUE(view.b_SelectFile.enabled);
    // After the failure e_DB keeps the missing path rather than being cleared or reset.
    EXPECT_EQ(view.e_DB.value, path + ".missing"); // texts kept for correction
}

// The settings point at the loopback server, so FormCreate's prefill must produce the same
// connection string the server reports for that path and port.
TEST(Connect, ServerChecksThePassword) {
    PrivateSettings settings;
    zt::test::LoopbackServer server("Tiger-9");
    const std::string path = server.createStoreDb("store.fdb", "insert into TUNITS values (1, 'шт');");
    settings.write({{"Host", "127.0.0.1"},
                    {"Path", QString::fromStdString(path)},
                    {"Port", QString::number(server.port())}});
    MemoryView view;
    Form form(view);
    runHandler(view, [&] { form.FormCreate(); });
    EXPECT_EQ(view.e_DB.value.toStdString(), server.connectionString(path));

    // A wrong password gives one error box, leaves the database closed and b_SelectFile disabled;
    // the right one then connects and enables the button.
    view.e_PAss.value = "wrong";
    runHandler(view, [&] { form.btnDBParamClick(); });
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_TRUE(view.shown[0].text.contains("Your user name and password are not defined"));
    EXPECT_FALSE(form.IBDatabase1.connected());
    EXPECT_FALSE(view.b_SelectFile.enabled);

    view.e_PAss.value = "Tiger-9";
    runHandler(view, [&] { form.btnDBParamClick(); });
    EXPECT_TRUE(form.IBDatabase1.connected());
    EXPECT_TRUE(view.b_SelectFile.enabled);
    // The TUNITS row holds Cyrillic text. It must come back unchanged through LoadDefaultLists
    // into cb_Spr_Izm, which tests the charset used on the server connection.
    form.LoadDefaultLists(); // Cyrillic arrives intact over the network
    EXPECT_EQ(view.cb_Spr_Izm.items, QStringList{"шт"});
}
