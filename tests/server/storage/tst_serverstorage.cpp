#include "Clock.h"
#include "Database.h"
#include "DeviceRecorder.h"
#include "LinkedAddressStore.h"
#include "Migrations.h"
#include "PinStore.h"
#include "UserStore.h"
#include "WebsiteStore.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <utility>

// Where the data is kept, and that no write is acknowledged that was not stored.
class TestServerStorage : public QObject
{
    Q_OBJECT

    class FixedClock : public Clock
    {
    public:
        qint64 now() const override { return 1800000000; }
    };

    // A migrated SQLite database in a folder of its own, with one account.
    struct Fixture
    {
        QTemporaryDir dir;
        Database db {DatabaseTarget {.sqlitePath = dir.filePath("test.sqlite")}};
        qint64 userId = 0;

        Fixture()
        {
            migrateDatabase(db, FixedClock());
            NewUser user;
            user.email = "ann@example.org";
            user.deviceName = "Mac";
            user.profileId = "0";
            userId = UserStore(db).create(user, 1)->id;
        }
    };

    // Whether the resolver's generation moved since the last call.
    class GenerationWatch
    {
    public:
        explicit GenerationWatch(Database& db)
            : m_generation(db)
            , m_last(m_generation.current())
        { }
        bool moved()
        {
            const qint64 now = m_generation.current();
            return std::exchange(m_last, now) != now;
        }

    private:
        ResolverGeneration m_generation;
        qint64 m_last;
    };

    // As the server does it when the user synchronises.
    static void link(Database& db, qint64 userId, const QString& address, qint64 at)
    {
        DeviceRecorder recorder(db, 3600000);
        recorder.addressSeen(userId, address, at);
    }

private Q_SLOTS:
    void everyChangeTheResolverMustHearOfMovesItsGeneration()
    {
        Fixture fixture;
        GenerationWatch watch(fixture.db);
        WebsiteStore websites(fixture.db);
        const std::optional<WebsiteRecord> casino = websites.add(fixture.userId, "casino.example", 1);
        QVERIFY(watch.moved());
        QVERIFY(!websites.add(fixture.userId, "casino.example", 2));
        QVERIFY(!watch.moved());
        link(fixture.db, fixture.userId, "203.0.113.5", 10);
        QVERIFY(watch.moved());
        link(fixture.db, fixture.userId, "203.0.113.5", 20); // seen again: only its time changes
        QVERIFY(!watch.moved());
        QVERIFY(websites.remove(casino->id, fixture.userId));
        QVERIFY(watch.moved());
        QVERIFY(!websites.remove(casino->id, fixture.userId));
        QVERIFY(!watch.moved());
        link(fixture.db, fixture.userId, "198.51.100.7", 20 + linkedAddressLifetime);
        QVERIFY(watch.moved()); // and 203.0.113.5, last seen at 20, is still linked
        link(fixture.db, fixture.userId, "198.51.100.7", 21 + linkedAddressLifetime);
        QVERIFY(watch.moved()); // 203.0.113.5 is forgotten
        QCOMPARE(LinkedAddressStore(fixture.db).blocksSince(0).size(), 1);
    }

    void linkedAddressesComeWithTheirAccountsWebsites()
    {
        Fixture fixture;
        WebsiteStore(fixture.db).add(fixture.userId, "casino.example", 1);
        WebsiteStore(fixture.db).add(fixture.userId, "poker.example", 1);
        link(fixture.db, fixture.userId, "203.0.113.5", 100);
        link(fixture.db, fixture.userId, "198.51.100.7", 50); // used before `since`
        NewUser bob;
        bob.email = "bob@example.org";
        bob.deviceName = "Mac";
        bob.profileId = "0";
        link(fixture.db, UserStore(fixture.db).create(bob, 1)->id, "192.0.2.8", 100); // blocks nothing
        QList<QPair<QString, QString>> rows;
        for (const AddressBlock& row : LinkedAddressStore(fixture.db).blocksSince(60))
            rows.append({row.address, row.domain.value_or("(none)")});
        std::sort(rows.begin(), rows.end());
        QCOMPARE(rows,
            (QList<QPair<QString, QString>> {{"192.0.2.8", "(none)"}, {"203.0.113.5", "casino.example"},
                {"203.0.113.5", "poker.example"}}));
    }

    void theRecorderLinksAddressesAndForgetsUnusedOnes()
    {
        Fixture fixture;
        link(fixture.db, fixture.userId, "198.51.100.7", 1000);
        const qint64 later = 1000 + linkedAddressLifetime + 1;
        {
            DeviceRecorder recorder(fixture.db, 3600000); // flushed by hand below
            recorder.addressSeen(fixture.userId, "203.0.113.5", later - 5);
            recorder.addressSeen(fixture.userId, "203.0.113.5", later);
            recorder.addressSeen(fixture.userId, "203.0.113.5", later - 9);
            recorder.flush();
        }
        const QList<AddressBlock> rows = LinkedAddressStore(fixture.db).blocksSince(later);
        QCOMPARE(rows.size(), 1); // seen last at `later`, not at the last call's time
        QCOMPARE(rows.first().address, "203.0.113.5");
        QCOMPARE(LinkedAddressStore(fixture.db).blocksSince(0).size(), 1); // 198.51.100.7 forgotten
    }

    void fullDiskAcknowledgesOnlyWhatIsStored()
    {
        Fixture fixture;
        fixture.db.execute("PRAGMA max_page_count = 1"); // no room beyond the pages the file has now
        WebsiteStore websites(fixture.db);
        QSet<qint64> acknowledged;
        int failures = 0;
        for (int i = 0; i < 300; ++i) {
            try {
                if (const std::optional<WebsiteRecord> added
                    = websites.add(fixture.userId, QString("site%1.example").arg(i), 1))
                    acknowledged.insert(added->id);
            } catch (const StorageError&) {
                ++failures;
            }
        }
        QVERIFY(failures > 0); // the disk did fill up
        QSet<qint64> stored;
        for (const WebsiteRecord& row : websites.page(fixture.userId, 0, 1000))
            stored.insert(row.id);
        QCOMPARE(stored, acknowledged);
        QCOMPARE(fixture.db.problem(), "the database refuses writes");
    }

    void constraintFailingAtCommitIsAFailure()
    {
        Fixture fixture;
        PinStore pins(fixture.db);
        // The foreign key is checked when the statement commits, after its row was returned.
        fixture.db.execute("PRAGMA defer_foreign_keys = ON");
        QVERIFY_THROWS_EXCEPTION(StorageError, pins.create(fixture.userId + 1, "sealed", 12, 1));
        QVERIFY(!fixture.db.problem().isEmpty());
        QVERIFY(pins.create(fixture.userId, "sealed", 12, 1));
        QCOMPARE(fixture.db.problem(), QString());
    }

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
