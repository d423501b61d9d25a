// "Email Notification Manager": its cells, the settings and status messages (damaged ones from
// peers refused whole), test mails and their results, and the notification engine on a fake
// clock, with a recording sender; one real mail to the loopback server from a log request; the
// sender thread with requests from two threads.
#include "UnitFirmware/Core/Email/EmailNotificationManager.h"

#include "Common/EventLog/EventLogFile.h"
#include "Common/EventLog/FileEventLogger.h"
#include "Common/Misc/FileLocations.h"
#include "UnitFirmware/Core/Email/Blowfish.h"
#include "UnitFirmware/Core/Email/EmailNotificationSender.h"
#include "UnitFirmware/Core/Features/ScheduledEventManager.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/VNNetMethods.h"

#include "tests/SmtpClient/SmtpTestServer.h"
#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QTextStream>

#include <map>
#include <thread>
#include <vector>

namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingEventLogger;
using vntest::cSmtpServer;
using vntest::tBytes;
using vntest::WaitUntil;

using M = cEmailNotificationManager;

/// Records the mails handed to it instead of sending them.
class cRecordingSender : public cEmailNotificationSender
{
public:
    struct sMail
    {
        cEmailConnectionProfile profile;
        QVector<sRecipient> recipients;
        QString subject;
        QString body;
        bool passToUI;
    };
    cRecordingSender()
        : cEmailNotificationSender(QString())
    {
    }
    void SendEmail(const cEmailConnectionProfile& profile, const QVector<sRecipient>& recipients,
                   const QString& subject, const QString& body, const QVector<sFileAttachment>&, bool passToUI) override
    {
        mMails.push_back({profile, recipients, subject, body, passToUI});
    }
    std::vector<sMail> mMails;
};

tBytes Bytes(const cVNNetMessage& message)
{
    return tBytes(message.GetDataBuffer(), message.GetDataBuffer() + message.GetLength());
}

void AppendText(tBytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

cEmailConnectionProfile SettingsProfile(const char* server, UWORD port, const QString& password, UBYTE type = 0)
{
    const auto block = EncipherSmtpPassword(password);
    return cEmailConnectionProfile(server, port, "unit", block.data(), "unit@example.com", "Unit One", type, 1);
}

tBytes ProfileBytes(const cEmailConnectionProfile& profile, bool withPassword)
{
    cVNNetMessage message;
    message.SetLength(withPassword ? profile.GetConnectionProfileMessageSize()
                                   : profile.GetConnectionProfileWithoutPasswordMessageSize());
    int position = 0;
    if (withPassword)
        profile.PackConnectionProfileMessage(message, position);
    else
        profile.PackConnectionProfileWithoutPasswordMessage(message, position);
    return Bytes(message);
}

/// The server configuration (4096) as the editor sends it.
tBytes ServerConfig(const cEmailConnectionProfile& profile, UBYTE level, const std::string& address,
                    const std::string& name)
{
    tBytes bytes = ProfileBytes(profile, true);
    bytes.push_back(level);
    AppendText(bytes, address);
    AppendText(bytes, name);
    return bytes;
}

tBytes TestRequest(const cEmailConnectionProfile& profile, const std::string& address, const std::string& name)
{
    tBytes bytes = ProfileBytes(profile, true);
    AppendText(bytes, address);
    AppendText(bytes, name);
    return bytes;
}

tBytes Status(const cEmailConnectionProfile& profile, UBYTE level, const std::string& address, const std::string& name,
              UBYTE secondLevel, UBYTE version = 1)
{
    tBytes bytes{version};
    const tBytes packed = ProfileBytes(profile, false);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    bytes.push_back(level);
    AppendText(bytes, address);
    AppendText(bytes, name);
    bytes.push_back(secondLevel);
    return bytes;
}

sTraceEvent Event(const char* text, int level, const QDateTime& time = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)))
{
    sTraceEvent event(text, EventLogger::eEventLogLevel(level), 0);
    event.DateTime = time;
    return event;
}

