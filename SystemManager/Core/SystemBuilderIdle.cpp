#include "SystemManager/Core/SystemBuilderIdle.h"

#include "VNNet/Core/SyscallInterface.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/SystemBuilderIdleReports.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

/// One step waiting for the builder: a child of the step's context, listening to the builder's
/// idle reports (posted to it, so they arrive on the GUI thread) until it runs the step or its
/// limit passes. GUI thread.
class cIdleWaiter : public QObject
{
    Q_OBJECT

public:
    cIdleWaiter(QObject* context, std::function<void()> step, int limitMs)
        : QObject(context)
        , mStep(std::move(step))
        , mBuilder(gSystemBuilder)
    {
        mLimit.setSingleShot(true);
        connect(&mLimit, &QTimer::timeout, this, &cIdleWaiter::Run);
        mLimit.start(limitMs);
        // Listening before the second look: an end of the busy period between the two is heard.
        // Posted by name from the Syscall thread: Qt then makes and frees the call itself, and its
        // event queue hands it over.
        mListener = nSystemBuilderIdleReports::AddListener(
            *mBuilder, [this] { QMetaObject::invokeMethod(this, "IdleReported", Qt::QueuedConnection); });
        if (mBuilder->IsSettled())
            QMetaObject::invokeMethod(this, "IdleReported", Qt::QueuedConnection);
    }

    ~cIdleWaiter() override { StopListening(); }

private slots:
    void IdleReported()
    {
        // Busy again by the time the report arrives: the next one is awaited.
        if (gSystemBuilder == mBuilder && !mBuilder->IsSettled())
            return;
        Run();
    }

private:
    void Run()
    {
        StopListening();
        mLimit.stop();
        std::function<void()> step = std::move(mStep);
        deleteLater();
        if (step)
            step();
    }

    void StopListening()
    {
        // A builder made afresh meanwhile never heard of this listener.
        if (mListener != 0 && gSystemBuilder == mBuilder)
            nSystemBuilderIdleReports::RemoveListener(*mBuilder, mListener);
        mListener = 0;
    }

    std::function<void()> mStep;
    cSystemBuilder* mBuilder;
    int mListener = 0;
    QTimer mLimit;
};

} // namespace

void nSystemBuilderIdle::WhenIdle(QObject* context, std::function<void()> step, int limitMs)
{
    if (!gSystemBuilder || gSystemBuilder->IsSettled()) {
        step();
        return;
    }
    new cIdleWaiter(context, std::move(step), limitMs);
}

void nSystemBuilderIdle::AwaitIdle(int limitMs)
{
    cSystemBuilder* builder = gSystemBuilder;
    if (!builder || !builder->IsBusy())
        return;
    // No events run meanwhile: a step they would take (a connection's next stage) could ask for
    // links to the very objects about to go. The builder's report ends the wait, not a look.
    struct sReport
    {
        std::mutex mMutex;
        std::condition_variable mIdle;
        bool mReported = false;
    };
    auto report = std::make_shared<sReport>();
    const int listener = nSystemBuilderIdleReports::AddListener(*builder, [report] {
        {
            std::lock_guard<std::mutex> lock(report->mMutex);
            report->mReported = true;
        }
        report->mIdle.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(report->mMutex);
        // Looked at again once listening: an end of the busy period before then is seen.
        report->mIdle.wait_for(lock, std::chrono::milliseconds(limitMs),
                               [&] { return report->mReported || !builder->IsBusy(); });
    }
    nSystemBuilderIdleReports::RemoveListener(*builder, listener);
}

#include "SystemBuilderIdle.moc"
