#include "ServerOptions.h"

#include "ServerBuild.h"

#include <QCommandLineParser>
#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrl>

#include <functional>
#include <vector>

namespace {

// One configurable value: its flag, its environment twin, and how a text becomes the value.
struct Setting
{
    QString flag;
    QString environmentName;
    QString valueName; // empty for a switch
    QString description;
    std::function<bool(ServerOptions&, const QString&, QString&)> apply;
};

bool parsePositive(const QString& text, int minimum, int maximum, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}

bool parseSwitch(const QString& text, bool& out)
{
    const QString lowered = text.trimmed().toLower();
    if (lowered == u"1" || lowered == u"true" || lowered == u"yes" || lowered == u"on") {
        out = true;
        return true;
    }
    if (lowered.isEmpty() || lowered == u"0" || lowered == u"false" || lowered == u"no"
        || lowered == u"off") {
        out = false;
        return true;
    }
    return false;
}

bool parseListen(const QString& text, ServerOptions& options)
{
    const int colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    int port = 0;
    if (!parsePositive(text.mid(colon + 1), 0, 65535, port))
        return false;
    if (QHostAddress(host).isNull() && host != u"localhost")
        return false;
    options.listenHost = host;
    options.listenPort = port;
    return true;
}

bool isHttpUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

std::vector<Setting> settings()
{
    auto text = [](QString ServerOptions::*field) {
        return [field](ServerOptions& o, const QString& v, QString&) {
            o.*field = v;
            return true;
        };
    };
    auto number = [](int ServerOptions::*field, int minimum, int maximum) {
        return [=](ServerOptions& o, const QString& v, QString& error) {
            if (parsePositive(v, minimum, maximum, o.*field))
                return true;
            error = QStringLiteral("expects a whole number from %1 to %2").arg(minimum).arg(maximum);
            return false;
        };
    };
    auto seconds = [](double ServerOptions::*field, double maximum) {
        return [=](ServerOptions& o, const QString& v, QString& error) {
            bool ok = false;
            const double value = v.toDouble(&ok);
            if (!ok || value < 0.05 || value > maximum) {
                error = QStringLiteral("expects seconds from 0.05 to %1").arg(maximum);
                return false;
            }
            o.*field = value;
            return true;
        };
    };
    auto flag = [](bool ServerOptions::*field) {
        return [field](ServerOptions& o, const QString& v, QString& error) {
            if (parseSwitch(v, o.*field))
                return true;
            error = QStringLiteral("expects 1 or 0");
            return false;
        };
    };
    auto url = [](QString ServerOptions::*field) {
        return [field](ServerOptions& o, const QString& v, QString& error) {
            if (!isHttpUrl(v)) {
                error = QStringLiteral("expects an http or https URL");
                return false;
            }
            o.*field = v;
            return true;
        };
    };
    return {
        {"listen", "BREVAK_SERVER_LISTEN", "HOST:PORT",
            "Address to listen on (default 127.0.0.1:8080; port 0 picks a free one).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (parseListen(v, o))
                    return true;
                error = QStringLiteral("expects HOST:PORT with an IP address or localhost");
                return false;
            }},
        {"data-dir", "BREVAK_SERVER_DATA_DIR", "DIR",
            "Folder for the database, the server key and the outbox (default $XDG_DATA_HOME/brevak-server).",
            text(&ServerOptions::dataDir)},
        {"database", "BREVAK_SERVER_DATABASE", "URL",
            "postgresql://user:password@host:port/name (or ?host=/socket/dir), or sqlite:PATH (default: "
            "SQLite "
            "file brevak.sqlite in the data folder).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (!v.isEmpty() && !v.startsWith(u"postgresql://") && !v.startsWith(u"postgres://")
                    && !v.startsWith(u"sqlite:")) {
                    error = QStringLiteral("expects a postgresql:// or sqlite: URL");
                    return false;
                }
                o.databaseUrl = v;
                return true;
            }},
        {"key-file", "BREVAK_SERVER_KEY_FILE", "FILE",
            "Key that seals the PINs, made on first start (default server.key in the data folder). Servers "
            "sharing one "
            "PostgreSQL database must share it.",
            text(&ServerOptions::keyFile)},
        {"default-token", "BREVAK_SERVER_DEFAULT_TOKEN", "TOKEN",
            "Bearer token of the application before sign-in (default: the application's built-in one).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (v.trimmed().isEmpty()) {
                    error = QStringLiteral("must not be empty");
                    return false;
                }
                o.defaultToken = v;
                return true;
            }},
        {"mail-outbox", "BREVAK_SERVER_MAIL_OUTBOX", "DIR",
            "Folder that receives mails as .eml files (default: outbox/ in the data folder).",
            text(&ServerOptions::mailOutbox)},
        {"smtp", "BREVAK_SERVER_SMTP", "URL",
            "Send mails through this SMTP server (smtp:// or smtps://, user:password@ allowed) instead of "
            "the outbox.",
            [](ServerOptions& o, const QString& v, QString& error) {
                const QUrl url(v);
                if (!v.isEmpty()
                    && (!url.isValid() || (url.scheme() != u"smtp" && url.scheme() != u"smtps"))) {
                    error = QStringLiteral("expects an smtp:// or smtps:// URL");
                    return false;
                }
                o.smtpUrl = v;
                return true;
            }},
        {"mail-from", "BREVAK_SERVER_MAIL_FROM", "ADDRESS",
            "Sender of the mails (default BREVAK <no-reply@brevak.app>).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (v.contains(u'\r') || v.contains(u'\n') || !v.contains(u'@')) {
                    error = QStringLiteral("expects one mail address");
                    return false;
                }
                o.mailFrom = v;
                return true;
            }},
        {"public-url", "BREVAK_SERVER_PUBLIC_URL", "URL",
            "Address the world reaches this server at, used in links (default http:// and the listening "
            "address).",
            url(&ServerOptions::publicUrl)},
        {"pin-block-minutes", "BREVAK_SERVER_PIN_BLOCK_MINUTES", "N",
            "How long a PIN stays blocked after 3 wrong tries (default 15).",
            number(&ServerOptions::pinBlockMinutes, 1, 525600)},
        {"trust-social-tokens", "BREVAK_SERVER_TRUST_SOCIAL_TOKENS", {},
            "Development: accept Google and Facebook sign-ins without asking the provider.",
            flag(&ServerOptions::trustSocialTokens)},
        {"google-client-id", "BREVAK_SERVER_GOOGLE_CLIENT_ID", "ID",
            "Google OAuth client the sign-in tokens must be issued to (default: the application's).",
            text(&ServerOptions::googleClientId)},
        {"google-tokeninfo-url", "BREVAK_SERVER_GOOGLE_TOKENINFO_URL", "URL",
            "Google's token information endpoint.", url(&ServerOptions::googleTokenInfoUrl)},
        {"facebook-app-id", "BREVAK_SERVER_FACEBOOK_APP_ID", "ID",
            "Facebook application the sign-in tokens must be issued to (default: the application's).",
            text(&ServerOptions::facebookAppId)},
        {"facebook-graph-url", "BREVAK_SERVER_FACEBOOK_GRAPH_URL", "URL",
            "Facebook's Graph API endpoint for the signed-in user (.../me).",
            url(&ServerOptions::facebookGraphUrl)},
        {"facebook-app-url", "BREVAK_SERVER_FACEBOOK_APP_URL", "URL",
            "Facebook's Graph API endpoint for the application a token was issued to (.../app).",
            url(&ServerOptions::facebookAppUrl)},
        {"threads", "BREVAK_SERVER_THREADS", "N",
            "Request threads, each with its own database connection and one open connection at a time "
            "(default 128).",
            number(&ServerOptions::threads, 2, 4096)},
        {"hash-threads", "BREVAK_SERVER_HASH_THREADS", "N",
            "Threads that hash passwords, so sign-ins never take every core (default 1).",
            number(&ServerOptions::hashThreads, 1, 64)},
        {"request-deadline", "BREVAK_SERVER_REQUEST_DEADLINE", "SECONDS",
            "A request's headers and body must arrive within this time, or its connection is closed "
            "(default 10).",
            number(&ServerOptions::requestDeadlineSeconds, 1, 3600)},
        {"connections-per-address", "BREVAK_SERVER_CONNECTIONS_PER_ADDRESS", "N",
            "Connections one client address may hold at once; more are closed at once (default 16).",
            number(&ServerOptions::connectionsPerAddress, 1, 100000)},
        {"trusted-proxy", "BREVAK_SERVER_TRUSTED_PROXY", "ADDRESS",
            "IP address of a reverse proxy in front (nginx): its connections are not capped and its "
            "X-Real-IP header gives the client address (default: none).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (QHostAddress(v).isNull()) {
                    error = QStringLiteral("expects an IP address");
                    return false;
                }
                o.trustedProxy = QHostAddress(v).toString();
                return true;
            }},
        {"sign-in-limit", "BREVAK_SERVER_SIGN_IN_LIMIT", "N",
            "Sign-ins and sign-ups one client address may try in a minute; then 429 (default 20).",
            number(&ServerOptions::signInsPerMinute, 1, 1000000)},
        {"reset-mail-limit", "BREVAK_SERVER_RESET_MAIL_LIMIT", "N",
            "Reset mails one client address may ask for in an hour; then 429 (default 10).",
            number(&ServerOptions::resetMailsPerHour, 1, 1000000)},
        {"session-days", "BREVAK_SERVER_SESSION_DAYS", "N",
            "A session ends after this many days without use (default 90).",
            number(&ServerOptions::sessionDays, 1, 3650)},
        {"due-mail-interval", "BREVAK_SERVER_DUE_MAIL_INTERVAL", "SECONDS",
            "How often PIN mails whose waiting time has passed are looked for (default 60).",
            seconds(&ServerOptions::dueMailIntervalSeconds, 86400)},
        {"resolver-dir", "BREVAK_SERVER_RESOLVER_DIR", "DIR",
            "Folder of the files Unbound includes, views.conf and category.rpz (default: resolver/ in the "
            "data folder).",
            text(&ServerOptions::resolverDir)},
        {"resolver-lists", "BREVAK_SERVER_RESOLVER_LISTS", "DIR",
            "Folder of the category lists (*.txt), such as deploy/resolver/lists.",
            text(&ServerOptions::resolverLists)},
        {"unbound-config", "BREVAK_SERVER_UNBOUND_CONFIG", "FILE",
            "Unbound's configuration, for unbound-checkconf and unbound-control (default "
            "/etc/unbound/unbound.conf).",
            text(&ServerOptions::unboundConfig)},
        {"resolver-poll", "BREVAK_SERVER_RESOLVER_POLL", "SECONDS",
            "How often resolver-sync looks for changes in the database (default 0.5).",
            seconds(&ServerOptions::resolverPollSeconds, 60)},
        {"chat-hours", "BREVAK_SERVER_CHAT_HOURS", "HH:MM-HH:MM",
            "When counsellors are usually at the console, told to users when nobody is (default: around "
            "the clock).",
            [](ServerOptions& o, const QString& v, QString& error) {
                static const QRegularExpression hours(
                    QStringLiteral(R"(^([01]\d|2[0-3]):[0-5]\d-([01]\d|2[0-4]):[0-5]\d$)"));
                if (!v.isEmpty() && !hours.match(v).hasMatch()) {
                    error = QStringLiteral("expects HH:MM-HH:MM, for instance 08:00-22:00");
                    return false;
                }
                o.chatHours = v;
                return true;
            }},
        {"chat-time-zone", "BREVAK_SERVER_CHAT_TIME_ZONE", "ZONE",
            "Time zone of --chat-hours, an IANA name such as Europe/Paris (default UTC).",
            [](ServerOptions& o, const QString& v, QString& error) {
                if (!QTimeZone(v.toUtf8()).isValid()) {
                    error = QStringLiteral("expects a time zone name such as Europe/Paris");
                    return false;
                }
                o.chatTimeZone = v;
                return true;
            }},
        {"dev-clock-file", "BREVAK_SERVER_DEV_CLOCK_FILE", "FILE",
            "Development: read the time (seconds since 1970) from FILE instead of the system clock.",
            text(&ServerOptions::devClockFile)},
        {"dev-fast-hashing", "BREVAK_SERVER_DEV_FAST_HASHING", {},
            "Development: hash new passwords with the cheapest setting (for tests; never in production).",
            flag(&ServerOptions::devFastHashing)},
        {"email", "BREVAK_SERVER_EMAIL", "ADDRESS", "Account of an admin command.",
            text(&ServerOptions::email)},
        {"name", "BREVAK_SERVER_NAME", "NAME", "Name of the counsellor for admin add-counsellor.",
            text(&ServerOptions::name)},
    };
}

