/*
 * Tests the settings page's load and save against a TdmlMain on the test database, together with
 * the shared records AuthInfo, ProxyInfo and ConnectInfo built from the stored connection
 * settings. These records are global, so the fixture resets them before and after each test.
 * `save` works like the page: SaveSettings either refuses with a message or writes, and only a
 * successful write rebuilds the records from what was stored. `stored` reopens the settings query
 * so that each check reads the current database values.
 */
#include "DbFixture.h"

#include "common/AccessCode.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "transport/HttpRecords.h"

#include <QDir>

using namespace dbtest;

namespace {

class SettingsTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        AuthInfo.reset();
        ProxyInfo.reset();
        ConnectInfo.reset();
        dm = std::make_unique<TdmlMain>(paramsFor(file));
    }
    void TearDown() override
    {
        AuthInfo.reset();
        ProxyInfo.reset();
        ConnectInfo.reset();
        dm.reset();
        DatabaseTest::TearDown();
    }
    QVariant stored(const char* column)
    {
        // Reopening the query makes the value reflect the latest write, not a row read earlier.
        dm->qrySettings.Close();
        dm->qrySettings.Open();
        return dm->qrySettings.FieldByName(QString::fromLatin1(column)).Value();
    }
    SettingsPageValues page()
    {
        SettingsPageValues v;
        // Ten empty groups separated by dashes, which is what an untouched code field holds;
        // saving it keeps the stored code.
        v.passCode = QStringLiteral("   -   -   -   -   -   -   -   -   -   ");  // untouched mask
        return v;
    }
    // A save as the settings page makes it: the records follow what was stored.
    bool save(const SettingsPageValues& v)
    {
        // A returned refusal means nothing was saved, so the records are not rebuilt and `save`
        // returns false.
        if (SaveSettings(*dm, v)) return false;
        BuildSessionRecords(ReadStoredConnection(*dm), {});
        return true;
    }
    std::unique_ptr<TdmlMain> dm;
    // Decodes to user id "0742" and password "secret42", as
    // SaveWritesEveryStepAndRebuildsTheRecords shows.
    QString code = EncodeAccessCode(742, "secret42");
};

}  // namespace

TEST_F(SettingsTest, NewDatabaseReadsAsDirectInternetWithoutCode)
{
    QStringList errors;
    BuildSessionRecords(ReadStoredConnection(*dm), [&](const QString& e) { errors << e; });
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_FALSE(AuthInfo);
    EXPECT_FALSE(ProxyInfo);
    ASSERT_TRUE(ConnectInfo);
    EXPECT_EQ(ConnectInfo->AccessType, kAccessDirect);
    EXPECT_EQ(ConnectInfo->Proxy, nullptr);

    const SettingsPageView view = LoadSettingsPage(*dm);
    EXPECT_FALSE(view.codeSaved);
    EXPECT_TRUE(view.httpIdLabel.isEmpty());
    EXPECT_EQ(view.values.connection, 0);
    EXPECT_EQ(view.values.dialType, 0);
    EXPECT_EQ(view.values.typeConnect, 0);
    EXPECT_FALSE(view.values.exportUseDefault);
    EXPECT_EQ(view.values.exportFormat, -1);
    // The database holds an empty folder; the page shows the home folder in its place.
    EXPECT_EQ(view.values.exportFolder, QDir::homePath()) << "an empty folder is shown as the home folder";
    EXPECT_EQ(view.values.exportFileName, QStringLiteral("tarvel_price"));
    EXPECT_EQ(stored("EXPORTPRICE_FOLDER").toString(), QString()) << "but stays empty in the database";
}

