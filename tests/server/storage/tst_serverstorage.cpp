#include "Database.h"

#include <QTest>

// Where the data is kept.
class TestServerStorage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void databaseUrls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("postgresql");
        QTest::addColumn<QString>("where"); // SQLite file, or host|port|name|user|password
        QTest::newRow("default") << "" << false << "/data/brevak.sqlite";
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

QTEST_GUILESS_MAIN(TestServerStorage)
#include "tst_serverstorage.moc"