const char* const commandsHelp = R"(
Commands:
  (none)                          Run the server.
  admin list-users                List the accounts.
  admin reveal-pin --email X      Print the PIN of an account (support for the forever choice).
  admin unblock-pin --email X     Lift a PIN block and clear the failed tries.
  admin send-due-mail             Send the PIN mails whose waiting time has passed, then exit.
  resolver-config                 Write the resolver's files (--resolver-dir) once: the category zone
                                  from --resolver-lists and a view per linked address, then exit.
  resolver-sync                   Write them, then keep the running Unbound (--unbound-config) in step
                                  with the database until SIGTERM.
  admin add-counsellor --email X --name N
                                  Make a counsellor account for the console at /console, or give it a
                                  new name and password; the password is read from standard input.
  admin remove-counsellor --email X
                                  End a counsellor's access to the console.
  admin list-counsellors          List the counsellors.
)";

} // namespace

bool isResolverCommand(const QStringList& command)
{
    return command.size() == 1
        && (command.first() == u"resolver-config" || command.first() == u"resolver-sync");
}

QString defaultDataDir(const QProcessEnvironment& environment)
{
    QString base = environment.value(QStringLiteral("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = environment.value(QStringLiteral("HOME"), QDir::homePath()) + QStringLiteral("/.local/share");
    return base + QStringLiteral("/brevak-server");
}

ParsedOptions parseServerOptions(const QStringList& arguments, const QProcessEnvironment& environment)
{
    const std::vector<Setting> all = settings();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("brevak-server, the BREVAK account server. Each flag has an "
                       "environment twin, given in brackets; the flag wins."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    for (const Setting& setting : all) {
        const QString description
            = setting.description + QStringLiteral(" [") + setting.environmentName + u']';
        parser.addOption(setting.valueName.isEmpty()
                ? QCommandLineOption(setting.flag, description)
                : QCommandLineOption(setting.flag, description, setting.valueName));
    }
    parser.addPositionalArgument(
        QStringLiteral("command"), QStringLiteral("A command, see below."), QStringLiteral("[COMMAND]"));

    ParsedOptions result;
    if (!parser.parse(arguments)) {
        result.error = parser.errorText();
        return result;
    }
    if (parser.isSet(help)) {
        result.helpText = parser.helpText() + QString::fromLatin1(commandsHelp);
        return result;
    }

    ServerOptions options;
    options.defaultToken = QString::fromLatin1(serverbuild::defaultToken);
    options.googleClientId = QString::fromLatin1(serverbuild::googleClientId);
    options.facebookAppId = QString::fromLatin1(serverbuild::facebookAppId);
    for (const Setting& setting : all) {
        QString value;
        QString source;
        if (parser.isSet(setting.flag)) {
            value = setting.valueName.isEmpty() ? QStringLiteral("1") : parser.value(setting.flag);
            source = QStringLiteral("--") + setting.flag;
        } else if (environment.contains(setting.environmentName)) {
            value = environment.value(setting.environmentName);
            source = setting.environmentName;
            if (value.isEmpty() && !setting.valueName.isEmpty())
                continue; // an empty twin counts as unset
        } else {
            continue;
        }
        QString why;
        if (!setting.apply(options, value, why)) {
            result.error = source + QStringLiteral(": ") + why;
            return result;
        }
    }

    options.command = parser.positionalArguments();
    if (isResolverCommand(options.command)) {
        if (options.resolverLists.isEmpty()) {
            result.error = options.command.first() + QStringLiteral(" needs --resolver-lists");
            return result;
        }
    } else if (!options.command.isEmpty()) {
        static const QStringList known {QStringLiteral("list-users"), QStringLiteral("reveal-pin"),
            QStringLiteral("unblock-pin"), QStringLiteral("send-due-mail"), QStringLiteral("add-counsellor"),
            QStringLiteral("remove-counsellor"), QStringLiteral("list-counsellors")};
        if (options.command.size() != 2 || options.command.first() != u"admin"
            || !known.contains(options.command.at(1))) {
            result.error = QStringLiteral("unknown command: ") + options.command.join(u' ')
                + QStringLiteral(" (see --help)");
            return result;
        }
        const QString& name = options.command.at(1);
        const bool needsEmail = name == u"reveal-pin" || name == u"unblock-pin" || name == u"add-counsellor"
            || name == u"remove-counsellor";
        if (needsEmail && options.email.isEmpty()) {
            result.error
                = QStringLiteral("admin ") + options.command.at(1) + QStringLiteral(" needs --email");
            return result;
        }
        if (name == u"add-counsellor" && options.name.trimmed().isEmpty()) {
            result.error = QStringLiteral("admin add-counsellor needs --name");
            return result;
        }
    }

    if (options.dataDir.isEmpty())
        options.dataDir = defaultDataDir(environment);
    options.dataDir = QDir::cleanPath(QDir::current().absoluteFilePath(options.dataDir));
    if (options.keyFile.isEmpty())
        options.keyFile = options.dataDir + QStringLiteral("/server.key");
    if (options.mailOutbox.isEmpty())
        options.mailOutbox = options.dataDir + QStringLiteral("/outbox");
    if (options.resolverDir.isEmpty())
        options.resolverDir = options.dataDir + QStringLiteral("/resolver");
    result.options = options;
    return result;
}