/// A manager on an 8-byte-aligned store, its timers on a fake clock and its copy requests
/// counted; the editor subscribes to its three parameters.
class EmailManagerTest : public cBlockTestBench
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        OpenStore(true);
        QDir().mkpath(cFileLocations::EventExportDirectory());
    }
    void TearDown() override
    {
        mManager.reset();
        QDir(cFileLocations::EventExportDirectory()).removeRecursively();
    }

    void Make()
    {
        mManager = MakeNetObject<M>(M::kName, QStringLiteral("Unit 7"), true, *mStore);
        mManager->SetTimerStarter([this](int ms) { mTimers.insert({mNowMs + ms, ms}); });
        mManager->SetLogCopyRequester([this] { ++mCopyRequests; });
        Deliver();
        for (UWORD method : {UWORD(M::PARAM_SERVER_CONFIG), UWORD(M::PARAM_TEST_RESULT)})
            Subscribe(*mManager, mEditor, method);
    }
    void SetLevel(UBYTE level)
    {
        Send(*mManager, M::PARAM_SERVER_CONFIG,
             ServerConfig(SettingsProfile("mail.example.com", 25, QStringLiteral("pw")), level, "ops@example.com",
                          "Ops"),
             mOther);
        ASSERT_EQ(mManager->StoredLevel(), level);
    }
    /// Moves the fake clock to ms, firing each due timer in time order.
    void AdvanceTo(qint64 ms)
    {
        while (!mTimers.empty() && mTimers.begin()->first <= ms) {
            mNowMs = mTimers.begin()->first;
            mTimers.erase(mTimers.begin());
            mManager->CooldownTimeout();
        }
        mNowMs = ms;
    }
    /// The copied logs arrive: the unit's log file in the export folder holds records.
    void LogsCopied(const std::vector<sTraceEvent>& records)
    {
        WriteLog(QDir(cFileLocations::EventExportDirectory()).filePath(cFileLocations::UnitEventLogFileName()),
                 records);
        mManager->EventLogsCopiedSlot();
    }
    static void WriteLog(const QString& path, const std::vector<sTraceEvent>& records)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream stream(&file);
        for (const sTraceEvent& record : records)
            stream << record;
    }
    std::vector<qint64> TimerDueTimes() const
    {
        std::vector<qint64> due;
        for (const auto& timer : mTimers)
            due.push_back(timer.first);
        return due;
    }

    tNetObjectPtr<M> mManager;
    qint64 mNowMs = 0;
    std::multimap<qint64, int> mTimers;
    int mCopyRequests = 0;
};

// ---- Settings, status and test mails ----