TEST_F(SettingsTest, SaveChecksRefuseAndSaveNothing)
{
    struct Case {
        const char* name;
        std::function<void(SettingsPageValues&)> change;
        const char* text;
        const char* caption;
        MsgIcon icon;
    } cases[] = {
        {"code of 35 characters", [&](SettingsPageValues& v) { v.passCode = code.left(35); },
         "Неправильно введен код", "Информация", MsgIcon::Information},
        {"code of 10 characters", [](SettingsPageValues& v) { v.passCode = QStringLiteral("123-456-78"); },
         "Неправильно введен код", "Информация", MsgIcon::Information},
        {"code with its second group typed short: every later group shifted",
         [&](SettingsPageValues& v) { v.passCode = QString(code).remove(5, 1); }, "Неправильно введен код",
         "Информация", MsgIcon::Information},
        {"code with a letter in a group",
         [&](SettingsPageValues& v) { v.passCode = QString(code).replace(4, 1, QLatin1Char('x')); },
         "Неправильно введен код", "Информация", MsgIcon::Information},
        {"code with an eleventh group",
         [&](SettingsPageValues& v) { v.passCode = code + QStringLiteral("-123"); }, "Неправильно введен код",
         "Информация", MsgIcon::Information},
        {"proxy without port",
         [](SettingsPageValues& v) {
             v.typeConnect = 2;
             v.proxyPort.clear();
         },
         "Неправильно введен порт прокси", "Информация", MsgIcon::Information},
        {"proxy with port 0",
         [](SettingsPageValues& v) {
             v.typeConnect = 2;
             v.proxyPort = QStringLiteral("0");
         },
         "Неправильно введен порт прокси", "Информация", MsgIcon::Information},
        {"proxy port above 65535",
         [](SettingsPageValues& v) {
             v.typeConnect = 2;
             v.proxyAddress = QStringLiteral("proxy.local");
             v.proxyPort = QStringLiteral("99999");
         },
         "Неправильно введен порт прокси", "Информация", MsgIcon::Information},
        {"proxy without address",
         [](SettingsPageValues& v) {
             v.typeConnect = 2;
             v.proxyAddress = QStringLiteral("  ");
             v.proxyPort = QStringLiteral("3128");
         },
         "Не указан адрес прокси-сервера", "Информация", MsgIcon::Information},
        {"automatic export without format", [](SettingsPageValues& v) { v.exportUseDefault = true; },
         "Параметр \"формат экспорта\" для прайса должен быть выбран", "Внимание", MsgIcon::Warning},
    };
    for (const Case& c : cases) {
        SettingsPageValues v = page();
        // If a save went through, connection 1 would be stored as RASENABLED 1, so RASENABLED
        // staying 0 shows each refusal stored nothing.
        v.connection = 1;
        c.change(v);
        const auto refusal = SaveSettings(*dm, v);
        ASSERT_TRUE(refusal.has_value()) << c.name;
        EXPECT_EQ(refusal->text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(refusal->caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(refusal->icon, c.icon) << c.name;
        EXPECT_EQ(stored("RASENABLED").toInt(), 0) << c.name;
    }
}

TEST_F(SettingsTest, SaveWritesEveryStepAndRebuildsTheRecords)
{
    SettingsPageValues v = page();
    v.passCode = code;
    v.connection = 1;
    // The spaces around the exchange code are trimmed when it is stored as "9".
    v.rasAtsCode = QStringLiteral(" 9 ");
    v.dialType = 1;
    v.typeConnect = 2;
    v.proxyAddress = QStringLiteral("proxy.local");
    v.proxyPort = QStringLiteral("3128");
    v.proxyUserName = QStringLiteral("аптека");
    v.proxyUserPass = QStringLiteral("пароль");
    v.exportUseDefault = true;
    v.exportFormat = 2;
    v.exportFolder = QStringLiteral("/srv/прайс");
    v.exportFileName = QStringLiteral("price");
    ASSERT_TRUE(save(v));

    EXPECT_EQ(stored("CLIENT_CODE").toString(), code);
    EXPECT_EQ(stored("RASENABLED").toInt(), 1);
    EXPECT_EQ(stored("RASATSCODE").toString(), QStringLiteral("9"));
    EXPECT_EQ(stored("RASPULSE").toInt(), 1);
    EXPECT_EQ(stored("PROXYENABLED").toInt(), 2);
    EXPECT_EQ(stored("PROXYPORT").toInt(), 3128);
    EXPECT_EQ(stored("PROXYUSERPASS").toString(), QStringLiteral("пароль"));
    EXPECT_EQ(stored("EXPORTPRICE_FORMAT").toInt(), 2);
    EXPECT_EQ(stored("EXPORTPRICE_FOLDER").toString(), QStringLiteral("/srv/прайс"));
    ASSERT_TRUE(AuthInfo);
    EXPECT_EQ(AuthInfo->UserID, QStringLiteral("0742"));
    EXPECT_EQ(AuthInfo->Password, QStringLiteral("secret42"));
    ASSERT_TRUE(ConnectInfo && ProxyInfo);
    EXPECT_EQ(ConnectInfo->AccessType, kAccessNamedProxy);
    EXPECT_EQ(ConnectInfo->Proxy, ProxyInfo.get());
    // The proxy record joins address and port as "proxy.local:3128".
    EXPECT_EQ(ProxyInfo->Address, QStringLiteral("proxy.local:3128"));
    EXPECT_EQ(ProxyInfo->UserName, QStringLiteral("аптека"));

    // The page shows the saved code by its user id only.
    const SettingsPageView view = LoadSettingsPage(*dm);
    EXPECT_TRUE(view.codeSaved);
    EXPECT_EQ(view.httpIdLabel, QStringLiteral("[HTTPID=0742]"));
    EXPECT_TRUE(view.values.passCode.isEmpty());

    // An untouched code field keeps the code; direct access drops the proxy record; an empty
    // port is stored as 0; an empty exchange code is stored as null.
    SettingsPageValues again = page();
    // Direct access: the proxy record is dropped and the empty port from the mask page is stored
    // as 0.
    again.typeConnect = 0;
    ASSERT_TRUE(save(again));
    EXPECT_EQ(stored("CLIENT_CODE").toString(), code);
    EXPECT_EQ(AuthInfo->UserID, QStringLiteral("0742"));
    EXPECT_EQ(stored("PROXYPORT").toInt(), 0);
    EXPECT_TRUE(stored("RASATSCODE").isNull());
    EXPECT_FALSE(ProxyInfo);
    EXPECT_EQ(ConnectInfo->AccessType, kAccessDirect);
    EXPECT_EQ(ConnectInfo->Proxy, nullptr);

    // A fresh start builds the same records from the database.
    AuthInfo.reset();
    ConnectInfo.reset();
    BuildSessionRecords(ReadStoredConnection(*dm), {});
    ASSERT_TRUE(AuthInfo);
    EXPECT_EQ(AuthInfo->Password, QStringLiteral("secret42"));
    EXPECT_EQ(ConnectInfo->AccessType, kAccessDirect);
}

TEST_F(SettingsTest, StartWithAStoredCodeThatNoLongerDecodes)
{
    // Writes straight through the update queries, skipping SaveSettings' checks, so that a code
    // truncated to 20 characters, which no longer decodes, can be stored along with proxy mode 1
    // and empty proxy fields.
    dm->qrySettingsUpdClientCode.SetParam(QStringLiteral("CLIENT_CODE"), code.left(20));
    dm->qrySettingsUpdProxy.SetParam(QStringLiteral("ProxyEnabled"), 1);
    for (const char* p : {"ProxyAddress", "ProxyUserName", "ProxyUserPass"})
        dm->qrySettingsUpdProxy.SetParam(QString::fromLatin1(p), QString());
    dm->qrySettingsUpdProxy.SetParam(QStringLiteral("ProxyPort"), 0);
    dm->qrySettingsUpdClientCode.ExecSQL();
    dm->qrySettingsUpdProxy.ExecSQL();
    QStringList errors;
    BuildSessionRecords(ReadStoredConnection(*dm), [&](const QString& e) { errors << e; });
    EXPECT_EQ(errors, QStringList{QStringLiteral("После обновления, необходимо обновить код клиента")});
    ASSERT_TRUE(AuthInfo) << "present but empty";
    EXPECT_TRUE(AuthInfo->UserID.isEmpty());
    // Proxy mode 1 reads as preconfigured access, and the code that fails to decode leaves
    // AuthInfo present but empty.
    EXPECT_EQ(ConnectInfo->AccessType, kAccessPreconfig);

    const SettingsPageView view = LoadSettingsPage(*dm);
    EXPECT_EQ(view.decodeError, QStringLiteral("После обновления, необходимо обновить код клиента"));
    EXPECT_FALSE(view.codeSaved);
    EXPECT_TRUE(view.httpIdLabel.isEmpty());
}
