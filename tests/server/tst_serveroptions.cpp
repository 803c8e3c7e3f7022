#include "Configuration.h"
#include "DataRow.h"
#include "Database.h"
#include "ServerOptions.h"

#include <QTest>

// Flags, their environment twins and the defaults that let the server run with no configuration.
class TestServerOptions : public QObject
{
    Q_OBJECT

    static ParsedOptions parse(const QStringList& flags, const QMap<QString, QString>& variables = {})
    {
        QProcessEnvironment environment;
        environment.insert("HOME", "/home/ann");
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            environment.insert(it.key(), it.value());
        return parseServerOptions(QStringList {"brevak-server"} + flags, environment);
    }

private Q_SLOTS:
    void defaultsNeedNoConfiguration()
    {
        qunsetenv("BREVAK_DEFAULT_TOKEN");
        const ParsedOptions parsed = parse({});
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        const ServerOptions& options = *parsed.options;
        QCOMPARE(options.listenHost, "127.0.0.1");
        QCOMPARE(options.listenPort, 8080);
        QCOMPARE(options.dataDir, "/home/ann/.local/share/brevak-server");
        QCOMPARE(options.mailOutbox, "/home/ann/.local/share/brevak-server/outbox");
        QVERIFY(options.databaseUrl.isEmpty());
        QVERIFY(options.smtpUrl.isEmpty());
        QCOMPARE(options.pinBlockMinutes, 15);
        QVERIFY(!options.trustSocialTokens);
        QVERIFY(!options.devFastHashing);
        QVERIFY(options.devClockFile.isEmpty());
        // The server accepts exactly the token the application sends before sign-in.
        QCOMPARE(options.defaultToken, configuration::defaultToken());
        QVERIFY(options.command.isEmpty());
    }

    void dataFolderFollowsXdg()
    {
        const ParsedOptions parsed = parse({}, {{"XDG_DATA_HOME", "/srv/data"}});
        QCOMPARE(parsed.options->dataDir, "/srv/data/brevak-server");
    }

    void flagsAndTheirTwins_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("variableValue");
        QTest::addColumn<int>("blockMinutes");
        QTest::addColumn<int>("port");
        const QString block = "BREVAK_SERVER_PIN_BLOCK_MINUTES";
        dataRow("flag", QStringList {"--pin-block-minutes", "30"}, QString(), QString(), 30, 8080);
        dataRow("twin", QStringList {}, block, "45", 45, 8080);
        dataRow("flag wins over twin", QStringList {"--pin-block-minutes", "30"}, block, "45", 30, 8080);
        dataRow("empty twin is unset", QStringList {}, block, "", 15, 8080);
        dataRow("listen twin", QStringList {}, "BREVAK_SERVER_LISTEN", "0.0.0.0:9000", 15, 9000);
        dataRow("listen flag", QStringList {"--listen", "[::1]:0"}, QString(), QString(), 15, 0);
    }

    void flagsAndTheirTwins()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, variable);
        QFETCH(QString, variableValue);
        QFETCH(int, blockMinutes);
        QFETCH(int, port);
        QMap<QString, QString> variables;
        if (!variable.isEmpty())
            variables.insert(variable, variableValue);
        const ParsedOptions parsed = parse(flags, variables);
        QVERIFY2(parsed.options, qPrintable(parsed.error));
        QCOMPARE(parsed.options->pinBlockMinutes, blockMinutes);
        QCOMPARE(parsed.options->listenPort, port);
    }

    void switchesAndTheirTwins()
    {
        QVERIFY(parse({"--trust-social-tokens"}).options->trustSocialTokens);
        QVERIFY(parse({}, {{"BREVAK_SERVER_TRUST_SOCIAL_TOKENS", "1"}}).options->trustSocialTokens);
        QVERIFY(!parse({}, {{"BREVAK_SERVER_TRUST_SOCIAL_TOKENS", "0"}}).options->trustSocialTokens);
        QVERIFY(parse({}, {{"BREVAK_SERVER_DEV_FAST_HASHING", "yes"}}).options->devFastHashing);
        QVERIFY(!parse({}, {{"BREVAK_SERVER_DEV_FAST_HASHING", "maybe"}}).options);
    }

    void refusesBadValues_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("mentioned");
        dataRow("unknown flag", QStringList {"--colour"}, "colour");
        dataRow("port out of range", QStringList {"--listen", "127.0.0.1:70000"}, "--listen");
        dataRow("host name", QStringList {"--listen", "example.org:80"}, "--listen");
        dataRow("no port", QStringList {"--listen", "127.0.0.1"}, "--listen");
        dataRow("database scheme", QStringList {"--database", "mysql://x/y"}, "--database");
        dataRow("smtp scheme", QStringList {"--smtp", "http://mail"}, "--smtp");
        dataRow("block minutes zero", QStringList {"--pin-block-minutes", "0"}, "--pin-block-minutes");
        dataRow("block minutes text", QStringList {"--pin-block-minutes", "ten"}, "--pin-block-minutes");
        dataRow("empty token", QStringList {"--default-token", " "}, "--default-token");
        dataRow("public url", QStringList {"--public-url", "brevak.app"}, "--public-url");
        dataRow(
            "mail from with line break", QStringList {"--mail-from", "a@b.org\nBcc: c@d.org"}, "--mail-from");
        dataRow("unknown command", QStringList {"admin", "drop-everything"}, "drop-everything");
        dataRow("reveal without email", QStringList {"admin", "reveal-pin"}, "--email");
        dataRow("command without admin", QStringList {"list-users"}, "list-users");
    }

    void refusesBadValues()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, mentioned);
        const ParsedOptions parsed = parse(flags);
        QVERIFY(!parsed.options);
        QVERIFY2(parsed.error.contains(mentioned), qPrintable(parsed.error));
    }

    void databaseUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("postgresql");
        QTest::addColumn<QString>("where"); // SQLite file, or host|port|name|user|password
        QTest::newRow("default") << "" << false << "/data/brevak.sqlite";
        QTest::newRow("relative SQLite") << "sqlite:other.db" << false << "/data/other.db";
        QTest::newRow("absolute SQLite") << "sqlite:///var/lib/b.db" << false << "/var/lib/b.db";
        QTest::newRow("PostgreSQL") << "postgresql://ann:s%40cret@db.example.org:6543/brevak" << true
                                    << "db.example.org|6543|brevak|ann|s@cret";
        QTest::newRow("PostgreSQL socket")
            << "postgres://brevak@/brevak_test?host=/tmp/pg" << true << "/tmp/pg|5432|brevak_test|brevak|";
    }

    void databaseUrls()
    {
        QFETCH(QString, url);
        QFETCH(bool, postgresql);
        QFETCH(QString, where);
        QString error;
        const std::optional<DatabaseTarget> target = parseDatabaseUrl(url, "/data", error);
        QVERIFY2(target, qPrintable(error));
        QCOMPARE(target->dialect == SqlDialect::Postgresql, postgresql);
        if (!postgresql) {
            QCOMPARE(target->sqlitePath, where);
            return;
        }
        QCOMPARE(QStringList({target->host, QString::number(target->port), target->name, target->user,
                                 target->password})
                     .join(u'|'),
            where);
        QVERIFY(!target->describe().contains("cret"));
    }

    void refusesDatabaseUrlsWithoutName()
    {
        QString error;
        QVERIFY(!parseDatabaseUrl("postgresql://db.example.org", "/data", error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerOptions)
#include "tst_serveroptions.moc"