// A fresh store: default cells framed by the sentinels; a new 4096 subscriber gets the whole
// configuration at once (267 bytes, the enciphered password included); the status is 13 bytes.
TEST_F(EmailManagerTest, FreshSettingsAndTheirMessages)
{
    Make();
    EXPECT_EQ(FileBytes(0, 0), tBytes{});
    const cEmailConnectionProfile defaults;
    vntest::cRecordingNetObject late{"Late Editor", 8};
    Subscribe(*mManager, late, M::PARAM_SERVER_CONFIG, true);
    const std::vector<tBytes> sync = Values(late, M::PARAM_SERVER_CONFIG);
    ASSERT_EQ(sync.size(), 1u);
    EXPECT_EQ(sync[0].size(), 267u);
    EXPECT_EQ(sync[0], ServerConfig(defaults, 0, "", ""));

    Send(*mManager, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    const std::vector<tBytes> replies = Values(mEditor, M_REPLY_OK);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (tBytes{0x01, 0x00, 0x01, 0xD1, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));

    mManager.reset();
    CloseStore();
    EXPECT_EQ(FileBytes(0, 2), (tBytes{0x1C, 0x3A}));                  // 14876
    EXPECT_EQ(FileBytes(8 + 1288 + 512 + 8, 2), (tBytes{0xE1, 0x4D})); // 19937
}

// 4096 stores the settings (a receiver name of 300 characters as its first 255), passes them on
// to the other subscribers, and keeps them across a restart.
TEST_F(EmailManagerTest, ServerConfigIsStoredPassedOnAndKept)
{
    Make();
    const cEmailConnectionProfile profile = SettingsProfile("mail.example.com", 587, QStringLiteral("s3cret"), 2);
    const tBytes config = ServerConfig(profile, 2, "ops@example.com", std::string(300, 'n'));
    Send(*mManager, M::PARAM_SERVER_CONFIG, config, mOther);
    EXPECT_EQ(Values(mEditor, M::PARAM_SERVER_CONFIG), std::vector<tBytes>{config});
    EXPECT_EQ(std::string(mManager->StoredReceiver().mName), std::string(255, 'n'));
    EXPECT_EQ(std::string(mManager->StoredReceiver().mAddress), "ops@example.com");
    EXPECT_EQ(mManager->StoredLevel(), 2);
    EXPECT_EQ(DecipherSmtpPassword(mManager->StoredProfile().GetPasswordBlock()), QStringLiteral("s3cret"));

    mManager.reset();
    CloseStore();
    OpenStore(true);
    Make();
    EXPECT_EQ(std::string(mManager->StoredProfile().GetSMTPServer()), "mail.example.com");
    EXPECT_EQ(mManager->StoredProfile().GetPort(), 587);
    EXPECT_EQ(mManager->StoredLevel(), 2);
}

// A restore keeps the unit's password (a saved configuration holds none), keeps the second level
// byte and sends the new configuration to every 4096 subscriber; another version changes nothing.
TEST_F(EmailManagerTest, StatusRestoreKeepsThePasswordAndRefusesOtherVersions)
{
    Make();
    Send(*mManager, M::PARAM_SERVER_CONFIG,
         ServerConfig(SettingsProfile("old.example.com", 25, QStringLiteral("kept")), 1, "a@example.com", "A"), mOther);
    const tBytes before = ServerConfig(mManager->StoredProfile(), 1, "a@example.com", "A");
    {
        cRecordingEventLogger log;
        Send(*mManager, M_ALL_SET_CURRENT_STORE,
             Status(SettingsProfile("new.example.com", 465, QStringLiteral("other")), 3, "b@example.com", "B", 3, 2),
             mOther);
        EXPECT_TRUE(log.Contains(QStringLiteral("Version number mismatch, Version  = 2")));
    }
    EXPECT_EQ(ServerConfig(mManager->StoredProfile(), mManager->StoredLevel(), mManager->StoredReceiver().mAddress,
                           mManager->StoredReceiver().mName),
              before);

    const int informed = int(Values(mEditor, M::PARAM_SERVER_CONFIG).size());
    Send(*mManager, M_ALL_SET_CURRENT_STORE,
         Status(SettingsProfile("new.example.com", 465, QStringLiteral("other")), 1, "b@example.com", "B", 3), mOther);
    const cEmailConnectionProfile after = mManager->StoredProfile();
    EXPECT_EQ(std::string(after.GetSMTPServer()), "new.example.com");
    EXPECT_EQ(DecipherSmtpPassword(after.GetPasswordBlock()), QStringLiteral("kept"));
    EXPECT_EQ(mManager->StoredLevel(), 3);
    const std::vector<tBytes> sent = Values(mEditor, M::PARAM_SERVER_CONFIG);
    ASSERT_EQ(int(sent.size()), informed + 1);
    EXPECT_EQ(sent.back(), ServerConfig(after, 3, "b@example.com", "B"));
    EXPECT_TRUE(Values(mOther, M::PARAM_SERVER_CONFIG).empty()) << "the restorer is no subscriber";
}

// Peers' messages are read within their bytes: every message cut short, and every one with a
// byte changed, is refused whole or read as what it says, never past its end (ASan), and a
// refused one leaves the settings as they were.
TEST_F(EmailManagerTest, DamagedMessagesFromPeersChangeNothing)
{
    Make();
    cRecordingSender sender;
    mManager->SetEmailNotificationSender(&sender);
    Send(*mManager, M::PARAM_SERVER_CONFIG,
         ServerConfig(SettingsProfile("kept.example.com", 25, QStringLiteral("kept")), 2, "k@example.com", "K"),
         mOther);
    const tBytes kept = ServerConfig(mManager->StoredProfile(), 2, "k@example.com", "K");
    const cEmailConnectionProfile other = SettingsProfile("x.example.com", 26, QStringLiteral("x"));
    struct sCase
    {
        UWORD method;
        tBytes bytes;
    };
    const sCase cases[] = {{M::PARAM_SERVER_CONFIG, ServerConfig(other, 3, "x@example.com", "X")},
                           {M::PARAM_TEST_MESSAGE, TestRequest(other, "x@example.com", "X")},
                           {M_ALL_SET_CURRENT_STORE, Status(other, 3, "x@example.com", "X", 3)}};
    cRecordingEventLogger log;
    for (const sCase& c : cases) {
        for (size_t length = 0; length < c.bytes.size(); ++length) {
            Send(*mManager, c.method, tBytes(c.bytes.begin(), c.bytes.begin() + long(length)), mOther);
            ASSERT_EQ(ServerConfig(mManager->StoredProfile(), mManager->StoredLevel(),
                                   mManager->StoredReceiver().mAddress, mManager->StoredReceiver().mName),
                      kept)
                << "method " << c.method << " cut to " << length;
        }
    }
    EXPECT_TRUE(sender.mMails.empty()) << "no test mail from a damaged request";
    // Every byte changed in turn: whatever is accepted stays within the fields' bounds.
    for (const sCase& c : cases) {
        for (size_t at = 0; at < c.bytes.size(); ++at) {
            tBytes mutated = c.bytes;
            mutated[at] = UBYTE(mutated[at] ^ 0xA5);
            Send(*mManager, c.method, mutated, mOther);
            EXPECT_LT(std::strlen(mManager->StoredReceiver().mName), size_t(sRecipient::kFieldSize));
        }
    }
    EXPECT_TRUE(log.Contains(QStringLiteral("refused")));
    mManager->SetEmailNotificationSender(nullptr);
}

// Without a sender a test request is dropped without answer; with one, the mail goes with the
// request's own settings (not the stored ones), shown to the user; its result comes back as
// 4098 (UTF-8 and a NUL) and enters the event log with the e-mail prefix.
TEST_F(EmailManagerTest, TestMailsAndTheirResults)
{
    Make();
    const tBytes request =
        TestRequest(SettingsProfile("test.example.com", 2525, QStringLiteral("try")), "t@example.com", "T");
    Send(*mManager, M::PARAM_TEST_MESSAGE, request, mEditor);
    EXPECT_TRUE(Values(mEditor, M::PARAM_TEST_RESULT).empty());
    EXPECT_TRUE(Values(mEditor, M_REPLY_OK).empty());

    cRecordingSender sender;
    mManager->SetEmailNotificationSender(&sender);
    Send(*mManager, M::PARAM_TEST_MESSAGE, request, mEditor);
    ASSERT_EQ(sender.mMails.size(), 1u);
    const cRecordingSender::sMail& mail = sender.mMails[0];
    EXPECT_EQ(std::string(mail.profile.GetSMTPServer()), "test.example.com");
    EXPECT_EQ(DecipherSmtpPassword(mail.profile.GetPasswordBlock()), QStringLiteral("try"));
    ASSERT_EQ(mail.recipients.size(), 1);
    EXPECT_EQ(std::string(mail.recipients[0].mAddress), "t@example.com");
    EXPECT_EQ(mail.subject, QStringLiteral("VDX Test Message from Unit 7"));
    EXPECT_EQ(mail.body, QStringLiteral("This is an VDX test message."));
    EXPECT_TRUE(mail.passToUI);

    cRecordingEventLogger log;
    mManager->MessageResultSlot(true, true, QStringLiteral("Failed to connect to host... é"));
    mManager->MessageResultSlot(false, false, QStringLiteral("Message sent"));
    Deliver();
    tBytes expected;
    AppendText(expected, "Failed to connect to host... \xC3\xA9");
    EXPECT_EQ(Values(mEditor, M::PARAM_TEST_RESULT), std::vector<tBytes>{expected});
    const auto reports = log.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].level, 1);
    EXPECT_TRUE(reports[0].text.startsWith(QStringLiteral("EMAIL SYSTEM: ")));
    EXPECT_TRUE(reports[0].text.contains(QStringLiteral("Error Sending Email: Failed to connect")));
    EXPECT_EQ(reports[1].level, 0);
    EXPECT_TRUE(reports[1].text.contains(QStringLiteral("EMAIL SYSTEM:  Sent Email")));
    mManager->SetEmailNotificationSender(nullptr);
}

// ---- The notification engine ----

struct sFilterCase
{
    const char* what;
    UBYTE configured;
    int eventLevel;
    const char* text;
    bool mails;
};

class EmailEngineFilter : public EmailManagerTest, public ::testing::WithParamInterface<sFilterCase>
{
};

TEST_P(EmailEngineFilter, PicksTheEventsTheLevelAsksFor)
{
    const sFilterCase& c = GetParam();
    Make();
    SetLevel(c.configured);
    mManager->EventOccurredSlot(Event(c.text, c.eventLevel));
    AdvanceTo(1000);
    EXPECT_EQ(mCopyRequests, c.mails ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmailEngineFilter,
    ::testing::Values(
        sFilterCase{"level 1, error", 1, EventLogger::ErrorEvent, "Fan failed", true},
        sFilterCase{"level 1, explicit error", 1, EventLogger::ExplicitErrorEvent, "Power lost", true},
        sFilterCase{"level 1, notification", 1, EventLogger::Notification, "Scene stored", false},
        sFilterCase{"level 1, history", 1, EventLogger::History, "Login", false},
        sFilterCase{"level 1, event", 1, EventLogger::Event, "Diagnostic", false},
        sFilterCase{"level 2, notification", 2, EventLogger::Notification, "Scene stored", true},
        sFilterCase{"level 3, event", 3, EventLogger::Event, "Diagnostic", true},
        sFilterCase{"level 0, error", 0, EventLogger::ErrorEvent, "Fan failed", false},
        sFilterCase{"level 0, the log request", 0, EventLogger::Event, M::EMAIL_REQUEST_LOGS_STRING, true},
        sFilterCase{"the manager's own report", 3, EventLogger::ErrorEvent, "EMAIL SYSTEM:  Error Sending Email: x",
                    false},
        sFilterCase{"a suppressed log request", 3, EventLogger::Event,
                    "EMAIL SYSTEM: SCHEDULED EMAIL OF LOGS REQUESTED EVENT_LOG_SUPPRESSION_MARKER", false},
        sFilterCase{"level 3, unknown level 7", 3, 7, "Odd", false},
        sFilterCase{"level 4, unknown level 7", 4, 7, "Odd", true}),
    [](const ::testing::TestParamInfo<sFilterCase>& info) { return "Case" + std::to_string(info.index); });

// One error at 0 s and nothing else: copy request at 1 s (stage 2, a minute's timer), at 61 s
// stage 1 and a second's timer, at 62 s idle with no timer left.
TEST_F(EmailManagerTest, OneErrorTimeline)
{
    Make();
    SetLevel(1);
    mManager->EventOccurredSlot(Event("Fan failed", EventLogger::ErrorEvent));
    EXPECT_EQ(mManager->Stage(), 1);
    EXPECT_EQ(TimerDueTimes(), std::vector<qint64>{1000});
    AdvanceTo(1000);
    EXPECT_EQ(mCopyRequests, 1);
    EXPECT_EQ(mManager->Stage(), 2);
    EXPECT_TRUE(mManager->IsBusy());
    EXPECT_EQ(TimerDueTimes(), std::vector<qint64>{61000});
    AdvanceTo(61000);
    EXPECT_EQ(mManager->Stage(), 1);
    EXPECT_EQ(TimerDueTimes(), std::vector<qint64>{62000});
    AdvanceTo(62000);
    EXPECT_EQ(mManager->Stage(), 0);
    EXPECT_TRUE(mTimers.empty());
    EXPECT_EQ(mCopyRequests, 1);
}

// Errors every 10 s: the first mail starts at 1 s, then one a minute, each prompted by the
// errors of the minute before it, newest first.
TEST_F(EmailManagerTest, ErrorsEveryTenSecondsGiveAMailAMinute)
{
    Make();
    cRecordingSender sender;
    mManager->SetEmailNotificationSender(&sender);
    SetLevel(1);
    std::vector<qint64> copies;
    for (qint64 t = 0; t <= 180000; t += 10000) {
        AdvanceTo(t);
        const QByteArray text = QByteArray("Error at ") + QByteArray::number(t / 1000);
        mManager->EventOccurredSlot(Event(text.constData(), EventLogger::ErrorEvent));
        // The copy answers at once.
        if (mManager->IsBusy())
            LogsCopied({});
        if (mCopyRequests > int(copies.size()))
            copies.push_back(t);
        AdvanceTo(t + 1000);
        if (mCopyRequests > int(copies.size()))
            copies.push_back(t + 1000);
        if (mManager->IsBusy())
            LogsCopied({});
    }
    EXPECT_EQ(copies, (std::vector<qint64>{1000, 61000, 121000, 181000}));
    ASSERT_GE(sender.mMails.size(), 3u);
    // The second mail: the errors of 10 s to 60 s, newest first.
    const QString body = sender.mMails[1].body;
    EXPECT_TRUE(body.startsWith(QStringLiteral("Email prompted by:\n"))) << qPrintable(body);
    EXPECT_LT(body.indexOf(QStringLiteral("Error at 60\n")), body.indexOf(QStringLiteral("Error at 10\n")));
    EXPECT_EQ(body.count(QStringLiteral("Error at ")), 6);
    mManager->SetEmailNotificationSender(nullptr);
}

// During a cool-down started by a notification, an error (a severer need) starts the quick
// second again; another notification does not.
TEST_F(EmailManagerTest, ASevererEventCutsTheCooldownShort)
{
    Make();
    SetLevel(2);
    mManager->EventOccurredSlot(Event("Scene stored", EventLogger::Notification));
    AdvanceTo(1000);
    LogsCopied({});
    EXPECT_EQ(mManager->Stage(), 2);
    AdvanceTo(5000);
    mManager->EventOccurredSlot(Event("Scene stored again", EventLogger::Notification));
    EXPECT_EQ(TimerDueTimes(), std::vector<qint64>{61000});
    mManager->EventOccurredSlot(Event("Fan failed", EventLogger::ErrorEvent));
    EXPECT_EQ(mManager->Stage(), 1);
    EXPECT_EQ(TimerDueTimes(), (std::vector<qint64>{6000, 61000}));
    AdvanceTo(6000);
    EXPECT_EQ(mCopyRequests, 2);
}

// 25 events before the first expiry: the mail lists the newest 20, newest first; a log of 1500
// records is cut to its newest 1000 under its own heading, one of 1000 is given whole.
TEST_F(EmailManagerTest, TheMailBodyKeepsTheNewestEventsAndLogs)
{
    Make();
    cRecordingSender sender;
    mManager->SetEmailNotificationSender(&sender);
    SetLevel(3);
    for (int i = 1; i <= 25; ++i)
        mManager->EventOccurredSlot(
            Event(QByteArray("Event %1").replace("%1", QByteArray::number(i)).constData(), EventLogger::ErrorEvent));
    EXPECT_EQ(mManager->PendingEvents().size(), M::kMaxPendingEvents);
    struct sLogCase
    {
        int records;
        const char* heading;
        int listed;
    };
    for (const sLogCase& c :
         {sLogCase{1500, "Logs (Limited to last 1000 events):\n", 1000}, sLogCase{1000, "Logs:\n", 1000}}) {
        SCOPED_TRACE(c.records);
        // A second mail, prompted by one more event, once the minute's cool-down is over.
        if (c.records == 1000)
            mManager->EventOccurredSlot(Event("Event 26", EventLogger::ErrorEvent));
        AdvanceTo(c.records == 1000 ? 61000 : 1000);
        ASSERT_TRUE(mManager->IsBusy());
        std::vector<sTraceEvent> records;
        for (int i = 0; i < c.records; ++i)
            records.push_back(Event(QByteArray("Log ").append(QByteArray::number(i)).constData(), i % 5));
        sender.mMails.clear();
        LogsCopied(records);
        EXPECT_FALSE(mManager->IsBusy());
        ASSERT_EQ(sender.mMails.size(), 1u);
        const QString body = sender.mMails[0].body;
        EXPECT_EQ(sender.mMails[0].subject, QStringLiteral("VDX Event Notification from Unit 7"));
        EXPECT_FALSE(sender.mMails[0].passToUI);
        EXPECT_EQ(std::string(sender.mMails[0].recipients.at(0).mAddress), "ops@example.com");
        EXPECT_TRUE(body.contains(QLatin1String(c.heading)));
        EXPECT_EQ(body.count(QStringLiteral(":Log ")), c.listed);
        EXPECT_TRUE(body.contains(QStringLiteral(":Log %1\n").arg(c.records - 1)));
        EXPECT_FALSE(body.contains(QStringLiteral(":Log %1\n").arg(c.records - 1001)));
        EXPECT_TRUE(body.endsWith(QStringLiteral("\n\n")));
        if (c.records == 1500) {
            EXPECT_EQ(body.count(QStringLiteral(":Event ")), 20);
            EXPECT_LT(body.indexOf(QStringLiteral(":Event 25\n")), body.indexOf(QStringLiteral(":Event 6\n")));
            EXPECT_FALSE(body.contains(QStringLiteral(":Event 5\n")));
        }
        EXPECT_TRUE(QDir(cFileLocations::EventExportDirectory()).entryList(QDir::Files).isEmpty());
    }
    mManager->SetEmailNotificationSender(nullptr);
}

// The mail line of each level, and the time's format.
TEST(EmailLogEntry, LabelsEachLevel)
{
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    const std::pair<int, const char*> cases[] = {
        {0, "04/03/2026 05:06:07  (HISTORY)     :Text\n"}, {1, "04/03/2026 05:06:07  (NOTIFICATION):Text\n"},
        {2, "04/03/2026 05:06:07  (ERROR)       :Text\n"}, {3, "04/03/2026 05:06:07  (DIAGNOSTIC)  :Text\n"},
        {4, "04/03/2026 05:06:07  (ERROR)       :Text\n"}, {7, "04/03/2026 05:06:07 ***** UNKNOWN TYPE ***** :Text\n"}};
    for (const auto& c : cases)
        EXPECT_EQ(M::LogEntry(Event("Text", c.first, time)), QString::fromLatin1(c.second)) << c.first;
    EXPECT_EQ(M::NeededLevel(7), 4);
}

// In the editor's process the logger writes its own file name (with the instance suffix): with
// no unit file among the copied logs, the process logger's files are read, older first, where
// they used to give an empty log; with neither, the read is reported and the mail still goes.
TEST_F(EmailManagerTest, LogsFallBackToTheProcessLoggersFiles)
{
    Make();
    cRecordingSender sender;
    mManager->SetEmailNotificationSender(&sender);
    SetLevel(3);
    const QDir exported(cFileLocations::EventExportDirectory());
    const QString processName = cFileLocations::SystemManagerEventLogFileName() + QStringLiteral("-2");
    const auto mail = [&](qint64 at) {
        mManager->EventOccurredSlot(Event("Prompt", EventLogger::ErrorEvent));
        AdvanceTo(at);
        EXPECT_TRUE(mManager->IsBusy());
    };
    {
        // Not started: no thread, no file touched; only its name is asked for.
        cFileEventLogger processLogger(QDir(mDir.path()), processName, exported);
        cEventLogger* const previous = cEventLogger::InstanceOrNull();
        cEventLogger::SetInstance(&processLogger);
        mail(1000);
        WriteLog(exported.filePath(processName + QStringLiteral(".1")), {Event("Older record", EventLogger::History)});
        WriteLog(exported.filePath(processName), {Event("Newer record", EventLogger::History)});
        mManager->EventLogsCopiedSlot();
        cEventLogger::SetInstance(previous);
    }
    ASSERT_EQ(sender.mMails.size(), 1u);
    const QString body = sender.mMails[0].body;
    EXPECT_TRUE(body.contains(QStringLiteral("Logs:\n")));
    ASSERT_TRUE(body.contains(QStringLiteral(":Older record\n")));
    EXPECT_LT(body.indexOf(QStringLiteral(":Newer record\n")), body.indexOf(QStringLiteral(":Older record\n")))
        << "newest first";

    {
        cRecordingEventLogger log;
        mail(61000);
        mManager->EventLogsCopiedSlot();
        EXPECT_TRUE(log.Contains(QStringLiteral("EMAIL SYSTEM:  Could not open file")));
    }
    ASSERT_EQ(sender.mMails.size(), 2u);
    EXPECT_TRUE(sender.mMails[1].body.contains(QStringLiteral("Logs:\n\n\n")));
    mManager->SetEmailNotificationSender(nullptr);
}

// A scheduled "Email Logs" report at level 0 gives a real mail on the loopback server, through
// a real sender, with the request and the copied logs; its result enters the event log.
TEST_F(EmailManagerTest, ALogRequestMailsTheLogsToTheServer)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    Make();
    cEmailNotificationSender sender{QString()};
    mManager->SetEmailNotificationSender(&sender);
    const auto block = EncipherSmtpPassword(QStringLiteral("secret"));
    const cEmailConnectionProfile profile("127.0.0.1", UWORD(server.Port()), "unit", block.data(), "unit@example.com",
                                          "Unit 7", 0, 0);
    Send(*mManager, M::PARAM_SERVER_CONFIG, ServerConfig(profile, 0, "ops@example.com", "Ops"), mOther);
    // What the scheduled "Email Logs" event reports, at the level it reports it.
    {
        cRecordingEventLogger scheduled;
        DEBUG_DIAGNOSTIC_TRACE("%s", cScheduledEventManager::kEmailText);
        ASSERT_EQ(scheduled.Reports().size(), 1u);
        const auto report = scheduled.Reports()[0];
        EXPECT_EQ(report.text, QLatin1String(M::EMAIL_REQUEST_LOGS_STRING));
        mManager->EventOccurredSlot(Event(report.text.toUtf8().constData(), report.level));
    }
    AdvanceTo(1000);
    ASSERT_EQ(mCopyRequests, 1);
    cRecordingEventLogger log;
    LogsCopied({Event("Fan failed", EventLogger::ErrorEvent), Event("Scene 3 recalled", EventLogger::History)});
    ASSERT_TRUE(WaitUntil([&] { return server.MailCount() == 1; }, 60000));
    const QJsonObject mail = server.Mail(1);
    EXPECT_EQ(mail.value(QStringLiteral("subject")).toString(), QStringLiteral("VDX Event Notification from Unit 7"));
    QString text;
    for (const QJsonValue& part : mail.value(QStringLiteral("parts")).toArray())
        text += part.toObject().value(QStringLiteral("text")).toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(text.contains(QStringLiteral("Email prompted by:\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" (DIAGNOSTIC)  :EMAIL SYSTEM: SCHEDULED EMAIL OF LOGS REQUESTED\n")));
    EXPECT_LT(text.indexOf(QStringLiteral("Scene 3 recalled")), text.indexOf(QStringLiteral("Fan failed")));
    ASSERT_TRUE(WaitUntil([&] { return log.Contains(QStringLiteral("EMAIL SYSTEM:  Sent Email")); }, 30000));
    Deliver();
    EXPECT_TRUE(Values(mEditor, M::PARAM_TEST_RESULT).empty()) << "notification results are not shown";
    mManager->SetEmailNotificationSender(nullptr);
}

// The sender thread hands its sender over and takes it back when it stops; test requests from
// the Syscall side and mails queued from two other threads all go out, their results coming
// back to the manager's thread.
TEST_F(EmailManagerTest, SenderThreadWithRequestsFromTwoThreads)
{
    cSmtpServer server(QStringLiteral("plain"));
    ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
    Make();
    cEmailNotificationSenderThread thread(mManager.get());
    thread.start();
    ASSERT_TRUE(WaitUntil([&] { return mManager->HasSender(); }, 30000));
    const auto block = EncipherSmtpPassword(QStringLiteral("secret"));
    const cEmailConnectionProfile profile("127.0.0.1", UWORD(server.Port()), "unit", block.data(), "unit@example.com",
                                          "Unit 7", 0, 0);
    cRecordingEventLogger log;
    constexpr int kPerThread = 3;
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                cVNNetMessage message;
                message.SetConnectionId(0);
                message.SetDestination(mManager->GetHandle());
                message.SetSource(mOther.GetHandle());
                message.SetMethod(M::PARAM_TEST_MESSAGE);
                for (UBYTE byte : TestRequest(profile, "t" + std::to_string(t) + "@example.com", "T"))
                    message.AppendDataBufferUBYTE(byte);
                SyscallSendMessage(message);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    Deliver();
    ASSERT_TRUE(WaitUntil(
        [&] {
            Deliver();
            return Values(mEditor, M::PARAM_TEST_RESULT).size() >= size_t(2 * kPerThread);
        },
        60000));
    for (const tBytes& value : Values(mEditor, M::PARAM_TEST_RESULT))
        EXPECT_EQ(value, (tBytes{'M', 'e', 's', 's', 'a', 'g', 'e', ' ', 's', 'e', 'n', 't', 0}));
    EXPECT_EQ(server.MailCount(), 2 * kPerThread);
    thread.quit();
    thread.wait();
    EXPECT_FALSE(mManager->HasSender());
}

} // namespace
